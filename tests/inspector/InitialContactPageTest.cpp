/*
 * Checks the page for the initial contact of one pass against a real document. Values typed into
 * rows are read back from the plan, and a reset has to show in both the plan and the rows. The
 * plan is reached through a CCPOwnerLock held just for each read, so it is released again before
 * the page does its work.
 */
#include "SettingsPagesFixture.h"

#include "document/TolmirDoc.h"
#include "inspector/SelectedInitialContactItem.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include "foundation/StringHelpers.h"
#include "rolling/CPOwner.h"

#include <numbers>

namespace {

class InitialContactPage : public SettingsPagesTest {
protected:
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        ASSERT_TRUE(doc.OnNewDocument());
        Idle();
        CCPOwnerLock lock(&doc);
        ASSERT_NE(lock.GetPlan(), nullptr);
        // Products run from 0 to this number inclusive, so passes + 1 is the first pass that does
        // not exist.
        passes = lock.GetPlan()->GetPassCount();
    }
    void TearDown() override
    {
        // The page goes first because it was given the address of the document. The update thread
        // is stopped next, before the document is destroyed as a member of the fixture.
        frame.SetSelectedObject(nullptr);
        doc.StopUpdateThread();
        SettingsPagesTest::TearDown();
    }
    void Show(std::int32_t pass) { frame.SetSelectedObject(std::make_unique<CSelectedInitialContactItem>(pass), &doc); }
    // Returns a copy, so the caller can compare it after the lock is released. The pass must
    // exist, as the product is not checked for null.
    SICData Contact(std::int32_t pass)
    {
        CCPOwnerLock lock(&doc);
        return lock.GetPlan()->GetProduct(pass)->GetInitialContact();
    }
    CString Name(std::int32_t pass, bool title)
    {
        CCPOwnerLock lock(&doc);
        const CWalzprodukt* product = lock.GetPlan()->GetProduct(pass);
        return title ? product->FormatTitle() : product->FormatName(false);
    }

    CTolmirDoc doc;
    int passes = 0;
};

TEST_F(InitialContactPage, ShowsThePassAndStoresTheUserValues)
{
    ASSERT_GE(passes, 1);
    Show(1);
    EXPECT_EQ(frame.pane.GetCaption(), FillPattern(CString(u"Initial contact for %s"), Name(1, true)));
    EXPECT_EQ(frame.pane.GetToolbarID(), 474u);
    // The workpiece of pass 1 is the product of pass 0, while the segment is pass 1 itself.
    EXPECT_EQ(Shown(CSelectedInitialContactItem::ID_WORKPIECE), Name(0, false));
    EXPECT_EQ(Shown(CSelectedInitialContactItem::ID_SEGMENT), Name(1, true));
    for (std::uint64_t id : {CSelectedInitialContactItem::ID_FRONT_STOP, CSelectedInitialContactItem::ID_BACK_STOP,
                             CSelectedInitialContactItem::ID_SEGMENT_ANGLE})
        EXPECT_FALSE(Row(id)->IsAllowEdit()) << id;
    EXPECT_EQ(Shown(CSelectedInitialContactItem::ID_FILE), "Search file ...");
    // Find gives -1 for no match: the filter must not contain an empty part between two bars.
    EXPECT_EQ(RowAs<CFileProp>(CSelectedInitialContactItem::ID_FILE)->GetFilter().Find(CString(u"||")), -1);

    ASSERT_TRUE(Type(CSelectedInitialContactItem::ID_EXTRA_ANGLE, u"5"));
    // Typed in degrees, stored in radians: 5 becomes about 0.0873.
    EXPECT_DOUBLE_EQ(Contact(1).extra_angle, 5 * std::numbers::pi / 180);
    ASSERT_TRUE(Type(CSelectedInitialContactItem::ID_EXTRA_GAP, u"1.5"));
    EXPECT_EQ(Contact(1).extra_gap, 1.5);
    Click(CSelectedInitialContactItem::ID_EXTERNAL);
    EXPECT_EQ(Contact(1).use_external_geometry, 1);
    CPropertyItem* file = Row(CSelectedInitialContactItem::ID_FILE);
    file->SetValue(CString(u"/data/pass0.stl"));
    // The value was set on the row directly, so the grid is notified by hand to bring the change
    // to the page.
    Grid().OnPropertyChanged(file);
    EXPECT_EQ(Contact(1).external_geometry_file, "/data/pass0.stl");

    // Reset of the whole plan: the defaults, and the rows follow.
    Command(CSelectedInitialContactItem::ID_RESET);
    EXPECT_EQ(Contact(1).extra_gap, 0.0);
    EXPECT_EQ(Number(CSelectedInitialContactItem::ID_EXTRA_GAP), 0.0);
}

TEST_F(InitialContactPage, APassThatIsGoneShowsNothingAndTakesNothing)
{
    Show(passes + 1);
    // The page supplies no name for a missing pass, so the preset caption stays.
    EXPECT_EQ(frame.pane.GetCaption(), "Properties");
    EXPECT_EQ(Shown(CSelectedInitialContactItem::ID_WORKPIECE), "");
    EXPECT_EQ(Shown(CSelectedInitialContactItem::ID_FILE), "");
    // The row itself accepts the text; the loop below shows that no pass took the value.
    ASSERT_TRUE(Type(CSelectedInitialContactItem::ID_EXTRA_GAP, u"3"));
    Command(CSelectedInitialContactItem::ID_RESET);
    for (std::int32_t pass = 1; pass <= passes; ++pass)
        EXPECT_EQ(Contact(pass).extra_gap, 0.0);
    Show(0); // pass 0 has no previous product
    EXPECT_EQ(Shown(CSelectedInitialContactItem::ID_SEGMENT), "");
}

} // namespace
