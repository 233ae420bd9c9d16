/*
 * Checks that a settings file which cannot be read is kept under a .bak name and reported once,
 * and that it is not overwritten when it cannot be moved. Further tests cover the mode and owner
 * of the settings folder and the removal of leftover temporaries. Each test prepares the folder,
 * calls Restart and compares the message ids it returns, then looks at the files. Steps that could
 * hang or that give up root rights run in a child process, which reports through its result code.
 */
#include "SettingsFixture.h"

#include "ChildProcess.h"
#include "FileContent.h"

#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/SettingsStrings.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class KeepingTest : public SettingsFolderTest {
protected:
    static std::string Content(const fs::path& path) { return FileContent(path); }

    // Counts lines, not occurrences: a line that names the file twice still counts as one message.
    std::size_t OutputLinesWith(const std::string& part) const
    {
        return static_cast<std::size_t>(std::count_if(m_output.begin(), m_output.end(), [&part](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }

    // Uses lstat, so a link would show its own type and not that of its target. The result holds
    // type and permission bits together; callers test it with S_ISREG and the like or mask it with
    // 0777. On failure it is 0, which matches no file type.
    static unsigned Mode(const fs::path& path)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode;
    }

    // Hands the test's settings home to "nobody", for children that give up root rights.
    void HandFolderToChildren() const
    {
        // Handing files to another user takes root rights. Without them the tree keeps its present
        // owner.
        if (::getuid() != 0)
            return;
        // The whole private tree: its mkdtemp root is closed to others too.
        const fs::path home = Root();
        ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(home))
            ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    }
};

TEST_F(KeepingTest, FifoInPlaceOfASettingsFileIsMovedAsideInsteadOfWaitedOn)
{
    fs::create_directories(Folder());
    ASSERT_EQ(::mkfifo(File("settings").c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer unless told not to; run it where a hang shows.
    const int result = RunInChild([this] {
        if (Restart() != std::vector<std::uint32_t>{IDS_ERROR_READ_SETTINGS})
            return 1;
        return OutputLinesWith("settings.dat") == 1 ? 0 : 2;
    });
    EXPECT_EQ(result, 0) << "-1: hung, 1: wrong messages, 2: not told once";
    // The FIFO itself must have been renamed; a copy of its content would leave a regular file
    // here.
    EXPECT_TRUE(S_ISFIFO(Mode(Folder() / "settings.dat.bak")));
    EXPECT_TRUE(S_ISREG(Mode(File("settings")))); // written anew with the values held
}

TEST_F(KeepingTest, UnreadableFileIsMovedAsideBeforeAnythingIsWrittenInItsPlace)
{
    CArchive2Node stored;
    stored.SetInt("cpecid_orientation", 1);
    WriteFile("settings", stored);
    const std::string original = Content(File("settings"));
    ASSERT_EQ(::chmod(File("settings").c_str(), 0), 0);
    HandFolderToChildren();

    // Root reads any file: the child gives up root rights so that mode 000 means unreadable.
    const int result = RunInChild([this] {
        if (!BecomeNobody())
            return 3;
        if (Restart() != std::vector<std::uint32_t>{IDS_ERROR_READ_SETTINGS})
            return 1;
        // This change forces a write after the failed read. It must land in a new file and leave
        // the unreadable one, by now under its .bak name, as it was.
        UpdateGlobalSettings([](SGlobalSettings& s) { s.update_check = false; }); // the next option change
        SaveGlobalSettings();
        return OutputLinesWith("settings.dat") == 1 ? 0 : 2;
    });
    EXPECT_EQ(result, 0) << "1: wrong messages, 2: not told once, 3: no unprivileged user";
    EXPECT_EQ(Content(Folder() / "settings.dat.bak"), original);
    // The default passed is the opposite of the expected value, so a missing entry fails too.
    EXPECT_FALSE(ReadFile("settings").GetBool("update_check", true));
}

TEST_F(KeepingTest, FileThatCannotBeKeptIsNotOverwrittenInThisRun)
{
    // A directory with something in it takes the .bak name, so the damaged file cannot be renamed
    // onto it.
    fs::create_directories(Folder() / "settings.dat.bak" / "in the way");
    { std::ofstream(File("settings"), std::ios::binary) << "damaged"; }

    EXPECT_EQ(Restart(), std::vector<std::uint32_t>{IDS_ERROR_READ_SETTINGS});
    UpdateGlobalSettings([](SGlobalSettings& s) { s.update_check = false; });
    SaveGlobalSettings();
    // The second save shows that the refusal lasts for the run and does not end after the first
    // attempt.
    SaveGlobalSettings();
    EXPECT_EQ(Content(File("settings")), "damaged");
    EXPECT_EQ(OutputLinesWith("settings.dat"), 1u) << "told once, and not at every save";

    // The next start tries again.
    fs::remove_all(Folder() / "settings.dat.bak");
    EXPECT_EQ(Restart(), std::vector<std::uint32_t>{IDS_ERROR_READ_SETTINGS});
    EXPECT_EQ(Content(Folder() / "settings.dat.bak"), "damaged");
    EXPECT_TRUE(ReadFile("settings").GetBool("update_check", false));
}

TEST_F(KeepingTest, SettingsFolderOpenToOthersIsClosedAndOneOfAnotherUserRefused)
{
    fs::create_directories(Folder());
    ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
    EXPECT_TRUE(Restart().empty());
    // A folder of the user's own is corrected without a message: 0777 becomes 0700.
    EXPECT_EQ(Mode(Folder()) & 0777u, 0700u);

    if (::getuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    // Starts from an empty folder, so that the check at the end can show that nothing was written
    // into it. The open mode alone was corrected above; here the foreign owner makes the
    // difference.
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
    ASSERT_EQ(::chown(Folder().c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(Restart(), std::vector<std::uint32_t>{IDS_ERROR_USER_FOLDER});
    SaveGlobalSettings();
    EXPECT_TRUE(FilesInFolder().empty());
}

// Both name and age decide. The stale file has the temporary name and is an hour old, so it goes;
// the running one has such a name but is new, and the foreign one is old but named differently, so
// both stay.
TEST_F(KeepingTest, TemporariesOfKilledSavesAreRemovedAtStart)
{
    fs::create_directories(Folder());
    const std::string stale = ".settings.dat.tolmir-tmp-Ab3xZ9";
    const std::string running = ".colors.dat.tolmir-tmp-Fresh1"; // another instance saving now
    const std::string foreign = "settings.dat.old";
    for (const std::string& name : {stale, running, foreign})
        std::ofstream(Folder() / name) << "partial";
    // The pair sets access time first, then modification time.
    const timespec anHourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    for (const std::string& name : {stale, foreign})
        ASSERT_EQ(::utimensat(AT_FDCWD, (Folder() / name).c_str(), anHourAgo, 0), 0);

    EXPECT_TRUE(Restart().empty());
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"colors.dat", "view_setups.dat", running, foreign}));
}

} // namespace
