/*
 * Tests crash reporting from its pure helpers up to real signals. The file name and calendar
 * conversion are checked as plain functions, then child processes die by fatal signals while the
 * parent reads the reports they leave in the state folder. The last test installs and removes the
 * handler within the test process itself, so it must leave the signal dispositions as it found
 * them.
 */
#include "foundation/CrashReport.h"

#include "ScopedUserFolders.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include "FileContent.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(CrashReport, FileNamePadsDayMinuteAndSecondButNotMonthAndHour)
{
    const struct {
        int year, month, day, hour, minute, second;
        const char* expected;
    } cases[] = {
        {2024, 3, 5, 7, 8, 9, "crash_2024-3-05_7-08-09.txt"},
        {2025, 12, 31, 23, 59, 58, "crash_2025-12-31_23-59-58.txt"},
        {999, 1, 1, 0, 0, 0, "crash_0999-1-01_0-00-00.txt"},
    };
    for (const auto& c : cases) {
        // The tm fields count years from 1900 and months from 0, so 2024-3 is stored as 124 and 2;
        // year 999 becomes -901 and must still print as four digits.
        std::tm t {};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        char name[64];
        ASSERT_TRUE(FormatCrashReportName(t, name, sizeof name));
        EXPECT_STREQ(name, c.expected);
    }
    std::tm t {};
    // Ten bytes hold nine characters and the terminator; the zeroed time begins with year 1900, of
    // which "190" fits.
    char small[10];
    EXPECT_FALSE(FormatCrashReportName(t, small, sizeof small));
    EXPECT_STREQ(small, "crash_190"); // cut, but terminated
}

TEST(CrashReport, CivilTimeAgreesWithTheCLibrary)
{
    // The values cover leap day 2000, the non-leap February of 2100 and times before 1970. For -1
    // the day must round down, giving 1969-12-31 23:59:59 rather than a negative second.
    for (std::int64_t t : {0LL, 1709622489LL, 951782400LL /* 2000-02-29 */, 4107542399LL /* 2100-02-28 23:59:59 */,
                           -1LL, -86400LL * 365 * 70 - 12345, 253402300799LL /* 9999-12-31 23:59:59 */}) {
        const std::time_t time = static_cast<std::time_t>(t);
        std::tm expected {};
        ASSERT_NE(gmtime_r(&time, &expected), nullptr);
        std::tm actual {};
        CivilTime(t, actual);
        // Only the date and time fields are compared; weekday, day of year and the DST flag are
        // not.
        EXPECT_EQ(std::tie(actual.tm_year, actual.tm_mon, actual.tm_mday, actual.tm_hour, actual.tm_min, actual.tm_sec),
                  std::tie(expected.tm_year, expected.tm_mon, expected.tm_mday, expected.tm_hour, expected.tm_min,
                           expected.tm_sec))
            << t;
    }
}

namespace {

void InvalidWrite()
{
    volatile std::uintptr_t address = 16; // never mapped
    *reinterpret_cast<volatile int*>(address) = 1;
}

} // namespace

TEST(CrashReport, FatalSignalWritesReportAndEndsWithTheSignal)
{
    const struct {
        const char* name;
        void (*crash)();
        int signal;
    } cases[] = {
        {"SIGSEGV", InvalidWrite, SIGSEGV},
        {"SIGABRT", [] { std::abort(); }, SIGABRT},
        {"SIGFPE", [] { std::raise(SIGFPE); }, SIGFPE},
        // A toolkit's failed check that ends the program traps; it leaves its report as well.
        {"SIGTRAP", [] { std::raise(SIGTRAP); }, SIGTRAP},
        {"SIGSYS", [] { std::raise(SIGSYS); }, SIGSYS},
    };
    // The exact name is checked above; here any report file counts.
    const auto isReport = [](const std::string& name) {
        // Prefix and suffix take 6 + 4 = 10 characters, so a longer name has something between
        // them.
        return name.rfind("crash_", 0) == 0 && name.size() > 10 && name.compare(name.size() - 4, 4, ".txt") == 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedUserFolders folders;
        // The crash happens in a child, so the test process survives and can inspect both the exit
        // status and the report.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // Exit codes 3 and 4 tell a failed install from a crash function that returned; either
            // one fails the WIFSIGNALED check below, which prints it.
            if (!InstallCrashHandler())
                ::_exit(3);
            c.crash();
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        // Writing the report must not swallow the signal: the parent still has to see the original
        // one as the cause of death.
        EXPECT_EQ(WTERMSIG(status), c.signal);

        std::vector<fs::path> reports;
        for (const fs::directory_entry& e : fs::directory_iterator(folders.StateFolder()))
            if (isReport(e.path().filename().string()))
                reports.push_back(e.path());
        ASSERT_EQ(reports.size(), 1u);
        const std::string report = FileContent(reports[0]);
        EXPECT_EQ(report.rfind("Tolmir crash report\nVersion: ", 0), 0u) << report;
        EXPECT_NE(report.find("Signal: " + std::to_string(c.signal) + " (" + c.name + ")"), std::string::npos);
        EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);
        // The heading with its newline is 11 characters, so at least ten more must follow it.
        EXPECT_GT(report.size(), report.find("Backtrace:\n") + 20) << "no frames in\n" << report;
    }
}

TEST(CrashReport, RemoveRestoresThePreviousHandler)
{
    ScopedUserFolders folders;
    struct sigaction before {};
    ::sigaction(SIGBUS, nullptr, &before);
    ASSERT_TRUE(InstallCrashHandler());
    struct sigaction during {};
    ::sigaction(SIGBUS, nullptr, &during);
    // Shows that installing really changed the SIGBUS handler; otherwise the final comparison
    // would hold even if removal did nothing.
    EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    RemoveCrashHandler();
    struct sigaction after {};
    ::sigaction(SIGBUS, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}
