#include "platform/SafeWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kMaxNameInTemp = 200; // keeps the temporary name below NAME_MAX (255)
constexpr std::size_t kRandomLength = 6;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::int64_t Nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec Now(clockid_t clock)
{
    timespec t {};
    ::clock_gettime(clock, &t);
    return t;
}

// Taken when the program is loaded, in case /proc cannot tell the start time.
const timespec g_loadTime = Now(CLOCK_REALTIME);

std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Random letters for the temporary name, without the heap or locks (the crash handler calls this).
void FillRandom(char* out)
{
    static std::atomic<std::uint64_t> counter {0};
    const timespec t = Now(CLOCK_MONOTONIC);
    std::uint64_t bits = Mix(static_cast<std::uint64_t>(Nanoseconds(t)) ^
                             (static_cast<std::uint64_t>(::getpid()) << 40) ^ Mix(counter.fetch_add(1)));
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        out[i] = kAlphabet[bits % (sizeof kAlphabet - 1)];
        bits /= sizeof kAlphabet - 1;
    }
}

bool IsAlphanumeric(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Marks an open temporary as in use: a write lock on the whole file, owned by the open file
// itself (not the process), so that another descriptor of the same process that asks or
// closes does not drop it. A file system without such locks leaves the file unmarked, and
// the files of such a folder are never taken for left behind.
void LockInUse(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

// True when nobody holds a lock on the open file `fd`; false when someone does or the lock
// cannot be asked for.
bool Unlocked(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
}

// The file `name` in the folder `dir` is a temporary left behind: a regular file of ours,
// untouched since `notAfter`, that nobody holds.
bool LeftBehind(int dir, const char* name, std::int64_t notAfter)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       Nanoseconds(st.st_mtim) <= notAfter && Unlocked(fd);
    ::close(fd);
    return stale;
}

timespec ComputeProcessStart()
{
    // Field 22 of /proc/self/stat: clock ticks from boot to the start of the process.
    std::ifstream statFile("/proc/self/stat");
    std::string line;
    std::getline(statFile, line);
    const std::size_t nameEnd = line.rfind(')'); // the command name may hold spaces
    if (nameEnd == std::string::npos)
        return g_loadTime;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int index = 3; index <= 22 && (fields >> field); ++index) {
        if (index < 22)
            continue;
        const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
        if (ticksPerSecond <= 0)
            return g_loadTime;
        char* end = nullptr;
        const long long ticks = std::strtoll(field.c_str(), &end, 10);
        if (end == field.c_str() || *end != '\0' || ticks < 0)
            return g_loadTime;
        const std::int64_t sinceBoot =
            ticks / ticksPerSecond * 1000000000 + ticks % ticksPerSecond * 1000000000 / ticksPerSecond;
        const std::int64_t age = Nanoseconds(Now(CLOCK_BOOTTIME)) - sinceBoot;
        const std::int64_t start = Nanoseconds(Now(CLOCK_REALTIME)) - age;
        if (age < 0 || start > Nanoseconds(g_loadTime))
            return g_loadTime;
        return timespec {static_cast<time_t>(start / 1000000000), static_cast<long>(start % 1000000000)};
    }
    return g_loadTime;
}

} // namespace

bool CSafeFile::Open(const char* target, mode_t mode, bool keepExistingMode)
{
    Discard();
    std::size_t length = 0;
    while (target[length] != '\0' && length < sizeof m_target)
        ++length;
    if (length == 0 || length >= sizeof m_target) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    std::size_t nameStart = length;
    while (nameStart > 0 && target[nameStart - 1] != '/')
        --nameStart;
    if (nameStart == length) {
        errno = EISDIR;
        return false;
    }
    const std::size_t nameLength = length - nameStart < kMaxNameInTemp ? length - nameStart : kMaxNameInTemp;
    const std::size_t tempLength = nameStart + 1 + nameLength + kSafeWriteTag.size() + kRandomLength;
    if (tempLength >= sizeof m_temp) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (std::size_t i = 0; i <= length; ++i)
        m_target[i] = target[i];
    char* out = m_temp;
    for (std::size_t i = 0; i < nameStart; ++i)
        *out++ = target[i];
    *out++ = '.';
    for (std::size_t i = 0; i < nameLength; ++i)
        *out++ = target[nameStart + i];
    for (char c : kSafeWriteTag)
        *out++ = c;
    char* random = out;
    out[kRandomLength] = '\0';
    m_folderLength = nameStart;

    if (keepExistingMode) {
        struct stat st {};
        if (::stat(m_target, &st) == 0 && S_ISREG(st.st_mode))
            mode = st.st_mode & 0777;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillRandom(random);
        m_fd = ::open(m_temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            break;
        if (errno != EEXIST) {
            m_temp[0] = '\0';
            return false;
        }
    }
    if (m_fd < 0) {
        m_temp[0] = '\0';
        return false;
    }
    LockInUse(m_fd);
    if ((mode & 0777) != 0600)
        ::fchmod(m_fd, mode & 0777);
    return true;
}

namespace {

// Writes all of size bytes, going on after a partial write or an interruption: at the file's
// position when at is null, else from *at on (advanced as the bytes go). false with errno set
// on failure; a write of no bytes counts as EIO.
bool WriteAll(int fd, const char* bytes, std::size_t size, std::uint64_t* at)
{
    if (fd < 0 && size > 0) {
        errno = EBADF;
        return false;
    }
    while (size > 0) {
        ssize_t done = 0;
        if (at) {
            if (*at > std::uint64_t(std::numeric_limits<off_t>::max())) {
                errno = EFBIG;
                return false;
            }
            done = ::pwrite(fd, bytes, size, static_cast<off_t>(*at));
        } else {
            done = ::write(fd, bytes, size);
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
        if (at)
            *at += static_cast<std::uint64_t>(done);
    }
    return true;
}

} // namespace

bool CSafeFile::Write(const void* data, std::size_t size)
{
    return WriteAll(m_fd, static_cast<const char*>(data), size, nullptr);
}

bool CSafeFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    return WriteAll(m_fd, static_cast<const char*>(data), size, &offset);
}

void CSafeFile::StartWriteback(std::uint64_t offset, std::uint64_t size)
{
    constexpr auto most = std::uint64_t(std::numeric_limits<off_t>::max());
    if (m_fd >= 0 && size > 0 && offset <= most && size <= most - offset)
        ::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

bool CSafeFile::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    int error = 0;
    if (::fsync(m_fd) != 0)
        error = errno;
    // Renamed while still open, so that its lock marks it as in use up to the rename.
    if (error == 0 && ::rename(m_temp, m_target) != 0)
        error = errno;
    if (error != 0) {
        Discard();
        errno = error;
        return false;
    }
    // The data is on disk (fsync above): a failing close has nothing left to lose.
    ::close(m_fd);
    m_fd = -1;
    RemoveStaleTemporariesOf(m_target);
    // The rename lives in the folder: flush it too, or a power failure may bring back the old file.
    m_temp[m_folderLength] = '\0';
    const int folder = ::open(m_folderLength > 0 ? m_temp : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    m_temp[0] = '\0';
    return true;
}

void CSafeFile::Discard()
{
    // Removed before it is closed: up to its last moment its lock says it is in use.
    if (m_temp[0] != '\0') {
        ::unlink(m_temp);
        m_temp[0] = '\0';
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::error_code WriteFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, mode_t mode)
{
    CSafeFile file;
    if (!file.Open(target.c_str(), mode, true) || !file.Write(bytes.data(), bytes.size()) || !file.Commit())
        return std::error_code(errno, std::generic_category());
    return {};
}

bool IsSafeWriteTemporary(std::string_view fileName)
{
    if (fileName.size() < 2 + kSafeWriteTag.size() + kRandomLength || fileName[0] != '.')
        return false;
    const std::string_view random = fileName.substr(fileName.size() - kRandomLength);
    for (char c : random)
        if (!IsAlphanumeric(c))
            return false;
    return fileName.substr(fileName.size() - kRandomLength - kSafeWriteTag.size(), kSafeWriteTag.size()) ==
           kSafeWriteTag;
}

std::size_t RemoveStaleTemporariesOf(const char* target, const timespec* now)
{
    // The folder and the name pattern ("." + name cut as Open cuts it + tag), without the heap.
    std::size_t length = 0;
    while (target[length] != '\0' && length < PATH_MAX)
        ++length;
    std::size_t nameStart = length;
    while (nameStart > 0 && target[nameStart - 1] != '/')
        --nameStart;
    if (length == 0 || length >= PATH_MAX || nameStart == length)
        return 0;
    const std::size_t nameLength = length - nameStart < kMaxNameInTemp ? length - nameStart : kMaxNameInTemp;
    char prefix[kMaxNameInTemp + 32];
    std::size_t prefixLength = 0;
    prefix[prefixLength++] = '.';
    for (std::size_t i = 0; i < nameLength; ++i)
        prefix[prefixLength++] = target[nameStart + i];
    for (char c : kSafeWriteTag)
        prefix[prefixLength++] = c;

    char folder[PATH_MAX];
    for (std::size_t i = 0; i < nameStart; ++i)
        folder[i] = target[i];
    folder[nameStart] = '\0';
    const int dir = ::open(nameStart > 0 ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    const std::int64_t notAfter =
        Nanoseconds(now ? *now : Now(CLOCK_REALTIME)) - std::int64_t(kStaleTemporarySeconds) * 1000000000;
    std::size_t removed = 0;
    alignas(8) char entries[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            std::uint16_t recordLength = 0;
            std::memcpy(&recordLength, entries + at + 16, sizeof recordLength);
            const char* name = entries + at + 19;
            at += recordLength;
            if (recordLength == 0)
                break;
            std::size_t n = 0;
            while (name[n] != '\0')
                ++n;
            if (n != prefixLength + kRandomLength || std::memcmp(name, prefix, prefixLength) != 0)
                continue;
            bool random = true;
            for (std::size_t i = prefixLength; i < n; ++i)
                random = random && IsAlphanumeric(name[i]);
            if (random && LeftBehind(dir, name, notAfter) && ::unlinkat(dir, name, 0) == 0)
                ++removed;
        }
    }
    ::close(dir);
    return removed;
}

timespec ProcessStartTime()
{
    static const timespec start = ComputeProcessStart();
    return start;
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    return RemoveStaleTemporaries(folder, ProcessStartTime());
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, const timespec& before)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    std::size_t removed = 0;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!IsSafeWriteTemporary(path.filename().native()))
            continue;
        // Before `before`, not "at": LeftBehind counts its bound in.
        if (LeftBehind(AT_FDCWD, path.c_str(), Nanoseconds(before) - 1) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace platform
