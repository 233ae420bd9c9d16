/*
 * Reduces the entered sizes of a groove section to an area and a width-to-height ratio. ModeOf
 * first decides which value or pair counts. The switch on the shape code then takes the area as
 * given or computes it, and solves for the missing size where the ratio needs it. Combinations a
 * shape cannot use give kNoDimensions, negative entries give NaN.
 */
#include "rolling/Querschnitt.h"
#include "rolling/SectionSizing.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace section;

namespace {

enum class Mode { AreaOnly, DiameterOnly, AreaWidth, AreaHeight, WidthHeight, Invalid };

// Which two of the entered values are given (0 means not entered).
Mode ModeOf(double A, double d, double w, double h)
{
    // Width outranks the rest: with A, w and h all entered the height is ignored, and d counts
    // only while A and w are both 0. A height alone is Invalid.
    if (w != 0.0)
        return A != 0.0 ? Mode::AreaWidth : h != 0.0 ? Mode::WidthHeight : Mode::Invalid;
    if (A != 0.0)
        return h != 0.0 ? Mode::AreaHeight : Mode::AreaOnly;
    return d != 0.0 ? Mode::DiameterOnly : Mode::Invalid;
}

constexpr SectionDimensions kNoDimensions{0.0, 1.0};

} // namespace

SectionDimensions ComputeDimensions(const SCSData& data, double A, double k, double d, double w, double h)
{
    // A NaN entry passes this test, as its comparisons are false, and then counts as entered
    // because it differs from 0.
    if (A < 0.0 || d < 0.0 || w < 0.0 || h < 0.0) {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    const Mode mode = ModeOf(A, d, w, h);
    switch (data.type & SECTION_SHAPE_MASK) {
    case SECTION_ROUND:
        if (mode == Mode::AreaOnly) {
            w = h = DiameterFromArea(A, 0.0);
            return {A, w / h};
        }
        if (mode == Mode::DiameterOnly)
            return {kPi * d * d / 4.0, 1.0};
        return kNoDimensions;
    case SECTION_SQUARE:
    case SECTION_FLAT_SQUARE:
        if (mode == Mode::AreaOnly)
            return {A, 1.0};
        // For squares d is handed on as the edge length.
        if (mode == Mode::DiameterOnly)
            return {AreaFromEdge(data, d, k, (data.type & SECTION_ROUND_EDGES) != 0), 1.0};
        return kNoDimensions;
    case SECTION_LENS:
        switch (mode) {
        case Mode::AreaOnly:
            return {A, 1.0};
        case Mode::AreaWidth:
            return {A, w / LensHeightFromWidth(w, A, 0.0)};
        case Mode::AreaHeight:
            return {A, LensWidthFromHeight(h, A, 0.0) / h};
        case Mode::WidthHeight:
            return {LensArea(h, w, 0.0), w / h};
        default:
            return kNoDimensions;
        }
    case SECTION_RECTANGLE:
        switch (mode) {
        case Mode::AreaOnly:
            return {A, 1.0};
        case Mode::AreaWidth:
            // With A = 200 and w = 20 the height is 10 and the ratio 2; corner radii play no part.
            return {A, w / (A / w)};
        case Mode::AreaHeight:
            return {A, (A / h) / h};
        case Mode::WidthHeight:
            return {w * h, w / h};
        default:
            return kNoDimensions;
        }
    case SECTION_RHOMB: {
        switch (mode) {
        case Mode::AreaOnly:
            return {A, 1.0};
        case Mode::AreaWidth: {
            // A width below WidthFromArea's result is raised to it, so the ratio is formed with
            // the raised width, not the entered one.
            w = std::max(w, WidthFromArea(data, A, k, false));
            return {A, w / RhombHeightFromWidth(data, A, k, w)};
        }
        case Mode::AreaHeight: {
            h = std::min(h, WidthFromArea(data, A, k, false));
            return {A, RhombWidthFromHeight(data, A, k, h) / h};
        }
        case Mode::WidthHeight:
            return {RhombAreaFromSize(data, w, h, k), w / h};
        default:
            return kNoDimensions;
        }
    }
    case SECTION_OVAL:
        switch (mode) {
        case Mode::AreaOnly:
            return {A, 1.0};
        case Mode::AreaWidth:
            return {A, w / OvalHeightFromWidth(w, A)};
        case Mode::AreaHeight:
            return {A, OvalWidthFromHeight(h, A) / h};
        case Mode::WidthHeight:
            return {OvalArea(h, w), w / h};
        default:
            return kNoDimensions;
        }
    default:
        return kNoDimensions;
    }
}

SectionDimensions CQuerschnitt::ComputeDimensions(double A, double k, double d, double w, double h) const
{
    // The leading :: is needed because the member's own name hides the free function inside the
    // class.
    return ::ComputeDimensions(m_data, A, k, d, w, h);
}
