#pragma once
// Runs a piece of a test in a forked child: a call that may hang for ever (a FIFO opened for
// reading) becomes a failed test instead of a stuck run, and a child may give up root rights
// without touching the test process.

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The exit code of `body` run in a child process; -1 when the child did not end within
// `seconds` (it is killed then) or died of a signal.
inline int RunInChild(const std::function<int()>& body, int seconds = 10)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user id of "nobody", to whom a child running as root hands itself.
inline constexpr uid_t kNobody = 65534;

// In a child: gives up root rights for good, so that permission bits apply again.
inline bool BecomeNobody()
{
    return ::getuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}
