/*
 * Builds rolling plans of one, three and nine passes, turns their products into curves of a
 * CMassenverteilung and checks the order, names, points and stamps that result. Dirty bits on the
 * products steer both updates: DIRTY_MASS_CURVES makes UpdateMassDistCurves look at a product,
 * DIRTY_SECTION_POSITIONS on the last product does the same for UpdateMassDistPositions, and a
 * completed update clears the bit. The steps inside a test build on each other, so a curve index
 * holds only for the list as the step before left it.
 */
#include "MassDistFixtures.h"
#include "../rolling/PlanFixtures.h"

#include "massdist/MassDisStrings.h"
#include "massdist/PlanCurves.h"

#include <vector>

using namespace mdtest;
using plantest::BuildPlan;
using plantest::ThreeRounds;

namespace {

// The type numbers in list order, so one comparison checks the number, kind and order of the
// curves together.
std::vector<std::int32_t> Types(const CMassenverteilung& md)
{
    std::vector<std::int32_t> out;
    for (std::int64_t i = 0; i < md.Curves().GetSize(); ++i)
        out.push_back(md.Curves()[i].GetProperties().nType);
    return out;
}

// Gives the first match, or -1 when no curve has the type.
std::int64_t IndexOfType(const CMassenverteilung& md, std::int32_t type)
{
    for (std::int64_t i = 0; i < md.Curves().GetSize(); ++i)
        if (md.Curves()[i].GetProperties().nType == type)
            return i;
    return -1;
}

} // namespace

TEST_F(MassDist, PlanCurveTypesStopAfterTheSeventhPass)
{
    struct SRow {
        int pass, passCount, type;
    };
    // Passes 0 to 6 give 6 + pass, later ones -1, but the pass equal to the pass count gives 5.
    // That case comes before the limit: 7 of 9 gives -1, while 7 of 7 and 9 of 9 give 5.
    for (const SRow& r : {SRow{0, 3, 6}, SRow{2, 3, 8}, SRow{3, 3, 5}, SRow{0, 0, 5}, SRow{6, 9, 12}, SRow{7, 9, -1},
                          SRow{8, 9, -1}, SRow{9, 9, 5}, SRow{7, 7, 5}, SRow{20, 30, -1}}) {
        SCOPED_TRACE(testing::Message() << r.pass << " of " << r.passCount);
        EXPECT_EQ(PlanCurveType(r.pass, r.passCount), r.type);
    }
}

TEST_F(MassDist, ThreePassPlanWritesOneCurvePerProductInPassOrder)
{
    auto plan = BuildPlan(3, ThreeRounds());
    CMassenverteilung md;
    // Without a target the call must also leave the dirty bits set, or the next call on the same
    // plan would find nothing to do.
    EXPECT_FALSE(UpdateMassDistCurves(*plan, nullptr));

    ASSERT_TRUE(UpdateMassDistCurves(*plan, &md));
    ASSERT_EQ(Types(md), (std::vector<std::int32_t>{6, 7, 8, 5}));
    // Three passes give four products, 0 to 3. The first and the finished one have colours of
    // their own, the two between share one.
    const std::uint32_t colours[] = {0x808080, 0xFF9C9C, 0xFF9C9C, 0xFF0000};
    for (int pass = 0; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        const CWalzprodukt& product = *plan->GetProduct(pass);
        const CMasListItem& c = md.Curves()[pass];
        const SMDCurveProps& p = c.GetProperties();
        EXPECT_EQ(product.GetDirty() & DIRTY_MASS_CURVES, 0u);
        EXPECT_EQ(c.GetOwner(), &md);
        EXPECT_EQ(p.nColor, colours[pass]);
        EXPECT_EQ(p.bShowValues, pass == 3 ? 1 : 0);
        EXPECT_EQ(p.bVisible, 1);
        EXPECT_EQ(p.nGroup, 0);
        EXPECT_EQ(p.dStart, 0.0);
        EXPECT_GT(p.nTime, 0);
        EXPECT_EQ(p.strName, pass == 3 ? LoadResString(IDS_MD_FINISHED_PRODUCT)
                                       : CString("Pass ") + product.FormatPassName());
        const auto& points = c.GetPoints().Points();
        ASSERT_GE(points.size(), 2u);
        // The tolerance is relative, one millionth of the length, because the product gets longer
        // from pass to pass.
        EXPECT_NEAR(points.back().x, product.TotalLength(), 1e-6 * product.TotalLength());
        // Earlier passes are larger.
        if (pass > 0) {
            EXPECT_GT(md.Curves()[pass - 1].GetPoints().Points().front().y, points.front().y);
        }
    }
    EXPECT_FALSE(UpdateMassDistCurves(*plan, &md)) << "nothing is dirty";

    // Rebuilt products that give the curves held leave them untouched: same points, same stamp,
    // and no old finished curve.
    std::vector<std::int64_t> stamps;
    for (std::int64_t i = 0; i < md.Curves().GetSize(); ++i)
        stamps.push_back(md.Curves()[i].GetProperties().nTime);
    {
        // The stamp 1 is far from any present time. A curve rewritten within the same clock tick
        // could carry an equal stamp, and the comparison below would miss it.
        SMDCurveProps props = md.Curves()[3].GetProperties();
        props.nTime = 1;
        md.Curves()[3].SetProperties(props);
        stamps[3] = 1;
    }
    plan->ForEachPass([](CWalzprodukt* p) { p->SetDirty(DIRTY_MASS_CURVES); });
    EXPECT_FALSE(UpdateMassDistCurves(*plan, &md)) << "the same curves";
    ASSERT_EQ(Types(md), (std::vector<std::int32_t>{6, 7, 8, 5}));
    for (std::int64_t i = 0; i < md.Curves().GetSize(); ++i)
        EXPECT_EQ(md.Curves()[i].GetProperties().nTime, stamps[std::size_t(i)]) << i;

    // A rebuilt pass whose curve differs replaces it in place; a finished product whose curve
    // differs keeps the old one as "Old:" at the front, and a third build drops that old one
    // again.
    const std::int32_t passId = md.Curves()[1].GetId();
    // These two-point curves differ from what the products give. The dirty bits are needed as
    // well, since they bring the products back into the update.
    md.Curves()[1].PointsForUpdate() = Points({{0, 1}, {1, 1}});
    md.Curves()[3].PointsForUpdate() = Points({{0, 2}, {1, 2}});
    plan->GetProduct(1)->SetDirty(DIRTY_MASS_CURVES);
    plan->GetProduct(3)->SetDirty(DIRTY_MASS_CURVES);
    ASSERT_TRUE(UpdateMassDistCurves(*plan, &md));
    // The old curve at the front moves the others up by one: pass 1 is now at index 2 and the
    // finished curve at index 4.
    ASSERT_EQ(Types(md), (std::vector<std::int32_t>{13, 6, 7, 8, 5}));
    // The same id shows that the item was kept and given new points, not removed and inserted
    // again.
    EXPECT_EQ(md.Curves()[2].GetId(), passId);
    EXPECT_GT(md.Curves()[2].GetPoints().Points().size(), 2u);
    EXPECT_EQ(md.Curves()[0].GetProperties().strName,
              LoadResString(IDS_MD_OLD) + LoadResString(IDS_MD_FINISHED_PRODUCT));
    EXPECT_EQ(md.Curves()[0].GetPoints().Points().size(), 2u) << "the curve held before";
    md.Curves()[4].PointsForUpdate() = Points({{0, 3}, {1, 3}});
    plan->GetProduct(3)->SetDirty(DIRTY_MASS_CURVES);
    ASSERT_TRUE(UpdateMassDistCurves(*plan, &md));
    EXPECT_EQ(Types(md), (std::vector<std::int32_t>{13, 6, 7, 8, 5}));

    // A new first-pass curve goes after the old finished curve; other curves stay put.
    md.RemoveCurve(1);
    // The user curve takes index 1, where the first-pass curve was. The rebuilt curve of type 6
    // goes in before it and moves it to index 2.
    md.InsertCurve(1, Curve(MDTYPE_USER, {{0, 5}, {10, 5}}));
    plan->GetProduct(0)->SetDirty(DIRTY_MASS_CURVES);
    ASSERT_TRUE(UpdateMassDistCurves(*plan, &md));
    EXPECT_EQ(Types(md), (std::vector<std::int32_t>{13, 6, 1, 7, 8, 5}));
}

TEST_F(MassDist, NinePassPlanGivesCurvesToTheFirstSevenPassesAndOneFinishedCurve)
{
    auto plan = BuildPlan(9, ThreeRounds());
    CMassenverteilung md;
    ASSERT_TRUE(UpdateMassDistCurves(*plan, &md));
    // Products 0 to 6 give the types 6 to 12, products 7 and 8 give nothing, and product 9 gives
    // type 5. The finished curve is therefore at index 7, not 9.
    EXPECT_EQ(Types(md), (std::vector<std::int32_t>{6, 7, 8, 9, 10, 11, 12, 5}));
    const double length = plan->GetLastProduct()->TotalLength();
    EXPECT_NEAR(md.Curves()[7].GetPoints().Points().back().x, length, 1e-6 * length);
    EXPECT_EQ(md.Curves()[6].GetProperties().strName, CString("Pass ") + plan->GetProduct(6)->FormatPassName());

    // A rebuild of everything, the finished curve changed, still holds a single finished curve.
    md.Curves()[7].PointsForUpdate() = Points({{0, 3}, {1, 3}});
    plan->ForEachPass([](CWalzprodukt* p) { p->SetDirty(DIRTY_MASS_CURVES); });
    ASSERT_TRUE(UpdateMassDistCurves(*plan, &md));
    EXPECT_EQ(Types(md), (std::vector<std::int32_t>{13, 6, 7, 8, 9, 10, 11, 12, 5}));
    // IndexOfType stops at the first match, so a second finished curve further forward would give
    // a smaller index here.
    EXPECT_EQ(IndexOfType(md, MDTYPE_FINISHED), md.Curves().GetSize() - 1);
}

TEST_F(MassDist, FinishedProductWithoutACurveCreatesNone)
{
    auto plan = BuildPlan(1, {{SECTION_ROUND, 300.0, 0.0}});
    CMassenverteilung md;
    // Neither of the two products gives a curve here, so the update reports no change and adds no
    // empty items.
    EXPECT_FALSE(UpdateMassDistCurves(*plan, &md));
    EXPECT_TRUE(Types(md).empty());
}

TEST_F(MassDist, SectionPositionsFollowTheFinishedProductsLengths)
{
    auto plan = BuildPlan(3, ThreeRounds());
    CMassenverteilung md;
    UpdateMassDistPositions(*plan, nullptr);
    // The bit has to survive a call without a target, so that the positions still reach a
    // distribution passed later.
    EXPECT_NE(plan->GetLastProduct()->GetDirty() & DIRTY_SECTION_POSITIONS, 0u);

    ASSERT_TRUE(UpdateMassDistCurves(*plan, &md));
    CMasListItem& pass = md.Curves()[0];
    // The derived data is made first, so that its absence after the position update proves it was
    // dropped.
    pass.UpdateDerived(true);
    ASSERT_TRUE(pass.HasDerived());
    UpdateMassDistPositions(*plan, &md);
    // The positions are running sums from 0: the second section starts at 50 and the third 80
    // further on, at 130. Each curve then gets one mark for each position.
    EXPECT_EQ(md.StoredSectionPositions(), (std::vector<double>{0.0, 50.0, 130.0}));
    EXPECT_EQ(plan->GetLastProduct()->GetDirty() & DIRTY_SECTION_POSITIONS, 0u);
    EXPECT_FALSE(pass.HasDerived()) << "plan curves are derived again";
    for (std::int64_t i = 0; i < md.Curves().GetSize(); ++i)
        EXPECT_EQ(md.Curves()[i].GetMarks().size(), 3u);

    // Without the bit nothing is stored.
    md.SetSectionPositions({});
    // The earlier call cleared the bit, so the emptied list stays empty although the plan still
    // has its sections.
    UpdateMassDistPositions(*plan, &md);
    EXPECT_TRUE(md.StoredSectionPositions().empty());
}
