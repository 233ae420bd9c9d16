// The deferred deletion of GL names, without GL: handles released on worker threads only mark
// their records, the drain deletes in list order, and records of an older context are dropped
// without a delete call. (Also built into the ThreadSanitizer executable.)
#include "view/render/GLObjects.h"

#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<std::uint32_t> g_deleted; // only the draining thread writes it

void RecordDelete(std::uint32_t name)
{
    g_deleted.push_back(name);
}

class CFakeHandle final : public CGLDeletable {
public:
    CFakeHandle(CGLDeletionQueue& queue, std::uint32_t name, std::uint64_t generation)
        : CGLDeletable(queue, &RecordDelete, name, generation)
    {
    }
};

} // namespace

TEST(GLObjectsTest, HandlesReleasedOnWorkersKeepTheirNamesUntilTheDrain)
{
    g_deleted.clear();
    CGLDeletionQueue queue;
    constexpr int kHandles = 64;
    std::vector<std::unique_ptr<CFakeHandle>> handles;
    for (int i = 0; i < kHandles; ++i)
        handles.push_back(std::make_unique<CFakeHandle>(queue, 100 + i, 1));

    // Every other handle dies on the team's threads.
    platform::ParallelFor(
        kHandles / 2, platform::ParallelSchedule::kDynamic, {},
        [&](std::int64_t i, int) { handles[static_cast<std::size_t>(2 * i + 1)].reset(); }, 4);
    EXPECT_TRUE(g_deleted.empty());
    EXPECT_EQ(queue.Size(), static_cast<std::size_t>(kHandles));

    EXPECT_EQ(queue.Drain(1), static_cast<std::size_t>(kHandles / 2));
    std::vector<std::uint32_t> expected;
    for (int i = 1; i < kHandles; i += 2)
        expected.push_back(100 + i);
    EXPECT_EQ(g_deleted, expected); // list order, whatever order the threads released them in
    EXPECT_EQ(queue.Size(), static_cast<std::size_t>(kHandles / 2));

    // A live handle is never drained.
    EXPECT_EQ(queue.Drain(1), 0u);
    handles.clear();
    EXPECT_EQ(queue.Drain(1), static_cast<std::size_t>(kHandles / 2));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(GLObjectsTest, RecordsOfAnOlderContextAreDroppedWithoutADeleteCall)
{
    g_deleted.clear();
    CGLDeletionQueue queue;
    auto old = std::make_unique<CFakeHandle>(queue, 7, 1); // made in the first context
    auto fresh = std::make_unique<CFakeHandle>(queue, 7, 2); // the same name in the next one
    old.reset();
    EXPECT_EQ(queue.Drain(2), 0u);
    EXPECT_TRUE(g_deleted.empty());
    EXPECT_EQ(queue.Size(), 1u);
    fresh.reset();
    EXPECT_EQ(queue.Drain(2), 1u);
    EXPECT_EQ(g_deleted, std::vector<std::uint32_t>{7});
}
