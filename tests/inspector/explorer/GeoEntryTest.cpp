/*
 * Checks the explorer rows that mirror the geometry of a document, on trees made from imported
 * STEP files. The document owns the geometry, Build makes the rows for it, and a command goes to
 * the caret row but mostly acts on what is selected in the geometry. Cut and copy put ids on the
 * clipboard, and a paste looks the geometry up by them. Changes are announced by posted events,
 * and the rows follow only when Deliver passes these on, so tests call it before they read the
 * outline. Without the STEP files the tests skip.
 */
#include "document/CADDocEx.h"
#include "document/DocShell.h"
#include "exchange/CadDataFolder.h"
#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Clipboard.h"
#include "foundation/events/CCADEvent.h"
#include "geometry/core/GroupArray.h"
#include "inspector/explorer/ExplorerFixtures.h"
#include "inspector/explorer/GeoEntry.h"

#include <gtest/gtest.h>

using namespace explorer_test;

namespace {

using Events = std::vector<std::pair<std::int64_t, std::int32_t>>;

// The clipboard as a byte block; `own` false stands for a block another process placed.
class CFakeClipboard : public sarvo::IClipboard {
public:
    // Stores the ids in the same byte layout that the reader below takes apart, so cut, copy and
    // paste run through the packing code as well.
    bool DataToClipboard(const std::vector<std::uint64_t>& ids, std::uint8_t kind) override
    {
        block = sarvo::MakePrivateClipboardBlock(ids, kind);
        own = true;
        return true;
    }
    void ImageToClipboard(void*, const sarvo::SClipboardImage&) override {}
    std::optional<sarvo::SPrivateClipboardData> ReadPrivateData() override
    {
        // A valid block is one byte plus eight for each id. One id makes 9 bytes; with a byte
        // added it has 10, and 9 % 8 leaves 1, so it is refused. The empty test comes first so
        // that size() - 1 cannot wrap around.
        if (!own || block.empty() || (block.size() - 1) % 8 != 0)
            return std::nullopt;
        return sarvo::ReadPrivateClipboardBlock(block.data(), block.size());
    }
    std::vector<std::uint8_t> block;
    bool own = false;
};

// Returns null both when the folder is missing and when the import fails; the callers skip their
// test on null.
std::unique_ptr<CGeo> ImportStep(const char* name)
{
    const std::filesystem::path folder = cad_data::Folder("step");
    if (folder.empty())
        return nullptr;
    std::unique_ptr<CGeo> result;
    CCadMessageLog log;
    if (!ImportCadFile(CString((folder / name).string()), 0, result, log))
        return nullptr;
    return result;
}

// The questions asked, answered by `answer`; installed while it lives.
struct CAnsweringShell : IDocumentShell {
    // OK by default, so tests that are not about the question can delete without further setup.
    bool answer = true;
    std::vector<std::string> questions;
    // Installs itself as the shell for the whole program, and the destructor takes it out again,
    // so only one should live at a time.
    CAnsweringShell() { SetDocumentShell(this); }
    ~CAnsweringShell() override { SetDocumentShell(nullptr); }
    bool AskOkCancel(const CString& text) override
    {
        questions.push_back(text.ToUtf8());
        return answer;
    }
    void ShowMessage(const CString&, bool) override {}
    void UpdateAllViews(CTolmirDoc&, std::int32_t) override {}
    void ClearProperties() override {}
    void TitleChanged(CCADDocEx&) override {}
    bool PumpWaitingMessages() override { return false; }
    std::int32_t ImportFileDialog(SImportFileChoice&, bool) override { return 8; }
};

// Events posted so far, delivered now (the explorer reacts to them as they pass).
Events Deliver()
{
    // Pairs of entity id and event kind, in the order of delivery. In these tests a click or
    // select command gives the root with kind 0 and show or hide the root with 1. A paste gives 5
    // for each changed group, a delete 6 for each geometry, and both end with the root and 7.
    Events seen;
    // The handler writes into seen by reference, so seen is declared first and outlives the token.
    CEventHandlerToken token(CEventManager::AddHandler<CGeoChangedEvent>(
        [&seen](CGeoChangedEvent* e) { seen.emplace_back(e->m_nEntityId, e->m_nKind); }));
    CEventManager::ProcessEvents();
    return seen;
}

// Null for a null geometry and for one that is not a group, so a result can be tested in one step.
CGroupArray* Group(CGeo* geo)
{
    return geo && geo->IsGroupArray() ? static_cast<CGroupArray*>(geo) : nullptr;
}

struct GeoEntryFixture : ::testing::Test {
    GeoEntryFixture()
    {
        pane.AttachTree(&tree);
        pane.SetClipboard(&clipboard);
        // Delivers what earlier work left in the shared queue, so that the events a test sees are
        // its own.
        CEventManager::ProcessEvents();
    }
    ~GeoEntryFixture() override
    {
        // The document is the last member and is destroyed first, before the pane. The rows refer
        // to its geometry, so they have to go here.
        while (!pane.GetRoots().empty())
            pane.GetRoots().back()->Remove();
        CEventManager::ProcessEvents();
    }
    // The document holds the group; the explorer shows it.
    CProjectExplorerEntryGeo* Show(std::unique_ptr<CGroupArray> group)
    {
        doc.SetGeometry(std::move(group));
        // Passes on whatever setting the geometry posted before any row exists, which keeps it out
        // of the first Deliver of a test.
        CEventManager::ProcessEvents();
        return static_cast<CProjectExplorerEntryGeo*>(
            pane.AddRoot(CProjectExplorerEntryGeo::Build(doc.GetGeometry(), doc.GetGeometry(), &doc)));
    }
    // The entry of a geometry, looked up by its id.
    CProjectExplorerEntryGeo* Entry(const CGeo* geo) const
    {
        // Searched afresh on each call, because a delivered change can rebuild the rows and leave
        // an earlier row pointer dangling. Null when the geometry has no row.
        for (CProjectExplorerEntry* entry : pane.GetAllEntries())
            if (auto* g = dynamic_cast<CProjectExplorerEntryGeo*>(entry); g && g->GetGeoId() == geo->GetId())
                return g;
        return nullptr;
    }
    CFrame frame;
    CRecordingTree tree;
    CFakeClipboard clipboard;
    CProjectExplorerEx pane{frame};
    CCADDocEx doc;
};

// A small tree of real faces: root { A { f0 f1 f2 } B { f3 } f4 }.
struct FacesFixture : GeoEntryFixture {
    void SetUp() override
    {
        std::unique_ptr<CGeo> imported = ImportStep("xr1-tc-rod.stp");
        if (!imported)
            GTEST_SKIP() << "no shared STEP files";
        std::unique_ptr<CGroupArray> selection = Group(imported.get())->Select(geo_predicate::IsNotGroup());
        ASSERT_GE(selection->GetSize(), 1);
        auto root = std::make_unique<CGroupArray>(CString("root"));
        auto a = std::make_unique<CGroupArray>(CString("A"));
        auto b = std::make_unique<CGroupArray>(CString("B"));
        for (int i = 0; i < 5; ++i) {
            // The index wraps around when the file has fewer than five faces: with two it runs 0,
            // 1, 0, 1, 0. Cloning still makes five separate geometries.
            std::unique_ptr<CGeo> face = CGeo::Clone(selection->GetAt(i % selection->GetSize()));
            face->SetName(CString("f" + std::to_string(i)));
            // The pointer is taken before the face is moved into its group; the move changes the
            // owner, not the address.
            f[i] = face.get();
            (i < 3 ? *a : i == 3 ? *b : *root).Add(std::move(face));
        }
        A = a.get();
        B = b.get();
        // f4 is already in the root, so inserting at 0 and 1 gives the order A, B, f4.
        root->InsertAt(0, std::move(a));
        root->InsertAt(1, std::move(b));
        top = Show(std::move(root));
        rootId = doc.GetGeometry()->GetId();
        tree.ClearLog();
    }
    // Lists direct members only; a nested group appears by its own name and not by its content.
    std::vector<std::string> Names(const CGroupArray* group) const
    {
        std::vector<std::string> names;
        group->ForEachMember([&names](const CGeo& g) { names.push_back(g.GetName().ToUtf8()); });
        return names;
    }
    CGeo* f[5] = {};
    CGroupArray* A = nullptr;
    CGroupArray* B = nullptr;
    CProjectExplorerEntryGeo* top = nullptr;
    std::int64_t rootId = 0;
};

TEST_F(GeoEntryFixture, OneEntryPerMemberOfARealAssemblyExceptEdges)
{
    std::unique_ptr<CGeo> imported = ImportStep("xr1-db-214_3.stp");
    if (!imported)
        GTEST_SKIP() << "no shared STEP files";
    auto group = std::make_unique<CGroupArray>(CString("scene"));
    group->Add(std::move(imported));
    // An edge and a null slot get no entry.
    group->Add(nullptr);
    CProjectExplorerEntryGeo* top = Show(std::move(group));

    // The expected rows by a walk of the geometry itself, with the expected icons.
    std::vector<std::string> expected;
    std::vector<std::int32_t> icons;
    // Walks with an explicit stack and pushes members in reverse, which gives the same top-down
    // order as Outline, so both lists can be compared line by line.
    std::vector<std::pair<const CGeo*, int>> todo{{doc.GetGeometry(), 0}};
    while (!todo.empty()) {
        auto [geo, depth] = todo.back();
        todo.pop_back();
        expected.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + geo->GetName().ToUtf8());
        // A group shows 610 when it counts at least one trirep or spline surface, and 614
        // otherwise.
        if (geo->IsGroupArray())
            icons.push_back(geo->Count(GEO_TRIREP) + geo->Count(GEO_SPLINE_SURFACE) > 0 ? 610 : 614);
        else
            icons.push_back(geo->IsSurface() ? 613 : geo->IsTrirep() ? 612 : geo->IsType(GEO_SPLINE) ? 611 : 615);
        std::vector<const CGeo*> members;
        // The members are handed over as references, so the null slot added above never arrives
        // here; edges are left out by hand.
        if (geo->IsGroupArray())
            static_cast<const CGroupArray*>(geo)->ForEachMember([&members](const CGeo& m) {
                if (!m.IsEdge())
                    members.push_back(&m);
            });
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            todo.emplace_back(*it, depth + 1);
    }
    // Keeps the comparison below meaningful: two nearly empty lists would match as well.
    EXPECT_GE(expected.size(), 10u);
    EXPECT_EQ(tree.Outline(), expected);
    std::vector<std::int32_t> shown;
    for (CProjectExplorerEntry* entry : pane.GetAllEntries())
        shown.push_back(entry->GetIconId());
    EXPECT_EQ(shown, icons);
    EXPECT_EQ(top->GetIconId(), 610);
}

TEST_F(FacesFixture, ClicksSelectToggleAndSelectRanges)
{
    // Set on the geometry directly, which posts nothing: the single event below comes from the
    // click, which also has to clear this face.
    f[3]->SetSelected(true);
    pane.OnClick(Entry(f[1]), false, false);
    EXPECT_EQ(Deliver(), (Events{{rootId, 0}}));
    EXPECT_FALSE(f[3]->IsSelected());
    // Adds f2 to the selected f1, so the next Ctrl click can show that only f1 is dropped.
    pane.OnClick(Entry(f[2]), false, true);
    pane.OnClick(Entry(f[1]), false, true); // Ctrl on a selected one deselects only it
    EXPECT_FALSE(f[1]->IsSelected());
    EXPECT_TRUE(f[2]->IsSelected());
    EXPECT_EQ(pane.GetSelectedEntries(), (std::vector<CProjectExplorerEntry*>{Entry(f[2])}));

    // Shift-click from the caret f1 to f3: the rows between, group B included, in tree order.
    tree.Caret(Entry(f[1]));
    pane.OnClick(Entry(f[3]), true, false);
    // The range starts at the caret, so f0 above it stays unselected although it is in the same
    // group as f1 and f2.
    for (const CGeo* geo : {f[1], f[2], static_cast<CGeo*>(B), f[3]})
        EXPECT_TRUE(geo->IsSelected());
    EXPECT_FALSE(f[0]->IsSelected());
    // From a geometry to a row that is no geometry: only the clicked entry's object.
    CProjectExplorerEntry* other = pane.AddRoot(std::make_unique<CProjectExplorerEntry>(CString("other")));
    tree.Caret(Entry(f[0]));
    pane.OnClick(other, true, false);
    EXPECT_TRUE(f[1]->IsSelected()); // the range was refused, the plain click does nothing here
    // Drains the events of the clicks before the part about row looks.
    Deliver();

    // Rows follow the geometry: hidden mark, colour band, highlight.
    f[4]->SetVisible(0);
    f[4]->SetColor(0x123456);
    f[0]->SetHighlighted(true);
    EXPECT_EQ(Entry(f[4])->GetStateIcons(), (std::vector<std::int32_t>{624}));
    EXPECT_EQ(Entry(f[4])->GetColor(), 0x123456u);
    EXPECT_TRUE(Entry(f[0])->IsHighlighted());
    // The default colour is reported to the row as 0xFFFFFF and not as the constant itself.
    f[4]->SetColor(GEO_COLOR_DEFAULT);
    EXPECT_EQ(Entry(f[4])->GetColor(), 0xFFFFFFu);
}

TEST_F(FacesFixture, CutInOneGroupPasteInAnother)
{
    f[1]->SetSelected(true);
    f[2]->SetSelected(true);
    tree.Caret(Entry(f[1]));
    // The caret only picks the row that receives the command. What is cut is the selection, f1 and
    // f2, and only their ids go to the clipboard.
    pane.OnCommand(ID_GEO_CUT);
    EXPECT_EQ(A->GetSize(), 3); // nothing moves before the paste
    tree.Caret(Entry(B));
    // Here the caret does matter: its group is the target, and the cut faces are appended behind
    // f3 in their old order.
    pane.OnCommand(ID_GEO_PASTE);
    EXPECT_EQ(Names(A), (std::vector<std::string>{"f0"}));
    EXPECT_EQ(Names(B), (std::vector<std::string>{"f3", "f1", "f2"}));
    // One event for the group that lost members, one for the group that gained them, and one for
    // the root at the end, however many faces moved.
    EXPECT_EQ(Deliver(), (Events{{A->GetId(), 5}, {B->GetId(), 5}, {rootId, 7}}));
    EXPECT_EQ(tree.Outline(), (std::vector<std::string>{"root", "  A", "    f0", "  B", "    f3", "    f1", "    f2", "  f4"}));
    // Rebuilt rows look selected where the geometry is.
    EXPECT_EQ(pane.GetSelectedEntries(), (std::vector<CProjectExplorerEntry*>{Entry(f[1]), Entry(f[2])}));
}

TEST_F(FacesFixture, CopyPasteAppendsClonesAndGroupsNeverMoveIntoThemselves)
{
    // Copy into the same group: clones with new ids behind the copied ones.
    f[0]->SetSelected(true);
    tree.Caret(Entry(A));
    pane.OnCommand(ID_GEO_COPY);
    pane.OnCommand(ID_GEO_PASTE);
    ASSERT_EQ(Names(A), (std::vector<std::string>{"f0", "f1", "f2", "f0"}));
    EXPECT_NE(A->GetAt(3)->GetId(), f[0]->GetId());
    EXPECT_EQ(Deliver(), (Events{{A->GetId(), 5}, {rootId, 7}}));

    // A copied group pasted into itself gets one copy of itself appended.
    top->OnSelect(false);
    Entry(A)->OnSelect(false);
    tree.Caret(Entry(A));
    pane.OnCommand(ID_GEO_COPY);
    pane.OnCommand(ID_GEO_PASTE);
    // A had four members before the paste and has five after it. The clone was taken before it was
    // appended, so it holds four and not a copy of itself.
    ASSERT_EQ(A->GetSize(), 5);
    EXPECT_EQ(Group(A->GetAt(4))->GetSize(), 4);

    // A cut group pasted into itself or into one of its members is skipped.
    pane.OnCommand(ID_GEO_CUT);
    pane.OnCommand(ID_GEO_PASTE);
    tree.Caret(Entry(A->GetAt(4)));
    // Delivers the events of the copy, so that the new group has a row before the caret is put on
    // it.
    Deliver();
    tree.Caret(Entry(A->GetAt(4)));
    // The target is now the copy inside A, a member of the cut group. Moving A there would close a
    // ring, so the counts stay at 5 and 4.
    pane.OnCommand(ID_GEO_PASTE);
    EXPECT_EQ(A->GetSize(), 5);
    EXPECT_EQ(Group(A->GetAt(4))->GetSize(), 4);
    EXPECT_EQ(Names(doc.GetGeometry()), (std::vector<std::string>{"A", "B", "f4"}));
    // Paste is offered on groups only.
    SExplorerCommandState paste{ID_GEO_PASTE, true, std::nullopt};
    tree.Caret(Entry(f[4]));
    pane.OnUpdateCommand(paste);
    EXPECT_FALSE(paste.enabled);
}

TEST_F(FacesFixture, DeleteTakesGeometryOutLastFirstAndKeepsItResolvable)
{
    CAnsweringShell shell;
    f[0]->SetSelected(true);
    f[2]->SetSelected(true);
    B->SetSelected(true); // the group with its member, listed once
    const std::int64_t ids[] = {f[0]->GetId(), f[2]->GetId(), B->GetId(), f[3]->GetId()};
    // The caret is on a face that is not selected and must survive, since delete goes by the
    // selection.
    tree.Caret(Entry(f[4]));
    pane.OnCommand(ID_GEO_DELETE);
    // Taken out from the last to the first, B, f2, f0, so the positions of those still to go stay
    // valid. f3 leaves inside B and gets no event of its own.
    EXPECT_EQ(Deliver(), (Events{{ids[2], 6}, {ids[1], 6}, {ids[0], 6}, {rootId, 7}}));
    EXPECT_EQ(Names(doc.GetGeometry()), (std::vector<std::string>{"A", "f4"}));
    EXPECT_EQ(Names(A), (std::vector<std::string>{"f1"}));
    EXPECT_EQ(tree.Outline(), (std::vector<std::string>{"root", "  A", "    f1", "  f4"}));
    // Kept by the document: the ids still find their geometry for views and clipboard blocks.
    EXPECT_EQ(doc.DeletedGeometryCount(), 3u);
    for (std::int64_t id : ids)
        EXPECT_NE(CEntity::FromId(id), nullptr);

    // The whole geometry: the entry's own document drops it.
    top->OnSelect(false);
    Deliver();
    pane.OnCommand(ID_GEO_DELETE);
    EXPECT_EQ(doc.GetGeometry(), nullptr);
}

// Geometry has no undo: Delete asks first, naming what goes, and a "Cancel" leaves the tree,
// the document and the bin as they were, and posts nothing.
TEST_F(FacesFixture, DeleteAsksFirstNamingWhatGoes)
{
    CAnsweringShell shell;
    // Gives one answer to the question and returns the events that followed; an empty result means
    // that nothing was announced as changed.
    const auto tryDelete = [&](bool answer) {
        shell.answer = answer;
        shell.questions.clear();
        pane.OnCommand(ID_GEO_DELETE);
        return Deliver();
    };
    f[0]->SetSelected(true);
    B->SetSelected(true);
    tree.Caret(Entry(f[4]));
    EXPECT_TRUE(tryDelete(false).empty());
    // The names come in tree order. f3 is neither counted nor named, because it goes with its
    // group B.
    EXPECT_EQ(shell.questions, std::vector<std::string>{"Delete 2 geometries: \"f0\", \"B\"?\nThis cannot be undone."});
    EXPECT_EQ(Names(doc.GetGeometry()), (std::vector<std::string>{"A", "B", "f4"}));
    EXPECT_EQ(Names(A), (std::vector<std::string>{"f0", "f1", "f2"}));
    EXPECT_EQ(doc.DeletedGeometryCount(), 0u);

    // Cancel left the selection alone, so the same two geometries go now without being selected
    // again.
    EXPECT_FALSE(tryDelete(true).empty());
    EXPECT_EQ(shell.questions.size(), 1u);
    EXPECT_EQ(Names(doc.GetGeometry()), (std::vector<std::string>{"A", "f4"}));
    EXPECT_EQ(Names(A), (std::vector<std::string>{"f1", "f2"}));

    // One geometry by its name.
    f[4]->SetSelected(true);
    // The earlier selection is gone with the deleted geometry, so f4 is the only one named. Cancel
    // keeps it for the step with the root.
    tryDelete(false);
    EXPECT_EQ(shell.questions, std::vector<std::string>{"Delete \"f4\"?\nThis cannot be undone."});

    // The root: the question names the whole geometry, and only "OK" drops it.
    f[4]->SetSelected(false);
    top->OnSelect(false);
    Deliver();
    EXPECT_TRUE(tryDelete(false).empty());
    EXPECT_EQ(shell.questions, std::vector<std::string>{"Delete the whole geometry \"root\" of the project?\n"
                                                        "This cannot be undone."});
    ASSERT_NE(doc.GetGeometry(), nullptr);
    EXPECT_EQ(Names(doc.GetGeometry()), (std::vector<std::string>{"A", "f4"}));
    tryDelete(true);
    EXPECT_EQ(doc.GetGeometry(), nullptr);
}

// Nothing selected: nothing to ask about.
TEST_F(FacesFixture, DeleteWithoutASelectionAsksNothing)
{
    // Needed to see that no question was asked; the caret alone must not count as something to
    // delete.
    CAnsweringShell shell;
    tree.Caret(Entry(f[4]));
    pane.OnCommand(ID_GEO_DELETE);
    EXPECT_TRUE(shell.questions.empty());
    EXPECT_EQ(Names(doc.GetGeometry()), (std::vector<std::string>{"A", "B", "f4"}));
}

TEST_F(FacesFixture, ShowHideOfAMixedSelectionShowsAll)
{
    f[0]->SetSelected(true);
    f[1]->SetSelected(true);
    f[1]->SetVisible(0);
    tree.Caret(Entry(f[0]));
    // The check tells the state of the selection: 2 when mixed, 1 when all are visible, 0 when all
    // are hidden. With f0 shown and f1 hidden it starts at 2; the first command shows both and
    // gives 1, the second hides both and gives 0.
    SExplorerCommandState visible{ID_GEO_VISIBLE, false, std::nullopt};
    pane.OnUpdateCommand(visible);
    EXPECT_EQ(visible.check, 2);
    pane.OnCommand(ID_GEO_VISIBLE);
    EXPECT_TRUE(f[0]->IsVisible() && f[1]->IsVisible());
    pane.OnUpdateCommand(visible);
    EXPECT_EQ(visible.check, 1);
    pane.OnCommand(ID_GEO_VISIBLE);
    EXPECT_FALSE(f[0]->IsVisible() || f[1]->IsVisible());
    pane.OnUpdateCommand(visible);
    EXPECT_EQ(visible.check, 0);
    // One event for each of the two commands, sent for the root and not for each face.
    EXPECT_EQ(Deliver(), (Events{{rootId, 1}, {rootId, 1}}));
}

TEST_F(FacesFixture, BadBlocksPasteNothing)
{
    // The id of a real face, so the block made from it would paste if it were accepted, and B
    // would grow.
    const std::uint64_t id = static_cast<std::uint64_t>(f[4]->GetId());
    struct SCase {
        const char* what;
        std::vector<std::uint8_t> block;
        bool own;
    };
    std::vector<std::uint8_t> good = sarvo::MakePrivateClipboardBlock({id}, 0);
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    const SCase cases[] = {
        {"empty block", {}, true},
        {"a block of another process", good, false},
        {"not 1 + 8n bytes", longer, true},
        {"an id of no geometry", sarvo::MakePrivateClipboardBlock({0x7FFFFFFFFFFFull}, 0), true},
    };
    tree.Caret(Entry(B));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        clipboard.block = c.block;
        clipboard.own = c.own;
        pane.OnCommand(ID_GEO_PASTE);
        // B holds only f3 from the start, so any accepted block would show as a size of 2.
        EXPECT_EQ(B->GetSize(), 1);
    }
    Deliver();
}

TEST_F(FacesFixture, MoveStoppedByGeometryOfAnotherTreeStillAnnouncesTheChangedGroups)
{
    // A group outside the document, so its member can be found by id but belongs to another tree.
    CGroupArray elsewhere(CString("elsewhere"));
    CGeo* stranger = elsewhere.GetAt(elsewhere.Add(CGeo::Clone(f[0])));
    // Kind 1 makes the paste a move, as after a cut. The stranger sits between two good ids to
    // show where the move stops.
    clipboard.DataToClipboard({static_cast<std::uint64_t>(f[1]->GetId()), static_cast<std::uint64_t>(stranger->GetId()),
                               static_cast<std::uint64_t>(f[2]->GetId())},
                              1);
    tree.Caret(Entry(B));
    pane.OnCommand(ID_GEO_PASTE);
    // f1 had moved before the stranger stopped the rest, and it stays in B; f2 was never reached
    // and stays in A.
    EXPECT_EQ(Names(B), (std::vector<std::string>{"f3", "f1"}));
    EXPECT_EQ(Names(A), (std::vector<std::string>{"f0", "f2"}));
    EXPECT_EQ(elsewhere.GetSize(), 1);
    // The same events as for a complete move, as both groups did change; without them the rows
    // would no longer match the geometry.
    EXPECT_EQ(Deliver(), (Events{{A->GetId(), 5}, {B->GetId(), 5}, {rootId, 7}}));
    EXPECT_EQ(tree.Outline(), (std::vector<std::string>{"root", "  A", "    f0", "    f2", "  B", "    f3", "    f1", "  f4"}));
}

TEST_F(FacesFixture, SelectByColourTypeSiblingsAndParent)
{
    // The two faces of this colour are in different groups, so the command has to look through the
    // whole tree and not just the group of the caret.
    f[0]->SetColor(0xFF);
    f[3]->SetColor(0xFF);
    tree.Caret(Entry(f[0]));
    pane.OnCommand(ID_GEO_SELECT_COLOR);
    EXPECT_TRUE(f[0]->IsSelected() && f[3]->IsSelected());
    EXPECT_FALSE(f[1]->IsSelected());
    doc.GetGeometry()->SetSelected(false);
    tree.Caret(Entry(f[1]));
    pane.OnCommand(ID_GEO_SELECT_SIBLINGS);
    // The caret's own face is included with its siblings, while the group around them is not.
    EXPECT_TRUE(f[0]->IsSelected() && f[1]->IsSelected() && f[2]->IsSelected());
    EXPECT_FALSE(f[3]->IsSelected() || A->IsSelected());
    tree.Caret(Entry(f[3]));
    pane.OnCommand(ID_GEO_SELECT_PARENT);
    EXPECT_TRUE(B->IsSelected());
    // The caret is still on f3, so the search is for its type and finds f4 in another group.
    pane.OnCommand(ID_GEO_SELECT_TYPE);
    EXPECT_TRUE(f[4]->IsSelected());
    // Four commands, each announced once for the root with kind 0, whatever number of faces it
    // selected.
    EXPECT_EQ(Deliver(), (Events{{rootId, 0}, {rootId, 0}, {rootId, 0}, {rootId, 0}}));
    // A rename reaches the row.
    f[4]->SetName(CString("renamed"));
    // The row takes the new text when this event is delivered, and it is found by the id of the
    // geometry.
    CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(f[4]->GetId(), CGeoChangedEvent::KIND_NAME));
    Deliver();
    EXPECT_EQ(Entry(f[4])->GetText(), CString("renamed"));
}

} // namespace
