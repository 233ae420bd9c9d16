#include "platform/SafeWrite.h"

#include "platform/Archive.h"

#include "ScopedUserFolders.h"

#include <fstream>
#include "FileContent.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

unsigned FileMode(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777u;
}

std::span<const std::uint8_t> TextBytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void SetModificationTime(const fs::path& path, std::time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A writer in a child process: it opens its temporary for `target`, writes half a file and
// waits there, as a save does that is killed midway or still running. The child and the name
// of its temporary.
std::pair<pid_t, std::string> StartWriter(const fs::path& target)
{
    const std::set<std::string> before = Names(target.parent_path());
    int ready[2];
    if (::pipe(ready) != 0)
        return {-1, {}};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        platform::CSafeFile file;
        if (!file.Open(target.c_str(), 0644) || !file.Write("half a project", 14))
            ::_exit(3);
        const char done = 1;
        if (::write(ready[1], &done, 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    const bool started = child > 0 && ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    if (!started)
        return {-1, {}};
    for (const std::string& name : Names(target.parent_path()))
        if (!before.count(name))
            return {child, name};
    return {child, {}};
}

void Kill(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace

TEST(SafeWrite, ReplacesTheTargetKeepingItsModeAndLeavesNothingElse)
{
    ScopedUserFolders folders;
    const fs::path existing = folders.Root() / "existing.dat";
    std::ofstream(existing) << "old content that is longer";
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    EXPECT_FALSE(platform::WriteFileSafely(existing, TextBytes("new")));
    EXPECT_EQ(FileContent(existing), "new");
    EXPECT_EQ(FileMode(existing), 0640u);

    const fs::path fresh = folders.Root() / "fresh.dat";
    EXPECT_FALSE(platform::WriteFileSafely(fresh, TextBytes("first"), 0600));
    EXPECT_EQ(FileContent(fresh), "first");
    EXPECT_EQ(FileMode(fresh), 0600u);
    EXPECT_EQ(Names(folders.Root()), (std::set<std::string>{"existing.dat", "fresh.dat"}));
}

TEST(SafeWrite, FailureLeavesTheTargetAsItWasAndNoTemporary)
{
    ScopedUserFolders folders;
    // A non-empty folder under the name: everything works up to the rename.
    const fs::path target = folders.Root() / "plan.prj";
    fs::create_directories(target / "inside");
    const std::error_code error = platform::WriteFileSafely(target, TextBytes("data"));
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::is_directory(target / "inside"));

    platform::CSafeFile file;
    const fs::path other = folders.Root() / "other.dat";
    std::ofstream(other) << "old";
    ASSERT_TRUE(file.Open(other.c_str(), 0600));
    ASSERT_TRUE(file.Write("new", 3));
    file.Discard(); // as when a writer gives up midway
    EXPECT_EQ(FileContent(other), "old");
    EXPECT_EQ(Names(folders.Root()), (std::set<std::string>{"other.dat", "plan.prj"}));

    EXPECT_TRUE(platform::WriteFileSafely(folders.Root() / "missing" / "x.dat", TextBytes("data")));
}

TEST(SafeWrite, BytesWrittenAtAPlaceReplaceThoseBeforeAndTheEndStaysWhereItWas)
{
    ScopedUserFolders folders;
    const fs::path target = folders.Root() / "counted.dat";
    platform::CSafeFile file;
    ASSERT_TRUE(file.Open(target.c_str(), 0600));
    ASSERT_TRUE(file.Write("n=?;", 4));
    const std::string body(3 << 20, 'b'); // several megabytes, sent on towards the disk as they go
    ASSERT_TRUE(file.Write(body.data(), body.size()));
    file.StartWriteback(4, body.size());
    file.StartWriteback(0, ~std::uint64_t(0)); // a range past what a file can hold is ignored
    ASSERT_TRUE(file.WriteAt(2, "3", 1));
    ASSERT_TRUE(file.Write("end", 3)); // after the last byte, not after the patched one
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(FileContent(target), "n=3;" + body + "end");

    // Not open: nothing written, and the reason in errno.
    errno = 0;
    EXPECT_FALSE(file.WriteAt(0, "x", 1));
    EXPECT_EQ(errno, EBADF);
    file.StartWriteback(0, 1);
    EXPECT_EQ(FileContent(target), "n=3;" + body + "end");
}

TEST(SafeWrite, LongFileNamesCanBeWritten)
{
    // The temporary name adds to the target's name; it must not pass the file system's limit.
    ScopedUserFolders folders;
    const fs::path target = folders.Root() / (std::string(250, 'n') + ".prj");
    {
        CArchive out(target, CArchive::store);
        out << std::int32_t(7);
        out.Close();
    }
    EXPECT_EQ(fs::file_size(target), 4u);
    EXPECT_FALSE(platform::WriteFileSafely(target, TextBytes("again")));
    EXPECT_EQ(FileContent(target), "again");
    EXPECT_EQ(Names(folders.Root()).size(), 1u);
}

TEST(SafeWrite, OnlyStaleTemporariesOfOurPatternAreRemoved)
{
    const struct {
        const char* name;
        bool ours;
    } names[] = {
        {".settings.dat.tolmir-tmp-Ab3xZ9", true},
        {".x.tolmir-tmp-000000", true},
        {"settings.dat.tolmir-tmp-Ab3xZ9", false}, // not hidden
        {".settings.dat.tolmir-tmp-Ab3xZ", false}, // too short
        {".settings.dat.tolmir-tmp-Ab3x.9", false},
        {".tolmir-tmp-Ab3xZ9", false}, // no target name
        {".settings.dat.Ab3xZ9", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(platform::IsSafeWriteTemporary(n.name), n.ours) << n.name;

    ScopedUserFolders folders;
    const fs::path& root = folders.Root();
    const std::time_t anHourAgo = std::time(nullptr) - 3600;
    for (const char* name : {".a.dat.tolmir-tmp-OLD001", "notes.txt", ".b.dat.tolmir-tmp-NEW001"})
        std::ofstream(root / name) << "x";
    SetModificationTime(root / ".a.dat.tolmir-tmp-OLD001", anHourAgo);
    SetModificationTime(root / "notes.txt", anHourAgo);
    fs::create_directory(root / ".c.dat.tolmir-tmp-DIR001");
    SetModificationTime(root / ".c.dat.tolmir-tmp-DIR001", anHourAgo);
    fs::create_symlink(root / "notes.txt", root / ".d.dat.tolmir-tmp-LNK001");
    SetModificationTime(root / ".d.dat.tolmir-tmp-LNK001", anHourAgo);

    // The one made just now belongs to a save that may still run: it is younger than this process.
    EXPECT_EQ(platform::RemoveStaleTemporaries(root), 1u);
    EXPECT_EQ(Names(root), (std::set<std::string>{"notes.txt", ".b.dat.tolmir-tmp-NEW001",
                                                  ".c.dat.tolmir-tmp-DIR001", ".d.dat.tolmir-tmp-LNK001"}));
    EXPECT_EQ(platform::RemoveStaleTemporaries(root / "missing"), 0u);
}

// A save killed midway leaves its temporary beside the project. The next save of that project
// removes what killed saves left, and nothing else: not the temporary of a save still running
// (it holds its lock), not one made a moment ago, not those of another file.
TEST(SafeWrite, TheNextSaveRemovesWhatKilledSavesOfTheSameFileLeft)
{
    ScopedUserFolders folders;
    const fs::path& root = folders.Root();
    const fs::path target = root / "plan.prj";
    const fs::path other = root / "other.prj";
    std::ofstream(target) << "saved before";
    std::ofstream(other) << "other project";

    std::vector<std::string> killed;
    for (int i = 0; i < 3; ++i) {
        const auto [child, name] = StartWriter(target);
        ASSERT_GT(child, 0);
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(platform::IsSafeWriteTemporary(name)) << name;
        Kill(child);
        killed.push_back(name);
    }
    const auto [running, runningName] = StartWriter(target);
    ASSERT_GT(running, 0);
    const auto [otherChild, otherName] = StartWriter(other);
    ASSERT_GT(otherChild, 0);
    Kill(otherChild);
    // All of them a minute old, as after a crash a while ago; then one killed just now.
    const std::time_t aMinuteAgo = std::time(nullptr) - 60;
    for (const std::string& name : killed)
        SetModificationTime(root / name, aMinuteAgo);
    SetModificationTime(root / runningName, aMinuteAgo);
    SetModificationTime(root / otherName, aMinuteAgo);
    const auto [fresh, freshName] = StartWriter(target);
    ASSERT_GT(fresh, 0);
    Kill(fresh);
    ASSERT_EQ(Names(root).size(), 2u + killed.size() + 3u);

    // The save as the program makes it: the project's archive, committed on Close.
    {
        CArchive out(target, CArchive::store);
        out << std::int32_t(42);
        out.Close();
    }
    EXPECT_EQ(FileContent(target), std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(Names(root), (std::set<std::string>{"other.prj", "plan.prj", runningName, otherName, freshName}));
    // The running save is killed now: its half file was left alone.
    Kill(running);
    EXPECT_EQ(FileContent(root / runningName), "half a project");

    // Once the fresh one has aged, the next save clears it and the one of the killed writer.
    SetModificationTime(root / freshName, aMinuteAgo);
    EXPECT_FALSE(platform::WriteFileSafely(target, TextBytes("saved again")));
    EXPECT_EQ(FileContent(target), "saved again");
    EXPECT_EQ(Names(root), (std::set<std::string>{"other.prj", "plan.prj", otherName}));
    // The other project's save clears its own.
    EXPECT_FALSE(platform::WriteFileSafely(other, TextBytes("other again")));
    EXPECT_EQ(Names(root), (std::set<std::string>{"other.prj", "plan.prj"}));
}

// The rule needs no heap and takes a clock: a lock held in this very process counts too.
TEST(SafeWrite, ALockHeldInThisProcessKeepsTheTemporary)
{
    ScopedUserFolders folders;
    const fs::path target = folders.Root() / "a.dat";
    platform::CSafeFile file;
    ASSERT_TRUE(file.Open(target.c_str(), 0600));
    ASSERT_TRUE(file.Write("x", 1));
    timespec later {};
    ::clock_gettime(CLOCK_REALTIME, &later);
    later.tv_sec += 3600;
    EXPECT_EQ(platform::RemoveStaleTemporariesOf(target.c_str(), &later), 0u);
    EXPECT_EQ(platform::RemoveStaleTemporaries(folders.Root(), later), 0u);
    EXPECT_EQ(Names(folders.Root()).size(), 1u);
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(FileContent(target), "x");
    EXPECT_EQ(Names(folders.Root()), (std::set<std::string>{"a.dat"}));
}
