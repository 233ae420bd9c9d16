// The geometry rebuild of a plan: the exact-product fit, the 3D products and tool segments,
// the surfaces built in parallel with the same result on any thread count, and a new plan
// built whole.

#include "PlanFixtures.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/BezSurf.h"
#include "platform/ParallelFor.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plantest;

namespace {

// Restores the team size of later loops.
struct SThreadCount {
    // Sets the team size for one scope. The destructor passes 0 and not the earlier count, so an
    // outer instance would not get its value back after an inner one ends.
    explicit SThreadCount(int n) { platform::SetParallelThreadCount(n); }
    ~SThreadCount() { platform::SetParallelThreadCount(0); }
};

// Flattens the lengths of the visited passes into one vector, in visiting order and then by
// position, so that two plan states can be compared with a plain ==.
std::vector<double> Lengths(const CKaliberplan& plan)
{
    std::vector<double> out;
    plan.ForEachPass([&](CWalzprodukt* p) {
        for (int j = 0; j < p->GetSize(); ++j)
            out.push_back(p->GetAt(j)->GetParams().length);
    });
    return out;
}

} // namespace

TEST(PlanRebuild, ExactProductsFitTheFinishedVolumesOrTakeTenSteps)
{
    std::unique_ptr<CKaliberplan> plan = BuildPlan(2, ThreeRounds());
    // Both are put into the opposite state first, so the flags found after the build can come only
    // from the build itself.
    plan->SetDirty(0);
    plan->SetToolsBuilt(true);
    plan->BuildProductsExact();
    EXPECT_EQ(plan->GetDirty() & (DIRTY_PRODUCTS | DIRTY_TOOLS | DIRTY_GEOMETRY),
              DIRTY_PRODUCTS | DIRTY_TOOLS | DIRTY_GEOMETRY);
    EXPECT_FALSE(plan->GetToolsBuilt());
    CWalzprodukt* finished = plan->GetLastProduct();
    const double k = plan->GetWarmFactor();
    // One iteration count for each pass before the finished product: the plan has products 0 to 2,
    // and 0 and 1 are fitted against 2.
    ASSERT_EQ(plan->GetLastFitIterations().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CWalzprodukt* p = plan->GetProduct(i);
        p->UpdateVolumes();
        // The thermal factors act on lengths, so their ratio enters a volume cubed: a ratio of
        // 1.01 raises the target volume by about 3.03 %.
        const double scale = std::pow(plan->ThermalFactor(i) / k, 3.0);
        const int iterations = plan->GetLastFitIterations()[i];
        EXPECT_GE(iterations, 1);
        // Columns 0 and 1 are left out because the fit does not act on them; a finished product
        // with only those two positions fits nothing, as the second half of the test shows.
        for (int j = 2; j < p->GetSize(); ++j) {
            const double target = finished->GetAt(j)->GetParams().volume * scale;
            const double v = p->GetAt(j)->GetParams().volume;
            ASSERT_TRUE(std::isfinite(v));
            // A fit that used all ten steps may have stopped before it converged, so closeness is
            // demanded only below ten. The volume must be finite in either case.
            if (iterations < 10) {
                EXPECT_NEAR(v / target, 1.0, 1e-4) << "column " << j;
            }
        }
    }

    // A finished product of two positions fits nothing: no length changes.
    std::unique_ptr<CKaliberplan> two =
        BuildPlan(2, {{SECTION_ROUND, 400.0, 0.0}, {SECTION_ROUND, 300.0, 50.0}});
    // Taken before the call, because the build works on the plan in place.
    const std::vector<double> before = Lengths(*two);
    two->BuildProductsExact();
    EXPECT_EQ(Lengths(*two), before);
    for (int n : two->GetLastFitIterations())
        EXPECT_EQ(n, 0);
}

TEST(PlanRebuild, ProductsGroupKeepsOneMemberPerProductColouredByItsPlace)
{
    std::unique_ptr<CKaliberplan> plan = BuildPlan(2, ThreeRounds());
    // A product without a position has no solid; its member stays, empty and named.
    plan->GetProduct(1)->RemovePositions(0, plan->GetProduct(1)->GetSize());
    // The build still reports 1 although one product has no positions; the 0 further down belongs
    // to a plan without products.
    ASSERT_EQ(plan->Build3DProducts(), 1);
    const CGroupArray* g = plan->Get3DProducts();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetName(), CString("3D-Products"));
    // Member index equals product index. Dropping the empty product would move product 2 to index
    // 1 and break both the colour and the placement checks.
    ASSERT_EQ(g->GetSize(), 3);
    const auto* empty = dynamic_cast<const CGroupArray*>(g->GetAt(1));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_EQ(empty->GetName(), plan->GetProduct(1)->FormatName(false));
    // A group passes its colour to its members.
    const auto colour = [&](int j) { return dynamic_cast<const CGroupArray*>(g->GetAt(j))->GetAt(0)->GetColor(); };
    // Only the outer products are asked, since the emptied member 1 has no child whose colour
    // could be read.
    EXPECT_EQ(colour(0), 0x00ffffu);
    EXPECT_EQ(colour(2), 0xffffffu);
    // Each product at its display place: later passes further along z.
    const SBox3D b0 = g->GetAt(0)->GetBoundingBox();
    const SBox3D b2 = g->GetAt(2)->GetBoundingBox();
    // Strictly less: the two solids must not even touch along z, with the place of the empty
    // product between them.
    EXPECT_LT(b0.zmax, b2.zmin);
    EXPECT_EQ(plan->GetProduct(2)->GetPlacement().product_offset.y, 0.0);

    CKaliberplan none;
    EXPECT_EQ(none.Build3DProducts(), 0);
    EXPECT_EQ(none.Build3DToolSegments(), 0);
}

TEST(PlanRebuild, SurfacesAndToolsAreTheSameOnOneAndTwoThreadsAndHintsReachTheOwnerInOrder)
{
    std::vector<std::vector<SHintCall>> heard;
    std::vector<std::vector<CVertex>> points;
    // Each turn builds a plan of its own from the same fixture, so no cache filled with one thread
    // can serve the run with two.
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        SThreadCount count(threads);
        std::unique_ptr<CKaliberplan> plan = BuildPlan(2, ThreeRounds());
        CRecordingOwner owner;
        plan->SetOwner(&owner);
        ASSERT_EQ(plan->Build3DToolSegments(), 1);
        EXPECT_TRUE(plan->GetToolsBuilt());
        // Passes 1 and 2 each give an upper and a lower segment.
        std::vector<CVertex> p;
        // Sampling the middle of each cached surface compares the geometry itself. A key without a
        // surface adds no point, so a surface missing in one run also makes the vectors differ in
        // length.
        plan->ForEachPass([&](CWalzprodukt* product) {
            for (unsigned key : {5u, 9u, 6u, 10u})
                if (const auto* s = dynamic_cast<const CBezSurf*>(product->GetCachedGeometry(key)))
                    p.push_back(s->Evaluate(0.5, 0.5));
        });
        // The box corners cover the finished tool segments as a whole, which the samples from the
        // per-product caches do not reach.
        const SBox3D box = plan->Get3DToolSegments()->GetBoundingBox();
        p.push_back(CVertex(box.xmin, box.ymin, box.zmin));
        p.push_back(CVertex(box.xmax, box.ymax, box.zmax));
        points.push_back(p);
        // Copied, because the recording owner ends with this turn of the loop.
        heard.push_back(owner.calls);
        EXPECT_EQ(owner.depth, 0);
    }
    EXPECT_EQ(points[0], points[1]);
    // Compares the sequence of the hints and not just their number, so a hint delivered in the
    // order in which threads happen to finish would fail here.
    EXPECT_EQ(heard[0], heard[1]);
}

TEST(PlanRebuild, ExactProductsAreBitIdenticalOnAnyThreadCount)
{
    std::vector<std::vector<double>> lengths;
    std::vector<std::vector<SHintCall>> heard;
    std::vector<std::uint32_t> dirty;
    // Four threads outnumber the three passes of this plan, so the case of a team larger than the
    // work is covered too.
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        SThreadCount count(threads);
        std::unique_ptr<CKaliberplan> plan = BuildPlan(3, ThreeRounds());
        CRecordingOwner owner;
        plan->SetOwner(&owner);
        plan->SetDirty(0);
        plan->BuildProductsExact();
        lengths.push_back(Lengths(*plan));
        heard.push_back(owner.calls);
        dirty.push_back(plan->GetDirty());
        // The owner is declared after the plan and is therefore destroyed first; detaching it
        // leaves the plan no pointer to a dead object.
        plan->SetOwner(nullptr);
    }
    for (std::size_t k = 1; k < lengths.size(); ++k) {
        // Compared without a tolerance: a sum taken in another order can differ in its last bits,
        // and that already counts as a failure. The first entry, from one thread, is the
        // reference.
        EXPECT_EQ(lengths[k], lengths[0]);
        EXPECT_EQ(heard[k], heard[0]);
        EXPECT_EQ(dirty[k], dirty[0]);
    }
}

TEST(PlanRebuild, ALoopIterationLeavesOtherPassesAndThePlansFlagsToTheReplay)
{
    std::unique_ptr<CKaliberplan> plan = BuildPlan(2, ThreeRounds());
    CRecordingOwner owner;
    plan->SetOwner(&owner);
    // The next pass's tool at a position is milled against this pass's groove there.
    CWalzposition& own = *plan->GetProduct(1)->GetAt(1);
    CWalzposition& next = *plan->GetProduct(2)->GetAt(1);
    // Asking for both grooves fills the caches. The tool surface of the next pass has to exist
    // before the change, or the later checks could not tell a kept cache from one never built.
    ASSERT_TRUE(own.GetSectionSurface(CACHE_LOWER_GROOVE));
    ASSERT_TRUE(next.GetSectionSurface(CACHE_LOWER_GROOVE));
    plan->SetDirty(0);
    plan->SetToolsBuilt(true);
    {
        // Three covers the product indices 0 to 2. While this object lives, effects beyond an
        // iteration's own pass are held back until Replay.
        CKaliberplan::CHintDeferral deferral(*plan, 3);
        {
            // Marks the change below as the work of iteration 1, the index of the product that own
            // belongs to.
            const CKaliberplan::CHintDeferral::CIteration scope(deferral, 1);
            SRPParams params = own.GetParams();
            params.length += 1.0;
            ASSERT_EQ(own.SetParams(params), 0);
            EXPECT_FALSE(own.GetSurface(POSITION_TOOL_SURFACE)) << "its own pass's caches go at once";
        }
        EXPECT_TRUE(next.GetSurface(POSITION_TOOL_SURFACE)) << "another pass's caches wait";
        // The iteration has ended but Replay has not run: the plan's flags still hold the values
        // set above, and the owner has heard nothing.
        EXPECT_EQ(plan->GetDirty(), 0u);
        EXPECT_TRUE(plan->GetToolsBuilt());
        EXPECT_TRUE(owner.calls.empty());
        deferral.Replay();
    }
    // Replay carries out what was held back, so the neighbour's tool surface, milled against the
    // old groove, is dropped only now.
    EXPECT_FALSE(next.GetSurface(POSITION_TOOL_SURFACE));
    EXPECT_EQ(plan->GetDirty() & (DIRTY_TOOLS | DIRTY_GEOMETRY | DIRTY_PRODUCTS),
              DIRTY_TOOLS | DIRTY_GEOMETRY | DIRTY_PRODUCTS);
    EXPECT_FALSE(plan->GetToolsBuilt());
    ASSERT_FALSE(owner.calls.empty());
    // The replayed hint names the pass that was changed, not the neighbour whose cache was
    // dropped.
    EXPECT_EQ(owner.calls.front().pass, 1);
    plan->SetOwner(nullptr);
}

TEST(PlanRebuild, NewPlanIsBuiltWhole)
{
    CKaliberplan plan;
    ASSERT_EQ(plan.InitNew(), 1);
    ASSERT_TRUE(plan.Get3DProducts());
    // Products run from index 0 to the pass count, which makes one more than there are passes.
    EXPECT_EQ(plan.Get3DProducts()->GetSize(), plan.GetPassCount() + 1);
    ASSERT_TRUE(plan.Get3DToolSegments());
    EXPECT_TRUE(plan.GetToolsBuilt());
}

TEST(PlanRebuild, FilletsFollowTheFinishedProductAndASectionWithoutAreaKeepsTheScaledRadius)
{
    std::unique_ptr<CKaliberplan> plan = BuildPlan(2, ThreeRounds());
    CWalzprodukt* finished = plan->GetLastProduct();
    SRPParams fp = finished->GetAt(2)->GetParams();
    fp.fillet_radius = 4.0;
    finished->GetAt(2)->SetParams(fp);
    const double stock = plan->GetStock()->GetSize(1, 0);
    // Takes a length from the finished product's thermal factor to that of pass 1.
    const double c = plan->ThermalFactor(1) / plan->ThermalFactor(2);
    // Keeps the two outcomes apart: with the stock size above the scaled radius, no single value
    // could meet both the first and the last expectation.
    ASSERT_GT(stock, 4.0 * c);

    CWalzprodukt* p = plan->GetProduct(1);
    p->AdoptFinishedFillets();
    // This pass's section is 25 % larger than the finished one: at least the stock size.
    EXPECT_EQ(p->GetAt(2)->GetParams().fillet_radius, stock);
    EXPECT_EQ(p->GetAt(2)->GetParams().height_fillet_radius, stock);

    SCSData zero = p->GetSectionData(2);
    // Without an area there is no ratio to the finished section, so only the thermal scaling of
    // the radius is left.
    zero.area = 0.0;
    p->GetAt(2)->GetQuerschnitt()->OverwriteCSdata(zero);
    // The second call starts again from the finished product's 4.0 and not from the stock size
    // that the first call left in this position.
    p->AdoptFinishedFillets();
    EXPECT_DOUBLE_EQ(p->GetAt(2)->GetParams().fillet_radius, 4.0 * c);
}

TEST(PlanRebuild, ElongationReadsThePassCountAtEachCall)
{
    std::unique_ptr<CKaliberplan> plan = BuildPlan(2, ThreeRounds());
    // The function is fetched once and called again after each SetPassCount, so a count captured
    // at this point would give wrong results below.
    const std::function<double(int)> f = plan->ConnectMassDist();
    const SRMData& d = plan->GetStock()->GetData();
    // An index of -1 takes the whole shrinkage, as the last pass does. Index 1 of 2 passes takes
    // half of it.
    EXPECT_DOUBLE_EQ(f(-1), 1.0 + d.thermal_expansion - d.thermal_shrinkage);
    EXPECT_DOUBLE_EQ(f(1), 1.0 + d.thermal_expansion - d.thermal_shrinkage / 2.0);
    // Index 3 lies beyond a count of 2 and yields the neutral factor 1. With a count of 4 the same
    // index is valid and takes three quarters of the shrinkage.
    EXPECT_EQ(f(3), 1.0);
    plan->SetPassCount(4);
    EXPECT_DOUBLE_EQ(f(1), 1.0 + d.thermal_expansion - d.thermal_shrinkage / 4.0);
    EXPECT_DOUBLE_EQ(f(3), 1.0 + d.thermal_expansion - 3.0 * d.thermal_shrinkage / 4.0);
    // With no passes there is no share to divide by the count; the result keeps the expansion
    // alone and stays finite.
    plan->SetPassCount(0);
    EXPECT_DOUBLE_EQ(f(0), 1.0 + d.thermal_expansion);
}
