#pragma once
// How positions and products get their 2D drawings built. The drawing layer lies above the
// rolling model: it installs its builder once at start, and every drawing request of a
// position or product goes through it. Without a builder every request gives null.
//
// The rebuild asks for drawings from a parallel loop, one product per iteration: a builder
// must be safe to call from several threads at once, each call on a different product (and
// its positions). Each call returns a new drawing with its dimensions already added, owned by
// the caller, or null when it cannot build it; what it throws reaches the requester, which
// caches nothing then.

#include "rolling/CachedDrawing.h"

#include <memory>

class CWalzposition;
class CWalzprodukt;
// The drawing layer's layout settings; the rolling model only passes them through.
struct STemplateLayout;

class CDrawingBuilder {
public:
    virtual ~CDrawingBuilder() = default;
    // The template of a pass position: kind 1 the product section, 2 the groove.
    virtual std::unique_ptr<CCachedDrawing> BuildPositionTemplate(CWalzposition& position, int kind,
                                                                  const STemplateLayout& layout) = 0;
    virtual std::unique_ptr<CCachedDrawing> BuildProductDrawing(CWalzprodukt& product, const STemplateLayout& layout) = 0;
    // flags: the tool side (bit 8 or 4) and variant of the cached tool surface it draws.
    virtual std::unique_ptr<CCachedDrawing> BuildToolDrawing(CWalzprodukt& product, unsigned flags,
                                                             const STemplateLayout& layout) = 0;
    // The front view of the roll segment of that side.
    virtual std::unique_ptr<CCachedDrawing> BuildFrontView(CWalzprodukt& product, unsigned flags,
                                                           const STemplateLayout& layout) = 0;

protected:
    CDrawingBuilder() = default;
    CDrawingBuilder(const CDrawingBuilder&) = default;
    CDrawingBuilder& operator=(const CDrawingBuilder&) = default;
};

// Installs the builder (null removes it). Requests running meanwhile keep the builder they
// started with alive until they return.
void SetDrawingBuilder(std::shared_ptr<CDrawingBuilder> builder);
std::shared_ptr<CDrawingBuilder> GetDrawingBuilder();
