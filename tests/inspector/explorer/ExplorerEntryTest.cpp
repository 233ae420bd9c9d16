/*
 * Drives the project explorer pane without a window and compares what it does with exact text
 * logs, order included. Clicks and commands go in through the pane; it passes them to CProbe
 * entries, which log them, while the recording tree logs the changes the pane makes to its items.
 * Pages that entries open land on the frame and are read back as text through ShownPage. Both logs
 * only grow, so a test clears them before the step it wants to check. The last test builds its own
 * pane, whose roots come from a queued UI task and from document events.
 */
#include "foundation/events/CCADEvent.h"
#include "document/TolmirDoc.h"
#include "foundation/events/UITaskQueue.h"
#include "inspector/explorer/ExplorerFixtures.h"

#include <gtest/gtest.h>

using namespace explorer_test;

namespace {

using Log = std::vector<std::string>;

// An entry that records what the pane asks of it.
class CProbe : public CProjectExplorerEntry {
public:
    // The log is taken by reference and shared by the probes of a test, so one list shows the
    // order of calls across several entries.
    CProbe(const char* text, Log& log, bool takesRange = false)
        : CProjectExplorerEntry(CString(text)), m_log(log), m_takesRange(takesRange)
    {
    }
    void OnSelect(bool ctrl) override { m_log.push_back(GetText().ToUtf8() + (ctrl ? " select ctrl" : " select")); }
    // Writes the range in the order the pane hands it over, so a test can check that order as well
    // as the members. The result tells the pane whether the range was taken: on false the pane
    // goes on with a plain click on the entry that was hit.
    bool OnSelectRange(const std::vector<CProjectExplorerEntry*>& range) override
    {
        std::string line = GetText().ToUtf8() + " range";
        for (const CProjectExplorerEntry* entry : range)
            line += " " + entry->GetText().ToUtf8();
        m_log.push_back(line);
        return m_takesRange;
    }
    void OnDoubleClick() override { m_log.push_back(GetText().ToUtf8() + " double"); }
    bool IsShown() const override { return shown; }
    // Offers popup 5 with three children: item 6, an item with id 0 and no text, and a sub-menu
    // holding item 7. Item 7 is therefore reached as children[2].children[0].
    bool GetContextMenu(SExplorerMenu& menu) override
    {
        SExplorerMenuItem sub{0, CString("More"), {{7, CString("seven"), {}}}};
        menu.popups.push_back({5, CString("Menu"), {{6, CString("six"), {}}, {0, CString(), {}}, sub}});
        return true;
    }
    void OnCommand(std::uint32_t id) override { m_log.push_back(GetText().ToUtf8() + " command " + std::to_string(id)); }
    // Answers check 1 for every id and disables only id 7, so a test can tell that the answer
    // reached the right item, even one nested in a sub-menu.
    void OnUpdateCommandUI(SExplorerCommandState& state) override
    {
        m_log.push_back(GetText().ToUtf8() + " state " + std::to_string(state.id));
        state.check = 1;
        state.enabled = state.id != 7;
    }
    // Set by a test to pretend that the page of this entry is on the frame; a right click then
    // moves the caret without selecting.
    bool shown = false;

private:
    Log& m_log;
    bool m_takesRange;
};

// An item entry: a page of kind "Item" for its key.
class CItem : public CProjectExplorerEntrySelectedObject {
public:
    // The key is set after the base is built without a page, so several entries can share the kind
    // "Item" and differ by key alone.
    CItem(const char* text, std::int64_t key) : CProjectExplorerEntrySelectedObject(CString(text), 0, nullptr)
    {
        SetPage("Item", key);
    }
};

// A page class known by its class record only.
class CRecordPage : public CSelectedObject {
    DECLARE_DYNCREATE(CRecordPage)
};
IMPLEMENT_DYNCREATE(CRecordPage, CSelectedObject)

struct ExplorerFixture : ::testing::Test {
    ExplorerFixture() { pane.AttachTree(&tree); }
    // Takes the page off the frame while the pane and the tree still exist; the frame's own
    // destructor runs only after the pane is gone.
    ~ExplorerFixture() override { frame.SetSelectedObject(nullptr); }
    // Hands the probe to its parent, or to the pane as a root when parent is null, and returns a
    // plain pointer that does not own it. AddChild keeps the derived type, while AddRoot returns
    // the base type and needs the cast.
    CProbe* Probe(CProjectExplorerEntry* parent, const char* text, bool takesRange = false)
    {
        auto probe = std::make_unique<CProbe>(text, calls, takesRange);
        return parent ? parent->AddChild(std::move(probe)) : static_cast<CProbe*>(pane.AddRoot(std::move(probe)));
    }
    // The order of these members matters: they are destroyed from last to first, so the pane and
    // its probes go before the tree, the frame and the log they refer to.
    Log calls;
    CFrame frame;
    CRecordingTree tree;
    CProjectExplorerEx pane{frame};
};

TEST_F(ExplorerFixture, SubtreesEnterTheTreeWholeInListOrder)
{
    // Built before it has a pane: nothing reaches the tree until AddRoot.
    auto root = std::make_unique<CProjectExplorerEntry>(CString("root"), 947);
    CProjectExplorerEntry* a = root->AddChild(std::make_unique<CProjectExplorerEntry>(CString("a")));
    a->AddChild(std::make_unique<CProjectExplorerEntry>(CString("a1"), 912));
    root->AddChild(std::make_unique<CProjectExplorerEntry>(CString("b")));
    // The only call so far comes from attaching the tree in the fixture, which loads icon 961 as
    // image 0. The next new icons therefore become images 1 and 2.
    EXPECT_EQ(tree.log, (Log{"load 961"}));
    tree.ClearLog();
    CProjectExplorerEntry* added = pane.AddRoot(std::move(root));
    // Depth first, each entry is inserted and then gets its image before its children follow. Icon
    // 947 becomes image 1 and 912 image 2; a and b have no icon and make no image call. One
    // invalidate at the end covers the whole subtree.
    EXPECT_EQ(tree.log, (Log{"insert root", "load 947", "image 1", "insert a", "insert a1", "load 912", "image 2",
                             "insert b", "invalidate"}));
    // Added to an entry in the tree: inserted at once, below its parent's last item.
    tree.ClearLog();
    a->AddChild(std::make_unique<CProjectExplorerEntry>(CString("a2"), 947));
    // Icon 947 was loaded for the root, so its image 1 is used again without a load.
    EXPECT_EQ(tree.log, (Log{"insert a2", "image 1", "invalidate"}));
    EXPECT_EQ(tree.Outline(), (Log{"root", "  a", "    a1", "    a2", "  b"}));
    EXPECT_EQ(added->GetPane(), &pane);
    EXPECT_EQ(a->GetChildren().back()->GetParent(), a);
}

TEST_F(ExplorerFixture, EqualTextOrIconMakesNoTreeCallAndIconsLoadOnce)
{
    // The tree answers -1 for icon 700, which plays an icon that cannot be loaded.
    tree.missingIcons = {700};
    CProjectExplorerEntry* e = pane.AddRoot(std::make_unique<CProjectExplorerEntry>(CString("e"), 912));
    tree.ClearLog();
    struct SCase {
        const char* what;
        std::function<void()> change;
        Log calls;
    };
    // The cases run in this order on one entry, and each starts from the state the one before
    // left. Setting 912 is no change in the second case, yet it is one after icon 0 has taken the
    // image away.
    const SCase cases[] = {
        {"same text", [e] { e->SetText(CString("e")); }, {}},
        {"same icon", [e] { e->SetIcon(912); }, {}},
        {"text differing in case", [e] { e->SetText(CString("E")); }, {"text E"}},
        {"icon 0 shows no image", [e] { e->SetIcon(0); }, {"image -1"}},
        {"known icon, no load", [e] { e->SetIcon(912); }, {"image 1"}},
        {"first icon is image 0", [e] { e->SetIcon(961); }, {"image 0"}},
        {"unloadable icon records -1", [e] { e->SetIcon(700); }, {"load 700", "image -1"}},
        {"and is not loaded again", [e] { e->SetIcon(912), e->SetIcon(700); }, {"image 1", "image -1"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        tree.ClearLog();
        c.change();
        EXPECT_EQ(tree.log, c.calls);
    }
    // The failed load is remembered like a good one, so asking for icon 700 gives -1.
    EXPECT_EQ(pane.ImageIndex(700), -1);
    EXPECT_EQ(pane.ImageIndex(961), 0);
}

TEST_F(ExplorerFixture, RemoveAndRemoveChildren)
{
    CProbe* r1 = Probe(nullptr, "r1");
    Probe(r1, "c1");
    Probe(r1, "c2");
    CProbe* r2 = Probe(nullptr, "r2");
    Probe(nullptr, "r3");
    tree.ClearLog();
    r2->Remove();
    // Taking out a root is a single delete call, without the redraw bracket that RemoveChildren
    // puts around its deletes.
    EXPECT_EQ(tree.log, (Log{"delete r2"}));
    ASSERT_EQ(pane.GetRoots().size(), 2u);
    EXPECT_EQ(pane.GetRoots()[1]->GetText(), CString("r3"));

    tree.ClearLog();
    // Redraw is off while the children go, so many deletes cause no repaint in between. The
    // argument only decides whether a repaint is forced afterwards: false ends with "redraw on",
    // true adds "redraw now".
    r1->RemoveChildren(false);
    EXPECT_EQ(tree.log, (Log{"redraw off", "delete c1", "delete c2", "redraw on"}));
    EXPECT_TRUE(r1->GetChildren().empty());
    Probe(r1, "c3");
    tree.ClearLog();
    r1->RemoveChildren(true);
    EXPECT_EQ(tree.log, (Log{"redraw off", "delete c3", "redraw on", "redraw now"}));

    // Outside any tree: children destroyed without a call; Remove does nothing.
    CProjectExplorerEntry loose(CString("loose"));
    CProjectExplorerEntry* child = loose.AddChild(std::make_unique<CProjectExplorerEntry>(CString("x")));
    tree.ClearLog();
    // The child keeps its place in the parent, as the size of 1 below shows; only RemoveChildren
    // empties an entry outside a tree.
    child->Remove();
    EXPECT_EQ(loose.GetChildren().size(), 1u);
    loose.RemoveChildren(true);
    EXPECT_TRUE(loose.GetChildren().empty());
    EXPECT_TRUE(tree.log.empty());
    EXPECT_EQ(tree.Outline(), (Log{"r1", "r3"}));
}

TEST_F(ExplorerFixture, SelectableEntriesShowTheirPageAndKnowIt)
{
    // Key 13 makes no page for this kind, so the entry "refused" below has a registered kind and
    // still gets nothing to show.
    RegisterStubPage("Item", 13);
    RegisterStubPage("Plain");
    auto* plain = static_cast<CProjectExplorerEntrySelectedObject*>(
        pane.AddRoot(std::make_unique<CProjectExplorerEntrySelectedObject>(0, "Plain", 949, nullptr)));
    CProjectExplorerEntry* one = pane.AddRoot(std::make_unique<CItem>("one", 1));
    CProjectExplorerEntry* two = pane.AddRoot(std::make_unique<CItem>("two", 2));
    CProjectExplorerEntry* refused = pane.AddRoot(std::make_unique<CItem>("refused", 13));
    CProjectExplorerEntry* unknown =
        pane.AddRoot(std::make_unique<CProjectExplorerEntrySelectedObject>(0, "NotRegistered", 0, nullptr));
    EXPECT_EQ(plain->GetIconId(), 949);
    EXPECT_EQ(plain->GetText(), CString());

    // The two flags are shift and then ctrl. The page is read back as kind, "#" and key, so key 2
    // gives "Item#2", and a kind without a key gives its name alone.
    pane.OnClick(two, false, false);
    EXPECT_EQ(ShownPage(frame), "Item#2");
    EXPECT_TRUE(two->IsShown());
    EXPECT_FALSE(one->IsShown()); // same page type, other key
    pane.OnClick(one, false, true); // Ctrl is a plain click
    EXPECT_EQ(ShownPage(frame), "Item#1");
    // Selection follows the page on the frame: after the Ctrl click only one is reported, and two
    // is not kept beside it.
    EXPECT_EQ(pane.GetSelectedEntries(), (std::vector<CProjectExplorerEntry*>{one}));
    // No page (refused key, unregistered kind): the pane keeps what it shows.
    pane.OnClick(refused, false, false);
    pane.OnClick(unknown, false, false);
    EXPECT_EQ(ShownPage(frame), "Item#1");
    pane.OnClick(plain, false, false);
    EXPECT_EQ(ShownPage(frame), "Plain");
    EXPECT_TRUE(plain->IsShown());
    EXPECT_FALSE(unknown->IsShown());
    // A kind that names a registered page class is made through its class record.
    CRuntimeClass::Register(RUNTIME_CLASS(CRecordPage));
    CProjectExplorerEntry* byRecord =
        pane.AddRoot(std::make_unique<CProjectExplorerEntrySelectedObject>(0, "CRecordPage", 0, nullptr));
    pane.OnClick(byRecord, false, false);
    ASSERT_NE(frame.GetSelectedObject(), nullptr);
    // Compared by class record, since ShownPage returns an empty text for a page that is not a
    // CStubPage.
    EXPECT_EQ(frame.GetSelectedObject()->GetRuntimeClass(), RUNTIME_CLASS(CRecordPage));
    EXPECT_TRUE(byRecord->IsShown());
    EXPECT_FALSE(plain->IsShown());
    // Puts a stub page back, so the step with the loose entry has a known page that must stay.
    pane.OnClick(plain, false, false);
    // An entry in no tree makes no page.
    CItem loose("loose", 3);
    loose.OnSelect(false);
    EXPECT_EQ(ShownPage(frame), "Plain");
    // A new page on the pane redraws the tree at once.
    tree.ClearLog();
    pane.OnClick(one, false, false);
    // Going from "Plain" to "Item#1" costs one redraw and no change to any item.
    EXPECT_EQ(tree.log, (Log{"redraw now"}));
}

TEST_F(ExplorerFixture, ShiftClickRangesGoToTheCaretEntryFirst)
{
    // The rows from top to bottom are a, a1, b, b1. Only a and b1 take a range; a1 and b refuse
    // it.
    CProbe* a = Probe(nullptr, "a", true);
    CProbe* a1 = Probe(a, "a1");
    CProbe* b = Probe(nullptr, "b");
    CProbe* b1 = Probe(b, "b1", true);
    struct SCase {
        const char* what;
        CProbe* caret;
        CProbe* hit;
        bool shift, ctrl;
        Log calls;
    };
    // With the caret on b1 and a Shift click on a1, the range is a1, b, b1: it runs from top to
    // bottom although the caret is at its lower end, and a stays out because it lies above a1.
    // When b refuses the range, "a select" follows from the plain click on the hit.
    const SCase cases[] = {
        {"plain click", nullptr, a1, false, false, {"a1 select"}},
        {"ctrl click", a, a1, false, true, {"a1 select ctrl"}},
        {"shift without caret does nothing", nullptr, a1, true, false, {}},
        {"range taken by the caret entry, in tree order", b1, a1, true, false, {"b1 range a1 b b1"}},
        {"range across roots, caret first", a, b, true, false, {"a range a a1 b"}},
        {"caret entry refuses: a plain click on the hit", b, a, true, false, {"b range a a1 b", "a select"}},
        {"shift on the caret itself: range of one", a1, a1, true, false, {"a1 range a1", "a1 select"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        // The caret is set anew for each case, so no case depends on where the click before left
        // it.
        tree.Caret(c.caret);
        pane.OnClick(c.hit, c.shift, c.ctrl);
        EXPECT_EQ(calls, c.calls);
    }
    calls.clear();
    // A null entry, for a click that hits no row, is accepted by both handlers and reaches nobody,
    // so b's double click is the only line logged.
    pane.OnClick(nullptr, false, false);
    pane.OnDoubleClick(b);
    pane.OnDoubleClick(nullptr);
    EXPECT_EQ(calls, (Log{"b double"}));
}

TEST_F(ExplorerFixture, RightClickMenusAndCommandsGoToTheCaretEntry)
{
    CProbe* a = Probe(nullptr, "a");
    CProbe* b = Probe(nullptr, "b");
    // A right click moves the caret; it selects only an entry whose page is not shown.
    a->shown = true;
    pane.OnRightClick(a);
    EXPECT_EQ(pane.GetCaretEntry(), a);
    EXPECT_TRUE(calls.empty());
    // This also leaves the caret on b, which the command steps further down rely on.
    pane.OnRightClick(b);
    EXPECT_EQ(calls, (Log{"b select"}));

    // Every item of the popup and of its sub-menus asks the caret entry.
    calls.clear();
    SExplorerMenuItem popup;
    ASSERT_TRUE(pane.BuildContextMenu(b, popup));
    EXPECT_EQ(popup.id, 5u);
    // Only items 6 and 7 are asked. The item with id 0 and the header of the sub-menu get no state
    // call.
    EXPECT_EQ(calls, (Log{"b state 6", "b state 7"}));
    EXPECT_TRUE(popup.children[0].enabled);
    EXPECT_EQ(popup.children[0].check, 1);
    EXPECT_FALSE(popup.children[2].children[0].enabled);
    CProjectExplorerEntry plain(CString("plain"));
    // An entry that does not override GetContextMenu offers no menu, which gives false just as a
    // null entry does.
    EXPECT_FALSE(pane.BuildContextMenu(&plain, popup));
    EXPECT_FALSE(pane.BuildContextMenu(nullptr, popup));

    // Commands: to the caret entry; id 1 (the tree itself) never reaches an entry.
    calls.clear();
    pane.OnCommand(19011);
    SExplorerCommandState tree1{kExplorerTreeId, true, std::nullopt};
    // False means that no entry was asked, and the state keeps the values it came with.
    EXPECT_FALSE(pane.OnUpdateCommand(tree1));
    EXPECT_TRUE(tree1.enabled);
    SExplorerCommandState other{42, true, std::nullopt};
    EXPECT_TRUE(pane.OnUpdateCommand(other));
    EXPECT_EQ(calls, (Log{"b command 19011", "b state 42"}));
    // The default of an entry disables; without a caret nothing is asked.
    CProjectExplorerEntry* c = pane.AddRoot(std::make_unique<CProjectExplorerEntry>(CString("c")));
    tree.Caret(c);
    // The probe b left this state enabled, since 42 is not 7, so the false read below can only
    // come from the default of c.
    EXPECT_TRUE(pane.OnUpdateCommand(other));
    EXPECT_FALSE(other.enabled);
    tree.Caret(nullptr);
    calls.clear();
    pane.OnCommand(19011);
    EXPECT_FALSE(pane.OnUpdateCommand(other));
    EXPECT_TRUE(calls.empty());
    // The pane turns down an edited label even for an entry that is in the tree.
    EXPECT_FALSE(pane.AcceptLabelEdit(b, CString("renamed")));
}

TEST_F(ExplorerFixture, DeepTreesNeedNoDeepCallStack)
{
    // Far deeper than recursion over the levels could take.
    auto root = std::make_unique<CProjectExplorerEntry>(CString("level 0"));
    CProjectExplorerEntry* at = root.get();
    // Insertion, listing and destruction all have to cope with this depth. A plain chain of owning
    // pointers would nest one destructor call per level when its top is destroyed.
    constexpr int kDepth = 60000;
    // Starts at 1 because the root is level 0, so the chain holds exactly kDepth entries.
    for (int i = 1; i < kDepth; ++i)
        at = at->AddChild(std::make_unique<CProjectExplorerEntry>(CString("level")));
    CProjectExplorerEntry* added = pane.AddRoot(std::move(root));
    EXPECT_EQ(tree.items.size(), static_cast<std::size_t>(kDepth));
    EXPECT_EQ(pane.GetAllEntries().size(), static_cast<std::size_t>(kDepth));
    // Destroys the deepest entry, so the pointer at must not be used after this. The next line
    // takes down the remaining 59999 in one call.
    at->GetParent()->RemoveChildren(false);
    added->Remove();
    EXPECT_TRUE(pane.GetRoots().empty());
}

TEST(TolmirProjectExplorer, SettingsRootsByATaskAndARootPerOpenedDocument)
{
    CFrame frame;
    CRecordingTree tree;
    // Filled through a reference by the document callback, so it has to outlive the pane in the
    // inner block.
    std::vector<CTolmirDoc*> made;
    auto documentRoot = [&made](CTolmirDoc* doc) {
        made.push_back(doc);
        return std::make_unique<CProjectExplorerEntry>(CString("doc"));
    };
    auto settingsRoots = [] {
        std::vector<std::unique_ptr<CProjectExplorerEntry>> roots;
        roots.push_back(std::make_unique<CProjectExplorerEntry>(CString("Global settings")));
        roots.push_back(std::make_unique<CProjectExplorerEntry>(CString("Profiles")));
        return roots;
    };
    {
        CTolmirProjectExplorer pane(frame, documentRoot, settingsRoots);
        pane.AttachTree(&tree);
        // Only queues the work: the settings roots appear when RunUITasks runs the task.
        pane.OnCreate();
        EXPECT_TRUE(pane.GetRoots().empty()); // not before the task runs
        RunUITasks();
        CTolmirDoc document;
        CTolmirDoc* doc = &document;
        // Only KIND_OPENED makes a root, so made holds the document once after three events.
        // SendEvent acts at once and needs no ProcessEvents before the checks.
        for (auto kind : {CDocChangedEvent::KIND_GEOMETRY, CDocChangedEvent::KIND_OPENED, CDocChangedEvent::KIND_CLOSING})
            CEventManager::SendEvent(CDocChangedEvent(doc, kind));
        EXPECT_EQ(made, (std::vector<CTolmirDoc*>{doc}));
        EXPECT_EQ(tree.Outline(), (Log{"Global settings", "Profiles", "doc"}));
        // A second pane's task after this one is gone touches nothing.
        pane.OnCreate();
    }
    // The task queued by the second OnCreate runs here, after its pane was destroyed at the end of
    // the block. The frame and the tree are still alive, but the task must not reach the pane.
    RunUITasks();
}

} // namespace
