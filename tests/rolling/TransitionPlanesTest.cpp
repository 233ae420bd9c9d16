// Where a cross-section lies and the planes that bound its transition zones, on positions
// whose section values are set by hand.

#include "PlanFixtures.h"
#include "geometry/core/Plane.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

using namespace plantest;

namespace {

// Used both as the direction every expected boundary plane contains and as the normal expected of
// the product and developed section planes.
const CVektor kX{1.0, 0.0, 0.0};


// The plane of a transition boundary: through the height point, containing the x direction
// and the extent point.
CPlane Boundary(const CVertex& height, const CVertex& extent)
{
    // The cross product with x drops the x part of the leg, leaving (0, dz, -dy). From (0, 10,
    // 49.9) to (10, 0, 49.5) that is (0, -0.4, 10) before normalising, so the normal points
    // towards +z as long as the extent point lies below the height point. The two points must
    // differ in y or z, otherwise there is no direction to normalise.
    return CPlane(height, (extent - height).Cross(kX).Normalized());
}

// Compares the representation, not just the geometry: the same plane with a flipped normal or
// another origin on it fails. The height point is therefore part of what the cases demand.
void ExpectPlane(const CPlane& got, const CPlane& want)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got.GetOrigin()[i], want.GetOrigin()[i], 1e-9) << "origin " << i;
        EXPECT_NEAR(got.GetNormal()[i], want.GetNormal()[i], 1e-9) << "normal " << i;
    }
}

// The two extents sit before and after the section, so Pos(50, 10, 10, 10, 11) steps from 10 to 11
// at z = 50. Flash corners, fillet radii, tangents and the unbuildable flag keep their defaults
// until a case sets them.
SSetPosition Pos(double z, double h, double w, double e0, double e1)
{
    SSetPosition p;
    p.z = z;
    p.height = h;
    p.width = w;
    p.extentFront = e0;
    p.extentRear = e1;
    return p;
}

} // namespace

TEST(TransitionPlanes, AxisPointsAndSectionPlanes)
{
    auto plan = BuildPlan(1, ThreeRounds());
    CWalzposition& p = *plan->GetPosition(1, 2);
    // Three different values, so a key that reads the wrong parameter shows up in the axis points.
    SRPParams params = p.GetParams();
    params.product_position = 130.0;
    params.impression_position = 140.0;
    params.roll_angle = 0.25;
    p.SetParamsDirect(params);
    const double R = 0.5 * plan->GetRollDimensions()->GetData().outer_diameter;

    EXPECT_EQ(p.GetAxisPoint(CACHE_LOWER_PRODUCT), CVertex(130.0, 0.0, 0.0));
    EXPECT_EQ(p.GetAxisPoint(CACHE_UPPER_DEVELOPED), CVertex(140.0, 0.0, 0.0));
    const CVertex onRoll = p.GetAxisPoint(CACHE_LOWER_GROOVE);
    // The angle is measured from +y towards +x, hence sine for x and cosine for y.
    EXPECT_NEAR(onRoll.x, R * std::sin(0.25), 1e-9);
    EXPECT_NEAR(onRoll.y, R * std::cos(0.25), 1e-9);

    // The tool's section plane is radial to the roll: it holds the roll axis (the origin of
    // this frame) and the direction (sin a, cos a).
    const CPlane tool = p.GetSectionPlane(CACHE_LOWER_GROOVE);
    EXPECT_NEAR(tool.GetDistance(CVertex(0.0, 0.0, 0.0)), 0.0, 1e-9);
    EXPECT_NEAR(tool.GetNormal().Dot(CVektor(std::sin(0.25), std::cos(0.25), 0.0)), 0.0, 1e-12);
    // Together with the zero dot product this fixes the sign: x = cos a forces y = -sin a, about
    // (0.969, -0.247, 0) for 0.25.
    EXPECT_NEAR(tool.GetNormal().x, std::cos(0.25), 1e-12);
    const CPlane product = p.GetSectionPlane(CACHE_LOWER_PRODUCT);
    EXPECT_EQ(product.GetNormal(), kX);
    EXPECT_EQ(p.GetSectionPlane(CACHE_LOWER_DEVELOPED).GetNormal(), kX) << "the developed impression is straight";
}

// Each row sets up a row of positions and states the expected front and rear planes and the zone
// answer; the loop at the end runs every row through the same checks.
TEST(TransitionPlanes, EdgeCases)
{
    const double k = std::tan(0.5 * std::atan(4.0 / 50.0)); // cot of the half corner 10 -> 14 -> 14
    // About 0.2, which exceeds the 0.1 used on legs without a fillet, so the two offsets can be
    // told apart.
    const double t = 5.0 * k;                               // tangent length of a 5 mm fillet there
    const CVektor back = CVektor(0.0, -4.0, -50.0).Normalized();   // from the corner back along the leg

    // The flags carry the key without a zone bit, which the loop adds. The zone answer has its own
    // field because a missing plane doesn't imply a missing zone.
    struct SCase {
        const char* why;
        std::vector<SSetPosition> positions;
        int index;
        int flags;
        std::optional<CPlane> front; // nullopt: GetTransitionPlane gives 0
        std::optional<CPlane> rear;
        bool zone;
    };
    std::vector<SCase> cases;

    cases.push_back({"straight product profiles, equal extents: no plane, but a zone",
                     {Pos(0, 10, 10, 10, 10), Pos(50, 10, 10, 10, 10), Pos(100, 10, 10, 10, 10)}, 1, CACHE_LOWER_PRODUCT,
                     std::nullopt, std::nullopt, true});
    cases.push_back({"tool, straight, extents 1.0 apart: boundaries 0.5 before and after, heights 0.1 along the legs",
                     {Pos(0, 10, 10, 10, 10), Pos(50, 10, 10, 10, 11), Pos(100, 10, 10, 11, 11)}, 1, CACHE_UPPER_GROOVE,
                     Boundary(CVertex(0, 10, 49.9), CVertex(10, 0, 49.5)),
                     Boundary(CVertex(0, 10, 50.1), CVertex(11, 0, 50.5)), true});
    {
        // The vector is copied into each row, so it can be altered step by step; changes carry
        // over to the later rows of the block but not to earlier ones. The offset of 2 is half the
        // difference of the corners, (6 - 2) / 2.
        std::vector<SSetPosition> v = {Pos(0, 10, 10, 10, 10), Pos(50, 10, 10, 10, 10), Pos(100, 10, 10, 10, 10)};
        v[1].flashFront = 2.0;
        v[1].flashRear = 6.0;
        cases.push_back({"tool, straight, flash corners 2 and 6: boundaries 2 before and after", v, 1, CACHE_LOWER_GROOVE,
                         Boundary(CVertex(0, 10, 49.9), CVertex(10, 0, 48.0)),
                         Boundary(CVertex(0, 10, 50.1), CVertex(10, 0, 52.0)), true});
        // An offset of 2 would give 48.0 and 52.0, beyond these neighbours, so the boundaries stop
        // at 48.5 + 0.1 and 51.5 - 0.1.
        v[0].z = 48.5;
        v[2].z = 51.5;
        cases.push_back({"... but never closer than 0.1 to a neighbour", v, 1, CACHE_LOWER_GROOVE,
                         Boundary(CVertex(0, 10, 49.9), CVertex(10, 0, 48.6)),
                         Boundary(CVertex(0, 10, 50.1), CVertex(10, 0, 51.4)), true});
        v[1].flashRear = 2.0;
        cases.push_back({"tool, equal flash corners and drafts: no plane", v, 1, CACHE_LOWER_GROOVE, std::nullopt, std::nullopt, true});
    }
    {
        std::vector<SSetPosition> v = {Pos(0, 10, 10, 10, 10), Pos(50, 14, 10, 10, 10), Pos(100, 14, 10, 10, 10)};
        v[1].heightRadius = 5.0;
        const CVertex Hf(0, 14, 50);
        cases.push_back({"height fillet: boundaries at its tangent points, extents 0.1 along the legs", v, 1, CACHE_LOWER_PRODUCT,
                         Boundary(Hf + t * back, CVertex(10, 0, 49.9)),
                         Boundary(CVertex(0, 14, 50 + t), CVertex(10, 0, 50.1)), true});
        // The leg is about 50.16 long, shorter than the 60 already taken.
        v[0].heightTangent = 60.0;
        cases.push_back({"the previous fillet uses up the height leg: no plane whatever the extents", v, 1, CACHE_LOWER_PRODUCT,
                         std::nullopt, std::nullopt, true});
    }
    {
        // Width and extent differ here: the expected corner lies at x = 14, the width, although
        // the extents stay 10. The tool rows take x from the extents instead. The width steps like
        // the height did above, so t applies again.
        std::vector<SSetPosition> v = {Pos(0, 10, 10, 10, 10), Pos(50, 10, 14, 10, 10), Pos(100, 10, 14, 10, 10)};
        v[1].widthRadius = 5.0;
        const CVektor wback = CVektor(-4.0, 0.0, -50.0).Normalized();
        cases.push_back({"extent corner: boundaries at the width fillet's tangent points", v, 1, CACHE_UPPER_PRODUCT,
                         Boundary(CVertex(0, 10, 49.9), CVertex(14, 0, 50) + t * wback),
                         Boundary(CVertex(0, 10, 50.1), CVertex(14, 0, 50 + t)), true});
    }
    {
        SSetPosition only = Pos(50, 10, 10, 10, 10);
        only.flashFront = 2.0;
        // Half the difference is 1049, past the neighbours at -950 and 1050, so the 0.1 limit
        // gives -949.9 and 1049.9.
        only.flashRear = 2100.0;
        cases.push_back({"one position: the neighbours stand 1000 before and after it", {only}, 0, CACHE_UPPER_GROOVE,
                         Boundary(CVertex(0, 10, 49.9), CVertex(10, 0, -949.9)),
                         Boundary(CVertex(0, 10, 50.1), CVertex(10, 0, 1049.9)), true});
        cases.push_back({"one position, product: straight phantoms give no plane", {only}, 0, CACHE_LOWER_PRODUCT, std::nullopt,
                         std::nullopt, true});
    }
    {
        std::vector<SSetPosition> v = {Pos(0, 10, 10, 10, 10), Pos(50, 10, 10, 10, 11), Pos(100, 10, 10, 11, 11)};
        v[1].unbuildable = true;
        cases.push_back({"a section without contour: no plane", v, 1, CACHE_UPPER_GROOVE, std::nullopt, std::nullopt, true});
        // Reset first, so that the neighbour alone accounts for the missing planes.
        v[1].unbuildable = false;
        v[0].unbuildable = true;
        cases.push_back({"... nor with such a neighbour", v, 1, CACHE_UPPER_GROOVE, std::nullopt, std::nullopt, true});
    }
    // With both points at y = 0 the normal collapses to the sign of dz: -0.4 in front gives (0,
    // -1, 0), 0.4 behind gives (0, 1, 0). Both planes are still returned, and the zone is denied.
    cases.push_back({"zero height: both planes are y = 0, so there is no zone",
                     {Pos(0, 0, 10, 10, 10), Pos(50, 0, 10, 10, 11), Pos(100, 0, 10, 11, 11)}, 1, CACHE_UPPER_GROOVE,
                     CPlane(CVertex(0, 0, 49.9), CVektor(0, -1, 0)), CPlane(CVertex(0, 0, 50.1), CVektor(0, 1, 0)),
                     false});

    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        auto product = SetProduct(c.positions);
        const CWalzposition& p = *product->GetAt(c.index);
        for (int zone : {CACHE_FRONT, CACHE_REAR}) {
            SCOPED_TRACE(zone);
            const std::optional<CPlane>& want = zone == CACHE_FRONT ? c.front : c.rear;
            // A start value no row expects, so a call that returns 1 without writing the plane
            // fails the comparison.
            CPlane got(CVertex(7, 7, 7), CVektor(0, 0, 1));
            ASSERT_EQ(p.GetTransitionPlane(c.flags | zone, got), want ? 1 : 0);
            if (want)
                ExpectPlane(got, *want);
        }
        EXPECT_EQ(p.HasTransitionZone(c.flags), c.zone);
        // Without a zone bit the call must return 0 and leave the caller's plane as it was.
        CPlane untouched(CVertex(7, 7, 7), CVektor(0, 0, 1));
        EXPECT_EQ(p.GetTransitionPlane(c.flags, untouched), 0) << "neither zone asked for";
        EXPECT_EQ(untouched.GetOrigin(), CVertex(7, 7, 7));
    }
}
