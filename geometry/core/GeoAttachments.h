#pragma once
// The attachments that hold derived geometry of an object: its wireframe and its triangle
// mesh. The classes of both live in higher layers, so the attachment holds them as entities
// and carries the function that copies them.

#include "foundation/entity/Attachment.h"
#include "foundation/entity/Entity.h"

#include <memory>
#include <utility>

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
