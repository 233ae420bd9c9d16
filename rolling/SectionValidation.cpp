#include "rolling/SectionValidation.h"

#include "foundation/Output.h"
#include "platform/CString.h"
#include "rolling/Querschnitt.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Five-bit codes (shape and round edges) that admit an explicit radius; bit c stands for code
// c, and codes above 22 admit none.
constexpr std::uint32_t kTopRadiusCodes = 0x74014C;
constexpr std::uint32_t kSideRadiusCodes = 0x740144;
constexpr std::uint32_t kDiagonalRadiusCodes = 0x740030;
// Shape codes whose ratio shapes the product: lens, rectangle, rhomb, oval.
constexpr std::uint32_t kRatioShapes = 0x168;
// Shapes that may have round edges, and shapes that may have the disc skew.
constexpr std::uint32_t kRoundEdgeShapes = (1u << SECTION_SQUARE) | (1u << SECTION_FLAT_SQUARE) |
                                           (1u << SECTION_RECTANGLE) | (1u << SECTION_RHOMB);
constexpr std::uint32_t kDiscSkewShapes = (1u << SECTION_OVAL) | (1u << SECTION_SQUARE) | (1u << SECTION_LENS) |
                                          (1u << SECTION_RHOMB);

constexpr double kMinTargetArea = 1e-6; // not a tolerance: the smallest area the input may ask for
constexpr double kMinRoundEdgeReduction = 0.03;

// Every double of the record up to the last asymmetric input value: the 40 leading members
// and asym_top, asym_bottom. The built asymmetric values after them are computed.
constexpr std::size_t kCheckedDoubles = 50;
static_assert(offsetof(SCSData, area) == 0 && offsetof(SCSData, asym_bottom) == 45 * sizeof(double));

bool InCodeMask(std::uint32_t type, std::uint32_t mask)
{
    const std::uint32_t code = type & SECTION_CODE_MASK;
    return code <= 22 && ((mask >> code) & 1u) != 0;
}

bool ShapeIn(std::uint32_t type, std::uint32_t shapes) { return ((shapes >> (type & SECTION_SHAPE_MASK)) & 1u) != 0; }

bool AllFinite(const SCSData& data)
{
    double values[kCheckedDoubles];
    std::memcpy(values, &data, sizeof values);
    for (const double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

void ClearRadiusFlags(SCSData& n)
{
    n.top_radius_set = 0;
    n.diagonal_radius_set = 0;
    n.side_radius_set = 0;
}

// A changed skew sets or clears the side's asymmetric bit; the disc needs one of its shapes.
void CheckSkew(SCSEditCheck& check, std::uint8_t newSkew, std::uint8_t oldSkew, std::uint32_t sideBit)
{
    if (newSkew == oldSkew)
        return;
    SCSData& n = check.data;
    if (newSkew == SKEW_NONE) {
        n.type &= ~sideBit;
    } else if (newSkew == SKEW_DISC && !ShapeIn(n.type, kDiscSkewShapes)) {
        check.result = 16;
        return;
    } else {
        n.type |= sideBit;
        check.rebuild = true;
    }
    check.hints.Add(CP_POSITION_PRODUCT_SIDE);
    check.changed = true;
}

} // namespace

bool TakesExplicitTopRadius(std::uint32_t type) { return InCodeMask(type, kTopRadiusCodes); }

SCSEditCheck CheckSectionEdit(const SCSData& current, const SCSData& proposed)
{
    SCSEditCheck check;
    check.data = proposed;
    if (!AllFinite(proposed)) {
        check.result = 100;
        return check;
    }
    SCSData& n = check.data;
    const SCSData& c = current;
    auto fail = [&check](int code) { check.result = code; };
    auto hint = [&check](CPChangeHint h) { check.hints.Add(h); };
    // A change the shape may take raises the hint, else it fails with the code.
    auto hintOrFail = [&](bool allowed, CPChangeHint h, int code) {
        if (allowed)
            hint(h);
        else
            fail(code);
    };

    if (n.leading_groove_depth_set != c.leading_groove_depth_set)
        hint(CP_POSITION_PRODUCT_SIDE);
    if (n.top_radius_set != c.top_radius_set)
        hintOrFail(InCodeMask(n.type, kTopRadiusCodes), CP_POSITION_PRODUCT_SIDE, 12);
    if (n.side_radius_set != c.side_radius_set)
        hintOrFail(InCodeMask(n.type, kSideRadiusCodes), CP_POSITION_PRODUCT_SIDE, 14);
    if (n.diagonal_radius_set != c.diagonal_radius_set)
        hintOrFail(InCodeMask(n.type, kDiagonalRadiusCodes), CP_POSITION_PRODUCT_SIDE, 13);
    if (n.draft_angle_set != c.draft_angle_set)
        hint(CP_POSITION_PRODUCT_SIDE);

    if (n.target_area != c.target_area) {
        if (n.target_area < kMinTargetArea) {
            fail(18);
        } else {
            n.area = n.target_area;
            if (n.top_radius_set || n.diagonal_radius_set || n.side_radius_set)
                check.rebuild = true;
            check.changed = true;
            hint(CP_POSITION_PRODUCT_SIDE);
        }
    }

    if (n.flash_corner_radius_front != c.flash_corner_radius_front ||
        n.flash_corner_radius_rear != c.flash_corner_radius_rear || n.flash_radii_set != c.flash_radii_set)
        hint(CP_POSITION_TOOL_SIDE);
    if (n.ratio != c.ratio && ShapeIn(n.type, kRatioShapes))
        hint(CP_POSITION_PRODUCT_SIDE);

    // An explicit radius that changed; squares and rhombs (no round edges) take the top and side
    // radius as their corner radius, flat squares and rectangles the diagonal one.
    const auto radius = [&](std::int32_t set, double newValue, double oldValue, std::uint32_t mask, bool corner,
                            int retry) {
        if (!set || newValue == oldValue || !InCodeMask(n.type, mask))
            return;
        if (corner) {
            n.corner_radius = newValue;
            check.changed = true;
        }
        check.rebuild = true;
        check.retryCode = retry;
        hint(CP_POSITION_PRODUCT_SIDE);
    };
    const bool squareOrRhomb = n.type == SECTION_SQUARE || n.type == SECTION_RHOMB;
    const bool flatOrRectangle = n.type == SECTION_FLAT_SQUARE || n.type == SECTION_RECTANGLE;
    radius(n.top_radius_set, n.top_radius, c.top_radius, kTopRadiusCodes, squareOrRhomb, 3);
    radius(n.side_radius_set, n.side_radius, c.side_radius, kSideRadiusCodes, squareOrRhomb, 4);
    radius(n.diagonal_radius_set, n.diagonal_radius, c.diagonal_radius, kDiagonalRadiusCodes, flatOrRectangle, 5);

    if (n.leading_groove_depth != c.leading_groove_depth && (n.type & SECTION_LEADING_GROOVE) &&
        n.leading_groove_depth > 0.0)
        hintOrFail(0.5 * n.half_height > n.leading_groove_depth, CP_POSITION_PRODUCT_SIDE, 7);

    if (n.draft_angle_front != c.draft_angle_front || n.draft_angle_rear != c.draft_angle_rear)
        hint(CP_POSITION_TOOL_SIDE);
    if (n.width_correction != c.width_correction) {
        const bool outside = n.width_correction < -0.5 * n.half_width || n.width_correction > n.half_width;
        hintOrFail(!outside, CP_POSITION_TOOL_SIDE, 8);
    }
    if (n.height_correction != c.height_correction) {
        const double lowest = -std::max(0.0, 0.9 * 2.0 * (n.min_half_height - n.leading_groove_depth));
        const bool outside = n.height_correction < lowest || n.height_correction > n.mean_half_height;
        hintOrFail(!outside, CP_POSITION_TOOL_SIDE, 9);
    }

    if (n.type != c.type) {
        if ((n.type & SECTION_SHAPE_MASK) != (c.type & SECTION_SHAPE_MASK)) {
            fail(2);
        } else {
            ClearRadiusFlags(n);
            hint(CP_POSITION_PRODUCT_SIDE);
        }
    }
    if (!(c.type & SECTION_ROUND_EDGES) && (n.type & SECTION_ROUND_EDGES)) {
        if (!ShapeIn(n.type, kRoundEdgeShapes) || n.reduction < kMinRoundEdgeReduction) {
            fail(10);
        } else {
            ClearRadiusFlags(n);
            hint(CP_POSITION_PRODUCT_SIDE);
        }
    }
    if (n.draft_angle != c.draft_angle) {
        if (!IsAllowedTypeWord(n.type | SECTION_DRAFT_ANGLE)) {
            fail(11);
        } else {
            n.draft_angle_set = 1;
            if (n.type & SECTION_DRAFT_ANGLE)
                hint(CP_POSITION_PRODUCT_SIDE);
        }
        check.changed = true;
    }
    if (n.reduction != c.reduction) {
        hint(CP_POSITION_PRODUCT_SIDE);
        hint(CP_REDUCTION);
    }

    CheckSkew(check, n.top_skew, c.top_skew, SECTION_TOP_ASYMMETRIC);
    CheckSkew(check, n.bottom_skew, c.bottom_skew, SECTION_BOTTOM_ASYMMETRIC);

    for (int i = 0; i < 10; ++i) {
        const double newValue = i < 5 ? n.asym_top[i] : n.asym_bottom[i - 5];
        const double oldValue = i < 5 ? c.asym_top[i] : c.asym_bottom[i - 5];
        if (newValue == oldValue)
            continue;
        if (!(n.type & SECTION_ASYMMETRIC_MASK)) {
            check.result = 15;
            return check;
        }
        check.rebuild = true;
        hint(CP_POSITION_PRODUCT_SIDE);
        check.changed = true;
        break;
    }
    return check;
}

int CQuerschnitt::SetCSdata(const SCSData& data, int notify)
{
    const SCSEditCheck check = CheckSectionEdit(m_data, data);
    if (check.result == 100)
        return 100;
    if (check.result != 0) {
        WriteOutput(OUTPUT_DEBUG, CString::Format("SetCSdata error code: %d", check.result));
        return check.result;
    }
    if (check.hints.Empty())
        return 1;
    const SCSData kept = m_data;
    m_data = check.data;

    if (check.rebuild) {
        InvalidateProductContour();
        InvalidateToolContour();
        UpdateProductContour();
        if (m_data.product_valid != 1) {
            // The new shape has no contour: the previous record comes back, built again.
            m_data = kept;
            m_data.product_valid = 0;
            m_data.groove_valid = 0;
            InvalidateProductContour();
            InvalidateToolContour();
            UpdateProductContour();
            if (check.retryCode != 0) {
                WriteOutput(OUTPUT_DEBUG, CString::Format("SetCSdata error code: %d", check.retryCode));
                return check.retryCode;
            }
            // Nothing of the edit was applied, so nothing is sent and nothing is reported as
            // applied.
            return 1;
        }
    }
    if (notify != 0 && m_pPlan)
        Notify(check.hints, check.changed);
    return 0;
}

void CQuerschnitt::Notify(const CPHintSet& hints, bool changed)
{
    CWalzprodukt* product = m_pPosition ? m_pPosition->GetProduct() : nullptr;
    const int index = product ? product->IndexOf(m_pPosition) : -1;
    // A changed section of the finished product goes to that product's own invalidation and,
    // after each hint, to the recalculation of its column; the owner is not told.
    if (product && changed && product == m_pPlan->GetLastProduct()) {
        hints.ForEach([&](CPChangeHint hint) {
            product->InvalidateGeometry(hint, index);
            product->InvalidateGeometry(CP_FP_COLUMN, index);
        });
        return;
    }
    const int pass = m_pPlan->GetPassIndex(product);
    hints.ForEach([&](CPChangeHint hint) { m_pPlan->NotifyChange(hint, pass, index); });
}
