// The background rebuild loop with a stand-in document: a manual clock that moves only when
// the loop waits (so the loop runs on the test's thread and stops when the document drops its
// plan), stand-in builders, and the real worker for closing and for racing the UI thread.
// Also in the ThreadSanitizer executable.

#include "foundation/Output.h"
#include "rolling/Kaliberplan.h"
#include "rolling/UpdateThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A document: a recursive lock that counts its takers, and the plan until it is dropped.
class CStandInDocument : public CCPOwner {
public:
    C2DTemplateContainer* GetTemplateDrawing() override { return nullptr; }
    CMassenverteilung* GetMassenverteilung() override { return nullptr; }
    CKaliberplan* GetKaliberplan() override { return plan; }
    void Lock() override
    {
        mutex.lock();
        ++depth;
        ++locks;
    }
    void Unlock() override
    {
        --depth;
        mutex.unlock();
    }
    void OnPlanChanged(CPChangeHint, int, int) override {}

    std::recursive_mutex mutex;
    CKaliberplan* plan = nullptr; // guarded by the lock
    int depth = 0;
    std::atomic<int> locks {0};
};

// Moves only when waited on; onTime sees every new time (edits, closing).
class CManualClock : public CUpdateClock {
public:
    std::int64_t NowMs() override { return now; }
    void Wait(std::int64_t ms, CUpdateSignal& signal) override
    {
        if (signal.Woken())
            return;
        now += ms;
        if (onTime)
            onTime(now);
    }
    std::int64_t now = 0;
    std::function<void(std::int64_t)> onTime;
};

struct SRun {
    CStandInDocument doc;
    CKaliberplan plan;
    CManualClock clock;
    CUpdateSignal signal;
    std::int64_t stamp = 0;
    std::vector<std::string> calls; // "products@t", "tools@t", "mass", "redraw"
    SUpdateThreadContext context;

    SRun()
    {
        doc.plan = &plan;
        plan.SetDirty(0);
        context.clock = &clock;
        context.signal = &signal;
        context.changeStamp = [this] { return stamp; };
        context.redraw = [this] { calls.push_back("redraw"); };
        context.buildProducts = [this](CKaliberplan&) { calls.push_back("products@" + std::to_string(clock.now)); };
        context.buildTools = [this](CKaliberplan&) { calls.push_back("tools@" + std::to_string(clock.now)); };
        context.massDist = [this](CKaliberplan&, CMassenverteilung*) {
            calls.push_back("mass");
            return false;
        };
    }
    // The document closes at the time: the loop ends at its next look.
    void CloseAt(std::int64_t t, std::function<void(std::int64_t)> before = {})
    {
        clock.onTime = [this, t, before](std::int64_t now) {
            if (before)
                before(now);
            if (now >= t)
                doc.plan = nullptr;
        };
    }
};

} // namespace

TEST(UpdateThread, EditsEveryHalfSecondPostponeTheRebuildUntilOneSecondAfterTheLast)
{
    SRun r;
    const std::int64_t edits[] = {0, 500, 1000, 1500};
    r.plan.SetDirty(DIRTY_PRODUCTS);
    r.CloseAt(4000, [&](std::int64_t now) {
        for (std::int64_t e : edits)
            if (now >= e)
                r.stamp = e;
    });
    EXPECT_EQ(CPUpdateThread(r.doc, r.context), 0);
    // One pass, at the first look after 1500 + 1000.
    ASSERT_FALSE(r.calls.empty());
    const std::string first = r.calls.front();
    EXPECT_EQ(first.rfind("products@", 0), 0u) << first;
    const std::int64_t at = std::stoll(first.substr(first.find('@') + 1));
    EXPECT_GE(at, 2500);
    EXPECT_LE(at, 2500 + 2 * kUpdatePollMs);
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "redraw"), 1);
    EXPECT_EQ(r.plan.GetDirty(), 0u);
    EXPECT_EQ(r.doc.depth, 0);
}

TEST(UpdateThread, DirtyBitsChooseTheBuildsAndEveryPassRefreshesClearsAndRedraws)
{
    struct SCase {
        std::uint32_t dirty;
        bool productsSetToolsBit; // the product build marks the tools stale, as the real one does
        std::vector<std::string> calls;
        const char* why;
    };
    const SCase cases[] = {
        {DIRTY_REFRESH, false, {"mass", "redraw"}, "bit 4 alone builds nothing"},
        {DIRTY_TOOLS, false, {"tools@1010", "mass", "redraw"}, "bit 2 the tools"},
        {DIRTY_PRODUCTS, false, {"products@1010", "mass", "redraw"}, "bit 1 the products"},
        {DIRTY_PRODUCTS, true, {"products@1010", "tools@1010", "mass", "redraw"},
         "tools made stale by the product build are built in the same pass"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SRun r;
        r.plan.SetDirty(c.dirty);
        if (c.productsSetToolsBit)
            r.context.buildProducts = [&r](CKaliberplan& plan) {
                r.calls.push_back("products@" + std::to_string(r.clock.now));
                plan.AddDirty(DIRTY_TOOLS);
            };
        r.CloseAt(3000);
        CPUpdateThread(r.doc, r.context);
        EXPECT_EQ(r.calls, c.calls);
        EXPECT_EQ(r.plan.GetDirty(), 0u);
    }
}

TEST(UpdateThread, AThrowingBuilderEndsOnlyItsPassWithTheLockReleased)
{
    std::vector<std::pair<int, std::string>> lines;
    SetOutputCallback([&](std::int32_t channel, const CString& text) { lines.emplace_back(channel, text.ToUtf8()); });
    SRun r;
    r.plan.SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
    r.context.buildProducts = [](CKaliberplan&) { throw std::runtime_error("no surface"); };
    // A later edit: the loop lives on and builds again.
    r.CloseAt(5000, [&](std::int64_t now) {
        if (now >= 2000 && r.stamp == 0) {
            r.stamp = now;
            r.plan.SetDirty(DIRTY_TOOLS);
        }
    });
    CPUpdateThread(r.doc, r.context);
    SetOutputCallback({});
    EXPECT_EQ(r.doc.depth, 0);
    EXPECT_EQ(r.plan.GetDirty(), 0u);
    // The failed pass built no tools but still redrew; the next one built them.
    ASSERT_EQ(r.calls.size(), 4u);
    EXPECT_EQ(r.calls[0], "redraw");
    EXPECT_EQ(r.calls[1].rfind("tools@", 0), 0u);
    bool reported = false;
    for (const auto& [channel, text] : lines)
        reported = reported || (channel == OUTPUT_PROJECT && text.find("no surface") != std::string::npos);
    EXPECT_TRUE(reported);
}

TEST(UpdateThread, ClosingEndsTheThreadAtOnceAndNoLockIsTakenAfter)
{
    CStandInDocument doc;
    CKaliberplan plan;
    plan.SetDirty(0);
    doc.plan = &plan;
    std::atomic<int> builds {0};
    SUpdateThreadContext context;
    // Every look finds a fresh edit: only a wake ends the waits.
    context.changeStamp = [] { return CSteadyUpdateClock().NowMs(); };
    context.buildProducts = [&](CKaliberplan&) { ++builds; };
    {
        CPlanUpdater updater(doc, context);
        updater.Close();
    }
    const int locks = doc.locks;
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(builds, 0);
}

TEST(UpdateThread, UIThreadEditsWhileTheThreadRebuilds)
{
    CStandInDocument doc;
    CKaliberplan plan;
    doc.plan = &plan;
    std::atomic<int> passes {0};
    SUpdateThreadContext context;
    context.changeStamp = [] { return std::int64_t {0}; }; // long settled
    context.buildProducts = [&](CKaliberplan& p) {
        ++passes;
        p.AddDirty(DIRTY_TOOLS);
    };
    context.buildTools = [](CKaliberplan&) {};
    {
        CPlanUpdater updater(doc, context);
        for (int i = 0; i < 2000 && passes < 3; ++i) {
            doc.Lock();
            plan.AddDirty(DIRTY_PRODUCTS);
            doc.Unlock();
            updater.Wake();
            CUpdateSignal pause;
            pause.WaitFor(5);
        }
        doc.Lock();
        doc.plan = nullptr;
        doc.Unlock();
        updater.Close();
    }
    EXPECT_GE(passes, 1);
    EXPECT_EQ(doc.depth, 0);
}
