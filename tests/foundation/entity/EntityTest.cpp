#include "foundation/entity/Attachments.h"
#include "foundation/entity/Entity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

// An attachment that travels with its entity, carrying three values.
class CKeptAttachment : public CAttachment {
public:
    CKeptAttachment(int a, int b, int c) : m_a(a), m_b(b), m_c(c) {}
    bool KeepOnCopy() const override { return true; }
    std::unique_ptr<CAttachment> Clone() const override { return std::make_unique<CKeptAttachment>(*this); }
    int GetProduct() const { return m_a; }
    int GetPass() const { return m_b; }
    int GetPosition() const { return m_c; }

private:
    int m_a, m_b, m_c;
};

// Attachments that stay with their entity (as GPU buffers do): never copied.
template <int N>
class CDroppedAttachment : public CAttachment {
public:
    bool KeepOnCopy() const override { return false; }
    std::unique_ptr<CAttachment> Clone() const override { return nullptr; }
};
using CLinesAttachment = CDroppedAttachment<1>;
using CTrianglesAttachment = CDroppedAttachment<2>;

std::vector<const std::type_info*> Kinds(const CEntity& e)
{
    std::vector<const std::type_info*> out;
    for (CAttachment* a : e.GetAttachments())
        out.push_back(&typeid(*a));
    return out;
}

TEST(Entity, FirstIdOfTheProcessIsOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork of this one
    EXPECT_EXIT(
        {
            CEntity first;
            CEntity second;
            std::exit(first.GetId() == 1 && second.GetId() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Entity, IdsAreNeverReusedAndStaleIdsFindNothing)
{
    std::int64_t stale = 0;
    {
        CEntity e;
        stale = e.GetId();
        EXPECT_GE(stale, 1);
        EXPECT_EQ(CEntity::FromId(stale), &e);
    }
    CEntity next;
    EXPECT_GT(next.GetId(), stale);
    EXPECT_EQ(CEntity::FromId(stale), nullptr);
    EXPECT_EQ(CEntity::FromId(0), nullptr);
}

TEST(Entity, CopyClonesOnlyKeptAttachmentsInReverseOrder)
{
    CEntity source;
    source.GetDrawAttachment()->SetDrawMode(5);
    source.AddAttachment(std::make_unique<CKeptAttachment>(1, 2, 3));
    source.AddAttachment(std::make_unique<CLinesAttachment>());
    source.AddAttachment(std::make_unique<CTrianglesAttachment>());

    CEntity copy(source);
    EXPECT_NE(copy.GetId(), source.GetId());
    EXPECT_EQ(Kinds(source), (std::vector<const std::type_info*>{&typeid(CTrianglesAttachment),
                                                                  &typeid(CLinesAttachment),
                                                                  &typeid(CKeptAttachment), &typeid(CDrawAttachment)}));
    EXPECT_EQ(Kinds(copy), (std::vector<const std::type_info*>{&typeid(CDrawAttachment), &typeid(CKeptAttachment)}));
    EXPECT_EQ(copy.GetDrawAttachment()->GetDrawMode(), 5);
    EXPECT_NE(copy.GetDrawAttachment(), source.GetDrawAttachment());
}

TEST(Entity, KeptAttachmentIsCopiedWithItsValues)
{
    CEntity source;
    source.AddAttachment(std::make_unique<CKeptAttachment>(1, 2, 3));
    CEntity copy(source);
    const auto* link = copy.FindAttachment<CKeptAttachment>();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetProduct(), 1);
    EXPECT_EQ(link->GetPass(), 2);
    EXPECT_EQ(link->GetPosition(), 3);
}

TEST(Entity, DrawAttachmentIsCreatedOnce)
{
    CEntity e;
    CDrawAttachment* first = e.GetDrawAttachment();
    EXPECT_EQ(first->GetDrawMode(), 0);
    EXPECT_EQ(e.GetDrawAttachment(), first);
    EXPECT_EQ(e.GetAttachments().size(), 1u);
}

TEST(Entity, AssignmentKeepsOwnIdAndPutsClonesAhead)
{
    CEntity a, b;
    a.AddAttachment(std::make_unique<CKeptAttachment>(0, 0, 0));
    b.GetDrawAttachment()->SetDrawMode(7);
    const std::int64_t id = a.GetId();
    a = b;
    EXPECT_EQ(a.GetId(), id);
    EXPECT_EQ(Kinds(a), (std::vector<const std::type_info*>{&typeid(CDrawAttachment), &typeid(CKeptAttachment)}));
    EXPECT_EQ(a.GetDrawAttachment()->GetDrawMode(), 7);
}

TEST(Entity, RemoveAttachment)
{
    CEntity e;
    e.RemoveAttachment(nullptr);
    CAttachment* draw = e.GetDrawAttachment();
    e.AddAttachment(std::make_unique<CLinesAttachment>());
    e.RemoveAttachment(draw);
    EXPECT_EQ(Kinds(e), (std::vector<const std::type_info*>{&typeid(CLinesAttachment)}));
}

TEST(Entity, MoveTakesOverIdAndAttachments)
{
    auto source = std::make_unique<CEntity>();
    source->GetDrawAttachment();
    const std::int64_t id = source->GetId();

    CEntity moved(std::move(*source));
    EXPECT_EQ(moved.GetId(), id);
    EXPECT_EQ(source->GetId(), 0);
    EXPECT_TRUE(source->GetAttachments().empty());
    EXPECT_EQ(moved.GetAttachments().size(), 1u);
    source.reset();
    EXPECT_EQ(CEntity::FromId(id), &moved);

    // Move assignment (setups shifting in a list): the target's own id is released.
    CEntity target;
    const std::int64_t released = target.GetId();
    target = std::move(moved);
    EXPECT_EQ(target.GetId(), id);
    EXPECT_EQ(moved.GetId(), 0);
    EXPECT_EQ(CEntity::FromId(id), &target);
    EXPECT_EQ(CEntity::FromId(released), nullptr);
}

TEST(Entity, IdsStayUniqueAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000; // several blocks of ids each
    std::vector<std::vector<std::int64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i) {
                CEntity e;
                ids[t].push_back(e.GetId());
                if (CEntity::FromId(e.GetId()) != &e)
                    ids[t].push_back(-1);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<std::int64_t> all;
    for (const auto& v : ids) {
        EXPECT_TRUE(std::adjacent_find(v.begin(), v.end(), std::greater_equal<>()) == v.end()); // increasing
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(all.count(-1), 0u);
}

// Entities built on other threads (as a parallel loop builds them) are found, moved and freed on
// the calling thread; their ids stay unique beside the caller's own, and none is found again.
TEST(Entity, EntitiesBuiltOnOtherThreadsAreFoundAndFreedHere)
{
    constexpr int kThreads = 3;
    constexpr int kPerThread = 600; // more than one block of ids each
    std::vector<std::vector<std::unique_ptr<CEntity>>> built(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&built, t] {
            for (int i = 0; i < kPerThread; ++i)
                built[std::size_t(t)].push_back(std::make_unique<CEntity>());
        });
    for (auto& th : threads)
        th.join();
    std::vector<std::unique_ptr<CEntity>> own;
    for (int i = 0; i < kPerThread; ++i)
        own.push_back(std::make_unique<CEntity>());
    std::set<std::int64_t> ids;
    std::vector<std::int64_t> freed;
    for (auto* list : {&built[0], &built[1], &built[2], &own})
        for (std::unique_ptr<CEntity>& e : *list) {
            ids.insert(e->GetId());
            EXPECT_EQ(CEntity::FromId(e->GetId()), e.get());
        }
    EXPECT_EQ(ids.size(), std::size_t(kThreads + 1) * kPerThread);
    // A move on this thread keeps the id findable at the new place; freeing it here ends it.
    {
        CEntity moved(std::move(*built[1].front()));
        EXPECT_EQ(CEntity::FromId(moved.GetId()), &moved);
        freed.push_back(moved.GetId());
    }
    for (auto& list : built)
        for (std::unique_ptr<CEntity>& e : list) {
            if (e->GetId() != 0)
                freed.push_back(e->GetId());
            e.reset();
        }
    for (std::int64_t id : freed)
        EXPECT_EQ(CEntity::FromId(id), nullptr);
    for (std::unique_ptr<CEntity>& e : own)
        EXPECT_EQ(CEntity::FromId(e->GetId()), e.get());
}

// Thousands of entities of one thread span many blocks of its ids; whichever order they go in
// (blocks emptied in the middle, at the end, at the front), the others are still found, the ids
// of those gone find nothing, and new entities take new ids above all of them.
TEST(Entity, ManyBlocksFreedInAnyOrderKeepTheOthersFound)
{
    constexpr std::size_t kCount = 40 * 256 + 77;
    std::vector<std::unique_ptr<CEntity>> all(kCount);
    std::vector<std::int64_t> ids(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        all[i] = std::make_unique<CEntity>();
        ids[i] = all[i]->GetId();
    }
    const auto check = [&](const char* stage) {
        for (std::size_t i = 0; i < kCount; ++i)
            if (CEntity::FromId(ids[i]) != all[i].get()) {
                ADD_FAILURE() << stage << ": entity " << i << " of id " << ids[i];
                return;
            }
    };
    const auto drop = [&](std::size_t from, std::size_t to, std::size_t step) {
        for (std::size_t i = from; i < to; i += step)
            all[i].reset();
    };
    check("built");
    drop(kCount / 3, 2 * kCount / 3, 1); // whole blocks in the middle
    check("middle gone");
    drop(2 * kCount / 3, kCount, 2); // every other one at the end: its blocks stay
    check("every other one at the end gone");
    drop(0, kCount / 3, 1); // the front, down to the oldest block
    check("front gone");
    for (std::size_t i = kCount - 1; i + 1 > 0; --i) // the rest, newest first
        all[i].reset();
    check("all gone");

    CEntity next;
    EXPECT_GT(next.GetId(), *std::max_element(ids.begin(), ids.end()));
    EXPECT_EQ(CEntity::FromId(next.GetId()), &next);
}

// Ids no entity ever had (negative, far beyond every block handed out) find nothing.
TEST(Entity, IdsNeverHandedOutFindNothing)
{
    CEntity e;
    for (std::int64_t id : {std::int64_t(-1), std::int64_t(-256 * 64), INT64_MIN, INT64_MAX,
                            e.GetId() + std::int64_t(64) * 256 * 1000000})
        EXPECT_EQ(CEntity::FromId(id), nullptr) << id;
}

// One thread builds while another frees what it built, in the same blocks, and a third looks
// ids up meanwhile: each entity is found while it lives and never after.
TEST(Entity, EntitiesFreedOnAnotherThreadWhileTheirBlockFills)
{
    constexpr int kCount = 5000;
    std::mutex lock;
    std::vector<std::unique_ptr<CEntity>> handed; // built, not yet freed
    std::vector<std::int64_t> freed;
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> latest{0};
    std::atomic<int> wrong{0};

    std::thread builder([&] {
        for (int i = 0; i < kCount; ++i) {
            auto e = std::make_unique<CEntity>();
            if (CEntity::FromId(e->GetId()) != e.get())
                ++wrong;
            latest.store(e->GetId());
            std::lock_guard<std::mutex> guard(lock);
            handed.push_back(std::move(e));
        }
        done.store(true);
    });
    std::thread freer([&] {
        for (;;) {
            std::vector<std::unique_ptr<CEntity>> batch;
            {
                std::lock_guard<std::mutex> guard(lock);
                batch.swap(handed);
            }
            if (batch.empty() && done.load()) {
                std::lock_guard<std::mutex> guard(lock);
                if (handed.empty())
                    break;
                continue;
            }
            for (auto& e : batch) {
                freed.push_back(e->GetId());
                e.reset();
            }
        }
    });
    std::thread looker([&] {
        while (!done.load()) {
            const std::int64_t id = latest.load();
            for (std::int64_t back = 0; back < 300; ++back) // also into blocks being freed
                CEntity::FromId(id - back); // found or not: only its pointer, never used
        }
    });
    builder.join();
    freer.join();
    looker.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_EQ(freed.size(), std::size_t(kCount));
    for (std::int64_t id : freed)
        EXPECT_EQ(CEntity::FromId(id), nullptr);
}

} // namespace
