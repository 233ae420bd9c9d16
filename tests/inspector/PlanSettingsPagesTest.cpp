// The raw-material, tool-dimensions and process-control pages.

#include "PageFixtures.h"

#include "inspector/PageRegistry.h"
#include "inspector/SelectedProcessControl.h"
#include "inspector/SelectedRawMaterial.h"
#include "inspector/SelectedToolDimensions.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"

#include <numbers>

using namespace pagetest;
using RM = CSelectedRawMaterial;
using TD = CSelectedToolDimensions;
using PC = CSelectedProcessControl;

namespace {

// Members are built in declaration order: the project finishes its rebuild before the event
// handlers are registered. The handlers write into members through the captured this, so the
// fixture has to stay in place while the tokens are held.
struct PlanSettings : ::testing::Test {
    SProject project{plantest::RoundOvalRoundPlan()};
    SPlanEvents events;
    int stockEvents = 0;
    std::vector<std::pair<int, int>> productEvents;
    std::vector<CEventHandlerToken> tokens;

    void SetUp() override
    {
        tokens.emplace_back(CEventManager::AddHandler<CRMChangedEvent>([this](CRMChangedEvent*) { ++stockEvents; }));
        tokens.emplace_back(CEventManager::AddHandler<CFPChangedEvent>(
            [this](CFPChangedEvent* e) { productEvents.push_back({e->m_nKind, e->m_nIndex}); }));
    }
    // The idle pass delivers what was still queued when the page was selected, and clearing
    // afterwards leaves only the plan events of the test's own edits. The stock and product
    // records are not cleared here. A failed ASSERT ends this helper only, not the calling test.
    void Show(const char* className)
    {
        project.ui.SetSelectedObject(CreatePage(className), &project.doc);
        ASSERT_NE(project.ui.GetSelectedObject(), nullptr) << className;
        Idle();
        events.plan.clear();
    }
    // Stock and Rolls ask the plan anew on each call, so an expectation sees the data as it is
    // then. A test that needs earlier values copies them first.
    const SRMData& Stock() { return project.Plan().GetStock()->GetData(); }
    const STDData& Rolls() { return project.Plan().GetRollDimensions()->GetData(); }
    // The row has to be in the grid: unlike Value, which falls back to a marker number, this reads
    // the row without a null check.
    std::string Text(std::uint64_t id) { return project.Row(id)->FormatValue().ToUtf8(); }
    // ChooseOption reports the change through the grid itself, so no OnPropertyChanged call
    // follows as it does in Enter and Tick.
    void Choose(std::uint64_t id, int option)
    {
        auto* combo = dynamic_cast<CComboBoxExProp*>(project.Row(id));
        ASSERT_NE(combo, nullptr);
        combo->ChooseOption(option);
    }
};

} // namespace

// The shape is decided before the factor: 0.9684 gives text 30113 for a round but 30115 for a
// square. Otherwise a factor close to a standard takes that standard's text, and 0.97 is near none
// of them.
TEST(RawMaterialWeightRule, FactorsWithinAThousandthNameTheirStandard)
{
    struct SCase {
        std::uint32_t shape;
        double factor;
        std::uint32_t text;
    };
    const SCase cases[] = {
        {SECTION_ROUND, 0.9684, 30113},       // a circle has no factor
        {SECTION_SQUARE, 0.9684, 30115},      // minimum within 0.001
        {SECTION_SQUARE, 0.97, 30116},        // between the standards
        {SECTION_FLAT_SQUARE, 0.9955, 30114}, // maximum
        {SECTION_SQUARE, 0.9816825, 30112},   // mean
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(RM::WeightRuleText(c.shape, c.factor), c.text);
    }
}

// A round stock has its weight rule fixed by the circle formula, so that row starts disabled.
// Choosing square has to rename and enable rows on the page already shown, without selecting it
// again.
TEST_F(PlanSettings, ChoosingSquareRenamesTheSizeAndEnablesTheWeightRows)
{
    Show("CSelectedRawMaterial");
    EXPECT_EQ(project.Row(RM::ROW_SIZE)->GetName().ToUtf8(), "Diameter");
    EXPECT_FALSE(project.Row(RM::ROW_WEIGHT_RULE)->IsEnabled());
    EXPECT_EQ(Text(RM::ROW_WEIGHT_RULE), "1.0 x pi x d² / 4");
    CPropertyItem* shape = project.Row(RM::ROW_SHAPE);
    // SetValue only stores the option and tells nobody; the OnPropertyChanged call after it plays
    // the user's edit and makes the page write the stock.
    shape->SetValue(std::int32_t{1});
    project.ui.pane.OnPropertyChanged(shape);
    EXPECT_EQ(Stock().shape, SECTION_SQUARE);
    EXPECT_EQ(project.Row(RM::ROW_SIZE)->GetName().ToUtf8(), "Edge length of the square [mm]");
    EXPECT_TRUE(project.Row(RM::ROW_WEIGHT_RULE)->IsEnabled());
    EXPECT_TRUE(project.Row(RM::ROW_FACTOR)->IsEnabled());
    EXPECT_EQ(project.UndoTexts(), std::vector<std::string>{"Raw material: Type changed."});
    // The stock, the rows and the undo record are checked before the idle pass, the events after
    // it. One edit gives one stock event and one product event.
    Idle();
    EXPECT_EQ(stockEvents, 1);
    EXPECT_EQ(productEvents, (std::vector<std::pair<int, int>>{{3, -1}}));
}

// Square comes first because the weight rule is disabled for a round. The factor 0.97 then puts
// the rule on "User defined", so that choosing the mean weight is a real change.
TEST_F(PlanSettings, WeightOptionsSetTheFactorAndUserDefinedStoresNothing)
{
    Show("CSelectedRawMaterial");
    CPropertyItem* shape = project.Row(RM::ROW_SHAPE);
    shape->SetValue(std::int32_t{1});
    project.ui.pane.OnPropertyChanged(shape);
    project.Enter(RM::ROW_FACTOR, 0.97);
    EXPECT_EQ(Text(RM::ROW_WEIGHT_RULE), "User defined");
    const double weight = Stock().weight_per_metre;
    Choose(RM::ROW_WEIGHT_RULE, 1); // the mean weight
    EXPECT_DOUBLE_EQ(Stock().fill_factor, RM::kMeanFactor);
    EXPECT_EQ(Text(RM::ROW_FACTOR), "0.982 x edge²");
    EXPECT_DOUBLE_EQ(project.Value(RM::ROW_WEIGHT), Stock().weight_per_metre);
    EXPECT_NE(Stock().weight_per_metre, weight);
    // Counted after the mean weight was chosen, so an equal count below shows that "User defined"
    // adds no undo record; the factor stays at the mean as well.
    const std::size_t records = project.UndoTexts().size();
    Choose(RM::ROW_WEIGHT_RULE, 3); // user defined
    EXPECT_DOUBLE_EQ(Stock().fill_factor, RM::kMeanFactor);
    EXPECT_EQ(project.UndoTexts().size(), records);
}

// The rows take percent and the stock stores fractions: 2.5 is stored as 0.025. Multiplying the
// expansion by 100 therefore enters a contraction equal to it, which is refused. The valid edit at
// the end shows that the page still takes values after a refusal.
TEST_F(PlanSettings, ARejectedStockRecordsAndPostsNothing)
{
    Show("CSelectedRawMaterial");
    project.Enter(RM::ROW_CONTRACTION, Stock().thermal_expansion * 100);
    Idle();
    EXPECT_TRUE(project.UndoTexts().empty());
    EXPECT_EQ(stockEvents, 0);
    EXPECT_TRUE(productEvents.empty());
    project.Enter(RM::ROW_EXPANSION, 2.5);
    EXPECT_DOUBLE_EQ(Stock().thermal_expansion, 0.025);
}

// Ticking the flag copies nothing; the next width entered in one of the rows, here the third, goes
// to all five segments.
TEST_F(PlanSettings, SameSizeGroupsTakeOneValueForAllFiveSegments)
{
    Show("CSelectedToolDimensions");
    const STDData before = Rolls();
    project.Tick(TD::ROW_SAME_WIDTH, 1);
    for (int k = 0; k < ROLL_SEGMENT_COUNT; ++k)
        EXPECT_EQ(Rolls().segment_width[k], before.segment_width[k]) << "the flag alone changes no width";
    project.Enter(TD::ROW_WIDTH_FIRST + 2, 80.0);
    for (int k = 0; k < ROLL_SEGMENT_COUNT; ++k)
        EXPECT_EQ(Rolls().segment_width[k], 80.0);
    // The other width rows get their new number from the event, so they are read only after the
    // idle pass.
    Idle();
    EXPECT_EQ(project.Value(TD::ROW_WIDTH_FIRST), 80.0) << "the event refreshes every row";

    // Only the width flag is ticked. An angle is converted on its way in, 45 degrees to pi / 4,
    // and none of the tool edits in this test leaves an undo record.
    project.Enter(TD::ROW_ANGLE_FIRST + 1, 45.0);
    EXPECT_DOUBLE_EQ(Rolls().segment_angle[1], std::numbers::pi / 4);
    EXPECT_TRUE(project.UndoTexts().empty());
}

// Ten degrees are stored as about 0.1745 radians. Reading the row after the idle pass also checks
// the way back, since the refresh converts the stored angle again.
TEST_F(PlanSettings, TheDefaultDraftAngleIsShownInDegreesAndStoredInRadians)
{
    Show("CSelectedToolDimensions");
    project.Enter(TD::ROW_DRAFT_ANGLE, 10.0);
    EXPECT_DOUBLE_EQ(Rolls().default_draft_angle, DegToRad(10.0));
    Idle();
    EXPECT_DOUBLE_EQ(project.Value(TD::ROW_DRAFT_ANGLE), 10.0);
}

TEST_F(PlanSettings, AnotherDocumentsToolEventRefreshesFromTheOwnDocument)
{
    Show("CSelectedToolDimensions");
    {
        // The new flash size goes straight into the plan, past the page, so the row can show it
        // only after a refresh.
        CCPOwnerLock lock(&project.doc);
        STDData d = Rolls();
        d.flash_size = 7.0;
        project.Plan().GetRollDimensions()->SetDataDirect(d);
    }
    CTolmirDoc other;
    // SendEvent runs the handlers before it returns, so no idle pass is needed. The event names
    // the other document, yet the value 7.0 can only come from the page's own.
    CEventManager::SendEvent(CTDChangedEvent(&other, 65));
    EXPECT_EQ(project.Value(TD::ROW_FLASH_SIZE), 7.0);
}

TEST_F(PlanSettings, ProcessControlEditsPostOneEventEach)
{
    Show("CSelectedProcessControl");
    ASSERT_EQ(project.Plan().GetPrePassCount(), 0);
    Choose(PC::ROW_STRATEGY, 1); // roll 2 times in the first tool
    // The new strategy takes effect at once: two pre-passes, and the old passes and the first
    // product are gone before any rebuild.
    EXPECT_EQ(project.Plan().GetPrePassCount(), 2);
    EXPECT_EQ(project.Plan().GetPassCount(), 0);
    EXPECT_EQ(project.Plan().GetProduct(0), nullptr);
    Choose(PC::ROW_STRATEGY, 1);
    Choose(PC::ROW_PASSES, 3);
    EXPECT_EQ(project.Plan().GetFixedPassCountFlag(), 1);
    EXPECT_EQ(project.Plan().GetFixedPassCount(), 3);
    // Option 0 takes back the fixed count: both the flag and the number return to 0, where option
    // 3 had set 1 and 3.
    Choose(PC::ROW_PASSES, 0);
    EXPECT_EQ(project.Plan().GetFixedPassCountFlag(), 0);
    EXPECT_EQ(project.Plan().GetFixedPassCount(), 0);
    CPropertyItem* old = project.Row(PC::ROW_OLD_DATABASE);
    old->SetValue(true);
    project.ui.pane.OnPropertyChanged(old);
    EXPECT_EQ(project.Plan().GetDatabase(), 0);
    Idle();
    // Five edits, five events: the strategy twice, the pass count twice and the database once.
    // Choosing the same strategy again counts too.
    EXPECT_EQ(events.plan, std::vector<SPlanEvents::SEvent>(5, {-1, -1, 2}));
    EXPECT_TRUE(project.UndoTexts().empty());
}

// Every computed row of the raw-material page follows an edit of what it derives from, an undo
// made elsewhere and a rebuild of the plan; the expected values are the formulas of the bar.
TEST_F(PlanSettings, RawMaterialComputedRowsFollowEveryEditOfTheirSources)
{
    Show("CSelectedRawMaterial");
    // Works the expected values out from the stored stock alone, so a row that missed a refresh
    // differs from them.
    const auto expectComputedRows = [this](const char* what) {
        SCOPED_TRACE(what);
        const SRMData d = Stock();
        const double c = 1.0 + d.thermal_expansion;
        // Expansion widens the bar and the scale is taken off both sides: size 100, expansion 0.02
        // and scale 0.3 give 102 - 0.6 = 101.4.
        const double warm = d.size * c - 2.0 * d.oxide_layer;
        const auto area = [&](double size) {
            return d.shape == SECTION_ROUND ? std::numbers::pi / 4.0 * size * size : d.fill_factor * size * size;
        };
        double total = 0.0;
        {
            CCPOwnerLock lock(&project.doc);
            total = lock.GetPlan()->GetProduct(0)->TotalLength();
        }
        // The product's total length is brought back to the cold bar: with expansion 0.02 and
        // contraction 0.005 it is divided by 1.015.
        const double cold = total / (c - d.thermal_shrinkage);
        EXPECT_NEAR(project.Value(RM::ROW_AREA_COLD), area(d.size), 1e-9);
        EXPECT_NEAR(project.Value(RM::ROW_AREA_WARM), area(warm), 1e-9);
        EXPECT_NEAR(project.Value(RM::ROW_LENGTH_COLD), cold, 1e-9);
        EXPECT_NEAR(project.Value(RM::ROW_LENGTH_WARM), c * cold, 1e-9);
        // The factor 1e-6 turns mm² into m²: a round of 100 mm has about 7854 mm², which at
        // density 7000 weighs about 54.98 per metre.
        EXPECT_NEAR(project.Value(RM::ROW_WEIGHT), area(d.size) * d.density * 1e-6, 1e-9);
    };
    expectComputedRows("as filled");
    const double areaBefore = project.Value(RM::ROW_AREA_COLD);
    struct SEdit {
        std::uint64_t row;
        double value;
    };
    // Expansion and contraction are in percent. The expansion of 2.0 is entered before the
    // contraction of 0.5, so the two are never equal, which the stock refuses.
    const SEdit edits[] = {{RM::ROW_SIZE, Stock().size + 0.1}, {RM::ROW_SCALE, 0.3},
                           {RM::ROW_EXPANSION, 2.0},           {RM::ROW_CONTRACTION, 0.5},
                           {RM::ROW_DENSITY, 7000.0}};
    for (const SEdit& edit : edits) {
        project.Enter(edit.row, edit.value);
        expectComputedRows(project.Row(edit.row)->GetName().ToUtf8().c_str());
    }
    // Guards the comparison itself: the size edit must really have moved the area.
    EXPECT_NE(project.Value(RM::ROW_AREA_COLD), areaBefore);
    CPropertyItem* shape = project.Row(RM::ROW_SHAPE);
    shape->SetValue(std::int32_t{1}); // square
    project.ui.pane.OnPropertyChanged(shape);
    expectComputedRows("square");
    project.Enter(RM::ROW_FACTOR, 0.97);
    expectComputedRows("factor");

    // The rebuild gives the first product its new lengths; the page takes them.
    project.doc.FinishPendingRebuild();
    if (CSelectedObject* page = project.ui.GetSelectedObject())
        page->OnDocumentRebuilt();
    expectComputedRows("rebuilt");

    // An undo changes the stock behind the page.
    ASSERT_TRUE(project.doc.Undo());
    Idle();
    expectComputedRows("undone");
}
