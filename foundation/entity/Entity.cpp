#include "foundation/entity/Entity.h"

#include "foundation/entity/Attachments.h"

#include <mutex>
#include <unordered_map>

namespace {

// Leaf lock: held only around the counter and one map operation.
struct EntityRegistry {
    std::mutex lock;
    std::int64_t nextId = 1;
    std::unordered_map<std::int64_t, CEntity*> map;
};

EntityRegistry& Registry()
{
    static EntityRegistry* registry = new EntityRegistry; // lives until the process ends
    return *registry;
}

} // namespace

CEntity::CEntity()
{
    Register();
}

CEntity::CEntity(const CEntity& other) : CEntity()
{
    // The delegated constructor has finished, so a throwing clone runs our destructor,
    // which deletes the clones inserted so far and releases the new id.
    CopyAttachments(other);
}

CEntity::CEntity(CEntity&& other) noexcept
    : m_attachments(std::move(other.m_attachments)), m_id(other.m_id)
{
    other.m_attachments.clear();
    if (m_id != 0) {
        EntityRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.map[m_id] = this;
        other.m_id = 0;
    }
}

CEntity& CEntity::operator=(const CEntity& other)
{
    if (this != &other)
        CopyAttachments(other);
    return *this;
}

CEntity& CEntity::operator=(CEntity&& other) noexcept
{
    if (this == &other)
        return *this;
    Unregister();
    DeleteAttachments();
    m_attachments = std::move(other.m_attachments);
    other.m_attachments.clear();
    m_id = other.m_id;
    if (m_id != 0) {
        EntityRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.map[m_id] = this;
        other.m_id = 0;
    }
    return *this;
}

CEntity::~CEntity()
{
    Unregister();
    DeleteAttachments();
}

void CEntity::Register()
{
    EntityRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const std::int64_t id = r.nextId;
    r.map.emplace(id, this);
    r.nextId = id + 1; // only after the insert succeeded: a failed insert consumes no id
    m_id = id;
}

void CEntity::Unregister() noexcept
{
    if (m_id == 0)
        return;
    EntityRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.map.erase(m_id);
    m_id = 0;
}

void CEntity::DeleteAttachments() noexcept
{
    while (!m_attachments.empty())
        m_attachments.pop_front();
}

CEntity* CEntity::FromId(std::int64_t id)
{
    if (id == 0)
        return nullptr;
    EntityRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.map.find(id);
    return it == r.map.end() ? nullptr : it->second;
}

CAttachment* CEntity::AddAttachment(std::unique_ptr<CAttachment> attachment)
{
    CAttachment* raw = attachment.get();
    if (raw)
        m_attachments.push_front(std::move(attachment));
    return raw;
}

void CEntity::RemoveAttachment(CAttachment* attachment)
{
    if (!attachment)
        return;
    // The list owns each attachment once; unlinking the node deletes it.
    m_attachments.remove_if([attachment](const std::unique_ptr<CAttachment>& a) { return a.get() == attachment; });
}

void CEntity::CopyAttachments(const CEntity& other)
{
    for (const auto& a : other.m_attachments) {
        if (!a->KeepOnCopy())
            continue;
        if (auto clone = a->Clone())
            m_attachments.push_front(std::move(clone));
    }
}

CDrawAttachment* CEntity::GetDrawAttachment()
{
    if (auto* draw = FindAttachment<CDrawAttachment>())
        return draw;
    return static_cast<CDrawAttachment*>(AddAttachment(std::make_unique<CDrawAttachment>()));
}

std::vector<CAttachment*> CEntity::GetAttachments() const
{
    std::vector<CAttachment*> out;
    for (const auto& a : m_attachments)
        out.push_back(a.get());
    return out;
}
