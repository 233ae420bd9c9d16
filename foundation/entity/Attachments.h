#pragma once
// Attachment kinds of the renderer and the rolling technology, kept here until their layers
// exist: the drawing state (CEntity::GetDrawAttachment creates it, so it stays with the entity),
// the GPU buffers and the product link. Their owners extend the contents. The wireframe and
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

// Links built product and tool geometry to its rolled product, pass and position.
class CWProdAttachment : public CAttachment {
public:
    CWProdAttachment(std::int32_t product, std::int32_t pass, std::int32_t position)
        : m_product(product), m_pass(pass), m_position(position)
    {
    }
    bool KeepOnCopy() const override { return true; }
    std::unique_ptr<CAttachment> Clone() const override { return std::make_unique<CWProdAttachment>(*this); }

    std::int32_t GetProduct() const { return m_product; }
    std::int32_t GetPass() const { return m_pass; }
    std::int32_t GetPosition() const { return m_position; }

private:
    std::int32_t m_product;
    std::int32_t m_pass;
    std::int32_t m_position;
};
