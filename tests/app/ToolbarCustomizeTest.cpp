#include "app/core/ToolbarCustomize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    model.SetShown(kZoom, 20501, false);
    model.SetShown(kZoom, 20500, false);
    EXPECT_EQ(model.ShownButtons(kZoom), (std::vector<std::int32_t>{20700, 20502, 20503, 20504, 20505, 20506}));
    EXPECT_FALSE(model.IsShown(kZoom, 20501));
    // The same command on another toolbar, and a button the toolbar lacks, are left alone.
    model.SetShown(kDraw, 20501, false);
    model.SetShown(kZoom, 57600, false);
    EXPECT_TRUE(model.IsDefault(kDraw));
    EXPECT_EQ(model.StoredValue(kZoom), "20500,20501");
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
    EXPECT_FALSE(model == CToolbarCustomization());
    model.ResetAll();
    EXPECT_TRUE(model.IsDefault());
    EXPECT_TRUE(model == CToolbarCustomization());
}

TEST(ToolbarCustomize, StoredFormRoundTripsAndIgnoresWhatIsNotAButton)
{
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
        EXPECT_EQ(model.LoadStoredValue(kDraw, c.stored), c.hidden) << c.stored;
        EXPECT_EQ(model.StoredValue(kDraw), c.normalised) << c.stored;
        CToolbarCustomization again;
        again.LoadStoredValue(kDraw, model.StoredValue(kDraw));
        EXPECT_TRUE(again == model) << c.stored;
    }
    CToolbarCustomization model;
    EXPECT_EQ(model.LoadStoredValue(4711, "20450"), 0u); // no such toolbar
    EXPECT_EQ(model.StoredValue(4711), "");
    EXPECT_EQ(HiddenButtonsKey(463), "/Toolbars/Hidden463");
}

} // namespace
