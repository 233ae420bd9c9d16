#pragma once
// The drawing layer's builder of the rolling model's template drawings (rolling/DrawingBuilder.h).
// The start-up installs it once, before any plan is opened; every call builds a new template
// from the position or product and the layout it is given and keeps no state, so the
// rebuild's parallel loop may call it for several products at once.

#include "rolling/DrawingBuilder.h"

class CTemplateBuilder : public CDrawingBuilder {
public:
    // Kind 1 the product side, 2 the tool side of the position (CSchablone::ConstructFromPosition),
    // with its dimensions.
    std::unique_ptr<CCachedDrawing> BuildPositionTemplate(CWalzposition& position, int kind,
                                                          const STemplateLayout& layout) override;
    // The product's side view (CSchablone::ConstructFromProduct) with its dimensions.
    std::unique_ptr<CCachedDrawing> BuildProductDrawing(CWalzprodukt& product, const STemplateLayout& layout) override;
    // Not built by this layer yet: null, so the requester caches nothing.
    std::unique_ptr<CCachedDrawing> BuildToolDrawing(CWalzprodukt& product, unsigned flags,
                                                     const STemplateLayout& layout) override;
    std::unique_ptr<CCachedDrawing> BuildFrontView(CWalzprodukt& product, unsigned flags,
                                                   const STemplateLayout& layout) override;
};

// Installs a CTemplateBuilder as the rolling model's drawing builder.
void InstallDrawingBuilder();
