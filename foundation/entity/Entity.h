#pragma once
// Identity and attachments of every geometric object, wireframe and colour setup.
// The id is process-wide unique and never reused, so a stale id found in a picking buffer,
// an explorer entry or on the clipboard yields null instead of another object.

#include "foundation/entity/Attachment.h"

#include <cstdint>
#include <forward_list>
#include <memory>
#include <vector>

class CDrawAttachment;

class CEntity {
public:
    CEntity();
    // A new id; clones of the source's keep-on-copy attachments, in reverse order.
    CEntity(const CEntity& other);
    // Takes over the id (the registry follows) and the attachments; the source keeps id 0.
    CEntity(CEntity&& other) noexcept;
    // Keeps this id and these attachments; adds clones of the other's keep-on-copy ones.
    CEntity& operator=(const CEntity& other);
    // Releases this id, then takes over the other's id and attachments (used when setups
    // move inside a contiguous list).
    CEntity& operator=(CEntity&& other) noexcept;
    virtual ~CEntity();

    std::int64_t GetId() const { return m_id; }
    // The living entity with that id, or null. Not protected against a concurrent destruction.
    static CEntity* FromId(std::int64_t id);

    // Inserts at the head of the list; the entity owns it from now on. Returns it.
    CAttachment* AddAttachment(std::unique_ptr<CAttachment> attachment);
    // Unlinks and deletes every occurrence; null does nothing.
    void RemoveAttachment(CAttachment* attachment);
    // Adds (at the head) clones of the other's keep-on-copy attachments.
    void CopyAttachments(const CEntity& other);

    // The first drawing state, created (draw mode 0) when there is none.
    CDrawAttachment* GetDrawAttachment();

    // The first attachment of that kind from the head (the most recently added), or null.
    template <class T>
    T* FindAttachment() const
    {
        for (const auto& a : m_attachments)
            if (auto* t = dynamic_cast<T*>(a.get()))
                return t;
        return nullptr;
    }
    // The attachments from the head of the list to its end.
    std::vector<CAttachment*> GetAttachments() const;

private:
    void Register();
    void Unregister() noexcept;
    void DeleteAttachments() noexcept;

    std::forward_list<std::unique_ptr<CAttachment>> m_attachments;
    std::int64_t m_id = 0;
};
