#include "foundation/CrashReport.h"

#include "foundation/VersionInfo.h"
#include "platform/SafeWrite.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace {

// Appends to a fixed buffer without allocating; everything the signal handler writes goes
// through it. Overflow marks it as failed and keeps it terminated.
class TextBuffer {
public:
    TextBuffer(char* data, std::size_t size) : m_data(data), m_size(size)
    {
        if (m_size > 0)
            m_data[0] = '\0';
        else
            m_ok = false;
    }

    void Append(const char* text)
    {
        while (*text)
            Put(*text++);
    }

    // Decimal (or hexadecimal) digits, padded with zeros to at least `width`.
    void AppendNumber(std::uint64_t value, int width = 1, unsigned base = 10)
    {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && n < 32);
        while (n < width && n < 32)
            digits[n++] = '0';
        while (n > 0)
            Put(digits[--n]);
    }

    void AppendSigned(std::int64_t value, int width = 1)
    {
        if (value < 0) {
            Put('-');
            AppendNumber(0 - static_cast<std::uint64_t>(value), width);
        } else {
            AppendNumber(static_cast<std::uint64_t>(value), width);
        }
    }

    bool Ok() const { return m_ok; }
    const char* Data() const { return m_data; }
    std::size_t Length() const { return m_length; }

private:
    void Put(char c)
    {
        if (!m_ok || m_length + 1 >= m_size) {
            m_ok = false;
            return;
        }
        m_data[m_length++] = c;
        m_data[m_length] = '\0';
    }

    char* m_data;
    std::size_t m_size;
    std::size_t m_length = 0;
    bool m_ok = true;
};

// Every signal whose default action ends the process with a core dump because of a fault:
// a trap (a failed check of a library, a breakpoint left in) and an abort end the program as
// surely as a bad access, and each leaves its report.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "?";
    }
}

// Prepared at installation, so that the handler needs neither the heap nor the time zone code.
struct CrashState {
    bool installed = false;
    struct sigaction previous[kSignalCount] {};
    stack_t previousStack {};
    bool stackInstalled = false;
    char folder[PATH_MAX] {}; // the state folder with a closing "/"
    char header[512] {};
    std::int64_t utcOffset = 0; // seconds east of UTC when the handler was installed
    std::atomic<bool> handling {false};
};

CrashState g_crash;
alignas(16) char g_signalStack[64 * 1024];

void WriteReport(int signal, const siginfo_t* info)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    CivilTime(static_cast<std::int64_t>(now.tv_sec) + g_crash.utcOffset, local);

    char path[PATH_MAX + 64];
    TextBuffer pathText(path, sizeof path);
    pathText.Append(g_crash.folder);
    const std::size_t folderLength = pathText.Length();
    if (!pathText.Ok() || !FormatCrashReportName(local, path + folderLength, sizeof path - folderLength))
        return;
    // Written under a temporary name and renamed when complete: a half-written report never
    // carries the report's name.
    platform::CSafeFile file;
    if (!file.Open(path, 0600))
        return;

    char text[512];
    TextBuffer report(text, sizeof text);
    report.Append(g_crash.header);
    report.Append("Signal: ");
    report.AppendNumber(static_cast<std::uint64_t>(signal));
    report.Append(" (");
    report.Append(SignalName(signal));
    report.Append(")\nAddress: 0x");
    report.AppendNumber(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 1, 16);
    report.Append("\nProcess: ");
    report.AppendNumber(static_cast<std::uint64_t>(::getpid()));
    report.Append("\nTime: ");
    report.AppendSigned(local.tm_year + 1900LL, 4);
    report.Append("-");
    report.AppendNumber(static_cast<std::uint64_t>(local.tm_mon + 1), 2);
    report.Append("-");
    report.AppendNumber(static_cast<std::uint64_t>(local.tm_mday), 2);
    report.Append(" ");
    report.AppendNumber(static_cast<std::uint64_t>(local.tm_hour), 2);
    report.Append(":");
    report.AppendNumber(static_cast<std::uint64_t>(local.tm_min), 2);
    report.Append(":");
    report.AppendNumber(static_cast<std::uint64_t>(local.tm_sec), 2);
    report.Append("\n\nBacktrace:\n");
    file.Write(report.Data(), report.Length());

    void* frames[128];
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, file.Descriptor());
    file.Commit();
}

void CrashHandler(int signal, siginfo_t* info, void*)
{
    // A second thread that crashes meanwhile waits for the first one to end the process.
    if (g_crash.handling.exchange(true)) {
        for (;;)
            ::pause();
    }
    const int savedErrno = errno;
    WriteReport(signal, info);
    errno = savedErrno;
    // The default action follows once the handler returns (the signal is blocked until then).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

bool PrepareState()
{
    const std::filesystem::path folder = platform::UserStateFolder();
    if (folder.empty())
        return false;
    TextBuffer folderText(g_crash.folder, sizeof g_crash.folder);
    folderText.Append(folder.c_str());
    folderText.Append("/");
    TextBuffer header(g_crash.header, sizeof g_crash.header);
    header.Append("Tolmir crash report\nVersion: ");
    header.Append(GetProductVersion().ToUtf8().c_str());
    header.Append("\n");
    if (!folderText.Ok() || !header.Ok())
        return false;
    // Reports of handlers that were killed while writing.
    platform::RemoveStaleTemporaries(folder);

    const std::time_t now = std::time(nullptr);
    std::tm local {};
    g_crash.utcOffset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;

    // The first backtrace loads the unwinder, which allocates; do it now, not in the handler.
    void* frame[1];
    ::backtrace(frame, 1);
    return true;
}

} // namespace

bool FormatCrashReportName(const std::tm& time, char* out, std::size_t size)
{
    TextBuffer name(out, size);
    name.Append("crash_");
    name.AppendSigned(time.tm_year + 1900LL, 4);
    name.Append("-");
    name.AppendSigned(time.tm_mon + 1);
    name.Append("-");
    name.AppendSigned(time.tm_mday, 2);
    name.Append("_");
    name.AppendSigned(time.tm_hour);
    name.Append("-");
    name.AppendSigned(time.tm_min, 2);
    name.Append("-");
    name.AppendSigned(time.tm_sec, 2);
    name.Append(".txt");
    return name.Ok();
}

void CivilTime(std::int64_t seconds, std::tm& out)
{
    // Days to civil date after H. Hinnant's public-domain algorithm (proleptic Gregorian).
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    out.tm_hour = static_cast<int>(rest / 3600);
    out.tm_min = static_cast<int>(rest % 3600 / 60);
    out.tm_sec = static_cast<int>(rest % 60);

    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153; // March = 0
    const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out.tm_mday = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    out.tm_mon = static_cast<int>(month - 1);
    out.tm_year = static_cast<int>(year - 1900);
}

bool InstallCrashHandler()
{
    if (g_crash.installed)
        return true;
    if (!PrepareState())
        return false;

    stack_t stack {};
    stack.ss_sp = g_signalStack;
    stack.ss_size = sizeof g_signalStack;
    g_crash.stackInstalled = ::sigaltstack(&stack, &g_crash.previousStack) == 0;

    struct sigaction action {};
    action.sa_sigaction = CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_crash.previous[i]);
    g_crash.handling = false;
    g_crash.installed = true;
    return true;
}

void RemoveCrashHandler()
{
    if (!g_crash.installed)
        return;
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_crash.previous[i], nullptr);
    if (g_crash.stackInstalled)
        ::sigaltstack(&g_crash.previousStack, nullptr);
    g_crash.stackInstalled = false;
    g_crash.installed = false;
}
