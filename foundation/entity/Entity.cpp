#include "foundation/entity/Entity.h"

#include "foundation/entity/Attachments.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>
#include <cstddef>
#include <deque>
#include <memory>

namespace {

// Every geometric object registers on construction and leaves on destruction, on whichever
// thread builds it (readers build thousands per second on every thread of a loop), so the
// registry is split by id into shards, each with its own leaf lock. Each thread keeps to one
// shard and takes its ids in blocks of that shard alone: threads that passed through every shard
// in turn pulled its lines from one processor to the other at every step.
//
// Ids come in blocks, so a shard holds a table of its living blocks, each a fixed array with one
// slot per id: registering writes a slot, leaving clears it, finding an id is two indexings. A
// hash map here allocated a node per entity under the lock, a fifth of the cost of building a
// small curve. A thread writes the slots of its current block without the lock (no other thread
// writes into a block before its ids are handed out, and a block is not released while it has
// ids still to hand out); everything else (the table, clearing a slot, releasing a block) happens
// under the shard's lock, which also keeps a block in the table while another thread looks into it.
constexpr std::int64_t kShards = 64;
constexpr std::int64_t kIdBlock = 256;
constexpr std::size_t kBlocksPerChunk = 8; // blocks of slots allocated at once

// The slots of one block of ids; `pending` counts its ids not yet released (an id is released
// when its entity leaves, or unused when the thread holding the block ends). At zero every slot
// is null again and the block goes back to its shard's spares.
struct SIdSlots {
    std::atomic<CEntity*> slots[kIdBlock] = {};
    std::int64_t pending = 0; // under the shard's lock
    SIdSlots* nextSpare = nullptr;
};

struct alignas(64) RegistryShard {
    std::mutex lock;
    // Living blocks in the order handed out: blocks[i] is the shard's block number first + i
    // (block b of the process is number b / kShards of shard b % kShards); null once released.
    // Released blocks at the front are dropped: the table spans the oldest living block to the
    // newest, 8 bytes for every 256 ids handed out between them.
    std::deque<SIdSlots*> blocks;
    std::int64_t first = 0;
    std::int64_t handedOut = 0; // blocks handed out from this shard: first + blocks.size()
    // Released blocks are kept for reuse rather than freed (2 KB for each block that was in use
    // at the busiest moment; a block is in use while any of its ids lives): a freed block of
    // this size made the allocator gather all its small free chunks each time one was asked for
    // again, which cost the threads of a reader more than the rest of the registry.
    SIdSlots* spare = nullptr;
    std::vector<std::unique_ptr<SIdSlots[]>> chunks; // the storage of every block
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

// The slot of a living id, or null when its block is gone or was never handed out. Under the
// shard's lock.
std::atomic<CEntity*>* SlotOf(RegistryShard& shard, std::int64_t id)
{
    const std::int64_t index = id / kIdBlock / kShards - shard.first;
    if (index < 0 || index >= static_cast<std::int64_t>(shard.blocks.size()))
        return nullptr;
    SIdSlots* block = shard.blocks[static_cast<std::size_t>(index)];
    return block ? &block->slots[id % kIdBlock] : nullptr;
}

// A block for new ids, all slots null, from the spares or newly allocated; not yet in the
// table. Under the shard's lock.
SIdSlots* TakeBlock(RegistryShard& shard)
{
    if (!shard.spare) {
        auto chunk = std::make_unique<SIdSlots[]>(kBlocksPerChunk);
        shard.chunks.push_back(std::move(chunk));
        SIdSlots* blocks = shard.chunks.back().get();
        for (std::size_t i = 0; i < kBlocksPerChunk; ++i) {
            blocks[i].nextSpare = shard.spare;
            shard.spare = &blocks[i];
        }
    }
    return shard.spare;
}

// Releases `count` ids of the block holding `id`; once none is left, the block leaves the table
// for the spares. Under the shard's lock.
void ReleaseIds(RegistryShard& shard, std::int64_t id, std::int64_t count) noexcept
{
    const std::int64_t index = id / kIdBlock / kShards - shard.first;
    SIdSlots*& block = shard.blocks[static_cast<std::size_t>(index)];
    block->pending -= count;
    if (block->pending > 0)
        return;
    block->nextSpare = shard.spare;
    shard.spare = block;
    block = nullptr;
    while (!shard.blocks.empty() && !shard.blocks.front()) {
        shard.blocks.pop_front();
        ++shard.first;
    }
}

// The calling thread's shard, block and next unused id: unique in the process, increasing on
// each thread. Threads take shards in turn; two threads on one shard take different blocks of
// it. When the thread ends, the ids of its block it never used are released.
struct SIdBlock {
    std::int64_t next = 0;
    std::int64_t end = 0;
    std::int64_t shard = -1;
    SIdSlots* slots = nullptr; // the block of next .. end - 1, kept alive by those ids

    ~SIdBlock()
    {
        if (!slots || next == end)
            return;
        RegistryShard& owner = ShardOf(next);
        std::lock_guard<std::mutex> guard(owner.lock);
        ReleaseIds(owner, next, end - next);
        slots = nullptr;
        next = end;
    }
};
thread_local SIdBlock t_ids;

// Puts the entity at its id's slot after a move; takes the shard's lock.
void Relocate(std::int64_t id, CEntity* entity)
{
    RegistryShard& shard = ShardOf(id);
    std::lock_guard<std::mutex> guard(shard.lock);
    if (std::atomic<CEntity*>* slot = SlotOf(shard, id))
        slot->store(entity, std::memory_order_release);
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
        Relocate(m_id, this);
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
        Relocate(m_id, this);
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
    if (ids.next == ids.end) {
        if (ids.shard < 0)
            ids.shard = Registry().nextShard.fetch_add(1, std::memory_order_relaxed) % kShards;
        RegistryShard& shard = Registry().shards[static_cast<std::size_t>(ids.shard)];
        std::lock_guard<std::mutex> guard(shard.lock);
        SIdSlots* slots = TakeBlock(shard);
        shard.blocks.push_back(slots); // blocks of a shard are handed out in order
        shard.spare = slots->nextSpare;
        const std::int64_t block = shard.handedOut * kShards + ids.shard;
        ++shard.handedOut;
        ids.slots = slots;
        ids.next = std::max<std::int64_t>(block * kIdBlock, 1); // 0 is no entity's id
        ids.end = (block + 1) * kIdBlock;
        slots->pending = ids.end - ids.next;
    }
    const std::int64_t id = ids.next++;
    ids.slots->slots[id % kIdBlock].store(this, std::memory_order_release);
    m_id = id;
}

void CEntity::Unregister() noexcept
{
    if (m_id == 0)
        return;
    RegistryShard& shard = ShardOf(m_id);
    std::lock_guard<std::mutex> guard(shard.lock);
    SlotOf(shard, m_id)->store(nullptr, std::memory_order_relaxed);
    ReleaseIds(shard, m_id, 1);
    m_id = 0;
}

void CEntity::DeleteAttachments() noexcept
{
    while (!m_attachments.empty())
        m_attachments.pop_front();
}

CEntity* CEntity::FromId(std::int64_t id)
{
    if (id <= 0) // no entity's, and outside every shard
        return nullptr;
    RegistryShard& shard = ShardOf(id);
    std::lock_guard<std::mutex> guard(shard.lock);
    const std::atomic<CEntity*>* slot = SlotOf(shard, id);
    return slot ? slot->load(std::memory_order_acquire) : nullptr;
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
