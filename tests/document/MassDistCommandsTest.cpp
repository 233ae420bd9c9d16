// The project document's mass-distribution commands: the curve commands with their state rules
// and redraws, the curve text files, deleting, superimposing, the derivation and the scan of
// project files, all through a fake shell.

#include "DocFixtures.h"

#include "document/MassDistCommands.h"
#include "geometry/core/GroupArray.h"
#include "massdist/MDSettings.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/exchange/StlBox.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <sys/stat.h>

using namespace doctest;
using namespace mdcmd;

namespace {

struct CCurveShell : CFakeShell {
    std::vector<CString> openPaths;
    bool openOk = true;
    CString savePath;
    bool saveOk = true;
    bool answerOk = true;
    int asked = 0;
    std::vector<std::int32_t> pages;
    std::vector<std::int32_t> redraws;
    int massViews = 0;
    int beeps = 0;
    CString folder;
    // Both file dialogs overwrite this, so it holds the request of whichever ran last.
    SFileDialogSpec lastSpec;

    bool OpenFilesDialog(const SFileDialogSpec& spec, std::vector<CString>& paths) override
    {
        lastSpec = spec;
        paths = openPaths;
        return openOk;
    }
    bool SaveFileDialog(const SFileDialogSpec& spec, CString& path) override
    {
        lastSpec = spec;
        path = savePath;
        return saveOk;
    }
    // The question goes into the same list as ordinary messages, so a test that compares the whole
    // list also sees the questions that were asked.
    bool AskOkCancel(const CString& text) override
    {
        ++asked;
        messages.push_back(text.ToUtf8());
        return answerOk;
    }
    // An empty folder field plays the user cancelling: out is still written, but the result is
    // false.
    bool PickFolder(const CString&, const CString&, CString& out) override
    {
        out = folder;
        return !folder.IsEmpty();
    }
    void ShowCurvePage(CTolmirDoc&, std::int32_t id) override { pages.push_back(id); }
    void ShowMassDistributionView(CTolmirDoc&) override { ++massViews; }
    void UpdateAllDocumentViews(std::int32_t hint) override { redraws.push_back(hint); }
    void Beep() override { ++beeps; }
};

// Copy of a change event's kind and curve ids, taken inside the handler so that the checks do not
// depend on how long the event object lives.
struct SCurveEvent {
    std::int32_t kind;
    std::vector<std::int32_t> ids;
};

// Fixture with a new document, the fake shell and a recorder for curve events. Member order
// matters: members are destroyed in reverse, so the document goes before the shell it talks to,
// and the token goes before the vector its handler writes into. savedProfile is filled during
// construction, before a test can change the profile.
struct MdCommands : ::testing::Test {
    CCurveShell shell;
    SProjectOutput output;
    STempFolder folder;
    CTestDoc doc;
    std::vector<SCurveEvent> events;
    CEventHandlerToken token;
    SMDdesc savedProfile = Profile();

    void SetUp() override
    {
        // The shell must be in place before the document is created. Idle then runs before the
        // handler is registered, so anything it still delivers from creating the document stays
        // out of events.
        SetDocumentShell(&shell);
        ASSERT_TRUE(doc.OnNewDocument());
        Idle();
        token = CEventHandlerToken(CEventManager::AddHandler<CMDCurveChangedEvent>(
            [this](CMDCurveChangedEvent* e) { events.push_back({e->m_nKind, e->m_curves}); }));
    }
    void TearDown() override
    {
        // Pending work is run while the shell is still set; the pointer is cleared afterwards
        // because the shell dies with the fixture. The profile and the cold display mode outlive
        // the test, so both are put back here, or the next test would start with changed settings.
        Idle();
        SetDocumentShell(nullptr);
        Profile() = savedProfile;
        SetMassDistColdDisplay(false);
    }
    // Returns a reference into the shared profile list, so an assignment through it changes what
    // the commands read. The index is looked up on each call: a test must leave the current index
    // as it was, or TearDown would write the saved copy into another profile.
    static SMDdesc& Profile() { return GetMDProfiles().Profiles()[GetCurrentMDSettingsIndex()]; }

    CMasListArray& Curves() { return doc.GetMassenverteilung()->Curves(); }
    // Appends a curve directly to the mass distribution, without going through a command. This
    // leaves no trace in events: the delete-all test adds four curves and afterwards finds the one
    // deletion event. The returned id is the one that events and FindById use.
    std::int32_t Add(const char* name, std::int32_t type, std::vector<CPoint2D> points, bool selected = false)
    {
        SMDCurveProps props;
        props.strName = CString(name);
        props.nType = type;
        props.bSelected = selected ? 1 : 0;
        CMasListItem curve(doc.GetMassenverteilung(), props);
        curve.PointsForUpdate().Points() = std::move(points);
        doc.GetMassenverteilung()->InsertCurve(Curves().GetSize(), curve);
        return curve.GetId();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& c : Curves().m_items)
            names.push_back(c.GetProperties().strName.ToUtf8());
        return names;
    }
    // Binary mode keeps the line ends exactly as the test spells them. The temporary stream is
    // destroyed at the end of its statement, so the file is complete and closed before the path is
    // returned.
    std::filesystem::path Write(const char* name, const std::string& text)
    {
        const auto path = folder.path / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST(CurveFile, PointsAreWrittenAsShortNumbersWithCrLfWhateverTheLocale)
{
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale is switched. It is needed at the end to restore the process-wide
    // setting for the tests that follow.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    // Where the German locale is not installed, setlocale returns null and changes nothing. The
    // format is then still checked, but under the locale already in force, and the failure text
    // leaves out the decimal comma.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const CPoint2DArray points(std::vector<CPoint2D> {{0.0, 1256.6370614}, {250.5, 980.0}});
    // 1256.6370614 comes out as 1256.64, six significant digits, and 980.0 as 980 without trailing
    // zeros. The separator stays a point even where the locale would use a comma, which keeps the
    // file readable on another machine.
    EXPECT_EQ(FormatCurveFile(points), "0;1256.64\r\n250.5;980\r\n") << (german ? "under a decimal comma" : "");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CurveFile, ReadingStopsWhereTheLinesStopBeingTwoFiniteNumbers)
{
    struct SCase {
        const char* why;
        std::string text;
        std::size_t points; // 0: no curve
    };
    // Reading keeps the points before the first bad line and never resumes after it: in the nan
    // case 9;40 is a good line, yet the count stays 2. A bad first line therefore leaves nothing,
    // and fewer than two points give no curve at all. nan, inf and 1e999 are listed because number
    // parsers may accept them or overflow to infinity.
    const SCase cases[] = {
        {"a header line yields no points", "x;area\r\n0;10\r\n5;20\r\n", 0},
        {"an empty third line ends the curve", "0;10\r\n5;20\r\n\r\n9;30\r\n", 2},
        {"LF line ends read as well", "0;10\n5;20\n9;40\n", 3},
        {"one point is no curve", "0;10\r\n", 0},
        {"not a number ends it", "0;10\r\n5;20\r\nnan;30\r\n9;40\r\n", 2},
        {"an infinite area ends it", "0;10\r\n5;20\r\n7;inf\r\n", 2},
        {"a number too large for a double ends it", "0;10\r\n5;20\r\n7;1e999\r\n", 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::istringstream in(c.text);
        const auto points = CMassenverteilung::ImportCurveFromText(in);
        EXPECT_EQ(points ? static_cast<std::size_t>(points->GetSize()) : 0u, c.points);
    }
}

TEST(CurveFile, ThePointCapStopsTheReadingAndSaysWhetherMoreWasLeft)
{
    // Four lines against a cap of 3: three points are kept and the fourth line makes truncated
    // true.
    std::istringstream longer("0;10\n1;20\n2;40\n3;80\n");
    bool truncated = false;
    auto points = CMassenverteilung::ImportCurveFromText(longer, 3, &truncated);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetSize(), 3);
    EXPECT_TRUE(truncated);
    std::istringstream exact("0;10\n1;20\n2;40\n");
    // truncated still holds true from the first reading, so this also shows that the reader sets
    // it to false itself when the cap and the end of the text coincide.
    points = CMassenverteilung::ImportCurveFromText(exact, 3, &truncated);
    EXPECT_FALSE(truncated);
}

TEST_F(MdCommands, ExportWritesTheShownPointsAndAnUncreatableFileIsReported)
{
    Add("part", MDTYPE_USER, {{0.0, 1256.64}, {250.5, 980.0}}, true);
    shell.savePath = CString((folder.path / "out.mas").string());
    ASSERT_TRUE(RunCurveCommand(doc, ID_EXPORT_CURVE));
    EXPECT_EQ(FileContent(folder.path / "out.mas"), "0;1256.64\r\n250.5;980\r\n");
    // The save dialog is offered the curve's own name as the file name.
    EXPECT_EQ(shell.lastSpec.name.ToUtf8(), "part");
    EXPECT_EQ(shell.lastSpec.title.ToUtf8(), "Export Mass Distribution");
    EXPECT_TRUE(shell.redraws.empty()) << "exporting changes nothing to redraw";

    // The parent folder does not exist, so the file cannot be created although the dialog was
    // confirmed. The failure has to reach both the output lines and the user's messages.
    const std::string missing = (folder.path / "no such folder" / "out.mas").string();
    shell.savePath = CString(missing);
    EXPECT_FALSE(ExportMassDistribution(doc, 0));
    EXPECT_TRUE(output.Has("Cannot create File: " + missing));
    ASSERT_FALSE(shell.messages.empty());
    EXPECT_EQ(shell.messages.back(), "Cannot create File: " + missing);
}

// A curve file holds finite numbers only: a point the reader would stop at is not written,
// the user is told, and no dialog comes up; a file already there stays as it was.
TEST_F(MdCommands, ACurveWithANonFinitePointIsNotExported)
{
    const std::string text = "0;1\r\n";
    const auto existing = Write("out.mas", text);
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        // The list is emptied on each pass so that the curve with the current bad value is the
        // sole one, at position 0, where the export looks for it.
        while (Curves().GetSize() > 0)
            Curves().m_items.pop_back();
        Add("broken", MDTYPE_USER, {{0.0, 10.0}, {5.0, bad}, {9.0, 30.0}});
        // The dialog would hand out the existing file, so an export that went ahead would show up
        // as changed content.
        shell.savePath = CString(existing.string());
        shell.messages.clear();
        EXPECT_FALSE(ExportMassDistribution(doc, 0));
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_EQ(shell.messages[0], "The curve broken holds a point that is not a finite number: it was not exported.");
        EXPECT_EQ(FileContent(existing), text);
        // The writer refuses by itself too, without relying on its caller. The unchanged content
        // shows that the points are checked before the file is emptied for writing.
        EXPECT_FALSE(WriteCurveFile(existing, CPoint2DArray(std::vector<CPoint2D>{{0.0, 1.0}, {bad, 2.0}})));
        EXPECT_EQ(FileContent(existing), text);
    }
}

// A FIFO or a folder named as a curve file reads as no curve, at once.
TEST(CurveFile, AnythingButARegularFileReadsAsNoCurve)
{
    STempFolder folder;
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does here, so a reader that opened the path without looking at its type first would hang the
    // test.
    ASSERT_EQ(::mkfifo((folder.path / "pipe.mas").c_str(), 0600), 0);
    std::filesystem::create_directories(folder.path / "folder.mas");
    EXPECT_FALSE(ReadCurveFile(folder.path / "pipe.mas"));
    EXPECT_FALSE(ReadCurveFile(folder.path / "folder.mas"));
    std::ofstream(folder.path / "plain.mas", std::ios::binary) << "0;10\r\n5;20\r\n";
    const auto read = ReadCurveFile(folder.path / "plain.mas");
    // The result has two levels: a file that could not be read gives no result, while one that was
    // read but holds no curve gives a result without points. The import relies on the difference
    // to decide whether to report a file.
    ASSERT_TRUE(read && read->points);
    EXPECT_EQ(read->points->GetSize(), 2);
}

// The missing file stands between the two others to show that a failure does not end the import.
// The header file can be opened but yields no points, so it is passed over without a message. The
// added event is checked without calling Idle, so it has to arrive before the command returns.
TEST_F(MdCommands, ImportAddsOneCurvePerReadableFileAndReportsUnreadableOnes)
{
    const auto good = Write("good.mas", "0;100\r\n50;200\r\n100;150\r\n");
    const auto header = Write("header.txt", "position;area\r\n0;1\r\n1;2\r\n");
    const auto missing = folder.path / "missing.mas";
    shell.openPaths = {CString(good.string()), CString(missing.string()), CString(header.string())};
    ASSERT_TRUE(RunCurveCommand(doc, ID_IMPORT_CURVE));
    ASSERT_EQ(Names(), std::vector<std::string> {"good.mas"});
    const CMasListItem& c = Curves()[0];
    EXPECT_EQ(c.GetProperties().nColor, 255u);
    EXPECT_EQ(c.GetPoints().GetSize(), 3);
    EXPECT_EQ(shell.messages, std::vector<std::string> {"Could not open file " + missing.string()});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, CMDCurveChangedEvent::KIND_ADDED);
    EXPECT_EQ(events[0].ids, std::vector<std::int32_t> {c.GetId()});
    EXPECT_EQ(shell.redraws, std::vector<std::int32_t> {kCurveViewHint});
}

// With the list a, finished, b, c the deletion walks from the end and skips the plan's curve,
// hence the ids c, b, a in a single event. Going backwards keeps the positions still to be visited
// valid while items are removed.
TEST_F(MdCommands, DeleteAllAsksAndRemovesAllButThePlanCurveLastToFirst)
{
    const std::int32_t a = Add("a", MDTYPE_USER, {{0, 1}, {1, 1}});
    Add("finished", MDTYPE_FINISHED, {{0, 1}, {1, 1}});
    const std::int32_t b = Add("b", MDTYPE_TARGET, {{0, 1}, {1, 1}});
    const std::int32_t c = Add("c", MDTYPE_ENVELOPE, {{0, 1}, {1, 1}});
    EXPECT_TRUE(CurveCommandEnabled(&doc, ID_DELETE_ALL));

    // Cancelling leaves all four curves in place; the question is still recorded, because the fake
    // shell notes it before answering.
    shell.answerOk = false;
    EXPECT_FALSE(DeleteAllCurves(doc));
    EXPECT_EQ(Curves().GetSize(), 4);
    EXPECT_EQ(shell.messages.back(), "Do you really want to delete all curves?");

    shell.answerOk = true;
    EXPECT_TRUE(DeleteAllCurves(doc));
    Idle();
    EXPECT_EQ(Names(), std::vector<std::string> {"finished"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, CMDCurveChangedEvent::KIND_DELETED);
    EXPECT_EQ(events[0].ids, (std::vector<std::int32_t> {c, b, a}));
    EXPECT_FALSE(CurveCommandEnabled(&doc, ID_DELETE_ALL)) << "only the plan's curve is left";
}

TEST_F(MdCommands, SelectedCurveCommandsFollowTheStateRules)
{
    // Both loops walk ranges of command ids and so depend on their numbering: ID_ONLY_THIS to
    // ID_SHIFT_CURVE need a selected curve, while ID_COLD_WARM up to, but not including,
    // ID_DELETE_ALL work without one. A new command id has to go into the range whose rule it
    // follows.
    for (std::int32_t id = ID_ONLY_THIS; id <= ID_SHIFT_CURVE; ++id)
        EXPECT_FALSE(CurveCommandEnabled(&doc, id)) << id << " without a selected curve";
    for (std::int32_t id = ID_COLD_WARM; id < ID_DELETE_ALL; ++id)
        EXPECT_TRUE(CurveCommandEnabled(&doc, id)) << id;
    EXPECT_FALSE(CurveCommandEnabled(&doc, ID_DELETE_ALL)) << "no curve to delete";

    // The two curve types have opposite rules: the plan's finished curve can be superimposed but
    // not deleted, an envelope can be deleted but not superimposed.
    Add("finished", MDTYPE_FINISHED, {{0, 1}, {1, 1}}, true);
    EXPECT_FALSE(CurveCommandEnabled(&doc, ID_CURVE_DELETE));
    EXPECT_TRUE(CurveCommandEnabled(&doc, ID_SUPERIMPOSE));
    // SetProperties takes the complete set, so the lambda copies the present properties, changes
    // the type and hands everything back. Starting from an empty set would lose the name and the
    // selection.
    Curves()[0].SetProperties([&] {
        SMDCurveProps p = Curves()[0].GetProperties();
        p.nType = MDTYPE_ENVELOPE;
        return p;
    }());
    EXPECT_TRUE(CurveCommandEnabled(&doc, ID_CURVE_DELETE));
    EXPECT_FALSE(CurveCommandEnabled(&doc, ID_SUPERIMPOSE));
    EXPECT_FALSE(RunCurveCommand(doc, ID_SUPERIMPOSE)) << "a disabled command does not run";
}

// Five commands, three effective: the first ID_ONLY_THIS hides b, ID_SHOW_HIDE hides a, the first
// ID_SHOW_ALL shows both. The two repeats change nothing and cause neither a redraw nor an event.
// An event lists just the curves whose state changed, which is why the first names b alone.
TEST_F(MdCommands, ShowingAndHidingRedrawOnlyAfterAnEffectiveChange)
{
    const std::int32_t a = Add("a", MDTYPE_USER, {{0, 1}, {1, 1}}, true);
    const std::int32_t b = Add("b", MDTYPE_USER, {{0, 1}, {1, 1}});
    ASSERT_TRUE(RunCurveCommand(doc, ID_ONLY_THIS));
    EXPECT_EQ(Curves()[1].GetProperties().bVisible, 0);
    ASSERT_TRUE(RunCurveCommand(doc, ID_ONLY_THIS));
    EXPECT_EQ(shell.redraws.size(), 1u) << "the second time nothing changed";
    ASSERT_TRUE(RunCurveCommand(doc, ID_SHOW_HIDE));
    EXPECT_EQ(Curves()[0].GetProperties().bVisible, 0);
    EXPECT_EQ(Curves()[1].GetProperties().bVisible, 0) << "only the selected curve toggles";
    ASSERT_TRUE(RunCurveCommand(doc, ID_SHOW_ALL));
    ASSERT_TRUE(RunCurveCommand(doc, ID_SHOW_ALL));
    EXPECT_EQ(shell.redraws, std::vector<std::int32_t>(3, kCurveViewHint));
    Idle();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].ids, std::vector<std::int32_t> {b});
    EXPECT_EQ(events[2].ids, (std::vector<std::int32_t> {a, b}));
    for (const auto& e : events)
        EXPECT_EQ(e.kind, CMDCurveChangedEvent::KIND_DATA);
}

// After a is deleted, b moves up to position 0, becomes selected and has its page shown. Deleting
// b leaves nothing to show, so the pane is cleared instead; both deletions redraw.
TEST_F(MdCommands, DeletingTheOnlyCurveClearsThePaneAndOtherwiseShowsTheNext)
{
    Add("a", MDTYPE_USER, {{0, 1}, {1, 1}}, true);
    const std::int32_t b = Add("b", MDTYPE_USER, {{0, 1}, {1, 1}});
    ASSERT_TRUE(RunCurveCommand(doc, ID_CURVE_DELETE));
    EXPECT_EQ(shell.pages, std::vector<std::int32_t> {b});
    EXPECT_EQ(Curves().FirstSelected(), 0);
    ASSERT_TRUE(RunCurveCommand(doc, ID_CURVE_DELETE));
    EXPECT_EQ(Curves().GetSize(), 0);
    EXPECT_EQ(shell.cleared, 1);
    EXPECT_EQ(shell.redraws.size(), 2u);
}

TEST_F(MdCommands, SuperimposingCreatesTheHullOnceThenChangesIt)
{
    Add("a", MDTYPE_USER, {{0, 100}, {100, 100}}, true);
    Add("b", MDTYPE_USER, {{0, 50}, {100, 300}});
    ASSERT_TRUE(RunCurveCommand(doc, ID_SUPERIMPOSE));
    ASSERT_EQ(Curves().GetSize(), 3);
    const std::int32_t hull = Curves()[2].GetId();
    // The command acts on the selected curve, so the selection is moved from a to b by hand. The
    // second run must find the existing hull and update it: still three curves, and a data event
    // with the hull's id in place of another added event.
    Curves()[0].SetProperties([&] {
        SMDCurveProps p = Curves()[0].GetProperties();
        p.bSelected = 0;
        return p;
    }());
    Curves()[1].SetProperties([&] {
        SMDCurveProps p = Curves()[1].GetProperties();
        p.bSelected = 1;
        return p;
    }());
    ASSERT_TRUE(RunCurveCommand(doc, ID_SUPERIMPOSE));
    EXPECT_EQ(Curves().GetSize(), 3);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, CMDCurveChangedEvent::KIND_ADDED);
    EXPECT_EQ(events[1].kind, CMDCurveChangedEvent::KIND_DATA);
    EXPECT_EQ(events[1].ids, std::vector<std::int32_t> {hull});
}

// The copy of a is appended behind b at position 2 and takes over the selection. Moving up gives
// a, copy, b with the selection at 1; moving down restores position 2. The selection travels with
// the curve, not with the position.
TEST_F(MdCommands, CopyMovesTheSelectionToTheCopyAndMovingReordersTheList)
{
    Add("a", MDTYPE_USER, {{0, 1}, {1, 1}}, true);
    Add("b", MDTYPE_USER, {{0, 1}, {1, 1}});
    ASSERT_TRUE(RunCurveCommand(doc, ID_CURVE_COPY));
    ASSERT_EQ(Curves().GetSize(), 3);
    EXPECT_EQ(Curves().FirstSelected(), 2);
    EXPECT_EQ(shell.pages, std::vector<std::int32_t> {Curves()[2].GetId()});
    ASSERT_TRUE(RunCurveCommand(doc, ID_CURVE_UP));
    EXPECT_EQ(Curves().FirstSelected(), 1);
    EXPECT_EQ(Names()[0], "a");
    ASSERT_TRUE(RunCurveCommand(doc, ID_CURVE_DOWN));
    EXPECT_EQ(Curves().FirstSelected(), 2);
    EXPECT_EQ(events.back().kind, CMDCurveChangedEvent::KIND_ORDER);
}

TEST_F(MdCommands, NewEmptyCurveLiesAtHalfTheStockAreaOverTheFinishedLength)
{
    CKaliberplan* plan = doc.GetKaliberplan();
    ASSERT_NE(plan, nullptr);
    const CAusgangsmaterial& stock = *plan->GetStock();
    // The expected values are computed from the plan in the same way as the command does it, so
    // they can be compared exactly. Without a last product the length is 0. The final check that
    // half is positive keeps the comparison from passing on a stock without area.
    const double half = stock.AreaOfSize(stock.GetSize(0, 0)) / 2.0;
    const double length = plan->GetLastProduct() ? plan->GetLastProduct()->TotalLength() : 0.0;
    ASSERT_TRUE(RunCurveCommand(doc, ID_NEW_CURVE));
    ASSERT_EQ(Curves().GetSize(), 1);
    const CMasListItem& c = Curves()[0];
    EXPECT_EQ(c.GetProperties().strName.ToUtf8(), "Unnamed");
    EXPECT_EQ(c.GetProperties().nColor, 255u);
    ASSERT_EQ(c.GetPoints().GetSize(), 2);
    EXPECT_EQ(c.GetPoints().Points()[0].x, 0.0);
    EXPECT_EQ(c.GetPoints().Points()[0].y, half);
    EXPECT_EQ(c.GetPoints().Points()[1].x, length);
    EXPECT_EQ(c.GetPoints().Points()[1].y, half);
    EXPECT_GT(half, 0.0);
}

TEST_F(MdCommands, ColdWarmSwitchFlipsTheProcessWideModeWithoutRedrawing)
{
    // This relies on TearDown having reset the mode after earlier tests, since it belongs to the
    // process and not to the document.
    ASSERT_FALSE(IsMassDistColdDisplay());
    ASSERT_TRUE(RunCurveCommand(doc, ID_COLD_WARM));
    EXPECT_TRUE(IsMassDistColdDisplay());
    EXPECT_TRUE(shell.redraws.empty());
}

// Geometry is checked before the spine, so the first call reports missing geometry. The group set
// next is built from just a name: enough to pass the first check, but without a spine, which mode
// 1 requires. An aborted derivation adds no curve and opens no view.
TEST_F(MdCommands, DeriveNeedsGeometryAndInSpineModesASpine)
{
    EXPECT_TRUE(OnDerive(doc, ID_DERIVE).empty());
    EXPECT_EQ(shell.messages, std::vector<std::string> {"There is no CAD geometry to derive a mass distribution from."});
    doc.SetGeometryFromObject(std::make_unique<CGroupArray>(CString("part")));
    Profile().mode = 1;
    EXPECT_TRUE(OnDerive(doc, ID_DERIVE).empty());
    EXPECT_EQ(shell.messages.back(), "Active spineline option, but spineline not found: abort.");
    EXPECT_TRUE(output.Has("Active spineline option, but spineline not found: abort."));
    EXPECT_EQ(Curves().GetSize(), 0);
    EXPECT_EQ(shell.massViews, 0);
}

TEST_F(MdCommands, DeriveStateTextNamesTheCurrentProfile)
{
    Profile().name = CString("Forging A");
    EXPECT_EQ(DeriveCommandText().ToUtf8(), "Derive (Forging A)");
    EXPECT_FALSE(DeriveEnabled(&doc));
    doc.SetGeometryFromObject(std::make_unique<CGroupArray>(CString("part")));
    EXPECT_TRUE(DeriveEnabled(&doc));
}

} // namespace

namespace {

// Five project files whose stocks are 40, 50, 60, 70 and 80 mm; the last two are cold plans.
struct Scan : MdCommands {
    std::filesystem::path projects;

    // GoogleTest calls just the most derived SetUp, so the base version is called explicitly, and
    // first, because the projects are saved into its temporary folder.
    void SetUp() override
    {
        MdCommands::SetUp();
        projects = folder.path / "projects";
        std::filesystem::create_directories(projects / "sub");
        // i runs from 0 to 4, giving sizes 40 + 10 * i. p0 to p3 lie in the folder itself and p4
        // in sub; from i = 3 on the plans are cold, so p3 is the one cold project outside the
        // subfolder.
        for (int i = 0; i < 5; ++i)
            SaveProject(i < 4 ? projects / ("p" + std::to_string(i) + ".prj") : projects / "sub" / "p4.prj", 40.0 + 10.0 * i,
                        i >= 3);
        // The limits start wide enough to let all five projects through, so a test changes just
        // the setting it is about.
        Profile().scan_files = 100;
        Profile().scan_subfolder = true;
        Profile().scan_label = true;
        Profile().scan_fullpath = false;
        Profile().scan_convert = 0;
        Profile().scan_smin = 0.0;
        Profile().scan_smax = 1000.0;
        // Creating and saving the projects may raise events and output of its own. These are
        // delivered first and then dropped, so the tests count what the scan itself produces.
        Idle();
        events.clear();
        output.lines.clear();
    }
    // Returns void because the ASSERT macros need that. The inner block releases the plan's lock
    // before the document is saved.
    static void SaveProject(const std::filesystem::path& path, double size, bool cold)
    {
        CTestDoc project;
        ASSERT_TRUE(project.OnNewDocument());
        {
            CCPOwnerLock lock(&project);
            CKaliberplan* plan = lock.GetPlan();
            SRMData data = plan->GetStock()->GetData();
            data.size = size;
            plan->GetStock()->SetDataDirect(data);
            plan->SetColdDimensions(cold ? 1 : 0);
        }
        ASSERT_TRUE(project.OnSaveDocument(path)) << project.GetLastError().ToUtf8();
        project.OnCloseDocument();
    }
    // Cuts each name down to its bracketed state and sorts the result, so the checks do not depend
    // on the order in which files are found. It needs scan_label switched on: without a bracket,
    // find gives npos and substr throws.
    std::vector<std::string> Labels()
    {
        std::vector<std::string> labels;
        for (const auto& name : Names())
            labels.push_back(name.substr(name.find('[')));
        std::sort(labels.begin(), labels.end());
        return labels;
    }
};

TEST_F(Scan, ReadsAtMostScanFilesProjectsAndLabelsTheirState)
{
    // files counts what was found, scanned what was actually read. Which three of the five are
    // read is left open, so the loop below takes the expected colour from each curve's own label.
    Profile().scan_files = 3;
    const SScanResult r = ScanProjects(doc, projects);
    EXPECT_EQ(r.files, 5);
    EXPECT_EQ(r.scanned, 3);
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(Curves().GetSize(), 3);
    EXPECT_TRUE(output.Has("Start scanning 5 files in folder: " + projects.string()));
    EXPECT_TRUE(output.Has("Scan 3 done"));
    for (const auto& line : output.lines)
        EXPECT_EQ(line.rfind("Scan 4", 0), std::string::npos) << "files 4 and 5 are not read";
    EXPECT_TRUE(output.Has("Number of new mass distribution curves: 3"));
    for (const auto& c : Curves().m_items) {
        const std::string name = c.GetProperties().strName.ToUtf8();
        const bool cold = name.ends_with("[cold]");
        EXPECT_TRUE(cold || name.ends_with("[warm]")) << name;
        EXPECT_EQ(c.GetProperties().nColor, cold ? 0xFF7878u : 0x7878FFu) << name;
        EXPECT_GE(c.GetPoints().GetSize(), 2);
    }
    Idle();
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(Scan, StockSizeFilterAndSubfolderSwitch)
{
    // Of 40, 50, 60, 70 and 80 mm, the band from 55 to 75 leaves p2 at 60 (warm) and p3 at 70
    // (cold). All five count as scanned, because a project's stock size is known only after
    // reading it.
    Profile().scan_smin = 55.0;
    Profile().scan_smax = 75.0;
    SScanResult r = ScanProjects(doc, projects);
    EXPECT_EQ(r.scanned, 5);
    EXPECT_EQ(r.added, 2) << "60 and 70 mm pass";
    EXPECT_EQ(Labels(), (std::vector<std::string> {"[cold]", "[warm]"}));

    Profile().scan_smin = 0.0;
    Profile().scan_smax = 1000.0;
    Profile().scan_subfolder = false;
    // Without the subfolder p4 drops out. p2 and p3 are added again although their curves are
    // already in the list, and added counts this scan alone.
    r = ScanProjects(doc, projects);
    EXPECT_EQ(r.files, 4);
    EXPECT_EQ(r.added, 4);
}

TEST_F(Scan, WarmCurvesConvertedToColdKeepTheirWarmLabel)
{
    Profile().scan_subfolder = false;
    const auto file = projects / "p0.prj";
    ASSERT_TRUE(ScanProjectFile(doc, file));
    Profile().scan_convert = 1;
    ASSERT_TRUE(ScanProjectFile(doc, file));
    Profile().scan_convert = 2;
    ASSERT_TRUE(ScanProjectFile(doc, file));
    ASSERT_EQ(Curves().GetSize(), 3);
    // The references are taken after the last scan, since inserting another curve could move the
    // list's items.
    const auto& plain = Curves()[0].GetPoints().Points();
    const auto& cold = Curves()[1].GetPoints().Points();
    EXPECT_EQ(Curves()[1].GetProperties().strName.ToUtf8(), "p0.prj[warm]");
    EXPECT_EQ(Curves()[2].GetPoints().Points(), plain) << "a warm plan is not converted to warm";
    CAusgangsmaterial stock;
    stock.LoadDefaults();
    // SaveProject changes no thermal values, so the default stock supplies the factor. Lengths
    // shrink by m and areas by its square: with m = 1.01, a length of 101 becomes 100 and an area
    // of 1020.1 becomes 1000.
    const double m = 1.0 + stock.GetData().thermal_expansion - stock.GetData().thermal_shrinkage;
    ASSERT_EQ(cold.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_DOUBLE_EQ(cold[i].x, plain[i].x / m);
        EXPECT_DOUBLE_EQ(cold[i].y, plain[i].y / (m * m));
    }
}

TEST_F(Scan, ADamagedFileFailsAloneAndAnUnreadableFolderIsReported)
{
    Profile().scan_subfolder = false;
    WriteBytes(projects / "damaged.prj", {0x53, 0x4D, 0x1A, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x00});
    WriteBytes(projects / "empty.prj", {});
    // Four good projects plus the two bad files make six found and four added. Each bad file
    // leaves one line containing "failed" and does not stop the others from being read.
    const SScanResult r = ScanProjects(doc, projects);
    EXPECT_EQ(r.files, 6);
    EXPECT_EQ(r.added, 4);
    int failed = 0;
    for (const auto& line : output.lines)
        failed += line.find("failed") != std::string::npos;
    EXPECT_EQ(failed, 2);

    output.lines.clear();
    const SScanResult none = ScanProjects(doc, folder.path / "no such folder");
    EXPECT_EQ(none.files, 0);
    EXPECT_EQ(output.lines,
              std::vector<std::string> {"Scanning Tolmir project files failed with error: " + std::to_string(ENOENT)});
}

TEST_F(Scan, TheScanCommandAsksForTheFolderFirst)
{
    shell.folder = CString();
    EXPECT_EQ(OnScanProjects(doc).files, 0);
    EXPECT_TRUE(output.lines.empty()) << "cancelled";
    shell.folder = CString(projects.string());
    // All five come in because SetUp leaves the subfolder switch on.
    EXPECT_EQ(OnScanProjects(doc).added, 5);
}

} // namespace

namespace {

// A closed box of 12 triangles as ASCII STL, 100 x 20 x 20 mm.
std::filesystem::path StlBox(const std::filesystem::path& folder)
{
    return testsupport::WriteStlBox(folder / "box.stl", 100, 20, 20);
}

// The derivation of a real STEP part takes minutes under the sanitizers (the massdist tests
// cover it); the flow from import to the reopened project is the same for a meshed box.
TEST_F(MdCommands, DerivedCurveOfTheImportedPartSurvivesSaveAndReopen)
{
    Profile().mode = 0;
    ASSERT_TRUE(doc.ImportCADFile(CString(StlBox(folder.path).string()), 4, true));
    // The import may have marked the document as changed. Clearing the flag makes the later check
    // speak for the derivation alone.
    doc.SetModifiedFlag(false);
    const std::vector<std::int32_t> ids = OnDerive(doc, ID_DERIVE);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(shell.beeps, 1);
    EXPECT_EQ(shell.massViews, 1);
    bool reported = false;
    for (const auto& line : output.lines)
        reported |= line.rfind("Mass Distribution derived for: ", 0) == 0 && line.ends_with(" done.");
    EXPECT_TRUE(reported);
    ASSERT_EQ(events.size(), 1u) << "sent at once";
    EXPECT_EQ(events[0].ids, ids);
    // A copy of the points, compared after reopening with exact equality: saving and loading must
    // not round the coordinates.
    const std::vector<CPoint2D> points = Curves().FindById(ids[0])->GetPoints().Points();
    ASSERT_GE(points.size(), 2u);

    const auto saved = folder.path / "derived.prj";
    ASSERT_TRUE(doc.OnSaveDocument(saved)) << doc.GetLastError().ToUtf8();
    CTestDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(saved)) << reopened.GetLastError().ToUtf8();
    const CMasListArray& curves = reopened.GetMassenverteilung()->Curves();
    ASSERT_EQ(curves.GetSize(), 1);
    EXPECT_EQ(curves[0].GetPoints().Points(), points);
    reopened.OnCloseDocument();
}

TEST_F(MdCommands, DeriveFromSelectedFilesStopsAtTheFirstFileItCannotRead)
{
    Profile().mode = 0;
    const auto box = StlBox(folder.path);
    // The readable box comes first, yet no curve for it remains: one unreadable file fails the
    // whole selection. The beep count of 1 at the end shows that the failed run did not beep.
    shell.openPaths = {CString(box.string()), CString((folder.path / "noextension").string())};
    EXPECT_TRUE(OnDerive(doc, ID_DERIVE_FILES).empty());
    EXPECT_EQ(Curves().GetSize(), 0);
    EXPECT_TRUE(shell.messages.empty()) << "a failed selection derives nothing and says nothing more";
    shell.openPaths = {CString(box.string())};
    EXPECT_EQ(OnDerive(doc, ID_DERIVE_FILES).size(), 1u);
    EXPECT_EQ(shell.beeps, 1);
}

struct NewFinishedPart : MdCommands {
    // A target curve whose largest area is `peak` (mm²).
    void Target(double peak)
    {
        // The peak is the largest area only if it is at least 400, the value at the right end.
        Add("target", MDTYPE_TARGET, {{0, 300}, {40, 300}, {80, peak}, {160, peak}, {200, 400}});
    }
    // Returns a copy, so a state taken before a command can be compared with the one after it.
    SRMData Stock() { return doc.GetKaliberplan()->GetStock()->GetData(); }
};

TEST_F(NewFinishedPart, WithoutATargetCurveNothingHappens)
{
    Add("user", MDTYPE_USER, {{0, 300}, {100, 300}});
    EXPECT_FALSE(OnNewFinishedPart(doc));
}

TEST_F(NewFinishedPart, AFittingTargetKeepsTheStockAndALargerOneEnlargesItByShape)
{
    const SRMData before = Stock();
    // Half the stock's area fits, so size and shape must stay. The change is still announced, with
    // -1 in place of a curve id.
    Target(0.5 * doc.GetKaliberplan()->GetStock()->AreaOfSize(before.size));
    ASSERT_TRUE(OnNewFinishedPart(doc));
    EXPECT_EQ(Stock().size, before.size);
    EXPECT_EQ(Stock().shape, before.shape);
    Idle();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().ids, std::vector<std::int32_t> {-1});
    EXPECT_EQ(events.back().kind, CMDCurveChangedEvent::KIND_ORDER);

    struct SCase {
        int csType;
        std::uint8_t shape;
    };
    // Pairs a profile's cross-section type with the stock shape it leads to; types 2 and 6 share
    // shape 2. The peaks rise from 9000 to 14000 because the stock enlarged in one pass is the
    // starting stock of the next.
    for (const SCase c : {SCase {1, 1}, SCase {2, 2}, SCase {4, 4}, SCase {6, 2}}) {
        SCOPED_TRACE(c.csType);
        Profile().cs_type = static_cast<std::uint8_t>(c.csType);
        Curves().m_items.clear();
        const double peak = 8000.0 + 1000.0 * c.csType;
        Target(peak);
        const SRMData old = Stock();
        ASSERT_TRUE(OnNewFinishedPart(doc));
        const SRMData now = Stock();
        EXPECT_EQ(now.shape, c.shape);
        const double warm = 1.0 + old.thermal_expansion - old.thermal_shrinkage;
        // Shape 1 takes the diameter of a circle of the peak area, the others the square root of
        // the area over the fill factor. For 9000 the diameter is 107.05. Dividing by warm turns
        // the hot size into a cold one.
        const double e = (c.shape == 1 ? std::sqrt(4.0 * peak / std::numbers::pi) : std::sqrt(peak / old.fill_factor)) / warm;
        const double x = old.thermal_expansion;
        // Twice the oxide layer is added in the heated state and the sum is scaled back, then
        // rounded up so that the stock is never too small. With e = 107.05, x = 0.01 and a layer
        // of 0.5 this is 107.05 + 1 / 1.01 = 108.04, giving 109.
        EXPECT_EQ(now.size, std::ceil(((x + 1.0) * e + 2.0 * old.oxide_layer) / (x + 1.0)));
        EXPECT_EQ(now.size, std::floor(now.size)) << "whole millimetres";
    }
}

} // namespace
