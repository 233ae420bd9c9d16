#include "platform/SafeWrite.h"

#include "platform/Archive.h"

#include "ScopedUserFolders.h"

#include <fstream>
#include "FileContent.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

unsigned Mode(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777u;
}

std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void SetModificationTime(const fs::path& path, std::time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

} // namespace

TEST(SafeWrite, ReplacesTheTargetKeepingItsModeAndLeavesNothingElse)
{
    ScopedUserFolders folders;
    const fs::path existing = folders.Root() / "existing.dat";
    std::ofstream(existing) << "old content that is longer";
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    EXPECT_FALSE(platform::WriteFileSafely(existing, Bytes("new")));
    EXPECT_EQ(FileContent(existing), "new");
    EXPECT_EQ(Mode(existing), 0640u);

    const fs::path fresh = folders.Root() / "fresh.dat";
    EXPECT_FALSE(platform::WriteFileSafely(fresh, Bytes("first"), 0600));
    EXPECT_EQ(FileContent(fresh), "first");
    EXPECT_EQ(Mode(fresh), 0600u);
    EXPECT_EQ(Names(folders.Root()), (std::set<std::string>{"existing.dat", "fresh.dat"}));
}

TEST(SafeWrite, FailureLeavesTheTargetAsItWasAndNoTemporary)
{
    ScopedUserFolders folders;
    // A non-empty folder under the name: everything works up to the rename.
    const fs::path target = folders.Root() / "plan.prj";
    fs::create_directories(target / "inside");
    const std::error_code error = platform::WriteFileSafely(target, Bytes("data"));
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

    EXPECT_TRUE(platform::WriteFileSafely(folders.Root() / "missing" / "x.dat", Bytes("data")));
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
    EXPECT_FALSE(platform::WriteFileSafely(target, Bytes("again")));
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
