/*
 * Passes each message to the registered sinks whose minimum level it reaches; the file sink adds a
 * letter and writes straight through. OpenLogFile asks LogFilePath for the place and builds a
 * CFileSink, which the caller still has to add to LogSinks before messages reach the file. A
 * folder or file that cannot be had is raised as CExceptionBase with a readable reason.
 */
#include "foundation/Log.h"

#include "foundation/Exceptions.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

char LogLevelLetter(std::int32_t level)
{
    static constexpr char letters[] = {'D', 'V', 'I', 'W', 'S'};
    return level >= 0 && level < 5 ? letters[level] : '?';
}

namespace {

[[noreturn]] void ThrowOpenError(const std::filesystem::path& path, const std::string& reason)
{
    throw CExceptionBase("The log file " + path.string() + " could not be opened: " + reason, 0, __LINE__, "Log");
}

} // namespace

CFileSink::CFileSink(const std::filesystem::path& path)
{
    // Not blocking: a FIFO under the name would otherwise hold the start-up until someone reads
    // it (such a FIFO without a reader fails with ENXIO). Cut to zero only once it is known to
    // be a regular file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Kept at once, since later calls may overwrite errno.
        const int error = errno;
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link.
        if (error == ELOOP)
            ThrowOpenError(path, "it is a symbolic link, which is not followed.");
        if (error == ENXIO)
            ThrowOpenError(path, "it is not a regular file.");
        ThrowOpenError(path, std::strerror(error));
    }
    // Asks the open descriptor, not the path, so the file checked is the one written even if the
    // name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowOpenError(path, std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        ThrowOpenError(path, "it is not a regular file.");
    }
    // O_NONBLOCK was wanted only for the open; the other status flags are read back and kept.
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowOpenError(path, std::strerror(error));
    }
    // On success the FILE owns fd and Closer closes both; only when fdopen fails must fd be closed
    // by hand.
    m_file.reset(::fdopen(fd, "w"));
    if (!m_file) {
        const int error = errno;
        ::close(fd);
        ThrowOpenError(path, std::strerror(error));
    }
}

void CFileSink::Write(std::int32_t level, std::string_view text)
{
    // One write per line: lines of different threads stay whole.
    std::string line;
    // Four more bytes: the letter, the two of "> " and the line end.
    line.reserve(text.size() + 4);
    line += LogLevelLetter(level);
    line += "> ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), m_file.get());
    std::fflush(m_file.get());
}

void CLogSinkList::Add(std::int32_t minimumLevel, std::unique_ptr<CLogSink> sink)
{
    if (sink)
        m_entries.push_back({minimumLevel, std::move(sink)});
}

void CLogSinkList::Log(std::int32_t level, std::string_view text) const
{
    // A sink added at LOG_WARNING (3) gets levels 3 and 4 and misses LOG_INFO (2).
    for (const Entry& e : m_entries)
        if (e.minimumLevel <= level)
            e.sink->Write(level, text);
}

CLogSinkList& LogSinks()
{
    // Built on the first call, so it is ready even for code that logs during static
    // initialisation.
    static CLogSinkList sinks;
    return sinks;
}

std::filesystem::path LogFilePath()
{
    std::error_code error;
    const std::filesystem::path folder = platform::UserStateFolder(&error);
    if (folder.empty())
        throw CExceptionBase("The folder of the log file could not be prepared: " + error.message() +
                                 (error == std::errc::permission_denied
                                      ? " (it must be a folder of the current user)."
                                      : ""),
                             0, __LINE__, "Log");
    return folder / "Tolmir.log";
}

std::unique_ptr<CFileSink> OpenLogFile()
{
    return std::make_unique<CFileSink>(LogFilePath());
}
