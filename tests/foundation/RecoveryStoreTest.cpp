// The store of recovery copies: the index text, which files count as copies, and which runs'
// copies are offered.

#include "ScopedUserFolders.h"
#include "foundation/RecoveryStore.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Binary mode writes every byte as given, so a line end in an index stays one byte. An existing
// file is replaced whole, which is why the test that damages an index reads the old text first and
// appends to it.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadText(const fs::path& path)
{
    // A file that cannot be opened reads as empty text, so a missing copy fails the comparison
    // with its expected content instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(RecoveryStore, IndexKeepsTitlesAndPathsWithSeparatorsAndDropsLinesItCannotRead)
{
    std::map<std::uint32_t, CRecoveryStore::SLine> lines;
    // The title holds the field separator, the path holds the line separator and the escape sign
    // itself. Each must come out as two characters, or the line would split into too many fields
    // or into two lines.
    lines[1] = {1700000000, "Plan\twith\ttabs", "/home/u/odd\nname\\x.prj"};
    lines[12] = {1700000100, "Untitled", ""};
    const std::string text = CRecoveryStore::FormatIndex(lines);
    EXPECT_EQ(text, "tolmir-recovery 1\n"
                    "copy\t1\t1700000000\tPlan\\twith\\ttabs\t/home/u/odd\\nname\\\\x.prj\n"
                    "copy\t12\t1700000100\tUntitled\t\n");
    const auto back = CRecoveryStore::ParseIndex(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(1).title, lines[1].title);
    EXPECT_EQ(back.at(1).original, lines[1].original);
    EXPECT_EQ(back.at(12).savedAt, 1700000100);

    // Each line breaks one rule of the format, and its reason is printed when the case fails.
    struct Case {
        const char* line;
        const char* why;
    };
    const Case damaged[] = {
        {"copy\t0\t1\tt\t", "slot 0 does not exist"},
        {"copy\tx\t1\tt\t", "the slot is not a number"},
        {"copy\t3\t-1\tt\t", "the time is not a count of seconds"},
        {"copy\t3\t1\tt", "a field is missing"},
        {"copy\t3\t1\tt\t\t", "a field too many"},
        {"copy\t3\t1\tbad\\q\t", "an escape of no kind"},
        {"copy\t3\t1\tbad\\\t", "a field ends in its escape"},
        {"copy\t1234567890\t1\tt\t", "a slot of more than nine digits"},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.why);
        // The damaged line stands between the header and a good line, so a result of exactly slot
        // 5 shows two things: the damaged line was dropped, and reading went on after it.
        const auto parsed = CRecoveryStore::ParseIndex(std::string("tolmir-recovery 1\n") + c.line + "\ncopy\t5\t9\tok\t\n");
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed.begin()->first, 5u) << "the good line stays";
    }
    EXPECT_TRUE(CRecoveryStore::ParseIndex("copy\t5\t9\tok\t\n").empty()) << "no header";
}

TEST(RecoveryStore, OnlyCanonicalSlotNamesAreCopies)
{
    EXPECT_EQ(CRecoveryStore::SlotOfName("1.prj"), 1u);
    EXPECT_EQ(CRecoveryStore::SlotOfName("999999999.prj"), 999999999u);
    // A slot name is the plain decimal number and the lower-case extension, nothing before or
    // after. The names with a temporary suffix matter most: a write that was cut short must not be
    // offered as a copy.
    for (const char* name : {"0.prj", "01.prj", "a.prj", ".prj", "1.PRJ", "1.prj.tolmir-tmp-abcdef",
                             ".1.prj.tolmir-tmp-abcdef", "1234567890.prj", "index", "lock", "-1.prj"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CRecoveryStore::SlotOfName(name));
    }
}

TEST(RecoveryStore, CopiesOfARunThatEndedAreOfferedOnceAndADamagedIndexHidesNone)
{
    ScopedUserFolders folders;
    std::error_code error;
    const fs::path folder = CRecoveryStore::DefaultFolder(error);
    ASSERT_FALSE(folder.empty()) << error.message();

    fs::path ended;
    {
        CRecoveryStore run(folder);
        // Begin, Record and Adopt report an error that is false on success, so ASSERT_FALSE here
        // means that the call worked.
        ASSERT_FALSE(run.Begin());
        ended = run.SessionFolder();
        WriteText(run.CopyPath(1), "described copy");
        ASSERT_FALSE(run.Record(1, "/projects/a.prj", CString("a.prj"), 1700000000));
        // Slot 2 gets a file but no Record call, so later only its file name can lead to it.
        WriteText(run.CopyPath(2), "copy the index lost");
        WriteText(ended / ".2.prj.tolmir-tmp-Ab12Cd", "a write that never finished");
        // Still running: nobody else may take its copies.
        CRecoveryStore other(folder);
        // This store begins while the first still runs in the same folder, and the running one's
        // copies must stay hidden from it.
        ASSERT_FALSE(other.Begin());
        EXPECT_TRUE(other.FindLeftCopies().empty());
        other.End();
        // Abandon stands for the crash: the session's files stay on disk, but it no longer counts
        // as running, so a later store may take its copies. End, in contrast, clears the session
        // away.
        run.Abandon();
    }
    // Damage after the good line: the copies are still found, the one the index lacks by its name.
    WriteText(ended / "index", ReadText(ended / "index") + "copy\t2\t\x01\tbroken\n\xff\xfe");

    CRecoveryStore first(folder);
    ASSERT_FALSE(first.Begin());
    const std::vector<SRecoveryCopy> left = first.FindLeftCopies();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].file, ended / "1.prj") << "newest first";
    EXPECT_TRUE(left[0].described);
    EXPECT_EQ(left[0].original, "/projects/a.prj");
    EXPECT_EQ(left[1].file, ended / "2.prj");
    EXPECT_FALSE(left[1].described);
    // Without an index line there is no title to show, so the file name takes its place.
    EXPECT_EQ(left[1].title.ToUtf8(), "2.prj");

    // A second run started meanwhile does not offer what the first has taken up.
    CRecoveryStore second(folder);
    // The search itself claims the ended session for the first store. Nothing has been adopted or
    // discarded yet, and still the second store finds nothing.
    ASSERT_FALSE(second.Begin());
    EXPECT_TRUE(second.FindLeftCopies().empty());

    // The slot in the adopting run is chosen by the caller and need not match the old one: the
    // copy from slot 1 becomes slot 7 here.
    ASSERT_FALSE(first.Adopt(left[0], 7));
    EXPECT_EQ(ReadText(first.CopyPath(7)), "described copy");
    EXPECT_EQ(first.CopyCount(), 1u);
    first.Discard(left[1]);
    EXPECT_FALSE(fs::exists(ended)) << "a session without copies goes, its temporaries with it";

    second.End();
    // Slot 7 still holds the adopted copy at this point. End removes it together with the session,
    // so the shared folder ends up empty.
    first.End();
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(RecoveryStore, ARunThatCrashedBeforeItsLockLeavesNothingBehind)
{
    ScopedUserFolders folders;
    std::error_code error;
    const fs::path folder = CRecoveryStore::DefaultFolder(error);
    ASSERT_FALSE(folder.empty());
    fs::create_directory(folder / "session-old123");
    // A folder just created would carry the present time; dating it back an hour makes it an old
    // session that never got a lock or an index.
    fs::last_write_time(folder / "session-old123", fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::create_directory(folder / "not-a-session");
    CRecoveryStore run(folder);
    ASSERT_FALSE(run.Begin());
    EXPECT_TRUE(run.FindLeftCopies().empty());
    EXPECT_FALSE(fs::exists(folder / "session-old123"));
    EXPECT_TRUE(fs::exists(folder / "not-a-session")) << "what is not ours stays";
    run.End();
}

// Every open project is listed: after a crash the saved ones are offered to be opened again from
// their own files (once each, and not when a copy of the same project is on offer), beside the
// copies; what cannot be opened again is not offered.
TEST(RecoveryStore, OpenProjectsOfARunThatEndedAreOfferedFromTheirFilesOnce)
{
    ScopedUserFolders folders;
    std::error_code error;
    const fs::path folder = CRecoveryStore::DefaultFolder(error);
    ASSERT_FALSE(folder.empty()) << error.message();
    const fs::path a = folders.Root() / "a.prj", b = folders.Root() / "b.prj", c = folders.Root() / "c.prj";
    for (const fs::path& file : {a, b, c})
        WriteText(file, "the user's own file");

    std::map<std::uint32_t, CRecoveryStore::SLine> open;
    // The last member marks a project that is open without a copy. It changes the first word of
    // the line from "copy" to "open", and reading the line back must restore it.
    open[2] = {0, "b.prj", b.string(), false};
    EXPECT_EQ(CRecoveryStore::FormatIndex(open), "tolmir-recovery 1\nopen\t2\t0\tb.prj\t" + b.string() + "\n");
    EXPECT_FALSE(CRecoveryStore::ParseIndex(CRecoveryStore::FormatIndex(open)).at(2).copy);

    {
        CRecoveryStore run(folder);
        ASSERT_FALSE(run.Begin());
        ASSERT_FALSE(run.Record(1, a, CString("a.prj"), 1700000000));
        WriteText(run.CopyPath(1), "copy of a");
        ASSERT_FALSE(run.RecordOpen(2, b, CString("b.prj")));
        // Neither this project nor the next can be opened again: the file of this one was never
        // created, and the next has no path at all.
        ASSERT_FALSE(run.RecordOpen(3, folders.Root() / "gone.prj", CString("gone.prj")));
        ASSERT_FALSE(run.RecordOpen(4, fs::path(), CString("Untitled")));
        ASSERT_FALSE(run.Record(5, c, CString("c.prj"), 1700000100)); // its copy never came
        // The count goes by what was recorded, not by files on disk: slots 1 and 5 count as copies
        // although slot 5 never got its file. The three projects recorded as open bring the
        // project count to five.
        EXPECT_EQ(run.CopyCount(), 2u);
        EXPECT_EQ(run.ProjectCount(), 5u);
        run.Abandon();
    }
    {
        CRecoveryStore other(folder); // another run that had b and a open, saved
        ASSERT_FALSE(other.Begin());
        ASSERT_FALSE(other.RecordOpen(1, b, CString("b.prj")));
        ASSERT_FALSE(other.RecordOpen(2, a, CString("a.prj")));
        other.Abandon();
    }
    CRecoveryStore next(folder);
    ASSERT_FALSE(next.Begin());
    const std::vector<SRecoveryCopy> left = next.FindLeftCopies();
    std::vector<std::string> offered;
    for (const SRecoveryCopy& entry : left) {
        EXPECT_TRUE(entry.described);
        offered.push_back((entry.hasCopy ? "copy " : "file ") + entry.original.filename().string());
    }
    // Seven entries from two runs shrink to three. Project a is offered as its copy, so its open
    // entry in the second run is dropped; b is listed twice but offered once; c falls back to its
    // own file because its copy is absent; the two that cannot be reopened are left out.
    EXPECT_EQ(offered, (std::vector<std::string> {"copy a.prj", "file b.prj", "file c.prj"}));
    // Discarding an entry without a copy may only forget the entry. Its path is the user's own
    // file, which the next check reads again.
    for (const SRecoveryCopy& entry : left)
        if (!entry.hasCopy)
            next.Discard(entry);
    for (const fs::path& file : {a, b, c})
        EXPECT_EQ(ReadText(file), "the user's own file") << "a file to reopen is never touched";
    ASSERT_EQ(left[0].original, a);
    next.Discard(left[0]);
    next.End();
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing left on offer: every session went";
}

// A copy moved into this run is described here before it moves: a run stopped at any step
// offers it (where it is) with its project's title and path, and once.
TEST(RecoveryStore, AnAdoptionStoppedAtAnyStepLeavesTheCopyDescribed)
{
    // Each round starts from fresh user folders and cuts the adoption at a different step, so no
    // state carries over from one stop to the next.
    for (const CRecoveryStore::EStep stop : {CRecoveryStore::EStep::described, CRecoveryStore::EStep::copyInPlace}) {
        SCOPED_TRACE(static_cast<int>(stop));
        ScopedUserFolders folders;
        std::error_code error;
        const fs::path folder = CRecoveryStore::DefaultFolder(error);
        ASSERT_FALSE(folder.empty());
        const fs::path a = folders.Root() / "a.prj";
        WriteText(a, "saved");
        {
            CRecoveryStore crashed(folder);
            ASSERT_FALSE(crashed.Begin());
            ASSERT_FALSE(crashed.Record(3, a, CString("a.prj"), 1700000000));
            WriteText(crashed.CopyPath(3), "the copy");
            crashed.Abandon();
        }
        {
            CRecoveryStore adopting(folder);
            ASSERT_FALSE(adopting.Begin());
            const std::vector<SRecoveryCopy> left = adopting.FindLeftCopies();
            ASSERT_EQ(left.size(), 1u);
            // The hook returns false only at the chosen step, which makes Adopt give up there and
            // report that it was interrupted. Earlier steps get true and run as usual.
            adopting.SetStepHook([stop](CRecoveryStore::EStep step) { return step != stop; });
            EXPECT_EQ(adopting.Adopt(left[0], 1), std::errc::interrupted);
            adopting.Abandon(); // the crash
        }
        CRecoveryStore next(folder);
        ASSERT_FALSE(next.Begin());
        const std::vector<SRecoveryCopy> left = next.FindLeftCopies();
        // Two ended sessions may now know this project, the crashed one and the one that was
        // adopting it, yet it must be offered a single time.
        ASSERT_EQ(left.size(), 1u) << "the project once";
        EXPECT_TRUE(left[0].hasCopy);
        EXPECT_TRUE(left[0].described);
        EXPECT_EQ(left[0].original, a);
        EXPECT_EQ(left[0].title.ToUtf8(), "a.prj");
        // The copy is read through the offered path, since the stop decides whether it still lies
        // in the old session or already in the new one.
        EXPECT_EQ(ReadText(left[0].file), "the copy");
        next.Discard(left[0]);
        next.End();
        EXPECT_TRUE(fs::is_empty(folder));
    }
}
