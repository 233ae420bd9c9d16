/*
 * Checks what becomes of a section's record and product contour when an edit forces a rebuild. An
 * edit that leaves no possible shape must bring back the old record, with a retry code or with 1
 * for unchanged, and must send nothing to the plan's owner. The last test puts two equal plans
 * through the same edits, one taking back contours built earlier and one building each afresh, and
 * compares them after every edit. The output callback and the reuse setting are global, so small
 * scope objects set them and put them back.
 */
#include "ContourFixtures.h"
#include "PlanFixtures.h"

#include "foundation/Output.h"
#include "geometry/curves/Composite.h"
#include "rolling/ContourBuildCount.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace contourtest;
using namespace plantest;

// Collects output as "channel: text" while it lives. The callback holds a pointer to this object,
// so it must be neither copied nor moved. The destructor installs an empty callback instead of an
// earlier one, so two of these should not be nested.
class OutputLines {
public:
    OutputLines()
    {
        SetOutputCallback([this](std::int32_t channel, const CString& text) {
            lines.push_back(std::to_string(channel) + ": " + text.ToUtf8());
        });
    }
    ~OutputLines() { SetOutputCallback({}); }
    std::vector<std::string> lines;
};

// A radius that leaves no shape: the old record comes back, built again, and the radius's
// retry code is the result, logged, with nothing sent.
TEST(ContourRebuild, RollbackCodes)
{
    struct Case {
        const char* why;
        std::uint32_t type;
        void (*edit)(SCSData&);
        int result;
    };
    // The code tells which radius failed: 3 top, 4 side, 5 diagonal. An area of 400 is a square of
    // edge 20 with a half edge of 10, so a radius of 80 cannot fit while 3 can.
    const Case cases[] = {
        {"top radius beyond the square's half edge", 0x2, [](SCSData& d) { d.top_radius_set = 1, d.top_radius = 80.0; }, 3},
        {"side radius beyond the square's half edge", 0x2, [](SCSData& d) { d.side_radius_set = 1, d.side_radius = 80.0; }, 4},
        {"diagonal radius beyond the flat square's half edge", 0x4,
         [](SCSData& d) { d.diagonal_radius_set = 1, d.diagonal_radius = 80.0; }, 5},
        {"a top radius that fits", 0x2, [](SCSData& d) { d.top_radius_set = 1, d.top_radius = 3.0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto plan = BuildPlan(1, {{c.type, 400.0, 0.0}});
        CRecordingOwner owner;
        owner.plan = plan.get();
        plan->SetOwner(&owner);
        CQuerschnitt* s = plan->GetPosition(0, 0)->GetQuerschnitt();
        // Builds the contour first, so that the snapshot holds a valid product and a rollback has
        // a built state to return to.
        s->UpdateProductContour();
        const SCSData before = s->GetCSdata();
        SCSData edited = before;
        c.edit(edited);
        OutputLines output;
        EXPECT_EQ(s->SetCSdata(edited, 1), c.result);
        const SCSData& after = s->GetCSdata();
        ExpectFiniteRecord(after);
        if (c.result == 0) {
            // The accepted edit shows that the owner does hear of changes; otherwise the empty
            // call list expected of the refused edits would mean little.
            EXPECT_FALSE(owner.calls.empty());
            EXPECT_TRUE(output.lines.empty());
            continue;
        }
        EXPECT_EQ(after.product_valid, 1);
        EXPECT_TRUE(SameSectionData(after, before)) << "the old record, built again";
        EXPECT_TRUE(owner.calls.empty()) << "nothing is sent";
        // Exactly one line is expected, on channel 11, for example "11: SetCSdata error code: 3".
        EXPECT_EQ(output.lines, std::vector<std::string>{"11: SetCSdata error code: " + std::to_string(c.result)});
    }
}

// A rebuild without a retry code (here a new area that the set corner radius does not fit)
// used to keep the old record but still send the edit's hints and report it applied: now
// it reports "unchanged" and sends nothing.
TEST(ContourRebuild, FailedRebuildWithoutRetryCodeSendsNothing)
{
    auto plan = BuildPlan(1, {{0x4, 400.0, 0.0}});
    CRecordingOwner owner;
    owner.plan = plan.get();
    plan->SetOwner(&owner);
    CQuerschnitt* s = plan->GetPosition(0, 0)->GetQuerschnitt();
    SCSData d = s->GetCSdata();
    d.diagonal_radius_set = 1;
    d.diagonal_radius = 6.0;
    ASSERT_EQ(s->SetCSdata(d, 1), 0);
    s->UpdateProductContour();
    ASSERT_EQ(s->GetCSdata().product_valid, 1);
    const SCSData before = s->GetCSdata();
    // The accepted radius edit above has already sent its hints; they must not count against the
    // edit under test.
    owner.calls.clear();
    d = before;
    // An area of 60 is a square of edge 7.75 with a half edge of about 3.9, too small for the
    // radius of 6 that fitted the half edge of 10 at area 400.
    d.target_area = 60.0;
    OutputLines output;
    EXPECT_EQ(s->SetCSdata(d, 1), 1);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(output.lines.empty());
    EXPECT_TRUE(SameSectionData(s->GetCSdata(), before));
    EXPECT_EQ(s->GetCSdata().product_valid, 1);
}

} // namespace

namespace {

// Reuse of built product contours switched for one scope.
class ReuseSwitch {
public:
    // The destructor always turns reuse back on, whatever held before. A switch nested inside
    // another would therefore end the outer one's effect early.
    explicit ReuseSwitch(bool on) { SetProductContourReuse(on); }
    ~ReuseSwitch() { SetProductContourReuse(true); }
};

// Compares the half-open byte range from `from` up to, but not including, `to`. Unlike ==, this
// tells 0.0 from -0.0 and takes two identical NaNs as equal.
bool SameBytes(const void* a, const void* b, std::size_t from, std::size_t to)
{
    return std::memcmp(static_cast<const char*>(a) + from, static_cast<const char*>(b) + from, to - from) == 0;
}

// Records (without padding), parameters and product halves of every position, bit for bit.
void ExpectSamePlans(const CKaliberplan& a, const CKaliberplan& b)
{
    // A fatal assertion returns from this function, which is why it is void; a different pass
    // count would make the loop below index one plan by the other's size.
    ASSERT_EQ(a.GetPassCount(), b.GetPassCount());
    for (int i = 0; i <= a.GetPassCount(); ++i) {
        const CWalzprodukt* pa = a.GetProduct(i);
        const CWalzprodukt* pb = b.GetProduct(i);
        ASSERT_EQ(pa->GetSize(), pb->GetSize());
        for (int j = 0; j < pa->GetSize(); ++j) {
            SCOPED_TRACE(testing::Message() << "pass " << i << " position " << j);
            const CQuerschnitt* x = pa->GetAt(j)->GetQuerschnitt();
            const CQuerschnitt* y = pb->GetAt(j)->GetQuerschnitt();
            const SCSData& dx = x->GetCSdata();
            const SCSData& dy = y->GetCSdata();
            // Two ranges leave out the gap between bottom_skew and top_radius_set, where padding
            // bytes may differ between equal records.
            EXPECT_TRUE(SameBytes(&dx, &dy, 0, offsetof(SCSData, bottom_skew) + 1) &&
                        SameBytes(&dx, &dy, offsetof(SCSData, top_radius_set), sizeof(SCSData)));
            const SRPParams& rx = pa->GetAt(j)->GetParams();
            const SRPParams& ry = pb->GetAt(j)->GetParams();
            EXPECT_TRUE(SameBytes(&rx, &ry, 0, offsetof(SRPParams, reserved) + 1));
            for (const ContourSlot slot : {SLOT_PRODUCT_BOTTOM, SLOT_PRODUCT_TOP}) {
                const CGeo* gx = x->GetContourSlot(slot);
                const CGeo* gy = y->GetContourSlot(slot);
                // Both contours must be missing or both present; a pair that is missing on both
                // sides counts as equal and is skipped.
                ASSERT_EQ(gx == nullptr, gy == nullptr);
                if (!gx)
                    continue;
                const auto* cx = static_cast<const CComposite*>(gx);
                const auto* cy = static_cast<const CComposite*>(gy);
                // Must hold before the members are compared, since the loop indexes the second
                // contour by the size of the first.
                ASSERT_EQ(cx->GetSize(), cy->GetSize());
                EXPECT_EQ(cx->GetTotalArea(), cy->GetTotalArea());
                for (std::int32_t k = 0; k < cx->GetSize(); ++k) {
                    EXPECT_EQ(cx->GetAt(k)->GetStartPoint(), cy->GetAt(k)->GetStartPoint());
                    EXPECT_EQ(cx->GetAt(k)->GetEndPoint(), cy->GetAt(k)->GetEndPoint());
                }
            }
        }
    }
}

// Every product contour an edit left valid equals one built afresh from the section's inputs
// now: an edit that dropped too little (one product's drop standing for several positions,
// a skipped position) leaves a contour of old inputs behind. Leaves every contour rebuilt.
void ExpectKeptContoursCurrent(CKaliberplan& plan)
{
    // With reuse on, the update below could hand back a stored contour instead of building one,
    // and the comparison would prove nothing.
    const ReuseSwitch off(false);
    int kept = 0;
    for (int i = 0; i <= plan.GetPassCount(); ++i)
        for (int j = 0; j < plan.GetProduct(i)->GetSize(); ++j) {
            CQuerschnitt* s = plan.GetPosition(i, j)->GetQuerschnitt();
            // A contour the edit has dropped cannot be out of date; only those still marked valid
            // are of interest.
            if (s->GetCSdata().product_valid != 1)
                continue;
            ++kept;
            // Holds copies of the end points, not pointers to the members, because the rebuild
            // below replaces the contour.
            std::vector<CVertex> before;
            for (const ContourSlot slot : {SLOT_PRODUCT_BOTTOM, SLOT_PRODUCT_TOP}) {
                const auto* c = static_cast<const CComposite*>(s->GetContourSlot(slot));
                ASSERT_NE(c, nullptr);
                for (std::int32_t k = 0; k < c->GetSize(); ++k)
                    before.push_back(c->GetAt(k)->GetEndPoint());
            }
            // Dropping the contour first makes the update build it from the section's present
            // inputs.
            s->InvalidateProductContour();
            s->UpdateProductContour();
            std::vector<CVertex> after;
            for (const ContourSlot slot : {SLOT_PRODUCT_BOTTOM, SLOT_PRODUCT_TOP}) {
                const auto* c = static_cast<const CComposite*>(s->GetContourSlot(slot));
                ASSERT_NE(c, nullptr);
                for (std::int32_t k = 0; k < c->GetSize(); ++k)
                    after.push_back(c->GetAt(k)->GetEndPoint());
            }
            EXPECT_EQ(before, after) << "pass " << i << " position " << j << " kept a contour of old inputs";
        }
    // Guards against an edit that dropped everything, in which case the loop would have compared
    // nothing.
    EXPECT_GT(kept, 0) << "the edit kept contours to check";
}

// Every section's product contour asked for, as drawing the plan would.
void BuildAllProductContours(CKaliberplan& plan)
{
    for (int i = 0; i <= plan.GetPassCount(); ++i)
        for (int j = 0; j < plan.GetProduct(i)->GetSize(); ++j)
            plan.GetPosition(i, j)->GetQuerschnitt()->UpdateProductContour();
}

} // namespace

// The technology after edits takes back product contours it built before from the same
// inputs; a plan edited alike with every contour built afresh must come out the same.
TEST(ContourRebuild, ContoursTakenBackEqualAFreshBuildAfterEveryEdit)
{
    using Edit = std::function<void(CKaliberplan&)>;
    // The three factories return closures that capture their arguments by value, since those are
    // gone when the edit runs. A failed ASSERT_EQ leaves only the closure; the test itself goes
    // on.
    const auto finishedArea = [](int column, double factor) {
        return [column, factor](CKaliberplan& plan) {
            CQuerschnitt* s = plan.GetPosition(plan.GetPassCount(), column)->GetQuerschnitt();
            SCSData d = s->GetCSdata();
            d.target_area *= factor;
            ASSERT_EQ(s->SetCSdata(d, 1), 0);
        };
    };
    const auto passValue = [](int pass, int column, double share) {
        return [pass, column, share](CKaliberplan& plan) {
            // The limits are read when the edit runs, because earlier edits in the list may have
            // moved them.
            const auto [lower, upper] = plan.GetReductionLimits(pass, column);
            ASSERT_EQ(plan.SetPassValue(pass, column, lower + share * (upper - lower)), 0);
        };
    };
    const auto stockSize = [](double size) {
        return [size](CKaliberplan& plan) {
            SRMData d = plan.GetStock()->GetData();
            d.size = size;
            // SetData of the stock reports an applied change with 1, while SetCSdata and
            // SetPassValue report it with 0.
            ASSERT_EQ(plan.GetStock()->SetData(d), 1);
        };
    };
    const Edit edits[] = {
        finishedArea(10, 0.95), finishedArea(10, 1.0 / 0.95), // there and back
        passValue(8, 10, 0.6),  passValue(3, 4, 0.2),
        stockSize(50.5),        finishedArea(5, 1.1),
        stockSize(52.0),        passValue(8, 10, 0.3),
    };
    // Both plans must start alike and receive the same edits in the same order, or the comparison
    // would find differences that have nothing to do with reuse.
    auto reused = FifteenPassPlan();
    auto fresh = FifteenPassPlan();
    std::uint64_t reusedBuilds = 0, freshBuilds = 0;
    for (std::size_t e = 0; e < std::size(edits); ++e) {
        SCOPED_TRACE(testing::Message() << "edit " << e);
        {
            const std::uint64_t before = ContourBuildCount().product;
            edits[e](*reused);
            const std::uint64_t checkFrom = ContourBuildCount().product;
            ExpectKeptContoursCurrent(*reused);
            // The check rebuilds contours too, and those builds must not count as the edit's. If
            // the counter reads 100 before the edit, 110 after it, 130 after the check and 135 at
            // the end, then 35 - 20 = 15 builds are added.
            const std::uint64_t checkBuilds = ContourBuildCount().product - checkFrom;
            BuildAllProductContours(*reused);
            reusedBuilds += ContourBuildCount().product - before - checkBuilds;
        }
        {
            // Covers both the edit and the building after it. The surrounding block ends the
            // switch before the next edit of the reusing plan.
            const ReuseSwitch off(false);
            const std::uint64_t before = ContourBuildCount().product;
            edits[e](*fresh);
            BuildAllProductContours(*fresh);
            freshBuilds += ContourBuildCount().product - before;
        }
        ExpectSamePlans(*reused, *fresh);
    }
    // Equal plans alone would also result if no contour were ever taken back; the lower count
    // shows that reuse took place.
    EXPECT_LT(reusedBuilds, freshBuilds) << "the edits take contours back";
}
