#pragma once
// The least of the attachment kinds of the renderer, the tessellation and the rolling
// technology that the entity and geometry code must know: drawing state, GPU buffers,
// wireframe, mesh and the product link. Their owners extend the contents.

#include "foundation/entity/Attachment.h"
#include "foundation/entity/Entity.h"

#include <cstdint>
#include <memory>
#include <utility>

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

// Holds one owned entity (a wireframe or a mesh) of a class defined in a higher layer;
// the creator hands in how to copy it, since entities have no virtual copy.
class CHeldEntityAttachment : public CAttachment {
public:
    using CopyFunction = std::unique_ptr<CEntity> (*)(const CEntity&);

    CEntity* GetEntity() const { return m_entity.get(); }
    std::unique_ptr<CEntity> ReleaseEntity() { return std::move(m_entity); }

protected:
    CHeldEntityAttachment(std::unique_ptr<CEntity> entity, CopyFunction copy)
        : m_entity(std::move(entity)), m_copy(copy)
    {
    }
    std::unique_ptr<CEntity> CopyEntity() const
    {
        return m_entity && m_copy ? m_copy(*m_entity) : nullptr;
    }
    CopyFunction GetCopyFunction() const { return m_copy; }

private:
    std::unique_ptr<CEntity> m_entity;
    CopyFunction m_copy;
};

// The copy function of an entity class by its copy constructor.
template <class T>
std::unique_ptr<CEntity> CopyEntityAs(const CEntity& e)
{
    return std::make_unique<T>(static_cast<const T&>(e));
}

// The wireframe of an object; copied with it (the copy is a new entity with its own id).
class CWireframeAttachment : public CHeldEntityAttachment {
public:
    CWireframeAttachment(std::unique_ptr<CEntity> wireframe, CopyFunction copy)
        : CHeldEntityAttachment(std::move(wireframe), copy)
    {
    }
    template <class W>
    explicit CWireframeAttachment(std::unique_ptr<W> wireframe)
        : CHeldEntityAttachment(std::move(wireframe), &CopyEntityAs<W>)
    {
    }
    bool KeepOnCopy() const override { return true; }
    std::unique_ptr<CAttachment> Clone() const override
    {
        return std::make_unique<CWireframeAttachment>(CopyEntity(), GetCopyFunction());
    }
};

// The triangulation of a surface; copied only while it holds a mesh.
class CTrirepAttachment : public CHeldEntityAttachment {
public:
    CTrirepAttachment(std::unique_ptr<CEntity> mesh, CopyFunction copy)
        : CHeldEntityAttachment(std::move(mesh), copy)
    {
    }
    bool KeepOnCopy() const override { return GetEntity() != nullptr; }
    std::unique_ptr<CAttachment> Clone() const override
    {
        return std::make_unique<CTrirepAttachment>(CopyEntity(), GetCopyFunction());
    }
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
