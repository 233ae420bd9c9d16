#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> g_threadSetting {0}; // <= 0: the processor count

// Depth of the loops the calling thread is inside of (0 outside any iteration).
thread_local int t_loopDepth = 0;
// Serial scopes (CSerialLoops) the calling thread holds.
thread_local int t_serialScopes = 0;

class CLoopDepth {
public:
    CLoopDepth() { ++t_loopDepth; }
    ~CLoopDepth() { --t_loopDepth; }
    CLoopDepth(const CLoopDepth&) = delete;
    CLoopDepth& operator=(const CLoopDepth&) = delete;
};

// The first failure by iteration index: later indices stop starting once one failed.
class CLoopFailure {
public:
    explicit CLoopFailure(std::int64_t count) : m_first(count) {}

    bool Skips(std::int64_t index) const { return index > m_first.load(std::memory_order_relaxed); }

    void Record(std::int64_t index, std::exception_ptr e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error && m_errorIndex < index)
            return;
        m_error = std::move(e);
        m_errorIndex = index;
        m_first.store(index, std::memory_order_relaxed);
    }

    void RethrowIfAny()
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::atomic<std::int64_t> m_first;
    std::mutex m_mutex;
    std::exception_ptr m_error;
    std::int64_t m_errorIndex = 0;
};

void RunOne(detail::ParallelBody body, void* context, std::int64_t index, int thread, CLoopFailure& failure)
{
    if (failure.Skips(index))
        return;
    try {
        body(context, index, thread);
    } catch (...) {
        failure.Record(index, std::current_exception());
    }
}

// Block of thread t of n over count iterations: sizes differ by at most one, lower threads first.
void StaticBlock(std::int64_t count, int n, int t, std::int64_t& begin, std::int64_t& end)
{
    const std::int64_t base = count / n;
    const std::int64_t extra = count % n;
    begin = t * base + std::min<std::int64_t>(t, extra);
    end = begin + base + (t < extra ? 1 : 0);
}

void RunTeamMember(std::int64_t count, ParallelSchedule schedule, int n, int t, std::int64_t handout,
                   detail::ParallelBody body, void* context, std::atomic<std::int64_t>& next, CLoopFailure& failure)
{
    CLoopDepth depth;
    if (schedule == ParallelSchedule::kStatic) {
        std::int64_t begin = 0;
        std::int64_t end = 0;
        StaticBlock(count, n, t, begin, end);
        for (std::int64_t i = begin; i < end; ++i)
            RunOne(body, context, i, t, failure);
    } else {
        for (std::int64_t first = next.fetch_add(handout, std::memory_order_relaxed); first < count;
             first = next.fetch_add(handout, std::memory_order_relaxed)) {
            const std::int64_t end = count - first > handout ? first + handout : count;
            for (std::int64_t i = first; i < end; ++i)
                RunOne(body, context, i, t, failure);
        }
    }
}

// What the members of one team share.
struct SLoop {
    std::int64_t count = 0;
    ParallelSchedule schedule = ParallelSchedule::kStatic;
    int n = 1; // team size, the caller included
    std::int64_t handout = 1; // iterations a dynamic loop hands out at a time
    detail::ParallelBody body = nullptr;
    void* context = nullptr;
    std::atomic<std::int64_t>* next = nullptr;
    CLoopFailure* failure = nullptr;
};

void RunMember(const SLoop& loop, int t)
{
    RunTeamMember(loop.count, loop.schedule, loop.n, t, loop.handout, loop.body, loop.context, *loop.next,
                  *loop.failure);
}

// The kept team: thread t (1 .. size) waits on its own semaphore, blocked, for a loop. The
// caller of a loop is thread 0; when it has done its part it closes the loop and waits, blocked,
// only for the members inside it. A member the busy machine wakes late finds a dynamic loop
// closed (every index handed out) and goes back to sleep: nobody waits for it. A static loop
// stays open until every member has taken its block. The team lives as long as the process
// (never destroyed, so a loop in a late destructor still finds it). A child made by fork()
// has none of its threads: there loops run on the caller alone, since a forked child of a
// threaded process must not start threads of its own either.
class CLoopTeam {
public:
    bool InForkedChild() const { return ::getpid() != m_process; }

    // Runs the loop on the kept threads when no other loop holds them; false leaves it undone.
    bool TryRun(SLoop& loop)
    {
        const std::unique_lock use(m_use, std::try_to_lock);
        if (!use.owns_lock())
            return false;
        Grow(loop.n - 1);
        loop.n = std::min(loop.n, static_cast<int>(m_members.size()) + 1);
        m_generation = m_generation == kLastGeneration ? 1 : m_generation + 1;
        m_loop.store(&loop, std::memory_order_relaxed);
        m_joined.store(0, std::memory_order_relaxed);
        m_gate.store(m_generation << 32, std::memory_order_release);
        for (int t = 1; t < loop.n; ++t) {
            SMember& member = *m_members[std::size_t(t - 1)];
            member.invited.store(m_generation, std::memory_order_release);
            member.wake.release();
        }
        RunMember(loop, 0);
        if (loop.schedule == ParallelSchedule::kStatic) {
            for (int joined = m_joined.load(std::memory_order_acquire); joined < loop.n - 1;
                 joined = m_joined.load(std::memory_order_acquire))
                m_joined.wait(joined, std::memory_order_acquire);
        }
        for (std::uint64_t gate = m_gate.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed; (gate & kInside) != 0;
             gate = m_gate.load(std::memory_order_acquire))
            m_gate.wait(gate, std::memory_order_acquire);
        return true;
    }

private:
    // The gate: generation of the current loop (high half), closed flag, members inside.
    static constexpr std::uint64_t kClosed = std::uint64_t(1) << 31;
    static constexpr std::uint64_t kInside = kClosed - 1;
    static constexpr std::uint64_t kLastGeneration = 0xffffffff;

    struct SMember {
        std::counting_semaphore<> wake {0};
        std::atomic<std::uint64_t> invited {0}; // the generation of the last loop it was asked to
        std::thread thread;
    };

    // Up to `wanted` members; a start the system refuses leaves the team as it is.
    void Grow(int wanted)
    {
        // Room first: once a thread runs, its member must not be lost to a failed insertion.
        m_members.reserve(static_cast<std::size_t>(std::max(wanted, 0)));
        while (static_cast<int>(m_members.size()) < wanted) {
            auto member = std::make_unique<SMember>();
            const int t = static_cast<int>(m_members.size()) + 1;
            try {
                member->thread = std::thread([this, t, self = member.get()] { Serve(t, *self); });
            } catch (const std::system_error&) {
                return;
            }
            member->thread.detach(); // blocked between loops, ended with the process
            m_members.push_back(std::move(member));
        }
    }

    void Serve(int t, SMember& self)
    {
        std::uint64_t last = 0; // the generation this member last took part in
        for (;;) {
            self.wake.acquire();
            // A wake may be left over from a loop that ended without this member: it counts
            // for the latest invitation only, and only once.
            const std::uint64_t generation = self.invited.load(std::memory_order_acquire);
            if (generation == last)
                continue;
            std::uint64_t gate = m_gate.load(std::memory_order_acquire);
            bool inside = false;
            while (!inside && (gate >> 32) == generation && (gate & kClosed) == 0)
                inside = m_gate.compare_exchange_weak(gate, gate + 1, std::memory_order_acq_rel,
                                                      std::memory_order_acquire);
            if (!inside)
                continue;
            last = generation;
            m_joined.fetch_add(1, std::memory_order_acq_rel);
            m_joined.notify_all();
            RunMember(*m_loop.load(std::memory_order_relaxed), t);
            const std::uint64_t left = m_gate.fetch_sub(1, std::memory_order_acq_rel) - 1;
            if ((left & kClosed) != 0 && (left & kInside) == 0)
                m_gate.notify_all();
        }
    }

    const pid_t m_process = ::getpid();
    std::mutex m_use; // held by the loop that runs on the team
    std::vector<std::unique_ptr<SMember>> m_members;
    std::uint64_t m_generation = 0;              // written under m_use
    std::atomic<SLoop*> m_loop {nullptr};        // set before the gate opens
    std::atomic<std::uint64_t> m_gate {kClosed}; // generation 0, closed
    std::atomic<int> m_joined {0};               // members that entered the current loop
};

CLoopTeam& KeptTeam()
{
    static CLoopTeam* const team = new CLoopTeam;
    return *team;
}

// A team of threads started for this loop alone (the kept team is busy with another loop).
void RunOnOwnThreads(SLoop& loop)
{
    std::vector<std::thread> team;
    team.reserve(static_cast<std::size_t>(loop.n - 1));
    for (int t = 1; t < loop.n; ++t) {
        try {
            team.emplace_back([&loop, t] { RunMember(loop, t); });
        } catch (const std::system_error&) {
            // Threads that could not be started leave their static blocks undone: run them here.
            for (int u = t; u < loop.n && loop.schedule == ParallelSchedule::kStatic; ++u)
                RunMember(loop, u);
            break;
        }
    }
    RunMember(loop, 0);
    for (std::thread& member : team)
        member.join();
}

} // namespace

void SetParallelThreadCount(int n)
{
    g_threadSetting.store(n, std::memory_order_relaxed);
}

int ParallelProcessorCount()
{
    // The processors this process may run on: under a CPU set (taskset, a container's cpuset)
    // the machine's count would put several workers on each allowed processor.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        if (const int n = CPU_COUNT(&allowed); n > 0)
            return n;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int ParallelThreadCount()
{
    const int n = g_threadSetting.load(std::memory_order_relaxed);
    return n > 0 ? n : ParallelProcessorCount();
}

bool InParallelLoop()
{
    return t_loopDepth > 0;
}

CSerialLoops::CSerialLoops()
{
    ++t_serialScopes;
}

CSerialLoops::~CSerialLoops()
{
    --t_serialScopes;
}

int ParallelTeamSize(std::int64_t count, ParallelCost cost, int threads)
{
    if (count <= 0)
        return 1;
    // A loop inside a loop or a serial scope runs on its caller alone: no need to ask for the
    // processors.
    std::int64_t n = t_loopDepth > 0 || t_serialScopes > 0 ? 1 : threads > 0 ? threads : ParallelThreadCount();
    n = std::min(n, count);
    if (cost.nanosPerIteration > 0) {
        // In floating point: count * cost may not fit.
        const double work = static_cast<double>(count) * static_cast<double>(cost.nanosPerIteration);
        const double worth = work / static_cast<double>(kParallelMinNanosPerThread);
        if (worth < static_cast<double>(n))
            n = std::max<std::int64_t>(1, static_cast<std::int64_t>(worth));
    }
    return static_cast<int>(n);
}

std::int64_t ParallelHandout(std::int64_t count, ParallelCost cost, int team)
{
    if (count <= 0 || cost.nanosPerIteration <= 0 || team <= 1)
        return 1;
    const std::int64_t worth = std::max<std::int64_t>(1, kParallelNanosPerHandout / cost.nanosPerIteration);
    const std::int64_t spread = std::max<std::int64_t>(1, count / (std::int64_t(team) * kParallelHandoutsPerThread));
    return std::min(worth, spread);
}

void detail::RunParallelFor(std::int64_t count, ParallelSchedule schedule, ParallelCost cost, int threads,
                            ParallelBody body, void* context)
{
    if (count <= 0)
        return;
    CLoopFailure failure(count);
    std::atomic<std::int64_t> next {0};
    SLoop loop {count, schedule, ParallelTeamSize(count, cost, threads), 1, body, context, &next, &failure};
    if (loop.n > 1 && KeptTeam().InForkedChild())
        loop.n = 1;
    // From the team asked for: one the system makes smaller only gets more runs a thread.
    loop.handout = ParallelHandout(count, cost, loop.n);
    if (loop.n == 1)
        RunMember(loop, 0);
    else if (!KeptTeam().TryRun(loop))
        RunOnOwnThreads(loop);
    failure.RethrowIfAny();
}

} // namespace platform
