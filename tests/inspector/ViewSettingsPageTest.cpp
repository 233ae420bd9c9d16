/*
 * Drives the view setup page over the global setup list. An edit must land in the setup whose
 * index the page was opened with, and depending on what changed it also writes the settings file,
 * refreshes the documents or posts an event. Setup 0 starts as the current one, so showing another
 * index separates the effects of an ordinary edit from those of an edit to the current setup.
 * Events are queued, so a log is read after Idle.
 */
#include "SettingsPagesFixture.h"

#include "foundation/settings/ViewSetups.h"
#include "inspector/SelectedProfile.h"
#include "inspector/SelectedViewSettings.h"

#include <numbers>

namespace {

using Records = std::vector<SEventRecord>;

class ViewSettingsPage : public SettingsPagesTest {
protected:
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        // Follows the base SetUp, whose reset of the settings would otherwise come after the
        // setups were made.
        CreateDefaultViewSetups(); // the four standard setups, the first current
        Idle();
    }
    SViewSetupList& List() { return GetViewSetups(); }
    void Show(std::uint64_t index) { frame.SetSelectedObject(std::make_unique<CSelectedViewSettings>(index)); }
};

TEST_F(ViewSettingsPage, EditsGoThroughTheWorkingCopyAndWriteTheFileWhenTheDisplayChanged)
{
    SEventLog<CViewSetupsChangedEvent> events;
    Show(1);
    EXPECT_EQ(frame.pane.GetCaption(), "View setup");
    EXPECT_EQ(Ticked(CSelectedViewSettings::ID_ACTIVE), 0);

    struct Case {
        const char16_t* typed;
        double stored;
    };
    for (const Case c : {Case{u"12.7", 12.0}, Case{u"1000", 1000.0}}) {
        // Removed before every edit, so that finding the file proves this edit wrote it. The typed
        // 12.7 is cut to 12, not rounded to 13.
        RemoveFile("view_setups");
        ASSERT_TRUE(Type(309, c.typed));
        EXPECT_EQ(List().setups[1].ref_dist, c.stored);
        EXPECT_TRUE(FileExists("view_setups")); // written at once
    }
    // Typed in degrees and stored in radians: 30 becomes about 0.5236, and the row converts it
    // back for display.
    ASSERT_TRUE(Type(322, u"30"));
    EXPECT_DOUBLE_EQ(List().setups[1].extra_angle, 30.0 * std::numbers::pi / 180.0);
    EXPECT_DOUBLE_EQ(Number(322), 30.0);
    EXPECT_EQ(frame.refreshes, 0); // not the current setup

    // A rename posts kind 3 only and writes nothing itself.
    RemoveFile("view_setups");
    ASSERT_TRUE(Type(CSelectedViewSettings::ID_NAME, u"Mine"));
    EXPECT_EQ(List().setups[1].name, "Mine");
    EXPECT_FALSE(FileExists("view_setups"));
    Idle();
    // The edits to 12.7, 1000 and 30 post one kind 2 event each, with no merging, and the rename
    // adds the kind 3.
    EXPECT_EQ(events.seen, (Records{{2, 1}, {2, 1}, {2, 1}, {3, 1}}));

    // The same switch again changes nothing: no event, no file.
    Click(316);
    Click(316);
    Idle();
    // Clears away what the two clicks posted and wrote. The check is the 1000 typed below, which
    // the setup already holds.
    events.seen.clear();
    RemoveFile("view_setups");
    const SViewSetup before = List().setups[1];
    ASSERT_TRUE(Type(309, u"1000"));
    EXPECT_EQ(List().setups[1], before);
    EXPECT_FALSE(FileExists("view_setups"));
    Idle();
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(ViewSettingsPage, OnlyTheCurrentSetupRefreshesTheDocuments)
{
    Show(0);
    EXPECT_EQ(Ticked(CSelectedViewSettings::ID_ACTIVE), 1);
    Click(312);
    EXPECT_EQ(frame.refreshes, 1);
    EXPECT_TRUE(List().setups[0].tool_solid);
    // The annotation offers the tool number first.
    auto* number = RowAs<CRadioButtonProperty>(311);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetGroup().front(), number);
    Click(310);
    EXPECT_EQ(List().setups[0].ref_number, 1);

    // Delivers the events of the two edits above before the new log starts listening.
    Idle();
    SEventLog<CViewSetupsChangedEvent> events;
    Show(2);
    Click(CSelectedViewSettings::ID_ACTIVE);
    EXPECT_EQ(GetCurrentViewSetupIndex(), 2u);
    Click(CSelectedViewSettings::ID_ACTIVE); // unticking the active one: it stays active
    EXPECT_EQ(Ticked(CSelectedViewSettings::ID_ACTIVE), 1);
    Idle();
    // Making a setup current posts kind 4 with index 0, not with the new index 2, and the second
    // click posts nothing.
    EXPECT_EQ(events.seen, (Records{{4, 0}}));
    EXPECT_EQ(frame.refreshes, 2); // the two edits of the current setup
}

TEST_F(ViewSettingsPage, NewCopyAndDeleteKeepTheCurrentSetup)
{
    SEventLog<CViewSetupsChangedEvent> events;
    // The current setup (2) and the shown one (1) differ, so the later checks can tell which of
    // them a command acts on.
    SelectViewSetup(2);
    Show(1);
    Command(ID_PROFILE_NEW);
    Idle();
    ASSERT_EQ(List().setups.size(), 5u);
    // A reference into the vector; the copy command below adds a sixth setup and may move the
    // elements, so it must not be used after that.
    const SViewSetup& added = List().setups[4];
    EXPECT_EQ(added.name, "Unnamed");
    EXPECT_EQ(added.ref_dist, 50.0);
    EXPECT_TRUE(added.show_product && added.product_solid && added.product_wire);
    EXPECT_EQ(added.tool_symmetry, 12);
    auto* page = dynamic_cast<CSelectedViewSettings*>(frame.GetSelectedObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetIndex(), 4u);
    EXPECT_EQ(Shown(CSelectedViewSettings::ID_NAME), "Unnamed");

    // Acts on the setup now shown, the new one at index 4, hence the name of the copy.
    Command(ID_PROFILE_COPY);
    Idle();
    EXPECT_EQ(List().setups[5].name, "Copy of Unnamed");

    // The current setup cannot go; one before it can, and the same setup stays current.
    Show(2);
    EXPECT_FALSE(CommandEnabled(ID_PROFILE_DELETE));
    // Kept by name, because deleting index 1 moves this setup from index 2 to 1.
    const CString current = List().setups[2].name;
    Show(1);
    Command(ID_PROFILE_DELETE);
    EXPECT_EQ(frame.GetSelectedObject(), nullptr);
    // Created before Idle, so that it is there when the events queued by the deletion are
    // delivered.
    CSettingsSaveHandlers saving;
    Idle();
    EXPECT_EQ(List().setups.size(), 5u);
    EXPECT_EQ(GetCurrentViewSetup()->name, current);
}

} // namespace
