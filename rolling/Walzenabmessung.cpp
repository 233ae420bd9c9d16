/*
 * Holds the dimension record of a roll: default values, completion of missing groove values,
 * checked changes and the archive format. A change goes through SetData, which works on a copy,
 * compares it with the stored record, gathers hints for the plan, lets FitGroove adjust the groove
 * and only then stores the copy and sends the hints. Defaults and loaded records pass through
 * ValidateRollDimensions instead, which fills in a groove only where the record has none. Segment
 * angles are radians in memory and degrees in the archive.
 */
#include "rolling/Walzenabmessung.h"

#include "geometry/core/Pi.h"
#include "platform/Archive.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// Serialize looks at no schema number, so its writing and reading halves must keep the same field
// order and widths.
IMPLEMENT_SERIAL(CWalzenabmessung, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kDegToRad = std::numbers::pi / 180.0;
// Byte counts of the two gaps in the archive record. The writer and the reader both use them; a
// change to either shifts the fields that follow and makes stored records unreadable.
constexpr int kLeadingReserved = 28;
constexpr int kTrailingReserved = 32;

// The standard feather-key groove of the usual roll sizes; the first row within 5 mm of the
// outer diameter applies.
struct SStandardGroove {
    double outerDiameter;
    double innerDiameter; // of groove and tongue
    double grooveOuterDiameter;
    double keyGrooveDepth;
    double tongueDepth;
    double groundRadius;
};
// Order matters where two rows are in reach: an outer diameter of 557 lies 3 from the 560 row and
// 4 from the 553 row, and takes the 560 row because it comes first.
constexpr SStandardGroove kStandardGrooves[] = {
    {370.0, 270.0, 310.0, 6.0, 5.0, 0.5},
    {460.0, 340.0, 390.0, 8.0, 7.0, 0.5},
    {560.0, 420.0, 480.0, 10.0, 9.0, 0.5},
    {553.0, 408.0, 462.0, 9.0, 8.0, 1.0},
};
constexpr double kStandardGrooveMatch = 5.0;

// Exact comparison without a tolerance, so the smallest edit counts as a change. A NaN differs
// from everything, itself included.
bool Differs(double a, double b) { return !(a == b); }

// Every double of the record, for the finiteness check.
template <class Visit>
void ForEachDouble(const STDData& d, Visit visit)
{
    // A double added to STDData must be listed here too, or SetData would let a NaN or an infinity
    // in it through.
    for (double v : {d.outer_diameter, d.inner_diameter, d.outer_front_radius, d.flash_size,
                     d.default_flash_corner_radius, d.cutter_radius, d.default_leading_groove_depth,
                     d.default_draft_angle, d.leading_groove_radius, d.groove_inner_diameter, d.groove_outer_diameter,
                     d.key_groove_depth, d.chamfer_depth, d.groove_ground_radius, d.tongue_inner_diameter,
                     d.tongue_depth})
        visit(v);
    for (int i = 0; i < ROLL_SEGMENT_COUNT; ++i) {
        visit(d.segment_width[i]);
        visit(d.front_corner_radius[i]);
        visit(d.segment_angle[i]);
    }
}

// Fits the feather-key groove and tongue between shaft and roll; returns 14 when the groove
// with its margins cannot fit, else 0.
int FitGroove(STDData& n)
{
    // References into the record, so each adjustment below lands in the caller's copy at once and
    // later steps work with the adjusted values.
    double& c = n.groove_inner_diameter;
    double& d = n.groove_outer_diameter;
    double& k = n.key_groove_depth;
    double& e = n.chamfer_depth;
    double& g = n.groove_ground_radius;
    double& t = n.tongue_inner_diameter;
    double& u = n.tongue_depth;
    const double A = n.outer_diameter - n.flash_size;
    const double D2 = n.inner_diameter;
    // Keeps the present width unless it is too narrow for radius and chamfer: with a ground radius
    // of 0.5 and a chamfer of 1 the least width is 4 * 2 = 8, so the default 325 - 285 = 40 stays.
    const double W = std::max(d - c, 4.0 * std::max(g, e + 1.0)); // groove width as a diameter difference
    const double M = 2.0 * (std::max(g, e) + 1.0);                // margin
    int code = 0;
    // The groove needs a margin on both sides. For the default roll that is 2 * 4 + 40 = 48
    // against 367 - 240 = 127, so it fits. The shifts below rely on this test: a groove set one
    // margin from either limit cannot cross the other.
    if (2.0 * M + W > A - D2) {
        code = 14;
    } else {
        if (c + W > d)
            d = c + W;
        // The groove would start inside the bore, so it moves outward at full width: a bore of 290
        // turns 285/325 into 294/334.
        if (D2 > c) {
            c = D2 + M;
            d = c + W;
        }
        if (c > A) {
            d = A - M;
            c = d - W;
        }
        if (D2 > d) {
            c = D2 + M;
            d = c + W;
        }
        // The groove would reach past the roll body, so it moves inward at full width: with an
        // outer diameter of 320 and a flash of 3 the limit is 317, and 285/325 becomes 273/313.
        if (d > A) {
            d = A - M;
            c = d - W;
        }
    }
    // Runs after the shifts, since the tongue has to start within the final groove: once the
    // groove has moved to 294/334, a tongue at 286 goes to 295.
    if (c > t || t > d)
        t = c + 1.0;
    // Tongue depth, chamfer and ground radius are limited in this order because each limit uses
    // the one before. With a key groove 4 deep, a tongue of 5 becomes 3, a chamfer of 3.5 then
    // becomes 1.5, and a ground radius above 1.5 is cut to 1.5.
    if (u > k)
        u = k - 1.0;
    if (e > k)
        e = k * 0.5;
    if (e > u)
        e = u * 0.5;
    if (g > e)
        g = e;
    return code;
}

} // namespace

void InitRollDimensions(STDData& d)
{
    // Gives members not assigned below a defined value of zero. This holds only while STDData
    // stays a plain, trivially copyable struct.
    std::memset(&d, 0, sizeof d);
    d.outer_diameter = 370.0;
    d.inner_diameter = 240.0;
    d.outer_front_radius = 5.0;
    d.flash_size = 3.0;
    d.default_flash_corner_radius = 5.0;
    d.cutter_radius = 5.1;
    for (int i = 0; i < ROLL_SEGMENT_COUNT; ++i) {
        d.segment_width[i] = 80.0;
        d.front_corner_radius[i] = 3.0;
        d.segment_angle[i] = std::numbers::pi / 2.0;
    }
    d.default_leading_groove_depth = 1.0;
    d.default_draft_angle = 0.0;
    d.leading_groove_radius = 1000.0;
    d.same_width = 1;
    d.same_corner_radius = 1;
    d.same_angle = 1;
    d.groove_inner_diameter = 285.0;
    d.groove_outer_diameter = 325.0;
    d.key_groove_depth = 6.0;
    d.chamfer_depth = 1.0;
    d.groove_ground_radius = 0.5;
    d.tongue_inner_diameter = 286.0;
    d.tongue_depth = 5.0;
    // Returns at once for these values, since groove depth and inner diameter are already set. The
    // 285/325 groove therefore stays, although the outer diameter of 370 matches a row of the
    // standard table.
    ValidateRollDimensions(d);
}

STDData NewPlanRollData()
{
    // The groove and tongue values and the equality flags come from here; the assignments below
    // replace only the roll's other dimensions.
    STDData d;
    InitRollDimensions(d);
    d.outer_diameter = 370.0;
    d.inner_diameter = 240.0;
    d.flash_size = 3.0;
    d.default_flash_corner_radius = 3.0;
    d.cutter_radius = 3.1;
    for (int i = 0; i < ROLL_SEGMENT_COUNT; ++i) {
        d.segment_width[i] = 100.0;
        d.front_corner_radius[i] = 5.0;
        d.segment_angle[i] = std::numbers::pi / 2.0;
    }
    d.default_leading_groove_depth = 1.5;
    d.default_draft_angle = 0.0;
    d.leading_groove_radius = 5.1;
    return d;
}

void ValidateRollDimensions(STDData& d)
{
    // A record that already has a groove is left entirely alone, so a user's own groove is never
    // replaced by a standard one.
    if (d.key_groove_depth > 0.0 && d.groove_inner_diameter > 0.0)
        return;
    const double D1 = d.outer_diameter;
    const double D2 = d.inner_diameter;
    // Zero means not set. The groove is centred on the mean of the two diameters and 40 wide: 460
    // and 300 give 360 and 400.
    if (d.groove_inner_diameter == 0.0)
        d.groove_inner_diameter = (D1 + D2) * 0.5 - 20.0;
    if (d.groove_outer_diameter == 0.0)
        d.groove_outer_diameter = (D1 + D2) * 0.5 + 20.0;
    d.key_groove_depth = std::max(d.key_groove_depth, 6.0);
    if (d.chamfer_depth == 0.0)
        d.chamfer_depth = 1.0;
    if (d.groove_ground_radius == 0.0)
        d.groove_ground_radius = 0.5;
    if (d.tongue_inner_diameter == 0.0)
        d.tongue_inner_diameter = d.groove_inner_diameter + 1.0;
    // Depends on the groove depth settled above, just as the tongue diameter depends on the
    // groove's: a depth of 6 gives a tongue of 5.
    if (d.tongue_depth == 0.0)
        d.tongue_depth = d.key_groove_depth - 1.0;
    for (const SStandardGroove& row : kStandardGrooves) {
        // A matching row overrides the values just derived: for 460 the 360/400 groove becomes
        // 340/390 with depths 8 and 7. The chamfer is not in the table and keeps its value. The
        // comparison is strict, so a distance of exactly 5 does not match.
        if (std::fabs(row.outerDiameter - D1) < kStandardGrooveMatch) {
            d.groove_inner_diameter = row.innerDiameter;
            d.tongue_inner_diameter = row.innerDiameter;
            d.groove_outer_diameter = row.grooveOuterDiameter;
            d.key_groove_depth = row.keyGrooveDepth;
            d.tongue_depth = row.tongueDepth;
            d.groove_ground_radius = row.groundRadius;
            break;
        }
    }
}

CWalzenabmessung::CWalzenabmessung() : m_name("Tool segment") { InitRollDimensions(m_data); }

// Checks a whole proposed record against the stored one and takes it over completely or not at
// all; 0 means it was stored.
int CWalzenabmessung::SetData(const STDData& proposed)
{
    bool finite = true;
    ForEachDouble(proposed, [&finite](double v) { finite = finite && std::isfinite(v); });
    if (!finite)
        return 100; // no bound below holds a NaN back
    const STDData& c = m_data;
    STDData n = proposed;
    // A later failing check overwrites the code of an earlier one, so with the outer diameter (2)
    // and the cutter radius (7) both refused it ends at 7.
    int code = 0;
    CPHintPairs hints;

    if (Differs(n.outer_diameter, c.outer_diameter)) {
        bool tooLarge = false;
        // Bounds are tested against the other proposed values, not the stored ones, so diameters
        // and radii that belong together can change in one call.
        for (double r : n.front_corner_radius)
            tooLarge = tooLarge || r + n.inner_diameter > n.outer_diameter;
        if (tooLarge)
            code = 2;
        else
            hints.Add(CP_ALL_PRODUCT_SIDES, -1);
    }
    if (Differs(n.inner_diameter, c.inner_diameter)) {
        if (n.inner_diameter > n.outer_diameter)
            code = 3;
        else
            hints.Add(CP_ALL_TOOLS, -1);
    }
    for (int i = 0; i < ROLL_SEGMENT_COUNT; ++i) {
        if (!Differs(n.front_corner_radius[i], c.front_corner_radius[i]))
            continue;
        const double r = n.front_corner_radius[i];
        // The limit follows the proposed flash corner radius: at 5 a front corner radius may reach
        // 15, and from about 16.7 upward the fixed 50 decides.
        if (r > 50.0 || r > 3.0 * n.default_flash_corner_radius) {
            code = 4; // the remaining segments are not examined
            break;
        }
        // Hints count segments from 1, while -1 in the other hints names no single segment.
        hints.Add(CP_PRODUCT_TOOLS, i + 1);
    }
    if (Differs(n.flash_size, c.flash_size)) {
        if (n.flash_size > 50.0)
            code = 5;
        else
            hints.Add(CP_ALL_GROOVES, -1);
    }
    if (Differs(n.default_flash_corner_radius, c.default_flash_corner_radius)) {
        if (n.default_flash_corner_radius > 40.0) {
            code = 11;
        } else {
            hints.Add(CP_ALL_GROOVES, -1);
            hints.Add(CP_FLASH_RADII, -1);
        }
    }
    if (Differs(n.cutter_radius, c.cutter_radius)) {
        if (n.cutter_radius > 20.0)
            code = 7;
        else
            hints.Add(CP_ALL_PRODUCT_SIDES, -1);
    }
    for (int i = 0; i < ROLL_SEGMENT_COUNT; ++i) {
        if (!Differs(n.segment_width[i], c.segment_width[i]))
            continue;
        const double w = n.segment_width[i];
        // A width of 0 passes; a positive one needs room for four flash corner radii, which is 20
        // at a radius of 5.
        if (w > 0.0 && w < 4.0 * n.default_flash_corner_radius) {
            code = 8;
            break;
        }
        hints.Add(CP_PRODUCT_GROOVES, i + 1);
    }
    for (int i = 0; i < ROLL_SEGMENT_COUNT; ++i) {
        if (!Differs(n.segment_angle[i], c.segment_angle[i]))
            continue;
        if (n.segment_angle[i] > kTwoPi) {
            code = 9;
            break;
        }
        hints.Add(CP_PRODUCT_TOOLS, i + 1);
    }
    if (Differs(n.default_leading_groove_depth, c.default_leading_groove_depth)) {
        if (n.default_leading_groove_depth < 0.0 || n.default_leading_groove_depth > 10.0)
            code = 10;
        else
            hints.Add(CP_ALL_PRODUCT_SIDES, -1);
    }
    if (Differs(n.default_draft_angle, c.default_draft_angle)) {
        // Radians: the upper bound is 45 degrees.
        if (n.default_draft_angle < 0.0 || n.default_draft_angle > std::numbers::pi / 4.0)
            code = 12;
        else
            hints.Add(CP_ALL_PRODUCT_SIDES, -1);
    }
    if (Differs(n.leading_groove_radius, c.leading_groove_radius)) {
        if (n.leading_groove_radius < 0.0 || n.leading_groove_radius > 1000.0)
            code = 11;
        else
            hints.Add(CP_ALL_PRODUCT_SIDES, -1);
    }
    if (n.same_width != c.same_width)
        hints.Add(CP_VALUES, -1);
    if (n.same_corner_radius != c.same_corner_radius)
        hints.Add(CP_VALUES, -1);
    if (n.same_angle != c.same_angle)
        hints.Add(CP_VALUES, -1);

    // Comes after the diameter checks and before the groove comparison, because FitGroove may move
    // a groove the caller never touched. The comparison then sees the fitted values, and a changed
    // diameter alone can lead to a front view hint.
    if (n.key_groove_depth > 0.0) {
        if (FitGroove(n) != 0)
            code = 14;
        for (const auto member : {&STDData::key_groove_depth, &STDData::groove_inner_diameter,
                                  &STDData::groove_outer_diameter, &STDData::chamfer_depth,
                                  &STDData::groove_ground_radius, &STDData::tongue_depth,
                                  &STDData::tongue_inner_diameter})
            if (Differs(n.*member, c.*member))
                hints.Add(CP_FRONT_VIEWS, -1);
    }

    if (hints.Empty())
        return 1;
    // One refused value refuses the whole record: neither m_data nor the plan has been touched up
    // to here.
    if (code != 0)
        return code;
    // Stored before the hints go out, so whatever reads this object during NotifyChange finds the
    // new values. Without a plan the record is stored silently.
    m_data = n;
    if (m_pPlan) {
        hints.ForEach([this](CPChangeHint hint, int index) {
            m_pPlan->NotifyChange(hint, index, -1);
            // The finished product's segment is named by the plan's pass count.
            if (index == m_pPlan->GetPassCount())
                if (CWalzprodukt* last = m_pPlan->GetLastProduct())
                    last->InvalidateGeometry(hint, -1);
        });
    }
    return 0;
}

void CWalzenabmessung::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        const STDData& d = m_data;
        ar << d.same_width << d.same_angle;
        for (int i = 0; i < kLeadingReserved; ++i)
            ar << std::uint8_t{0};
        // The record has room for one front corner radius, that of the first segment.
        ar << d.outer_diameter << d.inner_diameter << d.front_corner_radius[0] << d.flash_size
           << d.default_flash_corner_radius << d.cutter_radius;
        for (double w : d.segment_width)
            ar << w;
        for (double a : d.segment_angle)
            ar << a * kRadToDeg;
        ar << d.default_leading_groove_depth << d.default_draft_angle << d.leading_groove_radius
           << d.groove_inner_diameter << d.groove_outer_diameter << d.key_groove_depth << d.chamfer_depth
           << d.groove_ground_radius << d.tongue_inner_diameter << d.tongue_depth;
        for (int i = 0; i < kTrailingReserved; ++i)
            ar << std::uint8_t{0};
        return;
    }
    // Into a copy: a damaged record leaves the object as it was.
    STDData d = m_data;
    // Serves both reserved gaps, so it must have the size of the larger one.
    std::uint8_t reserved[kTrailingReserved];
    ar >> d.same_width >> d.same_angle;
    ar.ReadExact(reserved, kLeadingReserved);
    double corner = 0.0;
    ar >> d.outer_diameter >> d.inner_diameter >> corner >> d.flash_size >> d.default_flash_corner_radius >>
        d.cutter_radius;
    // Each segment gets the one stored radius. Members the record does not carry, such as
    // outer_front_radius and same_corner_radius, keep the values copied from m_data.
    std::fill(std::begin(d.front_corner_radius), std::end(d.front_corner_radius), corner);
    for (double& w : d.segment_width)
        ar >> w;
    for (double& a : d.segment_angle) {
        ar >> a;
        a *= kDegToRad;
    }
    ar >> d.default_leading_groove_depth >> d.default_draft_angle >> d.leading_groove_radius >>
        d.groove_inner_diameter >> d.groove_outer_diameter >> d.key_groove_depth >> d.chamfer_depth >>
        d.groove_ground_radius >> d.tongue_inner_diameter >> d.tongue_depth;
    ar.ReadExact(reserved, kTrailingReserved);
    // Fills in the groove for records that hold zeros there. Loading sends no hints to the plan.
    ValidateRollDimensions(d);
    m_data = d;
}
