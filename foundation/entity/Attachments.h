#pragma once
// Attachment kinds of the renderer, kept here until its layer exists: the drawing state
// (CEntity::GetDrawAttachment creates it, so it stays with the entity) and the GPU buffers.
// Their owners extend the contents. The product link is the rolling layer's. The wireframe and
// mesh attachments are geometry's (geometry/core/GeoAttachments.h).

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

private:
    std::int32_t m_drawMode = 0;
};

// GPU buffers of a wireframe or a mesh: never copied, they belong to one context.
class CWireDrawBufferAttachment : public CAttachment {
public:
    bool KeepOnCopy() const override { return false; }
    std::unique_ptr<CAttachment> Clone() const override { return nullptr; }
};

class CTriDrawBufferAttachment : public CAttachment {
public:
    bool KeepOnCopy() const override { return false; }
    std::unique_ptr<CAttachment> Clone() const override { return nullptr; }
};
