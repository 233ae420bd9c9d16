/*
 * Checks which state, data and temp folders come out of HOME, the two XDG variables and TMPDIR,
 * and how a folder's mode and owner are treated. Most tests build a ScopedUserFolders first and
 * take the expected paths from it. Whatever is wrong with a folder, be it a plain file, a foreign
 * owner or an open mode, is set up there before the call under test.
 */
#include "platform/UserFolders.h"

#include "ScopedUserFolders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

unsigned Mode(const fs::path& p)
{
    struct stat st {};
    // A failed stat is recorded as a failure but does not end the test, so the caller still gets a
    // mode to compare.
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777u;
}

} // namespace

TEST(UserFolders, StateFolderIsCreatedPrivateBelowTheXdgFolder)
{
    ScopedUserFolders folders;
    std::error_code error;
    const fs::path state = platform::UserStateFolder(&error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(state, folders.StateFolder());
    EXPECT_TRUE(fs::is_directory(state));
    EXPECT_EQ(Mode(state), 0700u);
    EXPECT_EQ(Mode(state.parent_path()), 0700u); // the missing base folder too
    EXPECT_EQ(platform::UserStateFolder(), state); // an existing folder is fine
}

TEST(UserFolders, XdgVariablesMustBeAbsoluteElseHomeIsUsed)
{
    ScopedUserFolders folders;
    const fs::path home = folders.Root() / "home";
    // The last row of the table holds a pointer into this string, so it has to outlive the loop.
    const std::string xdg = (folders.Root() / "xdg").string();
    ScopedEnvironmentVariable homeVariable("HOME", home.c_str());
    const struct {
        const char* xdg; // value of both XDG variables; null = unset
        fs::path state;
        fs::path config;
    } cases[] = {
        {nullptr, home / ".local/state/Tolmir", home / ".config/Tolmir"},
        {"relative/path", home / ".local/state/Tolmir", home / ".config/Tolmir"},
        {xdg.c_str(), folders.Root() / "xdg/Tolmir", folders.Root() / "xdg/Tolmir"},
    };
    for (const auto& c : cases) {
        // Set anew for each row and undone at its end, while HOME stays replaced for the whole
        // test.
        ScopedEnvironmentVariable state("XDG_STATE_HOME", c.xdg);
        ScopedEnvironmentVariable config("XDG_CONFIG_HOME", c.xdg);
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(platform::UserStateFolder(), c.state);
        EXPECT_EQ(GetUserDataFolder(), CString(c.config.string()));
    }
}

TEST(UserFolders, DataFolderCreatesOnlyItsBase)
{
    ScopedUserFolders folders;
    // The path is returned although the folder itself does not exist yet; its parent is there
    // afterwards.
    EXPECT_EQ(GetUserDataFolder(), CString(folders.ConfigFolder().string()));
    EXPECT_TRUE(fs::is_directory(folders.ConfigFolder().parent_path()));
    EXPECT_FALSE(fs::exists(folders.ConfigFolder()));
}

TEST(UserFolders, StateFolderThatIsNoDirectoryOrNotOursIsRefused)
{
    ScopedUserFolders folders;
    fs::create_directories(folders.StateFolder().parent_path());
    std::ofstream(folders.StateFolder()) << "not a folder";
    std::error_code error;
    EXPECT_TRUE(platform::UserStateFolder(&error).empty());
    EXPECT_EQ(error, std::make_error_code(std::errc::not_a_directory));

    // The plain file case has been checked by now, so a run without root loses just the ownership
    // part.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    // The plain file has to go first, or no directory could be made under its name.
    fs::remove(folders.StateFolder());
    fs::create_directory(folders.StateFolder());
    ASSERT_EQ(::chown(folders.StateFolder().c_str(), 65534, 65534), 0);
    EXPECT_TRUE(platform::UserStateFolder(&error).empty());
    EXPECT_EQ(error, std::make_error_code(std::errc::permission_denied));
}

TEST(UserFolders, StateFolderOpenToOthersIsClosed)
{
    const struct {
        // Write permission for group or others brings the mode down to 0700: 0703 and 0730 each
        // have such a bit. 0750 gives the group reading and searching alone and stays.
        unsigned before, after;
    } cases[] = {{0777, 0700}, {0703, 0700}, {0730, 0700}, {0750, 0750}, {0700, 0700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ScopedUserFolders folders;
        fs::create_directories(folders.StateFolder());
        // Set by chmod because the mode of a newly created directory also depends on the umask.
        ASSERT_EQ(::chmod(folders.StateFolder().c_str(), c.before), 0);
        EXPECT_EQ(platform::UserStateFolder(), folders.StateFolder());
        EXPECT_EQ(Mode(folders.StateFolder()), c.after);
    }
}

TEST(UserFolders, TempFolderTakesOnlyAnAbsoluteTmpdir)
{
    const struct {
        const char* tmpdir;
        // An empty or relative value counts like an unset one.
        const char* expected;
    } cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"rel", "/tmp"}, {"/var/tmp", "/var/tmp"}};
    for (const auto& c : cases) {
        ScopedEnvironmentVariable tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(platform::TempFolder(), fs::path(c.expected)) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}
