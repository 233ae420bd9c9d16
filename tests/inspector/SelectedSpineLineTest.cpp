/*
 * Edits the spine line of the mass distribution through its page and checks that the points and
 * the separate list of corner radii stay matched by index. The fixture shows the page once with a
 * fake view as the active one; commands then append, insert, delete or digitize, and the grid
 * selection tells insert and delete which point is meant. The digitizing tests change the view's
 * kind or remove it. The last test asks the page maker for the project's kinds of page.
 */
#include "PageFixtures.h"

#include "inspector/PageFactory.h"
#include "inspector/SelectedFP.h"
#include "inspector/SelectedMassDissCurve.h"
#include "inspector/SelectedSpineLine.h"
#include "massdist/MasListItem.h"
#include "massdist/Massenverteilung.h"

using namespace pagetest;
using S = CSelectedSpineLine;

namespace {

// Stands in for a document view. Its kind decides whether digitizing can start, and the tests
// change that kind while the page is shown.
class CFakeView : public CActiveDocumentView {
public:
    CTolmirDoc* GetViewDocument() const override { return nullptr; }
    EDocViewKind GetViewKind() const override { return kind; }
    bool StartSpineDigitizing() override
    {
        // Stores the outcome as well as returning it, so a start under another kind also leaves
        // the flag false.
        digitizing = kind == EDocViewKind::CadImport;
        return digitizing;
    }
    bool IsSpineDigitizing() const override { return digitizing; }
    EDocViewKind kind = EDocViewKind::CadImport;
    bool digitizing = false;
};

struct SpinePage : ::testing::Test {
    SProject project;
    CFakeView view;

    void SetUp() override
    {
        project.ui.activeView = &view;
        project.ui.SetSelectedObject(std::make_unique<S>(), &project.doc);
    }
    CMassenverteilung& MD() { return *project.doc.GetMassenverteilung(); }
    std::int64_t Command(std::uint32_t id) { return project.ui.GetSelectedObject()->OnCommand(id); }
    bool Enabled(std::uint32_t id)
    {
        SCommandState state{id, true, std::nullopt};
        project.ui.GetSelectedObject()->OnUpdateCommandUI(state);
        return state.enabled;
    }
    // Writes both lists straight into the document, also with different lengths, and refills the
    // grid by hand because no command has run that would do it.
    void SetPoints(std::vector<CVertex> points, std::vector<double> radii)
    {
        CCPOwnerLock lock(&project.doc);
        MD().SpinePoints().Points() = std::move(points);
        MD().CornerRadii() = std::move(radii);
        project.ui.GetSelectedObject()->FillPropertyGrid();
    }
    std::uint64_t Id(int point, std::uint16_t kind) { return CSelectedTolmirObject::MakeRowId(point, kind); }
};

} // namespace

TEST_F(SpinePage, AppendStartsAtTheOriginWithTheDefaultRadiusThenCopiesTheLastPoint)
{
    EXPECT_EQ(project.Grid().GetPropertyCount(), 0);
    EXPECT_FALSE(Enabled(S::CMD_DELETE_ALL));
    EXPECT_EQ(Command(S::CMD_APPEND), HINT_REPAINT);
    ASSERT_EQ(MD().SpinePoints().GetSize(), 1);
    EXPECT_EQ(MD().CornerRadii(), std::vector<double>{S::DefaultRadius()});
    EXPECT_EQ(MD().SpineCurve(), nullptr) << "one point draws no curve";
    // The changed radius shows where the next append takes its value from: it copies 12 from the
    // last point instead of using the default again.
    project.Enter(Id(0, S::ROW_RADIUS), 12.0);
    Command(S::CMD_APPEND);
    EXPECT_EQ(MD().CornerRadii(), (std::vector<double>{12.0, 12.0}));
    // Each point has one group in the grid.
    EXPECT_EQ(project.Grid().GetPropertyCount(), 2);
    // Edits and commands of the spine line make no undo records.
    EXPECT_TRUE(project.doc.GetUndoList().empty());
}

TEST_F(SpinePage, InsertAndDeleteActOnTheSelectedPoint)
{
    SetPoints({{0, 0, 0}, {10, 0, 0}, {20, 5, 0}, {30, 5, 0}}, {1, 2, 3, 4});
    EXPECT_FALSE(Enabled(S::CMD_INSERT));
    EXPECT_EQ(Command(S::CMD_INSERT), 0) << "nothing selected";
    // Any row below a point selects that point. The copy goes in behind it, so the radius 3
    // appears twice and the new point at index 3 has the same x of 20.
    project.Grid().SetCurSel(project.Row(Id(2, S::ROW_RADIUS))); // the radius row of point 3
    Command(S::CMD_INSERT);
    ASSERT_EQ(MD().SpinePoints().GetSize(), 5);
    EXPECT_EQ(MD().CornerRadii(), (std::vector<double>{1, 2, 3, 3, 4}));
    EXPECT_EQ(MD().SpinePoints().Points()[3].x, 20.0);
    // The group row of the second point.
    project.Grid().SetCurSel(project.Row(Id(1, S::ROW_POINT))->GetParent());
    Command(S::CMD_DELETE);
    // The second point goes together with its radius 2, and the point with x = 20 moves up to
    // index 1. If one list alone were shortened, the later radii would belong to the wrong points.
    EXPECT_EQ(MD().CornerRadii(), (std::vector<double>{1, 3, 3, 4}));
    EXPECT_EQ(MD().SpinePoints().Points()[1].x, 20.0);
    EXPECT_NE(MD().SpineCurve(), nullptr);
    Command(S::CMD_DELETE_ALL);
    EXPECT_EQ(MD().SpinePoints().GetSize(), 0);
    EXPECT_TRUE(MD().CornerRadii().empty());
}

TEST_F(SpinePage, RadiiMissingFromTheListTakeTheDefaultBeforeAnyAccess)
{
    SetPoints({{0, 0, 0}, {10, 0, 0}, {20, 5, 0}}, {7});
    // The list holds one radius for three points, yet the third row can be shown with the default.
    EXPECT_EQ(project.Value(Id(2, S::ROW_RADIUS)), S::DefaultRadius());
    project.Enter(Id(2, S::ROW_RADIUS), 9.0);
    // Writing index 2 first fills the gap at index 1 with the default, while the given 7 is kept.
    EXPECT_EQ(MD().CornerRadii(), (std::vector<double>{7, S::DefaultRadius(), 9}));
    SetPoints({{0, 0, 0}, {10, 0, 0}}, {});
    Command(S::CMD_APPEND);
    // Both missing radii are filled in before the append adds the third, so the lists have equal
    // length again.
    EXPECT_EQ(MD().CornerRadii(), std::vector<double>(3, S::DefaultRadius()));
    // A row of a point the line no longer has changes nothing.
    CPropertyItem stale(CString("Radius"), 1.0, CString(), Id(9, S::ROW_RADIUS));
    EXPECT_EQ(project.ui.GetSelectedObject()->OnPropertyChanged(&stale), 0u);
}

TEST_F(SpinePage, DigitizingNeedsTheCadView)
{
    EXPECT_TRUE(Enabled(S::CMD_DIGITIZE));
    view.kind = EDocViewKind::PassPlan;
    EXPECT_FALSE(Enabled(S::CMD_DIGITIZE));
    // Sent although the command is disabled; the view must not start digitizing.
    Command(S::CMD_DIGITIZE);
    EXPECT_FALSE(view.digitizing);
    view.kind = EDocViewKind::CadImport;
    Command(S::CMD_DIGITIZE);
    EXPECT_TRUE(view.digitizing);
    // With no active view the page has nothing to ask for its kind, so the command is disabled.
    project.ui.activeView = nullptr;
    EXPECT_FALSE(Enabled(S::CMD_DIGITIZE));
    EXPECT_TRUE(Enabled(S::CMD_IMPORT)) << "the import needs no view";
}

TEST_F(SpinePage, ProjectPagesFillTheirMakerSlots)
{
    {
        CCPOwnerLock lock(&project.doc);
        MD().InsertCurve(0, CMasListItem(&MD()));
    }
    auto curve = MakePage(EPageKind::MassDistCurve, project.doc, 0);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetPageKind(), EPageKind::MassDistCurve);
    // The list holds one curve at index 0, so index 5 yields no page instead of an empty one.
    EXPECT_EQ(MakePage(EPageKind::MassDistCurve, project.doc, 5), nullptr);
    auto fp = MakePage(EPageKind::FinishedProduct, project.doc, 3);
    ASSERT_NE(fp, nullptr);
    // The index given to the maker is kept by the page.
    EXPECT_EQ(fp->GetPageItemIndex(), 3);
    // These kinds are made without an index.
    for (EPageKind kind : {EPageKind::RollingPosition, EPageKind::SpineLine, EPageKind::ToolDimensions,
                           EPageKind::RawMaterial}) {
        auto page = MakePage(kind, project.doc);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetPageKind(), kind);
    }
}
