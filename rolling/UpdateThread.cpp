// The document's background rebuild loop (UpdateThread.h).

#include "rolling/UpdateThread.h"

#include "foundation/ChangeStamp.h"
#include "foundation/Output.h"
#include "foundation/StringTable.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "platform/MemoryPolicy.h"
#include "platform/WorkerThread.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>

namespace {

// Runs of each build, counted per process for the debug output.
std::atomic<int> g_productBuilds {0};
std::atomic<int> g_toolBuilds {0};

void Mesh(CGroupArray* group)
{
    if (!group)
        return;
    GenTrirepMT(*group, GetGlobalTridesign());
    group->GenWireframeMT();
}

void ReportFailure(const std::exception& e)
{
    WriteOutput(OUTPUT_PROJECT, TranslateText(CString("Geometry rebuild failed: ")) + CString(e.what()));
}

// `build` run with the shown group taken out of the plan, so that it builds a fresh one; the
// shown group goes back in its place (a failing build leaves it there too) and the fresh one
// is returned.
std::unique_ptr<CGroupArray> BuildBeside(CKaliberplan& plan, void (*build)(CKaliberplan&),
                                         std::unique_ptr<CGroupArray> (CKaliberplan::*exchange)(std::unique_ptr<CGroupArray>))
{
    std::unique_ptr<CGroupArray> shown = (plan.*exchange)(nullptr);
    try {
        build(plan);
    } catch (...) {
        (plan.*exchange)(std::move(shown));
        throw;
    }
    return (plan.*exchange)(std::move(shown));
}

void BuildProducts(CKaliberplan& plan)
{
    plan.BuildProductsExact();
    plan.Build3DProducts();
}

void BuildTools(CKaliberplan& plan) { plan.Build3DToolSegments(); }

void DefaultProducts(CKaliberplan& plan)
{
    BuildProducts(plan);
    Mesh(plan.Get3DProducts());
}

void DefaultTools(CKaliberplan& plan)
{
    BuildTools(plan);
    Mesh(plan.Get3DToolSegments());
}

void Debug(const char* what, int count)
{
    WriteOutput(OUTPUT_DEBUG, CString((std::string(what) + std::to_string(count)).c_str()));
}

// One pass under the lock: the builds the dirty word names, the mass distribution, the word
// cleared. A failing build ends the pass there; the caller still clears and redraws.
void RunPass(CCPOwner& owner, CKaliberplan& plan, const SUpdateThreadContext& context)
{
    std::uint32_t d = plan.GetDirty();
    // A pass of the thread builds 3D groups beside the shown ones, which are those of before it:
    // a pass run meanwhile (a save's) builds them all again.
    if (d & DIRTY_MESHES)
        d |= DIRTY_PRODUCTS | DIRTY_TOOLS;
    if (d & DIRTY_PRODUCTS) {
        (context.buildProducts ? context.buildProducts : DefaultProducts)(plan);
        Debug("Build Product Geometries done: ", ++g_productBuilds);
        // The product build marks the tools stale itself; they are rebuilt in this pass.
        d |= plan.GetDirty();
    }
    if (d & DIRTY_TOOLS) {
        (context.buildTools ? context.buildTools : DefaultTools)(plan);
        plan.NotifyChange(CP_POSITION_TOOLS, -1, -1);
        Debug("Build Tool Geometries done: ", ++g_toolBuilds);
    }
    if (context.massDist)
        context.massDist(plan, owner.GetMassenverteilung());
}

// The thread's pass with the plan's own builds. Under the lock the builds the dirty word names,
// each into a fresh 3D group while the shown one stays in the plan, and the mass distribution,
// the lock let go and taken again between these steps. The fresh groups are meshed without the
// lock (the plan's readers still see the shown groups, meshed and whole), then put in place
// under it again and the views redrawn. A group the plan no longer shows as it was left (a save
// ran a pass itself, the plan was dropped) stays out.
//
// While the lock is let go the word holds DIRTY_MESHES (the shown groups are those of before the
// pass) and the bits of the steps still to come, never those of the steps done: so whatever
// marks a done step's bit meanwhile is an edit the pass has not built (a step's own marks, and
// those of caches its builds fill, are made under the lock and dropped with the step's bit). An
// edit's bit of a step still to come is built by that step, which reads the plan after it. The
// edits' bits of done steps stay in the word at the end: the next pass follows them.
void RunPassMeshingBeside(CCPOwner& owner, CCPOwnerLock& lock, const SUpdateThreadContext& context)
{
    CKaliberplan* plan = lock.GetPlan();
    std::uint32_t d = plan->GetDirty();
    if (d == 0)
        return;
    constexpr std::uint32_t kEveryStep = ~std::uint32_t {0};
    std::uint32_t unbuilt = 0; // the bits edits marked after their steps were done
    std::unique_ptr<CGroupArray> products, tools;
    std::optional<CCPOwnerLock> held; // the lock taken again after a step
    // The word as the steps done leave it, while the lock is let go.
    const auto leaveWord = [&](std::uint32_t stepsDone) {
        const std::uint32_t left = (plan->GetDirty() & ~stepsDone) | unbuilt | DIRTY_MESHES;
        plan->SetDirty(left);
        return left;
    };
    // Between two steps the plan is as an edit leaves it (what follows marked stale): the lock
    // goes for a moment, so that a reader waits for one step at most. False when the plan was
    // dropped or a save ran a whole pass itself meanwhile: the pass ends there.
    const auto letReadersIn = [&](std::uint32_t stepsDone, EPassGap gap) {
        const std::uint32_t left = leaveWord(stepsDone);
        CGroupArray* const shownProducts = plan->Get3DProducts();
        CGroupArray* const shownTools = plan->Get3DToolSegments();
        lock.Release();
        held.reset();
        if (context.inGap)
            context.inGap(gap);
        else // a reader the release woke takes the lock first: taken again at once, the lock
             // would stay with this thread and the reader wait for the next step too
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held.emplace(&owner);
        if (held->GetPlan() != plan || plan->Get3DProducts() != shownProducts ||
            plan->Get3DToolSegments() != shownTools)
            return false;
        unbuilt |= plan->GetDirty() & ~left & stepsDone;
        return true;
    };
    try {
        if (d & DIRTY_PRODUCTS) {
            products = BuildBeside(*plan, &BuildProducts, &CKaliberplan::Exchange3DProducts);
            Debug("Build Product Geometries done: ", ++g_productBuilds);
            if (!letReadersIn(DIRTY_PRODUCTS, EPassGap::afterProducts))
                return;
            d |= plan->GetDirty(); // the product build marks the tools stale itself
        }
        if (d & DIRTY_TOOLS) {
            tools = BuildBeside(*plan, &BuildTools, &CKaliberplan::Exchange3DToolSegments);
            plan->NotifyChange(CP_POSITION_TOOLS, -1, -1);
            Debug("Build Tool Geometries done: ", ++g_toolBuilds);
            if (context.massDist && !letReadersIn(DIRTY_PRODUCTS | DIRTY_TOOLS, EPassGap::afterTools))
                return;
        }
        if (context.massDist)
            context.massDist(*plan, owner.GetMassenverteilung());
    } catch (const std::exception& e) {
        ReportFailure(e);
        products.reset();
        tools.reset();
    }
    leaveWord(kEveryStep);
    CGroupArray* const shownProducts = plan->Get3DProducts();
    CGroupArray* const shownTools = plan->Get3DToolSegments();
    lock.Release();
    held.reset();
    if (context.inGap)
        context.inGap(EPassGap::meshing);

    try {
        Mesh(products.get());
        Mesh(tools.get());
    } catch (const std::exception& e) {
        ReportFailure(e);
        products.reset();
        tools.reset();
    }

    std::unique_ptr<CGroupArray> replacedProducts, replacedTools; // freed after the lock
    CCPOwnerLock again(&owner);
    if (again.GetPlan() != plan)
        return;
    if (products && plan->Get3DProducts() == shownProducts)
        replacedProducts = plan->Exchange3DProducts(std::move(products));
    if (tools && plan->Get3DToolSegments() == shownTools)
        replacedTools = plan->Exchange3DToolSegments(std::move(tools));
    // What edits marked while the lock was away stays for the next pass (a save that ran a pass
    // meanwhile has cleared the word itself).
    plan->SetDirty(plan->GetDirty() & ~static_cast<std::uint32_t>(DIRTY_MESHES));
    if (context.redraw)
        context.redraw();
}

} // namespace

void CUpdateSignal::Wake()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_all();
}

bool CUpdateSignal::Woken() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_woken;
}

void CUpdateSignal::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_woken = true;
    }
    m_cv.notify_all();
}

bool CUpdateSignal::Stopped() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

void CUpdateSignal::Clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = false;
}

void CUpdateSignal::WaitFor(std::int64_t ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_woken; });
}

std::int64_t CSteadyUpdateClock::NowMs() { return ChangeStampNow(); }

void CSteadyUpdateClock::Wait(std::int64_t ms, CUpdateSignal& signal) { signal.WaitFor(ms); }

int CPUpdateThread(CCPOwner& owner, const SUpdateThreadContext& context)
{
    CSteadyUpdateClock steady;
    CUpdateClock& clock = context.clock ? *context.clock : steady;
    CUpdateSignal& signal = *context.signal;
    // The stamp at the last look that found the plan clean; none before the first such look.
    std::optional<std::int64_t> cleanAt;
    for (;;) {
        // A plan found clean with no edit since is looked at once a settle time: an edit stamps
        // itself and is built one settle time after its stamp all the same, so a project that
        // waits for the user costs one look a second, not a hundred.
        const bool idle = cleanAt && context.changeStamp && context.changeStamp() == *cleanAt;
        clock.Wait(idle ? kUpdateSettleMs : kUpdatePollMs, signal);
        if (signal.Stopped())
            return 0;
        const std::int64_t stamp = context.changeStamp ? context.changeStamp() : 0;
        if (!signal.Woken()) {
            const std::int64_t w = stamp + kUpdateSettleMs - clock.NowMs();
            if (w > 0) {
                // At most one settle time at once: a stamp that was set ahead and then back is
                // seen again within a second.
                clock.Wait(std::min(w, kUpdateSettleMs), signal);
                continue;
            }
        }
        signal.Clear();
        CCPOwnerLock lock(&owner);
        CKaliberplan* plan = lock.GetPlan();
        if (!plan)
            return 0;
        cleanAt.reset();
        if (plan->GetDirty() == 0) {
            cleanAt = stamp;
            continue;
        }
        if (!context.buildProducts && !context.buildTools)
            RunPassMeshingBeside(owner, lock, context);
        else
            RunPendingPass(owner, *plan, context);
    }
}

bool RunPendingPass(CCPOwner& owner, CKaliberplan& plan, const SUpdateThreadContext& context)
{
    if (plan.GetDirty() == 0)
        return false;
    try {
        RunPass(owner, plan, context);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    plan.SetDirty(0);
    if (context.redraw)
        context.redraw();
    return true;
}

CPlanUpdater::CPlanUpdater(CCPOwner& owner, SUpdateThreadContext context) : m_context(std::move(context))
{
    m_context.signal = &m_signal;
    // Every pass frees the meshes of the last one and builds them again at the same size: they
    // stay with the thread's heap and the loop threads' instead of going back to the system.
    platform::RetainFreedMemory();
    m_thread = std::make_unique<platform::CWorkerThread>([this, &owner] { CPUpdateThread(owner, m_context); });
}

CPlanUpdater::~CPlanUpdater()
{
    try {
        Close();
    } catch (...) {
        // The thread's own failure has nowhere to go on the way out.
    }
}

void CPlanUpdater::Close()
{
    if (!m_thread)
        return;
    m_signal.Stop();
    std::unique_ptr<platform::CWorkerThread> thread = std::move(m_thread);
    thread->Join();
}
