/*
 * Drives a plan through construction, replacing and cutting products, selection, length edits,
 * snapshot and restore, and release of its drawings. Products sit in one list with the stock at
 * index 0, so a plan built for two passes holds three products. The snapshot tests build a second
 * plan from the same specification as a reference, change and restore the first, and compare the
 * two record by record. Filled caches serve as a probe: whether they survive shows if a restore
 * makes the products build again.
 */
#include "rolling/Kaliberplan.h"

#include "PlanFixtures.h"
#include "platform/InvalidArgException.h"
#include "rolling/Fertigprodukt.h"

#include <gtest/gtest.h>


using namespace plantest;

namespace {

TEST(Kaliberplan, ConstructorValues)
{
    CKaliberplan plan;
    EXPECT_EQ(plan.GetDirty(), 27u);
    EXPECT_FALSE(plan.GetToolsBuilt());
    EXPECT_EQ(plan.GetFixedPassCountFlag(), 1);
    EXPECT_EQ(plan.GetDatabase(), 1);
    EXPECT_EQ(plan.GetColdDimensions(), 0);
    EXPECT_EQ(plan.GetFixedPassCount(), 2);
    EXPECT_EQ(plan.GetPrePassCount(), 0);
    EXPECT_EQ(plan.GetPassCount(), 0);
    EXPECT_EQ(plan.GetName(), CString(" "));
    EXPECT_EQ(plan.GetProducts(), nullptr);
    EXPECT_EQ(plan.GetStock(), nullptr);
    EXPECT_EQ(plan.GetLastProduct(), nullptr);
    // The snapshot is usable from the start: it carries default stock and roll values although the
    // plan has no stock object yet, while its pass list stays empty.
    EXPECT_EQ(plan.GetSnapshot().stock.fill_factor, 0.9816825);
    EXPECT_EQ(plan.GetSnapshot().rolls.outer_diameter, 370.0);
    EXPECT_TRUE(plan.GetSnapshot().passes.empty());
}

TEST(Kaliberplan, ReplaceAndTruncate)
{
    CKaliberplan plan;
    EXPECT_EQ(plan.ReplaceFinishedProduct(3, std::make_unique<CWalzprodukt>()), 1);
    ASSERT_NE(plan.GetProducts(), nullptr);
    EXPECT_EQ(plan.GetProducts()->size(), 4u);
    EXPECT_EQ(plan.GetProduct(1), nullptr) << "grown with empty entries";
    EXPECT_EQ(plan.GetPassCount(), 3);
    EXPECT_EQ(plan.GetProduct(3)->GetPlan(), &plan);

    auto a = CWalzprodukt::CWalzproduktWithPositions(2, SRPParams{}, SectionRecord(SECTION_ROUND, 100.0));
    const CWalzprodukt* stored = a.get();
    plan.ReplaceFinishedProduct(3, std::move(a));
    auto equal = CWalzprodukt::CWalzproduktWithPositions(2, SRPParams{}, SectionRecord(SECTION_ROUND, 100.0));
    equal->SetPlan(&plan); // equality includes the plan of the sections
    // The return value is 1 here too, so it does not tell whether the product was swapped; only
    // the pointer shows that the stored one survived.
    EXPECT_EQ(plan.ReplaceFinishedProduct(3, std::move(equal)), 1);
    EXPECT_EQ(plan.GetProduct(3), stored) << "an equal product keeps the stored one";

    // Cutting the list keeps the last product, not the first: what stood at index 3 moves to index
    // 0 and the pass count falls to 0.
    plan.TruncateProducts();
    EXPECT_EQ(plan.GetProducts()->size(), 1u);
    EXPECT_EQ(plan.GetProduct(0), stored);
    EXPECT_EQ(plan.GetPassCount(), 0);

    // Without a list, truncation creates one with a single null entry, so a size of 1 does not
    // mean that a product exists.
    CKaliberplan fresh;
    fresh.TruncateProducts();
    ASSERT_NE(fresh.GetProducts(), nullptr);
    EXPECT_EQ(fresh.GetProducts()->size(), 1u);
    EXPECT_EQ(fresh.GetLastProduct(), nullptr);
}

TEST(Kaliberplan, AccessorsAndSelection)
{
    auto plan = BuildPlan(2, ThreeRounds());
    // Three positions have indices 0 to 2. A position index outside them gives null, whereas a
    // pass index beyond the list throws.
    EXPECT_EQ(plan->GetPosition(1, 3), nullptr);
    EXPECT_EQ(plan->GetPosition(1, -1), nullptr);
    EXPECT_THROW(plan->GetPosition(5, 0), CInvalidArgException);
    EXPECT_EQ(plan->GetSelectedPosition(), std::make_pair(-1, -1));
    plan->SetSelectedPosition(2, 1);
    EXPECT_EQ(plan->GetSelectedPosition(), std::make_pair(2, 1));
    // Choosing another position clears the flag in the section chosen before, so one selection is
    // held at a time; (-1, -1) clears it.
    plan->SetSelectedPosition(1, 0);
    EXPECT_EQ(plan->GetSelectedPosition(), std::make_pair(1, 0));
    EXPECT_EQ(plan->GetPosition(2, 1)->GetQuerschnitt()->GetSelected(), 0);
    plan->SetSelectedPosition(-1, -1);
    EXPECT_EQ(plan->GetSelectedPosition(), std::make_pair(-1, -1));

    double reductions[3] = {9, 9, 9};
    plan->GetReductions(reductions, 1);
    EXPECT_EQ(reductions[0], 0.0);
    EXPECT_EQ(reductions[2], 0.1);
    double tooShort[2];
    EXPECT_THROW(plan->GetReductions(tooShort, 1), CInvalidArgException);
    int visited = 0;
    plan->ForEachPass([&visited](CWalzprodukt*) { ++visited; });
    EXPECT_EQ(visited, 3);
}

TEST(Kaliberplan, AdjustPositionLengthKeepsFiveMillimetres)
{
    auto plan = BuildPlan(1, {{SECTION_ROUND, 400.0, 0.0}, {SECTION_ROUND, 300.0, 50.0}, {SECTION_ROUND, 200.0, 80.0}});
    const auto length = [&](int i) { return plan->GetLastProduct()->GetAt(i)->GetParams().length; };
    // Position 1 would go from 50 to -50 and is held at 5. The 45 it gives up goes to position 2,
    // 80 + 45 = 125, keeping the total of 130. The next call runs the other way: growth stops when
    // the neighbour is down to 5.
    plan->AdjustPositionLength(1, -100.0);
    EXPECT_EQ(length(1), 5.0);
    EXPECT_EQ(length(2), 125.0) << "the boundary moved, the total stays";
    plan->AdjustPositionLength(1, 1000.0);
    EXPECT_EQ(length(2), 5.0);
    EXPECT_EQ(length(1), 125.0);
    plan->AdjustPositionLength(2, -1000.0);
    EXPECT_EQ(length(2), 5.0) << "the last position has no neighbour";
    plan->AdjustPositionLength(2, 7.5);
    EXPECT_EQ(length(2), 12.5);
}

// Compares products, positions, section records and parameters, but not stock or roll data, which
// the callers check themselves. Both plans need a product list before the call.
bool SameRecords(const CKaliberplan& a, const CKaliberplan& b)
{
    if (a.GetProducts()->size() != b.GetProducts()->size())
        return false;
    for (std::size_t i = 0; i < a.GetProducts()->size(); ++i) {
        const CWalzprodukt* p = a.GetProduct(static_cast<int>(i));
        const CWalzprodukt* q = b.GetProduct(static_cast<int>(i));
        if (p->GetSize() != q->GetSize())
            return false;
        for (int j = 0; j < p->GetSize(); ++j) {
            SCSData x = p->GetSectionData(j);
            SCSData y = q->GetSectionData(j);
            // The validity flags are left out of the comparison; x and y are copies, so the plans
            // keep theirs.
            x.product_valid = y.product_valid = 0;
            x.groove_valid = y.groove_valid = 0;
            if (!SameSectionData(x, y) || !SameParams(p->GetAt(j)->GetParams(), q->GetAt(j)->GetParams()))
                return false;
        }
    }
    return true;
}

TEST(Kaliberplan, SnapshotRoundTrip)
{
    auto plan = BuildPlan(2, {{SECTION_ROUND, 400.0, 0.0}, {0x22, 300.0, 50.0}, {SECTION_OVAL, 200.0, 80.0}});
    auto reference = BuildPlan(2, {{SECTION_ROUND, 400.0, 0.0}, {0x22, 300.0, 50.0}, {SECTION_OVAL, 200.0, 80.0}});
    plan->TakeSnapshot();
    const SCPSnapshot snapshot = plan->GetSnapshot();
    ASSERT_EQ(snapshot.passes.size(), 3u);
    EXPECT_EQ(snapshot.passes[1].sections[1].type, 0x22u);

    // Edits of stock, roll dimensions, values and a shape, then back.
    SRMData stock = plan->GetStock()->GetData();
    stock.density = 7000.0;
    plan->GetStock()->SetData(stock);
    STDData rolls = plan->GetRollDimensions()->GetData();
    rolls.cutter_radius = 8.0;
    plan->GetRollDimensions()->SetData(rolls);
    SRPParams v = plan->GetPosition(1, 2)->GetParams();
    v.fillet_radius = 6.0;
    plan->GetPosition(1, 2)->SetParams(v);
    plan->GetPosition(2, 2)->ChangeSectionType(SECTION_LENS);
    // Caches are filled after the edits so that the check at the end sees whether the restore
    // drops them.
    FillCaches(*plan);

    plan->RestoreSnapshot(snapshot);
    EXPECT_TRUE(SameRecords(*plan, *reference));
    EXPECT_EQ(plan->GetStock()->GetData().density, 7850.0);
    EXPECT_EQ(plan->GetRollDimensions()->GetData().cutter_radius, 5.1);
    // The section object itself must be of the oval class again; restoring the type value alone
    // would not be enough.
    EXPECT_EQ(plan->GetPosition(2, 2)->GetQuerschnitt()->GetRuntimeClass(), RUNTIME_CLASS(COval));
    for (const std::string& freed : Freed(*plan))
        EXPECT_NE(freed, "") << "every product builds again";
}

TEST(Kaliberplan, RestoreAfterARedesignTakesTheSnapshotsPassCount)
{
    auto plan = BuildPlan(3, ThreeRounds());
    auto reference = BuildPlan(3, ThreeRounds());
    plan->TakeSnapshot();
    const SCPSnapshot fourProducts = plan->GetSnapshot();

    // A redesign to one pass, then undo: the missing products come back from the snapshot.
    auto smaller = BuildPlan(1, {{SECTION_SQUARE, 400.0, 0.0}, {SECTION_SQUARE, 300.0, 50.0}});
    smaller->TakeSnapshot();
    const SCPSnapshot twoProducts = smaller->GetSnapshot();
    plan->RestoreSnapshot(twoProducts);
    EXPECT_EQ(plan->GetPassCount(), 1);
    ASSERT_EQ(plan->GetProducts()->size(), 2u);
    EXPECT_EQ(plan->GetProduct(1)->GetSize(), 2);
    EXPECT_EQ(plan->GetSectionData(1, 1).type, static_cast<std::uint32_t>(SECTION_SQUARE));

    // Growing back from two products to four has to recreate positions, so the links from position
    // to plan and from section to position are checked as well.
    plan->RestoreSnapshot(fourProducts);
    EXPECT_EQ(plan->GetPassCount(), 3);
    EXPECT_TRUE(SameRecords(*plan, *reference));
    EXPECT_EQ(plan->GetPosition(3, 2)->GetPlan(), plan.get());
    EXPECT_EQ(plan->GetPosition(3, 2)->GetQuerschnitt()->GetPosition(), plan->GetPosition(3, 2));
}

TEST(Kaliberplan, AnEmptySnapshotChangesNothing)
{
    auto plan = BuildPlan(2, ThreeRounds());
    auto reference = BuildPlan(2, ThreeRounds());
    FillCaches(*plan);
    CKaliberplan fresh;
    // A snapshot without passes is ignored as a whole, including the stock values it carries, and
    // the filled caches stay.
    plan->RestoreSnapshot(fresh.GetSnapshot());
    EXPECT_TRUE(SameRecords(*plan, *reference));
    EXPECT_EQ(plan->GetStock()->GetData().size, 50.0);
    EXPECT_EQ(Freed(*plan), std::vector<std::string>(3, ""));
}

TEST(Kaliberplan, ClearAndDestructionFreeEverything)
{
    auto plan = BuildPlan(3, ThreeRounds());
    FillCaches(*plan);
    EXPECT_GT(CStandInDrawing::Living(), 0);
    plan->Clear();
    EXPECT_EQ(plan->GetDirty(), 0u);
    EXPECT_EQ(plan->GetStock(), nullptr);
    EXPECT_EQ(CStandInDrawing::Living(), 0);
    // Assigning destroys the cleared plan. The new one is not cleared, so its drawings must be
    // freed by the destructor alone.
    plan = BuildPlan(3, ThreeRounds());
    FillCaches(*plan);
    plan.reset();
    EXPECT_EQ(CStandInDrawing::Living(), 0);
}

} // namespace
