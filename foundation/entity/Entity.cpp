#include "foundation/entity/Entity.h"

#include "foundation/entity/Attachments.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

// Every geometric object registers on construction and leaves on destruction, on whichever
// thread builds it (readers build thousands per second on every thread of a loop). One lock
// for all of them made those threads queue behind each other, so the map is split by id into
// shards, each with its own leaf lock held around one map operation. Each thread keeps to one
// shard: its ids come in blocks of that shard alone. Threads that passed through every shard in
// turn met in each one's map (its buckets and node list, written by every insert and erase) and
// pulled those lines from one processor to the other at every step, which made two threads
// building entities hardly faster than one.
constexpr std::int64_t kShards = 64;
constexpr std::int64_t kIdBlock = 256;

struct alignas(64) RegistryShard {
    std::mutex lock;
    std::unordered_map<std::int64_t, CEntity*> map;
    std::int64_t blocks = 0; // id blocks handed out from this shard, under the lock
};

struct EntityRegistry {
    std::atomic<std::int64_t> nextShard{0}; // the shard of the next thread that registers
    RegistryShard shards[kShards];
};

EntityRegistry& Registry()
{
    static EntityRegistry* registry = new EntityRegistry; // lives until the process ends
    return *registry;
}

// Block b holds the ids b * kIdBlock .. (b + 1) * kIdBlock - 1 and belongs to shard b % kShards.
RegistryShard& ShardOf(std::int64_t id)
{
    return Registry().shards[static_cast<std::size_t>(id / kIdBlock % kShards)];
}

// The calling thread's shard and next unused id: unique in the process, increasing on each
// thread. Threads take shards in turn; two threads on one shard take different blocks of it.
struct SIdBlock {
    std::int64_t next = 0;
    std::int64_t end = 0;
    std::int64_t shard = -1;
};
thread_local SIdBlock t_ids;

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
        RegistryShard& shard = ShardOf(m_id);
        std::lock_guard<std::mutex> guard(shard.lock);
        shard.map[m_id] = this;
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
        RegistryShard& shard = ShardOf(m_id);
        std::lock_guard<std::mutex> guard(shard.lock);
        shard.map[m_id] = this;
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
    SIdBlock& ids = t_ids;
    if (ids.shard < 0)
        ids.shard = Registry().nextShard.fetch_add(1, std::memory_order_relaxed) % kShards;
    RegistryShard& shard = Registry().shards[static_cast<std::size_t>(ids.shard)];
    std::int64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(shard.lock);
        if (ids.next == ids.end) {
            const std::int64_t block = shard.blocks * kShards + ids.shard;
            ++shard.blocks;
            ids.next = std::max<std::int64_t>(block * kIdBlock, 1); // 0 is no entity's id
            ids.end = (block + 1) * kIdBlock;
        }
        id = ids.next;
        shard.map.emplace(id, this);
    }
    ids.next = id + 1; // only after the insert succeeded: a failed insert consumes no id
    m_id = id;
}

void CEntity::Unregister() noexcept
{
    if (m_id == 0)
        return;
    RegistryShard& shard = ShardOf(m_id);
    std::lock_guard<std::mutex> guard(shard.lock);
    shard.map.erase(m_id);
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
    RegistryShard& shard = ShardOf(id);
    std::lock_guard<std::mutex> guard(shard.lock);
    const auto it = shard.map.find(id);
    return it == shard.map.end() ? nullptr : it->second;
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
