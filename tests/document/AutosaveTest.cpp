// The recovery copies: written at the interval through the save's own write without touching the
// project or its file, only of a settled plan, removed on close, save and a clean end, and
// offered at the next start after a run that did not close (a killed process among them).

#include "DocFixtures.h"

#include "../ChildProcess.h"
#include "../ScopedUserFolders.h"
#include "document/Autosave.h"
#include "foundation/ChangeStamp.h"
#include "foundation/RecoveryStore.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "tests/document/DensityEdit.h"

#include <csignal>
#include <limits>

#if defined(__SANITIZE_THREAD__)
#define TOLMIR_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLMIR_UNDER_TSAN 1
#endif
#endif
#ifndef TOLMIR_UNDER_TSAN
#define TOLMIR_UNDER_TSAN 0
#endif

using namespace doctest;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kInterval = 1000; // ms, on the test's own clock

double Density(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    return lock.GetPlan()->GetStock()->GetData().density;
}

// What the rebuild pass leaves: the plan waits for nothing.
void SettlePlan(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    lock.GetPlan()->SetDirty(0);
}

bool PlanWaitsForPass(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    return lock.GetPlan()->GetDirty() != 0;
}

// The plan and the mass distribution as records, read under the lock.
std::vector<std::uint8_t> ProjectRecords(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    std::vector<std::uint8_t> bytes = ObjectRecord(*lock.GetPlan(), 282);
    const std::vector<std::uint8_t> md = ObjectRecord(*doc.GetMassenverteilung(), 282);
    bytes.insert(bytes.end(), md.begin(), md.end());
    return bytes;
}

std::vector<fs::path> Sessions(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        found.push_back(it->path());
    return found;
}

struct Autosave_ : ::testing::Test {
    ScopedUserFolders folders;
    SShellScope shell;
    SProjectOutput output;
    CHeldClock clock;
    fs::path recovery;

    void SetUp() override
    {
        std::error_code error;
        recovery = CRecoveryStore::DefaultFolder(error);
        ASSERT_FALSE(recovery.empty()) << error.message();
        ASSERT_EQ(recovery, folders.StateFolder() / "recovery");
    }
    void TearDown() override { Idle(); }

    // A new project, saved as `name` when given.
    std::unique_ptr<CTestDoc> NewDoc(const char* name = nullptr)
    {
        auto doc = std::make_unique<CTestDoc>();
        doc->clock = &clock;
        EXPECT_TRUE(doc->OnNewDocument());
        if (name) {
            EXPECT_TRUE(doc->OnSaveDocument(folders.Root() / name));
        }
        Idle();
        return doc;
    }
};

} // namespace

TEST_F(Autosave_, CopyComesAnIntervalAfterTheChangeOnceThePlanIsSettledAndLeavesTheProjectAsItWas)
{
    const fs::path user = folders.Root() / "user.prj";
    auto doc = NewDoc("user.prj");
    const std::vector<std::uint8_t> userBytes = Bytes(user);
    CAutosave autosave(recovery);
    ASSERT_FALSE(autosave.Start());
    autosave.SetInterval(kInterval);
    const std::vector<CTolmirDoc*> docs {doc.get()};

    const std::int64_t t0 = 1'000'000;
    EXPECT_EQ(autosave.Poll(docs, t0), 0) << "nothing changed";
    testsupport::EditDensity(*doc, 7100.0);
    if (!PlanWaitsForPass(*doc)) {
        CCPOwnerLock lock(doc.get()); // the edit must leave work for the rebuild in any case
        lock.GetPlan()->SetDirty(DIRTY_PRODUCTS);
    }
    EXPECT_EQ(autosave.Poll(docs, t0), 0) << "the change is seen: a copy one interval later";
    EXPECT_EQ(autosave.Poll(docs, t0 + kInterval - 1), 0);
    EXPECT_EQ(autosave.Poll(docs, t0 + kInterval), 0) << "the rebuild has not followed the edit yet";
    EXPECT_TRUE(autosave.CopyOf(*doc).empty());
    SettlePlan(*doc);
    EXPECT_EQ(autosave.Poll(docs, t0 + kInterval + 10), 1);

    const fs::path copy = autosave.CopyOf(*doc);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.parent_path().parent_path(), recovery);
    EXPECT_EQ(copy.filename(), "1.prj");
    // The project and its file are as they were: modified, the same path, no "saved" mark.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), user);
    EXPECT_EQ(Bytes(user), userBytes);
    EXPECT_EQ(doc->GetHistoryRows().back().text.ToUtf8(), "Density");

    EXPECT_EQ(autosave.Poll(docs, t0 + 50 * kInterval), 0) << "no change since the copy";
    testsupport::EditDensity(*doc, 7200.0);
    SettlePlan(*doc);
    const std::int64_t t1 = t0 + 60 * kInterval;
    EXPECT_EQ(autosave.Poll(docs, t1), 0);
    EXPECT_EQ(autosave.Poll(docs, t1 + kInterval), 1);
    EXPECT_EQ(autosave.CopyCount(), 1u) << "one copy per project, replaced";
    EXPECT_EQ(autosave.CopyOf(*doc), copy);

    // The copy is what Save writes, byte for byte apart from the save time.
    const std::vector<std::uint8_t> copyBytes = Bytes(copy);
    EXPECT_GT(copyBytes.size(), 100u);
    const fs::path saved = folders.Root() / "as-saved.prj";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    EXPECT_EQ(WithoutSaveTime(copyBytes), WithoutSaveTime(Bytes(saved)));
    autosave.End({});
}

TEST_F(Autosave_, CloseSaveAndACleanEndLeaveNoCopy)
{
    auto saved = NewDoc("saved.prj");
    auto closed = NewDoc();
    CAutosave autosave(recovery);
    ASSERT_FALSE(autosave.Start());
    autosave.SetInterval(kInterval);
    const std::vector<CTolmirDoc*> docs {saved.get(), closed.get()};
    for (CTolmirDoc* doc : docs) {
        testsupport::EditDensity(*doc, 7300.0);
        SettlePlan(*doc);
    }
    autosave.Poll(docs, 0);
    ASSERT_EQ(autosave.Poll(docs, kInterval), 2);
    const fs::path savedCopy = autosave.CopyOf(*saved);
    const fs::path closedCopy = autosave.CopyOf(*closed);
    ASSERT_TRUE(fs::exists(savedCopy) && fs::exists(closedCopy));

    ASSERT_TRUE(saved->OnSaveDocument(saved->GetPathName()));
    Idle(); // the "saved" notice
    EXPECT_FALSE(fs::exists(savedCopy));
    closed->OnCloseDocument();
    EXPECT_FALSE(fs::exists(closedCopy));
    EXPECT_EQ(autosave.CopyCount(), 0u);

    testsupport::EditDensity(*saved, 7400.0);
    SettlePlan(*saved);
    autosave.Poll({saved.get()}, 10 * kInterval);
    ASSERT_EQ(autosave.Poll({saved.get()}, 11 * kInterval), 1);
    // The user closes without saving: the clean end takes the copy and the session with it.
    saved->OnCloseDocument();
    autosave.End({});
    EXPECT_TRUE(Sessions(recovery).empty());
}

TEST_F(Autosave_, TwoModifiedProjectsGetTwoCopiesOfferedAfterARunThatDidNotClose)
{
    auto untitled = NewDoc();
    auto named = NewDoc("named.prj");
    std::vector<std::vector<std::uint8_t>> expected;
    {
        CAutosave autosave(recovery);
        ASSERT_FALSE(autosave.Start());
        autosave.SetInterval(kInterval);
        const std::vector<CTolmirDoc*> docs {untitled.get(), named.get()};
        testsupport::EditDensity(*untitled, 7500.0);
        testsupport::EditDensity(*named, 7600.0);
        SettlePlan(*untitled);
        SettlePlan(*named);
        autosave.Poll(docs, 0);
        ASSERT_EQ(autosave.Poll(docs, kInterval), 2);
        EXPECT_EQ(autosave.CopyOf(*untitled).filename(), "1.prj");
        EXPECT_EQ(autosave.CopyOf(*named).filename(), "2.prj");
        expected = {ProjectRecords(*untitled), ProjectRecords(*named)};

        // A second program started while this one runs offers none of its copies.
        CAutosave other(recovery);
        ASSERT_FALSE(other.Start());
        EXPECT_TRUE(other.LeftCopies().empty());
        other.End({});
        autosave.Abandon(); // as a crash leaves it
    }
    CAutosave next(recovery);
    ASSERT_FALSE(next.Start());
    ASSERT_EQ(next.LeftCopies().size(), 2u);
    std::map<std::string, SRecoveryCopy> byTitle;
    for (const SRecoveryCopy& copy : next.LeftCopies()) {
        EXPECT_TRUE(copy.described);
        EXPECT_GT(copy.savedAt, 0);
        byTitle[copy.title.ToUtf8()] = copy;
    }
    ASSERT_EQ(byTitle.count("named.prj"), 1u);
    const std::string untitledName = untitled->GetTitle().ToUtf8();
    ASSERT_EQ(byTitle.count(untitledName), 1u);
    EXPECT_EQ(byTitle["named.prj"].original, folders.Root() / "named.prj");
    EXPECT_TRUE(byTitle[untitledName].original.empty());

    CTestDoc restoredUntitled, restoredNamed;
    restoredUntitled.clock = restoredNamed.clock = &clock;
    CString message;
    ASSERT_TRUE(next.Restore(byTitle[untitledName], restoredUntitled, message)) << message.ToUtf8();
    ASSERT_TRUE(next.Restore(byTitle["named.prj"], restoredNamed, message)) << message.ToUtf8();
    EXPECT_TRUE(next.LeftCopies().empty());
    EXPECT_EQ(ProjectRecords(restoredUntitled), expected[0]);
    EXPECT_EQ(ProjectRecords(restoredNamed), expected[1]);
    EXPECT_TRUE(restoredUntitled.GetPathName().empty());
    EXPECT_EQ(restoredUntitled.GetTitle().ToUtf8(), untitledName);
    EXPECT_TRUE(output.Has("Project named.prj recovered from its autosaved copy. Save it to keep the changes."));
    // The copies are this run's now: the earlier run's session is gone.
    EXPECT_EQ(next.CopyCount(), 2u);
    EXPECT_EQ(Sessions(recovery).size(), 1u);
    ASSERT_EQ(next.CopyOf(restoredNamed).parent_path().parent_path(), recovery);
    next.End({&restoredUntitled, &restoredNamed}); // a close that could not ask: the copies stay

    CAutosave third(recovery);
    ASSERT_FALSE(third.Start());
    EXPECT_EQ(third.LeftCopies().size(), 2u);
    for (const SRecoveryCopy& copy : std::vector<SRecoveryCopy>(third.LeftCopies()))
        third.Discard(copy);
    third.End({});
    EXPECT_TRUE(Sessions(recovery).empty());
}

TEST_F(Autosave_, DamagedCopyIsRefusedWithTheProjectCopyAndReasonAndStaysOnOffer)
{
    auto doc = NewDoc("damaged.prj");
    {
        CAutosave autosave(recovery);
        ASSERT_FALSE(autosave.Start());
        autosave.SetInterval(kInterval);
        testsupport::EditDensity(*doc, 7700.0);
        SettlePlan(*doc);
        autosave.Poll({doc.get()}, 0);
        ASSERT_EQ(autosave.Poll({doc.get()}, kInterval), 1);
        const fs::path copy = autosave.CopyOf(*doc);
        std::vector<std::uint8_t> bytes = Bytes(copy);
        bytes.resize(40); // cut inside the plan's record
        WriteBytes(copy, bytes);
        autosave.Abandon();
    }
    CAutosave next(recovery);
    ASSERT_FALSE(next.Start());
    ASSERT_EQ(next.LeftCopies().size(), 1u);
    const SRecoveryCopy copy = next.LeftCopies()[0];
    CTestDoc restored;
    restored.clock = &clock;
    CString message;
    EXPECT_FALSE(next.Restore(copy, restored, message));
    const std::string text = message.ToUtf8();
    EXPECT_NE(text.find("The recovery copy of damaged.prj cannot be opened"), std::string::npos) << text;
    EXPECT_NE(text.find(copy.file.string()), std::string::npos) << text;
    EXPECT_NE(text.find(restored.GetLastError().ToUtf8()), std::string::npos) << text;
    EXPECT_FALSE(restored.GetLastError().IsEmpty());
    EXPECT_EQ(next.LeftCopies().size(), 1u) << "kept until the user discards it";
    EXPECT_TRUE(fs::exists(copy.file));
    next.Discard(copy);
    EXPECT_FALSE(fs::exists(copy.file));
    next.End({});
    EXPECT_TRUE(Sessions(recovery).empty());
}

// The program is killed a while after the autosave: the next start offers the copy, and opening
// it gives the project as it was at the autosave, modified and tied to its file.
TEST_F(Autosave_, KilledRunComesBackAsItWasAtTheAutosave)
{
#if TOLMIR_UNDER_TSAN
    GTEST_SKIP() << "the child starts the rebuild thread, which the thread sanitizer refuses after a fork "
                    "of a process with threads; the other builds run it";
#endif
    const fs::path user = folders.Root() / "killed.prj";
    const fs::path expectedFile = folders.Root() / "expected.bin";
    const fs::path userBefore = folders.Root() / "user-before.bin";
    const fs::path reached = folders.Root() / "autosaved";
    const int result = RunInChild([&]() -> int {
        // The real rebuild clock: the copy waits for the pass that follows the edit.
        CTestDoc doc;
        if (!doc.OnNewDocument() || !doc.OnSaveDocument(user))
            return 2;
        CAutosave autosave(recovery);
        if (autosave.Start())
            return 3;
        autosave.SetInterval(50);
        testsupport::EditDensity(doc, 7800.0);
        doc.Touch();
        WriteBytes(userBefore, Bytes(user));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (autosave.CopyOf(doc).empty()) {
            if (std::chrono::steady_clock::now() > end)
                return 4;
            autosave.Poll({&doc}, ChangeStampNow());
            Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!doc.IsModified() || Bytes(user) != Bytes(userBefore))
            return 5;
        WriteBytes(expectedFile, ProjectRecords(doc));
        // Changes after the autosave are lost with the process.
        testsupport::EditDensity(doc, 7900.0);
        WriteBytes(reached, {1});
        ::kill(::getpid(), SIGKILL);
        return 6;
    }, 60);
    ASSERT_EQ(result, -1) << "the child ended by itself";
    ASSERT_TRUE(fs::exists(reached)) << "the child did not reach the autosave";

    CAutosave next(recovery);
    ASSERT_FALSE(next.Start());
    ASSERT_EQ(next.LeftCopies().size(), 1u);
    const SRecoveryCopy copy = next.LeftCopies()[0];
    EXPECT_EQ(copy.original, user);
    EXPECT_EQ(copy.title.ToUtf8(), "killed.prj");
    CTestDoc doc;
    doc.clock = &clock;
    CString message;
    ASSERT_TRUE(next.Restore(copy, doc, message)) << message.ToUtf8();
    EXPECT_EQ(ProjectRecords(doc), Bytes(expectedFile));
    EXPECT_EQ(Density(doc), 7800.0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), user);
    EXPECT_EQ(doc.GetTitle().ToUtf8(), "killed.prj");
    EXPECT_EQ(Bytes(user), Bytes(userBefore)) << "the user's file was never written by the autosave";

    // Save writes the user's file; the copy goes.
    ASSERT_TRUE(doc.OnSaveDocument(doc.GetPathName()));
    CTestDoc reopened;
    reopened.clock = &clock;
    ASSERT_TRUE(reopened.OnOpenDocument(user));
    EXPECT_EQ(Density(reopened), 7800.0);
    next.Poll({&doc, &reopened}, 0);
    EXPECT_EQ(next.CopyCount(), 0u);
    next.End({&doc, &reopened});
    EXPECT_TRUE(Sessions(recovery).empty());
}

// The session lists every open project as it opens, is saved under a new name and closes; after
// a run that did not close, the saved ones are offered to be opened again from their files.
TEST_F(Autosave_, OpenProjectsAreListedAsTheyChangeAndOfferedAgainAfterACrash)
{
    auto kept = NewDoc("kept.prj");
    auto renamed = NewDoc();
    auto closed = NewDoc("closed.prj");
    {
        CAutosave autosave(recovery);
        ASSERT_FALSE(autosave.Start());
        autosave.SetInterval(0); // no copies: the list is kept all the same
        autosave.Poll({kept.get(), renamed.get(), closed.get()}, 0);
        EXPECT_EQ(autosave.ProjectCount(), 3u);
        EXPECT_EQ(autosave.CopyCount(), 0u);
        ASSERT_TRUE(renamed->OnSaveDocument(folders.Root() / "renamed.prj"));
        Idle(); // the "saved" notice names the new file at once
        closed->OnCloseDocument();
        EXPECT_EQ(autosave.ProjectCount(), 2u);
        autosave.Abandon();
    }
    CAutosave next(recovery);
    ASSERT_FALSE(next.Start());
    std::vector<std::string> offered;
    for (const SRecoveryCopy& entry : next.LeftCopies()) {
        EXPECT_FALSE(entry.hasCopy);
        offered.push_back(entry.title.ToUtf8() + " " + entry.original.string());
    }
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string> {"kept.prj " + (folders.Root() / "kept.prj").string(),
                                                  "renamed.prj " + (folders.Root() / "renamed.prj").string()}));
    CTestDoc doc;
    CString message;
    EXPECT_FALSE(next.Restore(next.LeftCopies()[0], doc, message)) << "a saved project opens as any file does";
    for (const SRecoveryCopy& entry : std::vector<SRecoveryCopy>(next.LeftCopies()))
        next.Discard(entry);
    next.End({});
    EXPECT_TRUE(Sessions(recovery).empty());
    EXPECT_TRUE(fs::exists(folders.Root() / "kept.prj")) << "taken off the offer, the file stays";
}

// A copy is described before it is put in place: a write stopped at any step (as a kill stops
// it) leaves no copy that comes back without its project's title and path. Stopped before the
// copy, the project is offered from its file (the first copy) or with the copy before (a later
// one).
TEST_F(Autosave_, AWriteStoppedAtAnyStepLeavesNoCopyWithoutItsProject)
{
    const fs::path user = folders.Root() / "steps.prj";
    struct SCase {
        CRecoveryStore::EStep stop;
        bool earlierCopy;
        bool offeredAsCopy;
        double density;
    };
    const SCase cases[] = {
        {CRecoveryStore::EStep::described, false, false, 0.0},
        {CRecoveryStore::EStep::copyInPlace, false, true, 7110.0},
        {CRecoveryStore::EStep::described, true, true, 7100.0},
        {CRecoveryStore::EStep::copyInPlace, true, true, 7110.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.stop)) + (c.earlierCopy ? " after a copy" : " first copy"));
        auto doc = NewDoc("steps.prj");
        {
            CAutosave autosave(recovery);
            ASSERT_FALSE(autosave.Start());
            autosave.SetInterval(kInterval);
            std::int64_t now = 0;
            if (c.earlierCopy) {
                testsupport::EditDensity(*doc, 7100.0);
                SettlePlan(*doc);
                autosave.Poll({doc.get()}, now);
                ASSERT_EQ(autosave.Poll({doc.get()}, now += kInterval), 1);
            }
            testsupport::EditDensity(*doc, 7110.0);
            SettlePlan(*doc);
            autosave.SetStepHook([&c](CRecoveryStore::EStep step) { return step != c.stop; });
            autosave.Poll({doc.get()}, now += kInterval);
            EXPECT_EQ(autosave.Poll({doc.get()}, now += kInterval), 0) << "stopped";
            autosave.Abandon(); // the kill
        }
        CAutosave next(recovery);
        ASSERT_FALSE(next.Start());
        ASSERT_EQ(next.LeftCopies().size(), 1u);
        const SRecoveryCopy entry = next.LeftCopies()[0];
        EXPECT_TRUE(entry.described);
        EXPECT_EQ(entry.original, user);
        EXPECT_EQ(entry.title.ToUtf8(), "steps.prj");
        EXPECT_EQ(entry.hasCopy, c.offeredAsCopy);
        if (entry.hasCopy) {
            CTestDoc restored;
            restored.clock = &clock;
            CString message;
            ASSERT_TRUE(next.Restore(entry, restored, message)) << message.ToUtf8();
            EXPECT_EQ(Density(restored), c.density);
            EXPECT_EQ(restored.GetPathName(), user);
            restored.OnCloseDocument();
        } else {
            next.Discard(entry);
        }
        next.End({});
        doc->OnCloseDocument();
        ASSERT_TRUE(Sessions(recovery).empty());
    }
}
