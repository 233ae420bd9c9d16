#include "foundation/entity/Attachments.h"
#include "foundation/entity/Entity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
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
    constexpr int kPerThread = 2000;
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
    for (const auto& v : ids)
        all.insert(v.begin(), v.end());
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

} // namespace
