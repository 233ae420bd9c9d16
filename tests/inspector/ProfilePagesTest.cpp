/*
 * Drives the pages of the 3D export, mass distribution and drawing export profiles as a user
 * would, and checks the profile lists, the events and the settings files behind them. A page knows
 * its profile by an index into a shared list, so a test shows a page again when it needs another
 * profile or a fresh reading. Row edits reach the list at once, while the toolbar's new, copy and
 * delete change it in the idle pass. The change events of the lists are read after that pass too,
 * so a test that sets up a profile first lets it run before opening its event log.
 */
#include "SettingsPagesFixture.h"

#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "inspector/SelectedDrawingExport.h"
#include "inspector/SelectedExportSettings.h"
#include "inspector/SelectedMDSettings.h"

#include "document/TolmirDoc.h"
#include "foundation/StringHelpers.h"

#include <numbers>

namespace {

using Records = std::vector<SEventRecord>;

// The tests count on an export list that starts with a single profile, the current one at index 0.
class ProfilePages : public SettingsPagesTest {
protected:
    CCadExportProfiles& Cad() { return GetCadExportProfiles(); }
    // The frame takes ownership of the page, so the returned pointer is good only until another
    // object is selected. It is null when the frame does not hold a page of this type.
    template <class Page>
    Page* Show(std::uint64_t index)
    {
        frame.SetSelectedObject(std::make_unique<Page>(index));
        return dynamic_cast<Page*>(frame.GetSelectedObject());
    }
};

// Copies go to the end of the list and never become current, and the pane moves on to the copy's
// page. Both copies come from profile 0, so the second name collides with the first and gets "
// (1)".
TEST_F(ProfilePages, CopyTwiceNamesTheCopiesAfterTheSourceAndShowsTheLastOne)
{
    SEventLog<CExportSettingsChangedEvent> events;
    Show<CSelectedExportSettings>(0);
    EXPECT_EQ(frame.pane.GetCaption(), "Export settings");
    EXPECT_EQ(frame.pane.GetToolbarID(), 478u);
    Command(ID_PROFILE_COPY);
    EXPECT_EQ(Cad().GetCount(), 1u); // queued for the idle pass
    Idle();
    Show<CSelectedExportSettings>(0); // the copy's page was shown; the same profile again
    Command(ID_PROFILE_COPY);
    Idle();
    ASSERT_EQ(Cad().GetCount(), 3u);
    EXPECT_EQ(Cad().Profiles()[1].name.ToUtf8(), "Copy of Export Settings");
    EXPECT_EQ(Cad().Profiles()[2].name, "Copy of Export Settings (1)");
    EXPECT_FALSE(Cad().Profiles()[2].current);
    auto* page = dynamic_cast<CSelectedExportSettings*>(frame.GetSelectedObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetIndex(), 2u);
    EXPECT_EQ(Shown(ID_PROFILE_NAME), "Copy of Export Settings (1)");
    // Kind 0 with the index of the new profile, one event for each copy.
    EXPECT_EQ(events.seen, (Records{{0, 1}, {0, 2}}));

    // New: the list's unnamed name, made unique.
    Command(ID_PROFILE_NEW);
    Idle();
    Command(ID_PROFILE_NEW);
    Idle();
    EXPECT_EQ(Cad().Profiles()[3].name, "Unnamed 3D export setup");
    EXPECT_EQ(Cad().Profiles()[4].name, "Unnamed 3D export setup (1)");
}

// The other profile already has the typed name, so the stored one gets a suffix and the row has to
// show the stored text, not the typed one.
TEST_F(ProfilePages, NameIsUniqueAmongTheOtherProfilesAndTheRowShowsWhatIsStored)
{
    AddCadExportProfile();
    Idle();
    SEventLog<CExportSettingsChangedEvent> events;
    Show<CSelectedExportSettings>(1);
    ASSERT_TRUE(Type(ID_PROFILE_NAME, u"Export Settings"));
    EXPECT_EQ(Cad().Profiles()[1].name, "Export Settings (1)");
    EXPECT_EQ(Shown(ID_PROFILE_NAME), "Export Settings (1)");
    // Its own name again: kept as it is, not counted against itself.
    ASSERT_TRUE(Type(ID_PROFILE_NAME, u"Export Settings (1)"));
    EXPECT_EQ(Cad().Profiles()[1].name, "Export Settings (1)");
    Idle();
    // Two events: typing the name it already has is still an edit, though the stored name stays
    // the same.
    EXPECT_EQ(events.seen, (Records{{2, 1}, {2, 1}}));
}

// Moving the flag changes two profiles but posts one event, with the index of the new current one.
// There must be a current profile, so the tick can only be moved, not removed.
TEST_F(ProfilePages, CurrentMovesTheFlagOnceAndStaysTicked)
{
    AddCadExportProfile();
    Idle();
    SEventLog<CExportSettingsChangedEvent> events;
    Show<CSelectedExportSettings>(1);
    EXPECT_EQ(Ticked(ID_PROFILE_CURRENT), 0);
    Click(ID_PROFILE_CURRENT);
    EXPECT_TRUE(Cad().Profiles()[1].current);
    EXPECT_FALSE(Cad().Profiles()[0].current);
    Click(ID_PROFILE_CURRENT); // unticking the current profile: ticked again, nothing posted
    EXPECT_EQ(Ticked(ID_PROFILE_CURRENT), 1);
    Idle();
    EXPECT_EQ(events.seen, (Records{{3, 1}}));
}

TEST_F(ProfilePages, DeleteRemovesOnlyAnotherProfileAndEmptiesThePane)
{
    AddCadExportProfile();
    Idle();
    SEventLog<CExportSettingsChangedEvent> events;
    Show<CSelectedExportSettings>(0);
    // The current profile cannot be deleted. The command is sent all the same, to check that the
    // page refuses it even when the button's state is passed by.
    EXPECT_FALSE(CommandEnabled(ID_PROFILE_DELETE));
    EXPECT_TRUE(CommandEnabled(ID_PROFILE_COPY));
    Command(ID_PROFILE_DELETE);
    Idle();
    EXPECT_EQ(Cad().GetCount(), 2u);
    EXPECT_NE(frame.GetSelectedObject(), nullptr);

    // The page leaves the pane at once and the profile leaves the list in the idle pass, so no
    // page is left showing an index that has gone.
    Show<CSelectedExportSettings>(1);
    EXPECT_TRUE(CommandEnabled(ID_PROFILE_DELETE));
    Command(ID_PROFILE_DELETE);
    EXPECT_EQ(frame.GetSelectedObject(), nullptr); // at once
    EXPECT_EQ(Cad().GetCount(), 2u);
    Idle();
    EXPECT_EQ(Cad().GetCount(), 1u);
    EXPECT_EQ(events.seen, (Records{{1, 1}}));
}

TEST_F(ProfilePages, AnIndexOutsideTheListShowsNothingAndTakesNothing)
{
    SEventLog<CExportSettingsChangedEvent> events;
    auto* page = Show<CSelectedExportSettings>(5);
    EXPECT_EQ(Grid().GetPropertyCount(), 0);
    // The page has filled in no rows, so a loose one is handed to it directly; the result 0 means
    // that it took nothing.
    CCheckboxProperty row(CString(u"Current"), CString(), 1, CString(), ID_PROFILE_CURRENT);
    EXPECT_EQ(page->OnPropertyChanged(&row), 0u);
    Command(ID_PROFILE_NEW);
    Command(ID_PROFILE_COPY);
    Command(ID_PROFILE_DELETE);
    EXPECT_FALSE(CommandEnabled(ID_PROFILE_DELETE));
    Idle();
    EXPECT_EQ(Cad().GetCount(), 1u);
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(ProfilePages, ExportProfileShowsItsDefaultsAndStoresEachEditOnce)
{
    // These handlers write the settings file when a change event arrives. The file made by adding
    // the profile is removed after its idle pass, so one found later comes from the edits.
    CSettingsSaveHandlers saving;
    AddCadExportProfile();
    Idle();
    RemoveFile("cad_export_settings");
    SEventLog<CExportSettingsChangedEvent> events;
    Show<CSelectedExportSettings>(1);
    EXPECT_EQ(Shown(97), "Tool segments (warm)");
    EXPECT_TRUE(RadioSet(99));
    EXPECT_FALSE(RadioSet(100));
    EXPECT_EQ(Shown(101), "Complete part");
    EXPECT_EQ(Shown(102), "Displacement = segment width");
    EXPECT_EQ(Number(103), 100.0);
    EXPECT_FALSE(Enabled(103));
    EXPECT_EQ(Shown(114), "Binary");
    EXPECT_EQ(Number(115), 0.1);
    EXPECT_EQ(Number(116), 1000.0);

    // The distance can be typed only while the user-defined option is chosen, so the order of
    // these edits matters. Going back to no displacement locks the row but keeps the 40.
    Choose(102, u"User defined distance");
    EXPECT_TRUE(Enabled(103));
    ASSERT_TRUE(Type(103, u"40"));
    Choose(102, u"No displacement");
    EXPECT_FALSE(Enabled(103));
    Choose(101, u"Left half");
    Click(100);
    Choose(114, u"Ascii");
    // A reference into the list, good here because no profile is added or removed while it is
    // used.
    const S3DExportSettingsTolmir& p = Cad().Profiles()[1];
    EXPECT_EQ(p.segment_displacement, 1);
    EXPECT_EQ(p.displacement, 40.0); // kept while the row is read-only
    EXPECT_EQ(p.symmetry, 9);
    EXPECT_EQ(p.export_solid, 1);
    EXPECT_TRUE(p.stl_export_ascii);
    EXPECT_FALSE(FileExists("cad_export_settings"));
    Idle();
    // Six edits, six events: displacement, distance, displacement again, symmetry, the radio row
    // and the file format.
    EXPECT_EQ(events.seen, (Records(6, {2, 1})));
    EXPECT_TRUE(FileExists("cad_export_settings")); // by the application's handler

    // A mask of no option shows the first option until one is chosen.
    Cad().Profiles()[1].symmetry = 5;
    Show<CSelectedExportSettings>(1);
    EXPECT_EQ(Shown(101), "Complete part");
}

TEST_F(ProfilePages, MassDistributionDirectionsMustDifferAndFileCountsRound)
{
    SEventLog<CMDSettingsChangedEvent> events;
    // The list may already hold profiles, and a new one goes to the end, so the count before
    // adding is its index.
    const std::size_t index = GetMDProfiles().GetCount();
    AddMDSettingsProfile();
    Idle();
    Show<CSelectedMDSettings>(index);
    EXPECT_EQ(Shown(101), "Both halfs - no symmetry");
    EXPECT_EQ(Shown(164), "No spineline");
    EXPECT_EQ(Shown(165), "X-Axis");
    EXPECT_EQ(Shown(166), "Z-Axis");
    EXPECT_EQ(Ticked(167), 1);
    EXPECT_EQ(Number(176), 100.0);
    EXPECT_EQ(Number(180), 0.0);
    EXPECT_EQ(Number(181), 1000.0);
    EXPECT_TRUE(RadioSet(184));

    Choose(165, u"Z-Axis"); // the forging direction's axis: refused with a beep
    EXPECT_EQ(frame.beeps, 1);
    EXPECT_EQ(Shown(165), "X-Axis");
    // The refused choice leaves both the row and the stored direction on X, stored as 1; Y is
    // stored as 2.
    EXPECT_EQ(GetMDProfiles().Profiles()[index].main_direction, 1);
    Choose(165, u"Y-Axis");
    EXPECT_EQ(GetMDProfiles().Profiles()[index].main_direction, 2);

    struct Case {
        const char16_t* typed;
        std::int32_t stored;
    };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where cutting off would give 2
    // and -2.
    for (const Case c : {Case{u"2.5", 3}, Case{u"-2.5", -3}, Case{u"7.4", 7}}) {
        ASSERT_TRUE(Type(176, c.typed));
        EXPECT_EQ(GetMDProfiles().Profiles()[index].scan_files, c.stored);
    }
    Choose(164, u"Shortest flow line");
    EXPECT_EQ(GetMDProfiles().Profiles()[index].mode, 2);
    Click(183);
    EXPECT_EQ(GetMDProfiles().Profiles()[index].scan_convert, 2);
    Idle();
    const std::int64_t i = static_cast<std::int64_t>(index);
    // The log was opened before the profile was added, so the add comes first. Seven changes
    // follow: two axis choices with the refused one, three file counts, the spineline and the
    // radio row.
    EXPECT_EQ(events.seen, (Records{{0, i}, {2, i}, {2, i}, {2, i}, {2, i}, {2, i}, {2, i}, {2, i}}));

    Show<CSelectedMDSettings>(index); // shown again from what is stored
    EXPECT_TRUE(RadioSet(183));
    EXPECT_EQ(Shown(164), "Shortest flow line");
}

TEST_F(ProfilePages, CopyOfABuiltInMassProfileIsAUserProfile)
{
    // A number other than 0 marks the profile as built in; the copy must come out with 0.
    GetMDProfiles().Profiles()[0].identifier = 3;
    // A copy of the name: adding the profile may move the list.
    const CString builtInName = GetMDProfiles().Profiles()[0].name;
    Show<CSelectedMDSettings>(0);
    EXPECT_EQ(frame.pane.GetCaption(), "Mass distribution settings");
    Command(ID_PROFILE_COPY);
    Idle();
    EXPECT_EQ(GetMDProfiles().Profiles().back().identifier, 0);
    EXPECT_EQ(GetMDProfiles().Profiles().back().name, FillPattern(CString(u"Copy of %s"), builtInName));
}

TEST_F(ProfilePages, DrawingExportColoursStoreTheNearestPaletteNumber)
{
    AddDrawingExportProfile();
    Idle();
    RemoveFile("settings");
    Show<CSelectedDrawingExport>(1);
    // A new profile's colours, as the rows show them.
    const std::pair<std::uint64_t, std::uint32_t> shown[] = {
        {280, 0xFFFFFF}, {281, 0x00FFFF}, {282, 0xFFFF00}, {283, 0xFF0000}, {284, 0xFFFF00},
        {285, 0xFFFF00}, {286, 0x00FFFF}, {287, 0x0000FF}, {288, 0x7F00FF},
    };
    for (const auto& [id, rgb] : shown)
        EXPECT_EQ(RowAs<CColorProp>(id)->GetColor().rgb, rgb) << id;
    EXPECT_EQ(Ticked(289), 1);
    EXPECT_EQ(Ticked(290), 1);
    EXPECT_TRUE(RadioSet(293));
    EXPECT_TRUE(RadioSet(295));

    // Sets the colour and reports it to the grid, as the colour picker would.
    const auto pick = [this](std::uint64_t id, std::uint32_t rgb) {
        CPropertyItem* row = Row(id);
        row->SetValue(SGridRgb{rgb});
        Grid().OnPropertyChanged(row);
    };
    // Red is the low byte: 96 is 96 away from black and 159 from full red, while 128 is 128 away
    // against 127, so the stored number changes between the two picks.
    pick(280, 0x000060); // red part 96: black is nearer
    EXPECT_EQ(GetDrawingExportProfiles().Profiles()[1].color_contour, 1);
    pick(280, 0x000080); // red part 128
    EXPECT_EQ(GetDrawingExportProfiles().Profiles()[1].color_contour, 2);
    pick(281, 0xFFFFFF);
    EXPECT_EQ(GetDrawingExportProfiles().Profiles()[1].color_helpline, 8);
    // There has been no idle pass since the edits, so the page itself writes this file, unlike the
    // 3D export page, whose file waits for the event.
    EXPECT_TRUE(FileExists("settings"));
    Show<CSelectedDrawingExport>(1);
    EXPECT_EQ(RowAs<CColorProp>(281)->GetColor().rgb, 0xFFFFFFu); // white stays white

    // Number 0 is shown as white, just as the stored 8 is.
    GetDrawingExportProfiles().Profiles()[1].color_text = 0; // written by older versions
    Show<CSelectedDrawingExport>(1);
    EXPECT_EQ(RowAs<CColorProp>(286)->GetColor().rgb, 0xFFFFFFu);
}

TEST_F(ProfilePages, ContourSwitchesTellEveryOpenDocumentAtOnce)
{
    CTolmirDoc first;
    CTolmirDoc second;
    frame.documents = {&first, &second};
    SEventLog<CTemplateChangedEvent> sent;
    SEventLog<C2DExportSettingsChangedEvent> posted;
    Show<CSelectedDrawingExport>(0);
    // Showing the page may leave hints of its own; only those of the clicks count.
    frame.hints.clear();
    Click(289);
    // The log keeps the document of an event as a number, so the addresses are converted for the
    // comparison.
    const std::int64_t a = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&first));
    const std::int64_t b = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&second));
    EXPECT_EQ(sent.seen, (Records{{0, a}, {0, b}})); // before any idle pass
    EXPECT_EQ(GetDrawingExportProfiles().Profiles()[0].show_previous_contour, 0);
    // This switch needs only a repaint: the template events stay at two and one hint is added.
    // Both clicks still post the profile's change event.
    Click(291);
    EXPECT_EQ(sent.seen.size(), 2u);
    EXPECT_EQ(frame.hints, (std::vector<std::int32_t>{HINT_REPAINT}));
    Idle();
    EXPECT_EQ(posted.seen, (Records{{2, 0}, {2, 0}}));
}

} // namespace
