// The background rebuild loop with a stand-in document: a manual clock that moves only when
// the loop waits (so the loop runs on the test's thread and stops when the document drops its
// plan), stand-in builders, and the real worker for closing and for racing the UI thread.
// Also in the ThreadSanitizer executable.

#include "foundation/Output.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"
#include "rolling/UpdateThread.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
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
        if (depth == 1 && beforeRelease)
            beforeRelease();
        --depth;
        mutex.unlock();
    }
    void OnPlanChanged(CPChangeHint, int, int) override {}

    std::recursive_mutex mutex;
    CKaliberplan* plan = nullptr; // guarded by the lock
    int depth = 0;
    std::atomic<int> locks {0};
    // Runs as the last holder lets the lock go, still under it.
    std::function<void()> beforeRelease;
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

// What the meshes of a 3D group hold: surfaces without a mesh, triangles, and the sum of the
// points' coordinates.
struct SMeshes {
    int unmeshed = 0;
    std::int64_t triangles = 0;
    double pointSum = 0.0;
    bool operator==(const SMeshes&) const = default;
};

SMeshes MeshesOf(CGroupArray* group)
{
    SMeshes m;
    if (!group)
        return m;
    if (const auto surfaces = group->Select([](const CGeo& g) { return g.IsSurface(); }))
        surfaces->ForEachMember([&m](const CGeo& g) {
            const CTrirep* mesh = g.GetTrirep();
            if (!mesh || mesh->GetTriangleCount() == 0) {
                ++m.unmeshed;
                return;
            }
            m.triangles += mesh->GetTriangleCount();
            for (const CVertex& p : mesh->GetPoints())
                m.pointSum += p.x + p.y + p.z;
        });
    return m;
}

// Runs the document's thread until `done` (asked under the lock, every millisecond) holds, or
// twenty seconds; then the document drops its plan and the thread ends.
void RunThreadUntil(CStandInDocument& doc, const SUpdateThreadContext& context, const std::function<bool()>& done)
{
    CPlanUpdater updater(doc, context);
    updater.Wake();
    for (int i = 0; i < 20000; ++i) {
        {
            const CCPOwnerLock lock(&doc);
            if (done())
                break;
        }
        CUpdateSignal pause;
        pause.WaitFor(1);
    }
    const CCPOwnerLock lock(&doc);
    doc.beforeRelease = nullptr;
    doc.plan = nullptr;
}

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

// A project that waits for the user: the thread looks at the clean plan once a settle time,
// not every poll; an edit then is built one settle time after its stamp, as after a busy spell,
// and a bit set without a stamp within a settle time.
TEST(UpdateThread, ACleanPlanIsLookedAtOnceASettleTimeAndAnEditIsBuiltOnTime)
{
    SRun r;
    r.stamp = -5000; // long settled
    std::int64_t edited = -1, marked = -1;
    r.CloseAt(60000, [&](std::int64_t now) {
        if (now >= 30000 && edited < 0) {
            edited = r.stamp = now; // an edit, stamped
            r.plan.SetDirty(DIRTY_PRODUCTS);
        }
        if (now >= 45000 && marked < 0) {
            marked = now; // a bit set without a stamp
            r.plan.SetDirty(DIRTY_TOOLS);
        }
    });
    CPUpdateThread(r.doc, r.context);
    // 60 s of waiting: about one look a second (the idle looks, the edit's settle time and its
    // pass), where a look every poll would take the lock 6000 times.
    EXPECT_LE(r.doc.locks, 70);
    EXPECT_LE(edited, 30000 + kUpdateSettleMs);
    EXPECT_LE(marked, 45000 + kUpdateSettleMs);
    const std::vector<std::string> expected = {
        "products@" + std::to_string(edited + kUpdateSettleMs + kUpdatePollMs), "mass", "redraw",
        "tools@" + std::to_string(marked), "mass", "redraw"};
    EXPECT_EQ(r.calls, expected) << "the edit one settle time after its stamp, the bit at the next look";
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

// With the plan's own builds the thread meshes the new 3D groups without the lock: a reader
// under the lock meets only whole meshed groups while passes run, and what the thread puts in
// place is what a pass under the lock builds.
TEST(UpdateThread, PlanBuildsMeshBesideTheShownGroupsAndPutThemInPlace)
{
    CStandInDocument doc;
    const std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
    plan->SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
    doc.plan = plan.get();
    SUpdateThreadContext context;
    context.changeStamp = [] { return std::int64_t {0}; }; // long settled
    int halfMeshed = 0, reads = 0;
    SMeshes products, tools;
    {
        CPlanUpdater updater(doc, context);
        for (int edit = 0; edit < 3; ++edit) {
            if (edit > 0) {
                const CCPOwnerLock lock(&doc);
                lock.GetPlan()->SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
            }
            updater.Wake();
            for (int i = 0; i < 20000; ++i) {
                const CCPOwnerLock lock(&doc);
                ++reads;
                halfMeshed += MeshesOf(lock.GetPlan()->Get3DProducts()).unmeshed;
                halfMeshed += MeshesOf(lock.GetPlan()->Get3DToolSegments()).unmeshed;
                if (lock.GetPlan()->GetDirty() == 0)
                    break;
                CUpdateSignal pause;
                pause.WaitFor(1);
            }
        }
        const CCPOwnerLock lock(&doc);
        products = MeshesOf(plan->Get3DProducts());
        tools = MeshesOf(plan->Get3DToolSegments());
        doc.plan = nullptr;
    }
    EXPECT_EQ(halfMeshed, 0) << "in " << reads << " reads";
    EXPECT_GT(products.triangles, 0);
    EXPECT_GT(tools.triangles, 0);
    EXPECT_EQ(doc.depth, 0);

    // The same three passes on the same plan, each whole under the lock.
    const std::unique_ptr<CKaliberplan> locked = testsupport::RoundOvalRoundPlan();
    doc.plan = locked.get();
    const CCPOwnerLock lock(&doc);
    for (int pass = 0; pass < 3; ++pass) {
        locked->SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
        ASSERT_TRUE(RunPendingPass(doc, *locked, context));
    }
    EXPECT_EQ(MeshesOf(locked->Get3DProducts()), products);
    EXPECT_EQ(MeshesOf(locked->Get3DToolSegments()), tools);
}

// As the thread lets the lock go to mesh, an edit drops every product's surfaces and asks for
// a pass: the edit is kept and followed by the next pass; as it lets it go the second time the
// document drops its plan: the fresh groups go nowhere and the thread ends.
TEST(UpdateThread, EditsAndADroppedPlanWhileTheThreadMeshes)
{
    CStandInDocument doc;
    std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
    plan->SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
    doc.plan = plan.get();
    int edits = 0;
    CGroupArray* shownAtDrop = nullptr;
    doc.beforeRelease = [&] {
        if (!doc.plan || plan->GetDirty() != DIRTY_MESHES)
            return;
        if (edits++ == 0) {
            plan->NotifyChange(CP_ALL_PRODUCT_SIDES, -1, -1);
            plan->AddDirty(DIRTY_PRODUCTS);
        } else {
            shownAtDrop = plan->Get3DProducts();
            doc.plan = nullptr;
        }
    };
    SUpdateThreadContext context;
    context.changeStamp = [] { return std::int64_t {0}; };
    RunThreadUntil(doc, context, [&] { return !doc.plan || plan->GetDirty() == 0; });
    EXPECT_EQ(edits, 2) << "the edit made while meshing was not followed by a pass";
    ASSERT_NE(shownAtDrop, nullptr);
    EXPECT_EQ(plan->Get3DProducts(), shownAtDrop) << "the fresh group was put in place";
    EXPECT_EQ(MeshesOf(plan->Get3DProducts()).unmeshed, 0);
    EXPECT_EQ(doc.depth, 0);
}

// A save runs the whole pass itself while the thread has let the lock go between its two
// builds: the thread puts nothing of its own in place and leaves the word as the save left it.
TEST(UpdateThread, ASaveBetweenTheThreadsBuildsKeepsItsOwnPass)
{
    CStandInDocument doc;
    std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
    plan->SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
    doc.plan = plan.get();
    SUpdateThreadContext context;
    context.changeStamp = [] { return std::int64_t {0}; };
    const std::thread::id self = std::this_thread::get_id();
    CGroupArray *savedProducts = nullptr, *savedTools = nullptr;
    doc.beforeRelease = [&] {
        if (std::this_thread::get_id() == self || savedProducts || !doc.plan || plan->GetDirty() == DIRTY_MESHES)
            return;
        RunPendingPass(doc, *plan, context); // as FinishPendingRebuild does under the lock
        savedProducts = plan->Get3DProducts();
        savedTools = plan->Get3DToolSegments();
    };
    RunThreadUntil(doc, context, [&] { return savedProducts != nullptr; });
    ASSERT_NE(savedProducts, nullptr);
    EXPECT_EQ(plan->Get3DProducts(), savedProducts);
    EXPECT_EQ(plan->Get3DToolSegments(), savedTools);
    EXPECT_EQ(plan->GetDirty(), 0u);
    EXPECT_EQ(MeshesOf(plan->Get3DProducts()).unmeshed, 0);
    EXPECT_EQ(MeshesOf(plan->Get3DToolSegments()).unmeshed, 0);
}

// The width across of the stock's 3D product as the views show it: the points of its meshes
// (evaluated as drawing evaluates them), the group's first member.
double StockBodyWidth(CKaliberplan& plan)
{
    auto* stock = dynamic_cast<CGroupArray*>(plan.Get3DProducts()->GetAt(0));
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    if (const auto surfaces = stock->Select([](const CGeo& g) { return g.IsSurface(); }))
        surfaces->ForEachMember([&](const CGeo& g) {
            CTrirep* mesh = g.GetTrirep();
            mesh->EvaluatePoints();
            for (const CVertex& p : mesh->GetPoints()) {
                lo = std::min(lo, p.y);
                hi = std::max(hi, p.y);
            }
        });
    return hi - lo;
}

// The window's raw-material page lets the user edit the stock's diameter while a pass (itself
// started by such an edit) runs: in the lock gap after the product build, in the one after the
// tool build, or while the pass meshes. The pass keeps the edit's marks, the next one builds it
// (the stock's body has the new diameter, warm, less the oxide layer) and then the thread
// rests: two passes, as against one without an edit (whose builds mark the plan themselves).
TEST(UpdateThread, AnEditWhileAPassLetsTheLockGoIsBuiltByTheNextPass)
{
    struct SCase {
        std::optional<EPassGap> gap;
        int passes;
        const char* why;
    };
    const SCase cases[] = {
        {std::nullopt, 1, "no edit: one pass"},
        {EPassGap::afterProducts, 2, "an edit after the product build"},
        {EPassGap::afterTools, 2, "an edit after the tool build, before the mass distribution"},
        {EPassGap::meshing, 2, "an edit while the pass meshes"},
    };
    constexpr double kSize = 56.0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CStandInDocument doc;
        const std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
        plan->SetDirty(0);
        SRMData first = plan->GetStock()->GetData();
        first.size += 3.0; // every contour and surface dropped
        ASSERT_EQ(plan->GetStock()->SetData(first), 1);
        doc.plan = plan.get();
        SUpdateThreadContext context;
        context.changeStamp = [] { return std::int64_t {0}; }; // long settled
        context.massDist = [](CKaliberplan&, CMassenverteilung*) { return false; };
        int passes = 0, edits = 0; // under the lock
        context.redraw = [&passes] { ++passes; };
        context.inGap = [&](EPassGap gap) {
            if (gap != c.gap || edits > 0)
                return;
            const CCPOwnerLock lock(&doc);
            CAusgangsmaterial& stock = *lock.GetPlan()->GetStock();
            SRMData d = stock.GetData();
            d.size = kSize;
            ASSERT_EQ(stock.SetData(d), 1);
            ASSERT_NE(lock.GetPlan()->GetDirty() & DIRTY_PRODUCTS, 0u);
            ++edits;
        };
        RunThreadUntil(doc, context, [&] { return plan->GetDirty() == 0 && passes >= c.passes; });
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(edits, c.gap ? 1 : 0);
        const SRMData s = plan->GetStock()->GetData();
        EXPECT_EQ(s.size, c.gap ? kSize : first.size);
        EXPECT_NEAR(StockBodyWidth(*plan), s.size * (1.0 + s.thermal_expansion) - 2.0 * s.oxide_layer,
                    tol::kContour);
        EXPECT_EQ(MeshesOf(plan->Get3DToolSegments()).unmeshed, 0);
        EXPECT_EQ(doc.depth, 0);
    }
}
