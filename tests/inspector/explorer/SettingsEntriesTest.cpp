/*
 * Drives a settings explorer pane over a recording tree and checks what its entries show and do.
 * The fixture loads the process-wide profile lists with known contents and then builds the roots
 * from them, so expected outlines, icons and indexes follow from those values. From there the
 * tests work in two directions. Double clicks, clicks and commands go into the pane and are judged
 * by the changed lists, the posted events and the frame's selected object. List edits followed by
 * change events are judged by the rows that result, and an edit has to be in the list before its
 * event is sent.
 */
#include "foundation/events/CCADEvent.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/ViewSetups.h"
#include "inspector/SelectedColorSettings.h"
#include "inspector/SelectedLanguageSettings.h"
#include "inspector/SelectedViewSettings.h"
#include "inspector/explorer/ExplorerFixtures.h"
#include "inspector/explorer/SettingsEntries.h"
#include "massdist/MDSettings.h"
#include "massdist/MassDistEvents.h"

#include <gtest/gtest.h>

using namespace explorer_test;

namespace {

using Lines = std::vector<std::string>;

// Sets just the four fields the tests rely on; anything else in the profile keeps its default.
SMDdesc MDProfile(const char* name, bool current, std::int32_t mode, std::int32_t symmetry)
{
    SMDdesc profile;
    profile.name = CString(name);
    profile.current = current ? 1 : 0;
    profile.mode = mode;
    profile.symmetry = symmetry;
    return profile;
}

// The process-wide lists with known contents, put back afterwards.
struct SettingsEntriesFixture : ::testing::Test {
    // The lists must be filled before CreateSettingsRoots, because the entries are made from their
    // contents. Events left over from filling them are delivered before that too, so that the
    // first Posted call of a test sees only what the test itself caused.
    SettingsEntriesFixture()
    {
        ResetColorSetups();
        SViewSetupList& views = GetViewSetups();
        savedViews = views;
        views.setups.assign(3, SViewSetup());
        views.setups[0].name = CString("v0");
        views.setups[1].name = CString("v1");
        views.setups[2].name = CString("v2");
        // Gives v1 a symmetry icon (983) different from the one v0 shows with its default (975).
        views.setups[1].tool_symmetry = 3;
        views.current = 1;
        views.followed_removals.clear();
        // md0 has a mode and symmetry that both have icons. md1 has values without any, so as the
        // current profile it shows the current mark alone.
        GetMDProfiles().Profiles() = {MDProfile("md0", false, 1, 12), MDProfile("md1", true, 7, 5)};
        GetDrawingExportProfiles().Reset();
        GetCadExportProfiles().Reset();
        GetCadExportProfiles().Profiles()[0].elements = 4;
        GetCadExportProfiles().Profiles()[0].symmetry = 9;
        CEventManager::ProcessEvents();
        pane.AttachTree(&tree);
        pane.CreateSettingsRoots();
        // Borrowed pointer to the last root, "Profiles"; the pane owns the entry.
        profiles = pane.GetRoots().back().get();
    }
    // The body runs before the members are destroyed, so events caused by putting the lists back
    // are delivered while pane, tree and frame still exist.
    ~SettingsEntriesFixture() override
    {
        GetViewSetups() = savedViews;
        GetMDProfiles().Reset();
        GetCadExportProfiles().Reset();
        ResetColorSetups();
        CEventManager::ProcessEvents();
    }
    // List indexes follow the outline: 0 display, 1 view setups, 2 mass distribution, 3 2D export,
    // 4 3D export. The child is looked up on each call, so the result is right even after a list
    // has been rebuilt.
    CProjectExplorerEntry* List(std::size_t i) const { return profiles->GetChildren()[i].get(); }
    CProjectExplorerEntry* Item(std::size_t list, std::size_t i) const { return List(list)->GetChildren()[i].get(); }
    // Kinds posted so far, delivered now.
    template <class E>
    std::vector<std::int32_t> Posted()
    {
        // Declared before the token, so it outlives the handler that writes to it by reference.
        std::vector<std::int32_t> kinds;
        CEventHandlerToken token(CEventManager::AddHandler<E>([&kinds](E* e) { kinds.push_back(e->m_nKind); }));
        CEventManager::ProcessEvents();
        return kinds;
    }
    SViewSetupList savedViews;
    CFrame frame;
    CRecordingTree tree;
    // Must stay behind frame and tree: it refers to both, and members are destroyed in reverse
    // order.
    CTolmirProjectExplorer pane{frame, nullptr, &MakeSettingsRoots};
    CProjectExplorerEntry* profiles = nullptr;
};

TEST_F(SettingsEntriesFixture, TwoRootsFiveListsAndTheirStateIcons)
{
    // Two spaces stand for one level. The export profile names are read from the lists, so the
    // test depends on there being one profile in each after Reset, not on what it is called.
    EXPECT_EQ(tree.Outline(), (Lines{"Global settings", "  Language", "  Printer setup", "  Isolines", "  Image creation", "  Autosave",
                                     "Profiles", "  Display", "    Screen", "    Printer", "  View Setup", "    v0",
                                     "    v1", "    v2", "  Mass distribution", "    md0", "    md1",
                                     "  2D-Drawing Export", "    " + GetDrawingExportProfiles().Profiles()[0].name.ToUtf8(),
                                     "  3D-CAD Export", "    " + GetCadExportProfiles().Profiles()[0].name.ToUtf8()}));
    struct SCase {
        const char* what;
        std::size_t list, item;
        std::vector<std::int32_t> icons;
    };
    // Icons are compared as an exact sequence: the current mark 988 comes first, and a value
    // without a picture adds nothing, not even a placeholder.
    const SCase cases[] = {
        {"screen setup", 0, 0, {620}},
        {"printer setup", 0, 1, {622}},
        {"current view setup with its tool symmetry", 1, 1, {988, 983}},
        {"view setup, default symmetry", 1, 0, {975}},
        {"mass distribution: mode and symmetry", 2, 0, {986, 975}},
        {"current, unknown mode, symmetry 5 has no picture", 2, 1, {988}},
        {"2D export: the current mark only", 3, 0, {988}},
        {"3D export of elements 4: tool and product symmetry", 4, 0, {988, 977, 968}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Item(c.list, c.item)->GetStateIcons(), c.icons);
    }
}

TEST_F(SettingsEntriesFixture, DoubleClicksMakeProfilesCurrent)
{
    pane.OnDoubleClick(Item(2, 1)); // already current
    pane.OnDoubleClick(Item(1, 1));
    EXPECT_TRUE(Posted<CMDSettingsChangedEvent>().empty());
    EXPECT_TRUE(Posted<CViewSetupsChangedEvent>().empty());
    pane.OnDoubleClick(Item(2, 0));
    // Each mass distribution profile carries its own flag, so choosing md0 must also clear md1.
    // The view setups hold a single index instead.
    EXPECT_TRUE(GetMDProfiles().Profiles()[0].current && !GetMDProfiles().Profiles()[1].current);
    EXPECT_EQ(Posted<CMDSettingsChangedEvent>(), (std::vector<std::int32_t>{PROFILE_CURRENT}));
    pane.OnDoubleClick(Item(1, 2));
    EXPECT_EQ(GetViewSetups().current, 2u);
    // Cleared after the double click and before delivery, so any logged redraw comes from handling
    // the event.
    tree.ClearLog();
    EXPECT_EQ(Posted<CViewSetupsChangedEvent>(), (std::vector<std::int32_t>{CViewSetupsChangedEvent::KIND_CURRENT}));
    EXPECT_FALSE(tree.log.empty()); // rows redrawn: the check mark moves
    // The screen setup again: still announced, the views take it up again.
    pane.OnDoubleClick(Item(0, 0));
    EXPECT_EQ(Posted<CColorSetupsChangedEvent>(), (std::vector<std::int32_t>{CColorSetupsChangedEvent::KIND_USAGE}));
    // The menu of a colour setup: printing moves to it, its marks follow the usage.
    tree.Caret(Item(0, 0));
    // The command carries only an id; the entry it applies to is the one under the caret.
    pane.OnCommand(ID_COLOR_SETUP_PRINTER);
    SExplorerMenuItem popup;
    ASSERT_TRUE(pane.BuildContextMenu(Item(0, 0), popup));
    ASSERT_EQ(popup.children.size(), 2u);
    // Setup 0 now serves both screen and printer, so both items are checked, and setup 1 loses its
    // printer icon 622.
    EXPECT_EQ(popup.children[0].check, 1);
    EXPECT_EQ(popup.children[1].check, 1);
    EXPECT_TRUE(popup.children[1].enabled);
    EXPECT_EQ(Item(0, 1)->GetStateIcons(), (std::vector<std::int32_t>{}));
    Posted<CColorSetupsChangedEvent>();
}

TEST_F(SettingsEntriesFixture, RemovalsRebuildListsAndAdditionsAppend)
{
    // The first view setup goes: the items behind it must name their new indexes.
    GetViewSetups().setups.erase(GetViewSetups().setups.begin());
    // SendEvent takes effect at once, as the rows are checked without a ProcessEvents call.
    CEventManager::SendEvent(CViewSetupsChangedEvent(0, CViewSetupsChangedEvent::KIND_DELETED));
    ASSERT_EQ(List(1)->GetChildren().size(), 2u);
    EXPECT_EQ(Item(1, 0)->GetText(), CString("v1"));
    // Tells a rebuilt item from a stale one: an item still holding v1's old index 1 would now show
    // "v2".
    GetViewSetups().setups[0].name = CString("v1 renamed");
    CEventManager::SendEvent(CViewSetupsChangedEvent(0, CViewSetupsChangedEvent::KIND_RENAMED));
    EXPECT_EQ(Item(1, 0)->GetText(), CString("v1 renamed"));

    // A profile list is made again in list order; a new profile comes last whatever its index.
    GetMDProfiles().Profiles() = {MDProfile("b", false, 0, 15), MDProfile("a", true, 0, 15)};
    // The names are deliberately not in alphabetical order, so a sorted list would fail here.
    CEventManager::SendEvent(CMDSettingsChangedEvent(PROFILE_DELETED, 0));
    EXPECT_EQ(Item(2, 0)->GetText(), CString("b"));
    EXPECT_EQ(Item(2, 1)->GetText(), CString("a"));
    GetMDProfiles().Profiles().insert(GetMDProfiles().Profiles().begin(), MDProfile("new", false, 0, 15));
    // The list is now new, b, a while the rows read b, a, new. After an addition a row's position
    // is therefore not its profile index.
    CEventManager::SendEvent(CMDSettingsChangedEvent(PROFILE_ADDED, 0));
    ASSERT_EQ(List(2)->GetChildren().size(), 3u);
    EXPECT_EQ(Item(2, 2)->GetText(), CString("new"));

    // Colour setups by id: a new one appended, a removed one gone.
    CColorSetup& added = AddColorSetup();
    CEventManager::ProcessEvents();
    ASSERT_EQ(List(0)->GetChildren().size(), 3u);
    EXPECT_EQ(Item(0, 2)->GetText(), added.GetName());
    // Sent while the setup is still in the list, so the row has to be found by the id in the
    // event; a rebuild from the list would keep three rows.
    CEventManager::SendEvent(CColorSetupsChangedEvent(added.GetId(), CString(), CColorSetupsChangedEvent::KIND_REMOVING));
    EXPECT_EQ(List(0)->GetChildren().size(), 2u);
}

TEST_F(SettingsEntriesFixture, ClicksOpenTheRealPagesForTheirKeys)
{
    pane.OnClick(Item(1, 2), false, false);
    const auto* view = dynamic_cast<const CSelectedViewSettings*>(frame.GetSelectedObject());
    ASSERT_NE(view, nullptr);
    // The page takes the setup's index as its key, whereas the colour page below is matched by
    // setup id.
    EXPECT_EQ(view->GetIndex(), 2u);
    EXPECT_TRUE(Item(1, 2)->IsShown());
    EXPECT_FALSE(Item(1, 1)->IsShown());
    pane.OnClick(Item(0, 1), false, false);
    const auto* colors = dynamic_cast<const CSelectedColorSettings*>(frame.GetSelectedObject());
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->GetSetupId(), GetColorSetups()[1]->GetId());
    CProjectExplorerEntry* language = pane.GetRoots().front()->GetChildren()[0].get();
    pane.OnClick(language, false, false);
    EXPECT_NE(dynamic_cast<const CSelectedLanguageSettings*>(frame.GetSelectedObject()), nullptr);
    EXPECT_EQ(pane.GetSelectedEntries(), (std::vector<CProjectExplorerEntry*>{language}));
    // Drops the selected page and delivers what that posts before the fixture is torn down.
    frame.SetSelectedObject(nullptr);
    CEventManager::ProcessEvents();
}

} // namespace
