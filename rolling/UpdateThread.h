#pragma once
// The background rebuild of a document's plan: one second after the last change stamp the
// thread takes the document lock, rebuilds what the plan's dirty word names (bit 1 the exact
// and 3D products, bit 2 the tool segments, with their meshes and wireframes), refreshes the
// mass distribution (the context's refresh, else the installed hook), clears the word and asks
// for a redraw. With the plan's own builds the new 3D groups are built beside the shown ones
// (the lock let go for a moment between the product build, the tool build and the refresh) and
// meshed without the lock, then put in place under it in one step: readers wait for one step at
// most, never for the meshing, and never see a group half meshed. An edit made while the lock
// is away keeps its dirty bits: the pass clears only the bits of what it built after the edit,
// and the next pass builds the rest. With builds of the context (tests) the whole pass holds
// the lock.
//
// The thread sleeps 10 ms between looks and waits out the settle time, but a wake (the plan
// closed, a new or loaded plan) ends any wait at once and skips the settle time. Once a look
// found the plan clean, the thread sleeps a settle time between looks until the stamp moves: a
// stamped edit is built one settle time after its stamp as before, a dirty bit set without a
// stamp within a settle time. The thread ends when the owner has no plan any more; after that
// it takes no lock.
//
// A builder that throws ends only its pass: the failure goes to the project output (channel
// 13), the word is cleared (but for edits made meanwhile) and the views are redrawn all the same; the lock is released on
// every way out.

#include "rolling/CPOwner.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CKaliberplan;
class CMassenverteilung;
namespace platform {
class CWorkerThread;
}

// What a wait may be cut short by. Any thread may wake it.
class CUpdateSignal {
public:
    void Wake();
    bool Woken() const;
    void Clear();
    // Wakes for good: the thread ends at its next look, without taking the lock again.
    void Stop();
    bool Stopped() const;
    // Waits until woken or until the predicate-free timeout; returns at once when woken.
    void WaitFor(std::int64_t ms);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken = false;
    bool m_stopped = false;
};

// Time as the thread sees it. The document's runs on the steady clock; a test's on a manual one.
class CUpdateClock {
public:
    virtual ~CUpdateClock() = default;
    virtual std::int64_t NowMs() = 0;
    // Waits ms or until the signal wakes.
    virtual void Wait(std::int64_t ms, CUpdateSignal& signal) = 0;
};

// The steady clock of ChangeStampNow and real waits.
class CSteadyUpdateClock : public CUpdateClock {
public:
    std::int64_t NowMs() override;
    void Wait(std::int64_t ms, CUpdateSignal& signal) override;
};

// The mass-distribution refresh of a pass: the plan curves and section positions of the
// plan's mass distribution; true when a curve was created or replaced (the hook posts its own
// event then). The mass distribution lies above this layer: its document hands the refresh
// to the thread in the context.
using MassDistRefresh = std::function<bool(CKaliberplan& plan, CMassenverteilung* md)>;

// Where a pass with the plan's own builds lets the lock go: after the product build, after the
// tool build (before the mass-distribution refresh), and for the meshing.
enum class EPassGap { afterProducts, afterTools, meshing };

struct SUpdateThreadContext {
    CUpdateClock* clock = nullptr;   // observed; the steady clock when null
    CUpdateSignal* signal = nullptr; // observed; required
    // The document's last change, in the clock's milliseconds; read without the lock.
    std::function<std::int64_t()> changeStamp;
    // Hands the UI thread the redraw of every view (hint 512); called under the lock.
    std::function<void()> redraw;
    // The builds of dirty bits 1 and 2; empty: the plan's own (with meshes and wireframes).
    std::function<void(CKaliberplan&)> buildProducts;
    std::function<void(CKaliberplan&)> buildTools;
    // The mass-distribution refresh of a pass; empty: none.
    MassDistRefresh massDist;
    // Runs on the thread in each gap, without the lock, before it is taken again (for the meshing
    // gap: before the meshing); empty: a pause of a millisecond between two steps, none before
    // the meshing. Tests edit the plan here, under the lock, as the window's thread does.
    std::function<void(EPassGap)> inGap;
};

// Settle time after the last change, and the pause between looks.
inline constexpr std::int64_t kUpdateSettleMs = 1000;
inline constexpr std::int64_t kUpdatePollMs = 10;

// The thread function: loops until the owner has no plan or the signal stops it; returns 0.
int CPUpdateThread(CCPOwner& owner, const SUpdateThreadContext& context);

// One pass of the thread, on the calling thread, when the plan's dirty word is set: the builds,
// the mass-distribution refresh, the word cleared and the redraw, as the thread would do them
// next. For a reader that must see the plan and what is derived from it in step (a save). The
// caller holds the owner's lock; false when nothing was dirty.
bool RunPendingPass(CCPOwner& owner, CKaliberplan& plan, const SUpdateThreadContext& context);

// Runs CPUpdateThread on a platform worker for one document, under the process's memory policy
// (platform::RetainFreedMemory: a pass reuses the memory of the last). Close() (or the destructor) stops
// it and waits for its end, which comes within one pass; Close() rethrows what ended the
// thread early (the destructor drops it).
class CPlanUpdater {
public:
    CPlanUpdater(CCPOwner& owner, SUpdateThreadContext context);
    ~CPlanUpdater();
    CPlanUpdater(const CPlanUpdater&) = delete;
    CPlanUpdater& operator=(const CPlanUpdater&) = delete;
    // A new or loaded plan, or the plan gone: look now, without the settle time.
    void Wake() { m_signal.Wake(); }
    void Close();

private:
    CUpdateSignal m_signal;
    SUpdateThreadContext m_context;
    std::unique_ptr<platform::CWorkerThread> m_thread;
};
