#pragma once
// The drawing state of an entity (CEntity::GetDrawAttachment creates it, so it stays with the
// entity). The renderer's GPU buffers are its own attachments (view/render/DrawAttachments.h),
// the product link is the rolling layer's, the wireframe and mesh attachments are geometry's
// (geometry/core/GeoAttachments.h).

#include "foundation/entity/Attachment.h"

#include <cstdint>
#include <memory>

// Per-object drawing state of the renderer; always copied with its entity.
class CDrawAttachment : public CAttachment {
public:
    bool KeepOnCopy() const override { return true; }
    std::unique_ptr<CAttachment> Clone() const override { return std::make_unique<CDrawAttachment>(*this); }

    std::int32_t GetDrawMode() const { return m_drawMode; }
    void SetDrawMode(std::int32_t mode) { m_drawMode = mode; }

    // Pen type of 2D drawing (0 thin solid, 1-3 thin dashed, dash-dot, dotted, 4 thick, ...).
    std::int32_t GetLineType() const { return m_lineType; }
    void SetLineType(std::int32_t type) { m_lineType = type; }
    // Hatching of draw mode 1: lines at the angle (radians) through the reference point, the
    // spacing apart.
    struct SHatch {
        double x = 0.0, y = 0.0, angle = 0.0, spacing = 0.0;
        friend bool operator==(const SHatch&, const SHatch&) = default;
    };
    const SHatch& GetHatch() const { return m_hatch; }
    void SetHatch(const SHatch& hatch) { m_hatch = hatch; }
    // A pass kind this object is always drawn in (0: the description's).
    std::int32_t GetPassOverride() const { return m_passOverride; }
    void SetPassOverride(std::int32_t pass) { m_passOverride = pass; }

private:
    std::int32_t m_drawMode = 0;
    std::int32_t m_lineType = 0;
    SHatch m_hatch;
    std::int32_t m_passOverride = 0;
};
