/*
 * Checks the path of a log message from LogMessage through the list of sinks to a file, and the
 * conditions under which the log file may be opened. Sinks are registered with a minimum level and
 * receive the messages at or above it. The file tests work in temporary user folders and put a
 * link, a folder or a FIFO where the log file belongs, expecting a CExceptionBase each time. The
 * sinks of the process cannot be taken back within a test, so the last test registers one that
 * stays.
 */
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/Output.h"
#include "foundation/settings/SettingsFile.h" // its LogMessage(pattern, text) must not take a level

#include "ChildProcess.h"
#include "ScopedUserFolders.h"

#include <fstream>
#include "FileContent.h"

#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RecordingSink : public CLogSink {
public:
    explicit RecordingSink(std::vector<std::string>& lines) : m_lines(lines) {}
    void Write(std::int32_t level, std::string_view text) override
    {
        // Each entry is the level letter followed directly by the text, so one string comparison
        // covers both.
        m_lines.push_back(std::string(1, LogLevelLetter(level)) + std::string(text));
    }

private:
    // Refers to the test's vector, which must outlive the sink. Two sinks can share one vector,
    // which makes the order between them visible.
    std::vector<std::string>& m_lines;
};

} // namespace

TEST(Log, FileLinesCarryTheLevelLetter)
{
    ScopedUserFolders folders;
    const fs::path path = folders.Root() / "levels.log";
    {
        CFileSink sink(path);
        // Levels 0 to 4 give the letters D, V, I, W and S. The values 7 and -1 lie outside that
        // range and must give a question mark rather than index past the letters.
        for (std::int32_t level : {0, 1, 2, 3, 4, 7, -1})
            sink.Write(level, "disk full");
        // Flushed at once: the line is in the file while the sink is still open.
        EXPECT_EQ(FileContent(path).substr(0, 13), "D> disk full\n");
    }
    EXPECT_EQ(FileContent(path), "D> disk full\nV> disk full\nI> disk full\nW> disk full\nS> disk full\n"
                              "?> disk full\n?> disk full\n");
}

TEST(Log, SinksReceiveLevelsFromTheirMinimumInRegistrationOrder)
{
    std::vector<std::string> lines;
    CLogSinkList sinks;
    // The sink for LOG_INFO is added first. Levels 0 and 1 reach only the second sink, and from
    // level 2 on both write, which is why the expected list holds I, W and S twice.
    sinks.Add(LOG_INFO, std::make_unique<RecordingSink>(lines));
    sinks.Add(LOG_DEBUG, std::make_unique<RecordingSink>(lines));
    for (std::int32_t level = 0; level <= 4; ++level)
        sinks.Log(level, "m");
    EXPECT_EQ(lines, (std::vector<std::string>{"Dm", "Vm", "Im", "Im", "Wm", "Wm", "Sm", "Sm"}));
}

TEST(Log, LogFileLivesInThePrivateStateFolderAndIsTruncatedAtStart)
{
    ScopedUserFolders folders;
    const fs::path expected = folders.StateFolder() / "Tolmir.log";
    EXPECT_EQ(LogFilePath(), expected);
    // The object returned by OpenLogFile() is a temporary and is destroyed at the end of the
    // statement, so the file is closed before it is read or opened again.
    OpenLogFile()->Write(LOG_WARNING, "first run");
    EXPECT_EQ(FileContent(expected), "W> first run\n");
    OpenLogFile()->Write(LOG_INFO, "second run");
    EXPECT_EQ(FileContent(expected), "I> second run\n");

    struct stat st {};
    ASSERT_EQ(::stat(expected.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the owner
    // only. The folder checked next also needs the owner's execute bit to be entered.
    EXPECT_EQ(st.st_mode & 0777u, 0600u);
    ASSERT_EQ(::stat(folders.StateFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0700u);
}

TEST(Log, PlantedSymbolicLinkIsRefusedAndItsTargetUntouched)
{
    ScopedUserFolders folders;
    const fs::path target = folders.Root() / "victim.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // link is made.
    std::ofstream(target) << "precious";
    fs::create_directories(folders.StateFolder());
    fs::create_symlink(target, folders.StateFolder() / "Tolmir.log");

    try {
        OpenLogFile();
        FAIL() << "a symbolic link was opened";
    } catch (const CExceptionBase& e) {
        EXPECT_NE(e.GetErrorMessage().find("symbolic link"), std::string::npos) << e.GetErrorMessage();
    }
    // Opening with truncation through the link would have emptied the target before any later
    // check could refuse it.
    EXPECT_EQ(FileContent(target), "precious");
}

TEST(Log, FolderInPlaceOfTheFileIsRefused)
{
    ScopedUserFolders folders;
    // This creates a directory that bears the log file's own name, not just its parent.
    fs::create_directories(folders.StateFolder() / "Tolmir.log");
    EXPECT_THROW(OpenLogFile(), CExceptionBase);
}

TEST(Log, FifoInPlaceOfTheFileIsRefusedWithoutWaitingForAReader)
{
    ScopedUserFolders folders;
    fs::create_directories(folders.StateFolder());
    ASSERT_EQ(::mkfifo((folders.StateFolder() / "Tolmir.log").c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader unless told not to; run it where a hang shows.
    const int result = RunInChild([] {
        try {
            OpenLogFile();
            return 1;
        } catch (const CExceptionBase& e) {
            return e.GetErrorMessage().find("not a regular file") != std::string::npos ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0) << "-1: hung, 1: opened, 2: another reason";
}

TEST(Log, WideTextsReachTheSinksAsUtf8)
{
    // The process's sinks live for the rest of the run, and later tests may log from other
    // threads: this one records into a static list under a lock.
    class LockedSink : public CLogSink {
    public:
        void Write(std::int32_t level, std::string_view text) override
        {
            std::lock_guard guard(lock);
            lines.push_back(std::string(1, LogLevelLetter(level)) + std::string(text));
        }
        std::mutex lock;
        std::vector<std::string> lines;
    };
    // A function-level static is initialised once, so repeating the test in the same process does
    // not register a second sink. The raw pointer is taken before ownership moves into the list
    // and stays usable because the sink lives on there.
    static LockedSink* const sink = [] {
        auto owned = std::make_unique<LockedSink>();
        LockedSink* observed = owned.get();
        LogSinks().Add(LOG_WARNING, std::move(owned));
        return observed;
    }();
    std::vector<CString> output;
    SetOutputCallback([&output](std::int32_t, const CString& text) { output.push_back(text); });
    std::vector<std::string> lines;
    {
        std::lock_guard guard(sink->lock);
        // Drops what earlier messages left in the sink, since only the two lines below are
        // expected.
        sink->lines.clear();
    }
    const CString text(u"Fl\u00e4che: disk full");
    LogMessage(LOG_WARNING, text);
    LogMessage(LOG_SEVERE, std::string("narrow"));
    // The callback holds a reference to the local vector and must be removed before that goes out
    // of scope.
    SetOutputCallback({});
    {
        std::lock_guard guard(sink->lock);
        lines.swap(sink->lines);
    }

    EXPECT_EQ(lines, (std::vector<std::string>{"WFl\xC3\xA4" "che: disk full", "Snarrow"}));
    EXPECT_TRUE(output.empty()); // nothing went to the output pane instead
}
