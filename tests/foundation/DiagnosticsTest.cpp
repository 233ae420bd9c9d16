#include "foundation/Diagnostics.h"

#include "foundation/Output.h"
#include "foundation/events/UITaskQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

// A diagnostic raised on a worker thread reaches the output only when the UI thread runs its
// tasks, and then on channel 12 with the text unchanged.
TEST(Diagnostics, WorkerTextReachesApplicationChannelOnUIThread)
{
    RunUITasks(); // drain what other tests left behind
    std::vector<std::pair<std::int32_t, CString>> lines;
    SetOutputCallback([&](std::int32_t channel, const CString& text) { lines.emplace_back(channel, text); });

    std::thread worker([] { ReportDiagnostic(CString("Bezsolve: Keine Konvergenz.")); });
    worker.join();
    EXPECT_TRUE(lines.empty());

    RunUITasks();
    SetOutputCallback({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, OUTPUT_APPLICATION);
    EXPECT_EQ(lines[0].second, CString("Bezsolve: Keine Konvergenz."));
}

} // namespace
