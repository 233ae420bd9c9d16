// The way out of the process: workers that keep posting events and queuing tasks while main
// returns, and the explicit shutdown of the exit path. Each case runs in a fresh child process
// started by exec (this program again), because the shutdown cannot be undone and a fault at
// exit shows only in a share of the exits.

#include "foundation/events/CEventManager.h"
#include "foundation/events/IdleProcessing.h"
#include "foundation/events/UITaskQueue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// A child that hangs (a sanitizer report deadlocked against the exit) dies of the alarm and
// fails the exit-code check instead of stopping the test run.
constexpr unsigned kChildSeconds = 60;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(2);
}

// Starts posting threads, waits until each has posted, then leaves the way main does when it
// returns: std::exit runs the static destructors while the workers go on posting.
[[noreturn]] void ExitWhilePosting(bool bShutDownFirst)
{
    ::alarm(kChildSeconds);
    constexpr int kPosters = 3;
    static std::atomic<int> nStarted{0};
    for (int t = 0; t < kPosters; ++t) {
        std::thread([t] {
            bool bFirst = true;
            for (;;) {
                CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(t, CGeoChangedEvent::KIND_SELECTION));
                RunOnMainThread([] {});
                if (std::exchange(bFirst, false))
                    ++nStarted;
            }
        }).detach();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (nStarted.load() < kPosters) {
        if (std::chrono::steady_clock::now() > deadline)
            Fail("the posting threads did not start");
        std::this_thread::yield();
    }
    if (bShutDownFirst)
        ShutdownIdleProcessing();
    std::exit(0);
}

constexpr const char* kExitModeVariable = "TOLMIR_EXIT_WHILE_POSTING";

// The child's side of the test below, run only in the processes it starts.
TEST(EventHubExit, DISABLED_Child)
{
    const char* mode = std::getenv(kExitModeVariable);
    if (!mode)
        GTEST_SKIP() << "started by EventHubExit.PostsRacingTheExitEndCleanly";
    ExitWhilePosting(std::string(mode) == "shutdown");
}

// Runs this test program again as a child that runs only the test above, with the mode in its
// environment; its own output goes nowhere, its sanitizer reports to our standard error.
pid_t StartChild(const std::string& mode)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        env.emplace_back(*entry);
    env.push_back(std::string(kExitModeVariable) + "=" + mode);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=EventHubExit.DISABLED_Child";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe, filter, disabled, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int nError = posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return nError == 0 ? pid : -1;
}

std::string DescribeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

TEST(EventHubExit, PostsRacingTheExitEndCleanly)
{
    // A fault at exit shows in a share of the exits only: many children, a few at a time.
    constexpr int kRuns = 25;
    constexpr int kAtOnce = 4;
    for (const char* mode : {"shutdown", "plain exit"}) {
        SCOPED_TRACE(mode);
        int nClean = 0;
        for (int first = 0; first < kRuns; first += kAtOnce) {
            std::vector<pid_t> children;
            for (int run = first; run < std::min(kRuns, first + kAtOnce); ++run) {
                const pid_t pid = StartChild(mode);
                ASSERT_GT(pid, 0) << "could not start run " << run;
                children.push_back(pid);
            }
            for (const pid_t pid : children) {
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    ++nClean;
                else
                    ADD_FAILURE() << "a child ended with " << DescribeStatus(status);
            }
        }
        EXPECT_EQ(nClean, kRuns);
    }
}

// Counts its destructions, to see that nothing handed to the hub leaks.
class CCountedExitEvent : public CCADEvent {
    DECLARE_DYNAMIC(CCountedExitEvent)
public:
    ~CCountedExitEvent() override { ++s_nDestroyed; }
    static inline int s_nDestroyed = 0;
};
IMPLEMENT_DYNAMIC(CCountedExitEvent, CCADEvent)

// Queued events and tasks are deleted by the shutdown; later ones are deleted at once, never
// delivered or run. Sending still works.
[[noreturn]] void ShutDownWithWorkQueued()
{
    ::alarm(kChildSeconds);
    int nDelivered = 0;
    int nRun = 0;
    CEventHandlerToken token(
        CEventManager::AddHandler<CCountedExitEvent>([&nDelivered](CCountedExitEvent*) { ++nDelivered; }));
    auto witness = std::make_shared<int>(0); // tasks hold copies: use_count tells what was destroyed
    auto queueWork = [&] {
        std::thread([&] {
            CEventManager::PostEvent(new CCountedExitEvent);
            RunOnMainThread([&nRun, witness] { ++nRun; });
        }).join();
    };
    queueWork();
    queueWork();
    if (CCountedExitEvent::s_nDestroyed != 0 || witness.use_count() != 3)
        Fail("work was not queued");

    ShutdownIdleProcessing();
    if (CCountedExitEvent::s_nDestroyed != 2)
        Fail("the shutdown did not delete the queued events");
    if (witness.use_count() != 1)
        Fail("the shutdown did not destroy the queued tasks");

    queueWork();
    if (CCountedExitEvent::s_nDestroyed != 3 || witness.use_count() != 1)
        Fail("a post after the shutdown was kept");
    RunIdleProcessing();
    if (nDelivered != 0 || nRun != 0)
        Fail("work was delivered after the shutdown");

    CCountedExitEvent sent;
    CEventManager::SendEvent(sent);
    if (nDelivered != 1)
        Fail("sending stopped working");
    std::exit(0);
}

TEST(EventHubExit, ShutdownDeletesTheQueuedWorkAndRefusesMore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShutDownWithWorkQueued(), ::testing::ExitedWithCode(0), "");
}

} // namespace
