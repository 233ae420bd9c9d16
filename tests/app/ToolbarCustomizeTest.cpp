/*
 * Tests the model behind customizable toolbars: which buttons are shown, which menu commands were
 * added, and the user's own toolbars. The tests change a model through its methods, then compare
 * its button lists, its stored text or the whole model with a fresh or reloaded one. Built-in
 * toolbars keep their own buttons and can only hide them, while added commands follow at the end
 * and can be taken off again. Commands can be added only after SetCommands() has named them, so
 * tests that add or import commands start from WithMenuCommands().
 */
#include "app/core/ToolbarCustomize.h"

#include "app/core/AppStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Window ids of two built-in toolbars. The same numbers end the keys of the stored values, as in
// Hidden462.
constexpr std::int32_t kZoom = 462;
constexpr std::int32_t kDraw = 463;

TEST(ToolbarCustomize, EveryButtonStartsShownAndHidingKeepsTheToolbarsOrder)
{
    CToolbarCustomization model;
    ASSERT_EQ(model.Toolbars().size(), 5u);
    for (const SToolbarDesc& bar : model.Toolbars()) {
        EXPECT_EQ(model.ShownButtons(bar.windowId), std::vector<std::int32_t>(bar.buttons.begin(), bar.buttons.end()));
        EXPECT_TRUE(model.IsDefault(bar.windowId));
    }
    // Hidden in the reverse of the expected order on purpose: the stored value below is
    // "20500,20501", so it follows the toolbar and not the sequence of the calls.
    model.SetShown(kZoom, 20501, false);
    model.SetShown(kZoom, 20500, false);
    EXPECT_EQ(model.ShownButtons(kZoom), (std::vector<std::int32_t>{20700, 20502, 20503, 20504, 20505, 20506}));
    EXPECT_FALSE(model.IsShown(kZoom, 20501));
    // The same command on another toolbar, and a button the toolbar lacks, are left alone.
    model.SetShown(kDraw, 20501, false);
    model.SetShown(kZoom, 57600, false);
    EXPECT_TRUE(model.IsDefault(kDraw));
    EXPECT_EQ(model.StoredValue(kZoom), "20500,20501");
    // Showing both again must leave no trace of the change, so that the model counts as default
    // once more.
    model.SetShown(kZoom, 20500, true);
    model.SetShown(kZoom, 20501, true);
    EXPECT_TRUE(model.IsDefault());
}

TEST(ToolbarCustomize, ResetGivesBackTheDefaultPerToolbarOrForAll)
{
    CToolbarCustomization model;
    model.SetShown(kZoom, 20506, false);
    model.SetShown(kDraw, 20450, false);
    model.ResetToolbar(kZoom);
    EXPECT_TRUE(model.IsDefault(kZoom));
    EXPECT_FALSE(model.IsDefault(kDraw));
    // Equality covers the state of all toolbars: the draw toolbar's hidden button still makes the
    // model differ although the zoom toolbar was reset.
    EXPECT_FALSE(model == CToolbarCustomization());
    model.ResetAll();
    EXPECT_TRUE(model.IsDefault());
    EXPECT_TRUE(model == CToolbarCustomization());
}

TEST(ToolbarCustomize, StoredFormRoundTripsAndIgnoresWhatIsNotAButton)
{
    // One stored text, the number of buttons it hides, and the text the model writes back for it.
    struct Case {
        const char* stored;
        std::size_t hidden;
        const char* normalised;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"20453", 1, "20453"},
        {"20454,20450", 2, "20450,20454"},      // written back in the toolbar's order
        {" 20451 , 20451,20451", 1, "20451"},   // spaces and repeats
        {"20500,57600,-1,abc,,20452x,99999999999", 0, ""}, // not buttons of this toolbar
        {"20450,20451,20452,20453,20454", 5, "20450,20451,20452,20453,20454"},
    };
    for (const Case& c : cases) {
        CToolbarCustomization model;
        model.SetShown(kDraw, 20452, false); // replaced by what is loaded
        // The return value counts the buttons hidden, not the entries read: three mentions of
        // 20451 give 1, and a list of foreign or malformed entries gives 0.
        EXPECT_EQ(model.LoadStoredValue(kDraw, c.stored), c.hidden) << c.stored;
        EXPECT_EQ(model.StoredValue(kDraw), c.normalised) << c.stored;
        CToolbarCustomization again;
        // Loading the normalised text into a fresh model must give an equal one, so writing and
        // reading lose nothing.
        again.LoadStoredValue(kDraw, model.StoredValue(kDraw));
        EXPECT_TRUE(again == model) << c.stored;
    }
    CToolbarCustomization model;
    EXPECT_EQ(model.LoadStoredValue(4711, "20450"), 0u); // no such toolbar
    EXPECT_EQ(model.StoredValue(4711), "");
    EXPECT_EQ(HiddenButtonsKey(463), "/Toolbars/Hidden463");
}

// Menu commands the tests may put on toolbars.
constexpr std::int32_t kSaveAs = 57604;
constexpr std::int32_t kSettings = 3410;
constexpr std::int32_t kImport = 31447;

// A model that accepts these four commands from the menus. 20501 is also one of the zoom toolbar's
// own buttons, which lets the tests tell a command added elsewhere from a built-in button. 20450
// is left out, so it cannot be added to a user toolbar.
CToolbarCustomization WithMenuCommands()
{
    CToolbarCustomization model;
    model.SetCommands({kSaveAs, kSettings, kImport, 20501});
    return model;
}

TEST(ToolbarCustomize, MenuCommandsGoOnBuiltInToolbarsAfterTheirOwnButtonsAndComeOffAgain)
{
    CToolbarCustomization model = WithMenuCommands();
    EXPECT_TRUE(model.AddButton(kDraw, kSettings));
    EXPECT_TRUE(model.AddButton(kDraw, 20501)); // a zoom button may sit on the draw toolbar too
    EXPECT_FALSE(model.AddButton(kDraw, kSettings)); // once per toolbar
    EXPECT_FALSE(model.AddButton(kDraw, 57600));     // not a menu command
    EXPECT_FALSE(model.AddButton(4711, kSettings));  // no such toolbar
    // The five own buttons come first, then the added ones in the order of the AddButton() calls.
    EXPECT_EQ(model.ShownButtons(kDraw), (std::vector<std::int32_t>{20450, 20451, 20452, 20453, 20454, kSettings, 20501}));
    EXPECT_TRUE(model.IsAddedButton(kDraw, kSettings));
    EXPECT_FALSE(model.IsAddedButton(kDraw, 20450));
    EXPECT_FALSE(model.IsDefault(kDraw));

    // Removing an own button hides it; adding it back shows it in its own place.
    EXPECT_TRUE(model.RemoveButton(kDraw, 20451));
    // The button is hidden already, so there is nothing to remove and the result is false.
    EXPECT_FALSE(model.RemoveButton(kDraw, 20451));
    // Buttons() still counts the hidden one: five own buttons and two added ones. ShownButtons()
    // would give six here.
    EXPECT_EQ(model.Buttons(kDraw).size(), 7u);
    EXPECT_TRUE(model.AddButton(kDraw, 20451));
    EXPECT_EQ(model.ShownButtons(kDraw)[1], 20451);
    EXPECT_TRUE(model.RemoveButton(kDraw, kSettings));
    EXPECT_TRUE(model.RemoveButton(kDraw, 20501));
    // The hidden button is back and both added ones are gone, so nothing is left that differs from
    // the start.
    EXPECT_TRUE(model.IsDefault());

    model.AddButton(kZoom, kImport);
    model.ResetToolbar(kZoom);
    // Reset also takes off added commands, which leaves the zoom toolbar's eight own buttons.
    EXPECT_EQ(model.ShownButtons(kZoom).size(), 8u);
}

TEST(ToolbarCustomize, UserToolbarsTakeTheLowestFreeOfTenIdsAndKeepTheirOwnCommands)
{
    CToolbarCustomization model = WithMenuCommands();
    std::vector<std::int32_t> ids;
    // Fills every place, so that the next call has no id left and returns 0.
    for (std::size_t i = 0; i < kMaxUserToolbars; ++i)
        ids.push_back(model.CreateUserToolbar("Bar " + std::to_string(i)));
    EXPECT_EQ(ids.front(), 59432);
    EXPECT_EQ(ids.back(), 59441);
    EXPECT_EQ(model.CreateUserToolbar("eleventh"), 0);
    EXPECT_EQ(model.UserToolbars().size(), 10u);

    // Frees an id in the middle. A second delete fails, and the next toolbar created takes exactly
    // this id and not one past the end.
    EXPECT_TRUE(model.DeleteUserToolbar(59434));
    EXPECT_FALSE(model.DeleteUserToolbar(59434));
    EXPECT_EQ(model.CreateUserToolbar("again"), 59434);
    EXPECT_EQ(model.FindUserToolbar(59434)->name, "again");
    // Renaming cleans the name as well: the blanks and the tab around it go.
    EXPECT_TRUE(model.RenameUserToolbar(59434, "  Mine\t "));
    EXPECT_EQ(model.FindUserToolbar(59434)->name, "Mine");
    // 129 is not the id of a user toolbar, and only those can be renamed.
    EXPECT_FALSE(model.RenameUserToolbar(129, "Standard"));

    EXPECT_TRUE(model.AddButton(59434, kImport));
    EXPECT_TRUE(model.AddButton(59434, kSaveAs));
    EXPECT_FALSE(model.AddButton(59434, 20450)); // a toolbar button, not a menu command
    EXPECT_EQ(model.ShownButtons(59434), (std::vector<std::int32_t>{kImport, kSaveAs}));
    EXPECT_TRUE(model.IsAddedButton(59434, kSaveAs));
    // Reset All is about the built-in toolbars: user toolbars keep their commands.
    model.ResetAll();
    // The count would be 0 if ResetAll() treated commands on user toolbars like those added to
    // built-in ones.
    EXPECT_EQ(model.Buttons(59434).size(), 2u);
    EXPECT_TRUE(model.RemoveButton(59434, kImport));
    EXPECT_EQ(model.Buttons(59434), (std::vector<std::int32_t>{kSaveAs}));
    EXPECT_TRUE(model.DeleteUserToolbar(59434));
    EXPECT_FALSE(model.AddButton(59434, kImport));
}

TEST(ToolbarCustomize, StoredValuesRoundTripAndDeletedUserToolbarsLoseTheirKeys)
{
    CToolbarCustomization model = WithMenuCommands();
    model.SetShown(kZoom, 20502, false);
    model.AddButton(kZoom, kSettings);
    const std::int32_t first = model.CreateUserToolbar("Geometry, import");
    // Created only to be deleted: its id 59433 must then appear in the exported values without a
    // text, so that a name stored earlier does not bring the toolbar back.
    const std::int32_t second = model.CreateUserToolbar("");
    model.AddButton(first, kImport);
    model.AddButton(first, kSaveAs);
    model.DeleteUserToolbar(second);
    model.SetTextLabels(true);

    const CToolbarCustomization::StoredValues values = model.ExportValues();
    EXPECT_EQ(values.at("/Toolbars/Hidden462"), "20502");
    EXPECT_EQ(values.at("/Toolbars/Added462"), "3410");
    // The name holds a comma, which separates entries in the button lists. It has to come back as
    // one name.
    EXPECT_EQ(values.at("/Toolbars/UserName59432"), "Geometry, import");
    EXPECT_EQ(values.at("/Toolbars/UserButtons59432"), "31447,57604");
    EXPECT_FALSE(values.at("/Toolbars/UserName59433").has_value()); // removed from the file
    EXPECT_EQ(values.at("/Toolbars/TextLabels"), "1");

    CToolbarCustomization again = WithMenuCommands();
    // Keys that were not exported give nullopt, just like keys exported without a value, so the
    // import sees both as absent.
    again.ImportValues([&](const std::string& key) { return values.contains(key) ? values.at(key) : std::nullopt; });
    EXPECT_TRUE(again == model);
    again.SetTextLabels(false);
    EXPECT_FALSE(again == model);
}

TEST(ToolbarCustomize, DamagedOrHostileStoredValuesGiveASaneSetOfToolbars)
{
    std::string many;
    // Every third entry is 31447 and the others are their own index. The allowed commands
    // therefore first appear as 31447 (at 0), 3410, 20501 and 57604, since none of the last three
    // is divisible by 3. That is the order expected of the toolbar's buttons below.
    for (int i = 0; i < 200000; ++i)
        many += std::to_string(i % 3 == 0 ? kImport : i) + ",";
    const std::map<std::string, std::string> file = {
        {"/Toolbars/UserName59432", std::string("  Tabs\tand\nbreaks\x7f  ")},
        {"/Toolbars/UserButtons59432", many},             // huge, mostly unknown, repeats
        {"/Toolbars/UserButtons59433", "31447"},          // buttons without a toolbar
        {"/Toolbars/UserName59431", "below the range"},   // not a user toolbar id
        {"/Toolbars/UserName59442", "above the range"},
        {"/Toolbars/UserName59441", std::string(500, 'x')},
        {"/Toolbars/UserName59440", ""},
        {"/Toolbars/Added462", "20501,20501,3410,-3410,3410x,99999999999,57604"}, // own button, repeats, junk
        {"/Toolbars/Added4711", "3410"},                  // no such toolbar
        {"/Toolbars/TextLabels", "yes"},
    };
    CToolbarCustomization model = WithMenuCommands();
    model.ImportValues([&](const std::string& key) -> std::optional<std::string> {
        const auto it = file.find(key);
        return it == file.end() ? std::nullopt : std::optional(it->second);
    });
    // Only 59432, 59440 and 59441 remain. A name makes a toolbar, even an empty one, while buttons
    // alone do not, and ids outside 59432 to 59441 are ignored.
    ASSERT_EQ(model.UserToolbars().size(), 3u);
    EXPECT_EQ(model.UserToolbars()[0].windowId, 59432);
    // Control characters are dropped without a blank in their place, so the words run together.
    EXPECT_EQ(model.UserToolbars()[0].name, "Tabsandbreaks");
    EXPECT_EQ(model.UserToolbars()[0].buttons, (std::vector<std::int32_t>{kImport, kSettings, 20501, kSaveAs})); // each allowed command once
    EXPECT_EQ(model.UserToolbars()[1].windowId, 59440);
    EXPECT_EQ(model.UserToolbars()[1].name, "");
    EXPECT_EQ(model.UserToolbars()[2].name, std::string(kMaxToolbarNameLength, 'x'));
    EXPECT_EQ(model.ShownButtons(kZoom).size(), 10u); // eight own, 3410 and 57604 once each
    EXPECT_EQ(model.Buttons(kZoom).back(), kSaveAs);
    EXPECT_FALSE(model.TextLabels());
    // The stray buttons stored for 59433 did not claim that id, so it is the lowest free one.
    EXPECT_EQ(model.CreateUserToolbar("new"), 59433);
}

TEST(ToolbarCustomize, NamesAreCutAtWholeCharacters)
{
    // 63 letters and one two-byte character fit; the next character is cut whole.
    const std::string umlaut = "\xC3\xA4";
    // 65 characters in 67 bytes. The expected result keeps 64 characters in 65 bytes; a cut
    // between the two bytes of the last character would leave invalid UTF-8.
    const std::string name = std::string(63, 'a') + umlaut + umlaut;
    EXPECT_EQ(CleanToolbarName(name), std::string(63, 'a') + umlaut);
    EXPECT_EQ(CleanToolbarName(" \t "), "");
}

TEST(ToolbarCustomize, ButtonsThatShareAShortTextAreNamedByTheirStatusText)
{
    RegisterAppStrings();
    // The Standard toolbar's undo command and undo history are both "Undo" on their buttons.
    const auto texts = [](std::int32_t command) {
        const std::string text = LoadResString(static_cast<std::uint32_t>(command)).ToUtf8();
        const std::size_t at = text.find('\n');
        return SButtonTexts{at == std::string::npos ? text : text.substr(at + 1), text.substr(0, at)};
    };
    const SButtonTexts standard[] = {texts(57644), texts(57643), texts(31445)};
    // "Redo" occurs once and stays short. The two entries that would both read "Undo" take their
    // status texts instead.
    EXPECT_EQ(DistinctEntryTexts(standard), (std::vector<std::string>{"Redo", "Undo the last action", "Undo history"}));
    // An entry without a status text has nothing to switch to and keeps its short one. The other
    // entry still changes, so the two can be told apart.
    const SButtonTexts sameWithoutStatus[] = {{"Copy", ""}, {"Copy", "Copy as image"}};
    EXPECT_EQ(DistinctEntryTexts(sameWithoutStatus), (std::vector<std::string>{"Copy", "Copy as image"}));
}

} // namespace
