// Several threads post events and queue tasks while the UI thread delivers them and its
// handlers keep removing and adding each other. Run under ThreadSanitizer and ASan: a
// handler called after its removal touches a destroyed object.

#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"

#include "foundation/events/EventHubFixture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CChurn;

// A subscriber that is destroyed when another one removes it.
struct SChurnMember {
    CChurn* pChurn = nullptr;
    CEventHandlerToken token;
    void OnEvent(CCADEvent*);
};

class CChurn {
public:
    explicit CChurn(std::size_t nMembers)
    {
        for (std::size_t i = 0; i < nMembers; ++i)
            Add();
    }

    void Add()
    {
        auto member = std::make_unique<SChurnMember>();
        member->pChurn = this;
        // Alternate the registered class; both match the posted events.
        if (m_nAdded++ % 2 == 0)
            member->token = CEventHandlerToken(CEventManager::AddHandler<CCADEvent>(&SChurnMember::OnEvent, member.get()));
        else
            member->token = CEventHandlerToken(CEventManager::AddHandler<CGeoChangedEvent>(
                [m = member.get()](CGeoChangedEvent* e) { m->OnEvent(e); }));
        m_members.push_back(std::move(member));
    }

    // Replaces some other member by a new one.
    void OnCall(const SChurnMember* caller)
    {
        m_nSeed = m_nSeed * 1664525u + 1013904223u;
        const std::size_t victim = (m_nSeed >> 16) % m_members.size();
        if (m_members[victim].get() == caller || (m_nSeed & 0x3) != 0)
            return;
        m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(victim));
        Add();
        ++m_nReplaced;
    }

    std::size_t Replaced() const { return m_nReplaced; }

private:
    std::vector<std::unique_ptr<SChurnMember>> m_members;
    std::uint32_t m_nSeed = 12345u;
    std::size_t m_nAdded = 0;
    std::size_t m_nReplaced = 0;
};

void SChurnMember::OnEvent(CCADEvent*)
{
    pChurn->OnCall(this);
}

std::atomic<int> g_nWakes{0};

using EventHubStress = EventHubTest;

TEST_F(EventHubStress, ThreadsPostWhileHandlersComeAndGo)
{
    constexpr int kThreads = 4;
    constexpr int kEventsPerThread = 3000;
    constexpr int kTaskEvery = 50;
    constexpr int kTasks = kThreads * (kEventsPerThread / kTaskEvery);

    g_nWakes = 0;
    SetUIWakeCallback([] { ++g_nWakes; });

    std::vector<int> nextOf(kThreads, 0);
    int nOutOfOrder = 0;
    int nDelivered = 0;
    int nTasksRun = 0;
    CEventHandlerToken recorder(CEventManager::AddHandler<CGeoChangedEvent>([&](CGeoChangedEvent* e) {
        const int nThread = static_cast<int>(e->m_nEntityId / kEventsPerThread);
        const int nSequence = static_cast<int>(e->m_nEntityId % kEventsPerThread);
        int& next = nextOf[static_cast<std::size_t>(nThread)];
        if (nSequence != next)
            ++nOutOfOrder;
        next = nSequence + 1;
        ++nDelivered;
    }));
    CChurn churn(12);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &nTasksRun] {
            for (int i = 0; i < kEventsPerThread; ++i) {
                CEventManager::PostEvent(
                    std::make_unique<CGeoChangedEvent>(t * kEventsPerThread + i, CGeoChangedEvent::KIND_SELECTION));
                if (i % kTaskEvery == 0)
                    RunOnMainThread([&nTasksRun] { ++nTasksRun; });
            }
        });
    }
    // Lost work would keep this loop waiting for ever: give up after a generous deadline.
    constexpr auto kPatience = std::chrono::seconds(120);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    bool bGaveUp = false;
    while (nDelivered < kThreads * kEventsPerThread || nTasksRun < kTasks) {
        if (std::chrono::steady_clock::now() > deadline) {
            bGaveUp = true;
            break;
        }
        RunIdleProcessing();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads) // posting never blocks for long: they all end
        thread.join();
    ASSERT_FALSE(bGaveUp) << "still waiting after " << kPatience.count() << " s: " << nDelivered << " of "
                          << kThreads * kEventsPerThread << " events delivered, " << nTasksRun << " of " << kTasks
                          << " tasks run";
    RunIdleProcessing();

    EXPECT_EQ(nOutOfOrder, 0);
    EXPECT_EQ(nDelivered, kThreads * kEventsPerThread);
    EXPECT_EQ(nTasksRun, kTasks);
    EXPECT_EQ(g_nWakes.load(), kThreads * kEventsPerThread + kTasks);
    EXPECT_GT(churn.Replaced(), 0u);
}

} // namespace
