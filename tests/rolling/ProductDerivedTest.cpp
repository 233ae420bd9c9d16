// Derived values of a product's positions: bite angles, positions along product, impression and
// roll, effective fillets; recomputed by hand from the section values the contours leave.

#include "PlanFixtures.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace plantest;

namespace {

// cot(theta / 2) of the corner at b, theta the angle between the arms b->a and b->c.
double CornerCotangent(const CVertex& a, const CVertex& b, const CVertex& c)
{
    // Both arms start at b, so b must differ from a and from c; a zero length would make the
    // cosine NaN.
    const CVektor u = a - b;
    const CVektor v = c - b;
    // Rounding can push the quotient slightly past 1 or -1 for arms on one line, and acos would
    // then return NaN; the clamp prevents that. Multiplied by a fillet radius, the result gives
    // the tangent length: a right angle yields 1, so a radius of 2 takes 2 mm of each arm, and a
    // nearly straight corner yields almost 0.
    const double cosTheta = u.Dot(v) / (u.Length() * v.Length());
    return 1.0 / std::tan(0.5 * std::acos(std::clamp(cosTheta, -1.0, 1.0)));
}

// Takes copies, so the snapshot keeps its values when the product is updated afterwards.
std::vector<SRPParams> ParamsOf(const CWalzprodukt& p)
{
    std::vector<SRPParams> out;
    for (int i = 0; i < p.GetSize(); ++i)
        out.push_back(p.GetAt(i)->GetParams());
    return out;
}

// Passing both end iterators makes lists of different length unequal instead of reading past the
// shorter one.
bool BitIdentical(const std::vector<SRPParams>& a, const std::vector<SRPParams>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameParams);
}

} // namespace

// Recomputes each derived value with formulas written out here, taking only the section values and
// the roll diameter from the product. Both ways of finding the allowance are run on the same three
// positions.
TEST(ProductDerived, ThreePositionProductByHand)
{
    struct SCase {
        double reduction;
        const char* why;
    };
    const SCase cases[] = {
        {0.1, "a normal pass: allowance from area over half width"},
        {0.05, "both reductions below 0.06: allowance from the mean heights"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        auto plan = BuildPlan(1, ThreeRounds());
        CWalzprodukt& product = *plan->GetProduct(1);
        for (int i = 0; i < 3; ++i) {
            SCSData d = product.GetAt(i)->GetQuerschnitt()->GetCSdata();
            // Written straight into the section's record to choose the allowance formula; 0.1 and
            // 0.05 lie on either side of the limit 0.06.
            d.reduction = c.reduction;
            product.GetAt(i)->GetQuerschnitt()->OverwriteCSdata(d);
        }
        SRPParams p2 = product.GetAt(2)->GetParams();
        // Position 2 alone gets a motion and a correction, so position 1 shows the plain length
        // formula and position 2 the full one.
        p2.relative_motion = 0.1;
        p2.length_correction = 2.0;
        p2.fillet_radius = 2.0;
        ASSERT_EQ(product.GetAt(2)->SetParams(p2), 0);
        SRPParams p1 = product.GetAt(1)->GetParams();
        p1.fillet_radius = 2.0;
        ASSERT_EQ(product.GetAt(1)->SetParams(p1), 0);

        product.UpdateGeometry();

        // The radius of the bare roll; the allowance is subtracted from it further down to get the
        // effective radius.
        const double R = 0.5 * plan->GetRollDimensions()->GetData().outer_diameter;
        const SCSData* s[3];
        for (int i = 0; i < 3; ++i)
            s[i] = &product.GetAt(i)->GetQuerschnitt()->GetCSdata();
        // Distance of each position from the one before it, so position 0 has none. These and the
        // two arrays below must agree with the fixture and with the parameters set above.
        const double lengths[3] = {0.0, 50.0, 80.0};
        const double motion[3] = {0.0, 0.0, 0.1};
        const double correction[3] = {0.0, 0.0, 2.0};
        double h[3] = {0.0, 0.0, 0.0};
        for (int i = 1; i < 3; ++i) {
            SCOPED_TRACE(i);
            const SCSData& P = *s[i - 1];
            const SCSData& C = *s[i];
            // For two equal rounds of radius r the first formula gives 2r / 3 = 0.667r and the
            // second 2 * pi * r / 8 = 0.785r, so taking the wrong branch is noticed.
            const double b = c.reduction < 0.06 ? (C.mean_half_height + P.mean_half_height) / 3.0
                                                : (C.target_area / C.half_width + P.target_area / P.half_width) / 8.0;
            const SRPParams& q = product.GetAt(i)->GetParams();
            EXPECT_DOUBLE_EQ(q.effective_roll_radius, R - b);
            EXPECT_DOUBLE_EQ(q.radius_ratio, R / (R - b));
            // The correction is added last and is not scaled. With a radius ratio of 1.05,
            // position 2 would get 1.05 * 80 * 0.9 + 2 = 77.6.
            h[i] = R / (R - b) * lengths[i] * (1.0 - motion[i]) + correction[i];
            EXPECT_DOUBLE_EQ(q.impression_length, h[i]);
            // The side that grows more decides the angle. It is measured over the impression
            // length, not over the length on the product.
            const double rise = std::max(C.bottom_half_height - P.bottom_half_height, C.top_half_height - P.top_half_height);
            EXPECT_DOUBLE_EQ(q.attack_angle, std::atan(rise / h[i]));
        }
        // Positions on the product add up from position 0, 50 + 80 = 130. Those on the impression
        // are counted from position 1, so position 0 comes out negative.
        const double along[3] = {0.0, 50.0, 130.0};
        const double impression[3] = {-h[1], 0.0, h[2]};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const SRPParams& q = product.GetAt(i)->GetParams();
            EXPECT_DOUBLE_EQ(q.product_position, along[i]);
            EXPECT_DOUBLE_EQ(q.impression_position, impression[i]);
            // The roll angle divides by the full roll radius R, not by the effective one.
            EXPECT_DOUBLE_EQ(q.roll_angle, impression[i] / R);
        }
        // Fillets of 2 mm fit easily on stretches of 50 and 80 mm: not limited.
        EXPECT_EQ(product.GetAt(0)->GetParams().height_fillet_radius, 0.0);
        for (int i = 1; i < 3; ++i) {
            SCOPED_TRACE(i);
            const SRPParams& q = product.GetAt(i)->GetParams();
            EXPECT_DOUBLE_EQ(q.height_fillet_radius, 2.0);
            EXPECT_DOUBLE_EQ(q.width_fillet_radius, 2.0);
            // The last position has no successor, so the product is taken to run on for 1000 mm
            // with the same section. The index of the next section is capped at 2 for the same
            // reason.
            const double nextZ = i == 2 ? along[2] + 1000.0 : along[i + 1];
            const int next = std::min(i + 1, 2);
            const CVertex a(0, s[i - 1]->top_half_height, along[i - 1]);
            const CVertex b(0, s[i]->top_half_height, along[i]);
            const CVertex e(0, s[next]->top_half_height, nextZ);
            EXPECT_NEAR(q.height_fillet_tangent, 2.0 * CornerCotangent(a, b, e), 1e-9);
            // The same corner seen from above, with half widths in place of heights: one fillet
            // radius yields two different tangent lengths.
            const CVertex aw(0, s[i - 1]->half_width, along[i - 1]);
            const CVertex bw(0, s[i]->half_width, along[i]);
            const CVertex ew(0, s[next]->half_width, nextZ);
            EXPECT_NEAR(q.width_fillet_tangent, 2.0 * CornerCotangent(aw, bw, ew), 1e-9);
        }
    }
}

// Asks for a radius no corner can hold and checks that it is cut back until its tangent fits, in
// height and in width separately.
TEST(ProductDerived, FilletsAreLimitedToTheStretchBetweenPositions)
{
    auto plan = BuildPlan(1, ThreeRounds());
    CWalzprodukt& product = *plan->GetProduct(1);
    for (int i = 1; i < 3; ++i) {
        SRPParams p = product.GetAt(i)->GetParams();
        p.fillet_radius = 1e5; // far more than any corner can take
        ASSERT_EQ(product.GetAt(i)->SetParams(p), 0);
    }
    product.UpdateGeometry();
    // Position 0 rounds nothing, so position 1's tangents may take the whole slanted stretch
    // before it, no more.
    const SCSData& s0 = product.GetAt(0)->GetQuerschnitt()->GetCSdata();
    const SCSData& s1 = product.GetAt(1)->GetQuerschnitt()->GetCSdata();
    const SRPParams& q = product.GetAt(1)->GetParams();
    EXPECT_LT(q.height_fillet_radius, 1e5);
    // The stretch is measured along the slope: 50 mm along the product combined with the change in
    // height. The small margin only absorbs rounding.
    EXPECT_LE(q.height_fillet_tangent, std::hypot(50.0, s1.top_half_height - s0.top_half_height) + 1e-9);
    EXPECT_LE(q.width_fillet_tangent, std::hypot(50.0, s1.half_width - s0.half_width) + 1e-9);
    // Limiting must shorten the fillet, not drop it.
    EXPECT_GT(q.height_fillet_tangent, 0.0);
}

// An update that changes nothing must leave the parameters alone and stay silent towards the
// owner. This is tried on the products of passes 0 to 2.
TEST(ProductDerived, SecondRunIsBitIdenticalAndSendsNothing)
{
    auto plan = BuildPlan(2, ThreeRounds());
    CRecordingOwner owner;
    owner.plan = plan.get();
    plan->SetOwner(&owner);
    for (int pass = 0; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        CWalzprodukt& product = *plan->GetProduct(pass);
        SRPParams p = product.GetAt(2)->GetParams();
        // A new fillet radius gives the first run something to recalculate, so that it has changes
        // to report.
        p.fillet_radius = 3.0;
        product.GetAt(2)->SetParams(p);
        // Cleared after the edit, so that only calls made by the update itself are counted.
        owner.calls.clear();
        product.UpdateGeometry();
        EXPECT_FALSE(owner.calls.empty()) << "the first run changes values and tells the document";
        const std::vector<SRPParams> first = ParamsOf(product);
        owner.calls.clear();
        product.UpdateGeometry();
        EXPECT_TRUE(owner.calls.empty());
        EXPECT_TRUE(BitIdentical(first, ParamsOf(product)));
    }
    // owner was declared after plan and is destroyed before it, so the plan must let go of the
    // pointer first.
    plan->SetOwner(nullptr);
}

// Covers the two reasons for giving up, a product with a single position and one without a plan;
// in both the parameters must stay as they were.
TEST(ProductDerived, ProductsThatCannotBeMeasuredStayUnchanged)
{
    // One position.
    auto plan = BuildPlan(1, {{SECTION_ROUND, 400.0, 0.0}});
    CWalzprodukt& single = *plan->GetProduct(1);
    SRPParams p = single.GetAt(0)->GetParams();
    p.length = 7.0; // not a length a measured position 0 keeps
    single.GetAt(0)->SetParamsDirect(p);
    const std::vector<SRPParams> before = ParamsOf(single);
    single.UpdateGeometry();
    // The two partial steps are also called on their own, since each has to refuse such a product
    // without relying on UpdateGeometry to do so.
    single.CalcBiteAngles();
    single.UpdateFillets();
    EXPECT_TRUE(BitIdentical(before, ParamsOf(single)));

    // No plan, hence no roll.
    auto loose = CWalzprodukt::CWalzproduktCopy(*BuildPlan(1, ThreeRounds())->GetProduct(1));
    // The plan the copy was taken from was a temporary and is already destroyed here, so the copy
    // has to stand without it.
    const std::vector<SRPParams> looseBefore = ParamsOf(*loose);
    loose->UpdateGeometry();
    EXPECT_TRUE(BitIdentical(looseBefore, ParamsOf(*loose)));
}
