/*
 * Edits colour setups through their settings page and checks what each edit leaves behind: the
 * stored setup, the file "colors" and the posted events, recorded as a kind and a setup id. A test
 * shows the page of one setup, then types, clicks or sends commands as a user would. The file is
 * removed before an edit, so that finding it afterwards proves that this edit wrote it. Events are
 * compared after Idle(), because they are posted and not delivered at once.
 */
#include "SettingsPagesFixture.h"

#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/Tridesign.h"
#include "inspector/SelectedColorSettings.h"

namespace {

using Records = std::vector<SEventRecord>;

class ColorSettingsPage : public SettingsPagesTest {
protected:
    // An index past the end throws instead of reading beyond the list. The tests go on using the
    // returned reference after setups were added or deleted.
    CColorSetup& SetupAt(std::size_t i) { return *GetColorSetups().at(i); }
    CSelectedColorSettings* Show(const CColorSetup& setup)
    {
        // The page is given the id and not the setup itself, so it can outlive the setup it shows,
        // as the deletion test needs.
        frame.SetSelectedObject(std::make_unique<CSelectedColorSettings>(setup.GetId()));
        return dynamic_cast<CSelectedColorSettings*>(frame.GetSelectedObject());
    }
};

TEST_F(ColorSettingsPage, UsageMovesToTheTickedSetupAndAnUntickedBoxShowsTheRealState)
{
    CColorSetup& screen = SetupAt(0);
    CColorSetup& printer = SetupAt(1);
    SEventLog<CColorSetupsChangedEvent> events;
    Show(printer);
    EXPECT_EQ(frame.pane.GetCaption(), "Color settings");
    EXPECT_EQ(Ticked(CSelectedColorSettings::ID_DISPLAY), 0);
    EXPECT_EQ(Ticked(CSelectedColorSettings::ID_PRINTING), 1);
    EXPECT_FALSE(CommandEnabled(CSelectedColorSettings::ID_DELETE));
    RemoveFile("colors");
    Click(CSelectedColorSettings::ID_DISPLAY);
    // 3 stands for both uses: the printing it already had plus the display use, which was taken
    // from the other setup and left that one at 0.
    EXPECT_EQ(printer.GetUsage(), 3);
    EXPECT_EQ(screen.GetUsage(), 0);
    EXPECT_TRUE(FileExists("colors"));
    Click(CSelectedColorSettings::ID_PRINTING); // unticking the printing setup: it stays
    EXPECT_EQ(printer.GetUsage(), 3);
    EXPECT_EQ(Ticked(CSelectedColorSettings::ID_PRINTING), 1);
    Idle();
    // Both records name the printer setup; the setup that lost its use gets no record of its own.
    EXPECT_EQ(events.seen, (Records{{5, printer.GetId()}, {5, printer.GetId()}}));
    // The first setup is used for nothing now and may go.
    Show(screen);
    EXPECT_TRUE(CommandEnabled(CSelectedColorSettings::ID_DELETE));
}

TEST_F(ColorSettingsPage, RenameIsUniqueAndWrittenAndTheOwnNameChangesNothing)
{
    CColorSetup& screen = SetupAt(0);
    SEventLog<CColorSetupsChangedEvent> events;
    Show(screen);
    RemoveFile("colors");
    ASSERT_TRUE(Type(CSelectedColorSettings::ID_NAME, u"Screen"));
    // The name was already "Screen", so nothing is written; the single event at the end belongs to
    // the second rename.
    EXPECT_FALSE(FileExists("colors"));
    ASSERT_TRUE(Type(CSelectedColorSettings::ID_NAME, u"Printer"));
    // "Printer" is taken by the second setup, so a number is added, and the row must show the
    // stored name and not the typed one.
    EXPECT_EQ(screen.GetName(), "Printer (1)");
    EXPECT_EQ(Shown(CSelectedColorSettings::ID_NAME), "Printer (1)");
    EXPECT_TRUE(FileExists("colors"));
    Idle();
    ASSERT_EQ(events.seen, (Records{{3, screen.GetId()}}));
}

TEST_F(ColorSettingsPage, ColourFontLightAndTessellationEdits)
{
    CColorSetup& screen = SetupAt(0);
    Show(screen);
    SEventLog<CColorSetupsChangedEvent> events;
    SEventLog<CGlobalSettingChangedEvent> global;
    frame.hints.clear();
    auto* background = RowAs<CColorProp>(130);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetColor().rgb, screen.GetColor(1));
    background->SetValue(SGridRgb{0x123456});
    Grid().OnPropertyChanged(background);
    EXPECT_EQ(screen.GetColor(1), 0x123456u);
    // Row numbers and colour indices do not run in parallel: row 130 shows colour 1, but row 131
    // shows colour 30.
    EXPECT_EQ(RowAs<CColorProp>(131)->GetColor().rgb, screen.GetColor(30));

    CPropertyItem* font = Row(CSelectedColorSettings::ID_FONT);
    font->SetValue(SPropertyFont{CString(u"Serif"), 12, true, false});
    Grid().OnPropertyChanged(font);
    EXPECT_EQ(screen.GetFont().face, "Serif");
    // A size of 12 is stored as -16, that is 12 * 96 / 72 with the sign turned, and bold as weight
    // 700.
    EXPECT_EQ(screen.GetFont().height, -16);
    EXPECT_EQ(screen.GetFont().weight, 700);

    RowAs<CSliderProp>(CSelectedColorSettings::ID_LIGHT)->OnSliderMoved(55);
    // The slider counts in percent, the setting is a fraction: 55 becomes 0.55.
    EXPECT_FLOAT_EQ(GetGlobalSettings().light_intensity, 0.55f);
    ASSERT_TRUE(Type(159, u"7"));
    EXPECT_EQ(GetGlobalTridesign().submin, 7);
    EXPECT_EQ(frame.hints, (std::vector<std::int32_t>{1})); // the colour only
    Idle();
    const std::int64_t id = screen.GetId();
    // Four edits give three events for the setup and one global event.
    EXPECT_EQ(events.seen, (Records{{2, id}, {2, id}, {4, id}}));
    EXPECT_EQ(global.seen, (Records{{3, 0}}));
}

TEST_F(ColorSettingsPage, NewCopyAndDelete)
{
    CColorSetup& screen = SetupAt(0);
    Show(screen);
    RemoveFile("colors");
    Command(CSelectedColorSettings::ID_COPY);
    ASSERT_EQ(GetColorSetups().size(), 3u);
    CColorSetup& copy = SetupAt(2);
    EXPECT_EQ(copy.GetName(), "Copy of Screen");
    EXPECT_EQ(copy.GetUsage(), 0);
    EXPECT_TRUE(FileExists("colors"));
    auto* page = dynamic_cast<CSelectedColorSettings*>(frame.GetSelectedObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetSetupId(), copy.GetId()); // the page switched to the copy
    EXPECT_EQ(Shown(CSelectedColorSettings::ID_NAME), "Copy of Screen");
    Command(CSelectedColorSettings::ID_NEW);
    EXPECT_EQ(SetupAt(3).GetName(), "Unnamed color setup");

    // Delete: the pane is cleared once the event is delivered; an edit in between touches nothing.
    Idle();
    SEventLog<CColorSetupsChangedEvent> events;
    // Taken before the deletion, since index 3 no longer exists afterwards.
    const std::int64_t gone = SetupAt(3).GetId();
    RemoveFile("colors");
    Command(CSelectedColorSettings::ID_DELETE);
    EXPECT_EQ(GetColorSetups().size(), 3u);
    EXPECT_TRUE(FileExists("colors"));
    EXPECT_FALSE(CommandEnabled(CSelectedColorSettings::ID_DELETE));
    const std::vector<std::uint32_t> colours = {screen.GetColor(1), copy.GetColor(1)};
    // A row with the number of the background colour, which would normally change colour 1. With
    // its setup gone the page must answer 0 and leave the remaining setups as they were.
    CColorProp stray(CString(u"Background"), SGridRgb{0x010203}, CString(), 130);
    EXPECT_EQ(frame.GetSelectedObject()->OnPropertyChanged(&stray), 0u);
    EXPECT_EQ((std::vector<std::uint32_t>{screen.GetColor(1), copy.GetColor(1)}), colours);
    Idle();
    EXPECT_EQ(frame.GetSelectedObject(), nullptr);
    EXPECT_EQ(events.seen, (Records{{1, gone}}));
}

} // namespace
