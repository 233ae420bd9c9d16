/*
 * Sizes a section from its record by turning its area, ratio and radius flags into arguments of
 * the plain section formulas. The overloads that take a record only add the explicit radii; the
 * functions for height and radii pick a formula by shape code. Where the round-edge fit is used,
 * it is made for a square of the same area, and its radii are then placed and, for some shapes,
 * scaled by the ratio.
 */
#include "rolling/SectionSizing.h"

#include <algorithm>
#include <cmath>

using namespace section;

namespace {

std::uint32_t ShapeOf(const SCSData& data) { return data.type & SECTION_SHAPE_MASK; }
bool HasRoundEdges(const SCSData& data) { return (data.type & SECTION_ROUND_EDGES) != 0; }

// A cleared flag gives nullopt, whatever number the field still holds, while a set flag passes on
// even 0.0 as an explicit radius.
std::optional<double> ExplicitTopRadius(const SCSData& data)
{
    return data.top_radius_set ? std::optional<double>(data.top_radius) : std::nullopt;
}

std::optional<double> ExplicitSideRadius(const SCSData& data)
{
    return data.side_radius_set ? std::optional<double>(data.side_radius) : std::nullopt;
}

// The round-edge fit's radii for the record's square of its own area.
struct RoundEdgeRadii {
    double R, r;
};

RoundEdgeRadii RoundEdgeRadiiFor(const SCSData& data, double k)
{
    const double e = WidthFromArea(data, data.area, k, true);
    return {RoundEdgeSideRadius(e), RoundEdgeCornerRadius(e)};
}

} // namespace

double AreaFromEdge(const SCSData& data, double s, double k, bool round)
{
    return SquareAreaFromEdge(s, k, round, ExplicitSideRadius(data));
}

double WidthFromArea(const SCSData& data, double A, double k, bool round)
{
    return SquareWidthFromArea(A, k, round, ExplicitSideRadius(data));
}

double RhombHeightFromWidth(const SCSData& data, double A, double k, double w)
{
    return RhombHeightFromWidth(A, k, w, ExplicitTopRadius(data), ExplicitSideRadius(data));
}

double RhombWidthFromHeight(const SCSData& data, double A, double k, double h)
{
    return RhombWidthFromHeight(A, k, h, ExplicitTopRadius(data), ExplicitSideRadius(data));
}

double RhombAreaFromSize(const SCSData& data, double w, double h, double k)
{
    return RhombAreaFromSize(w, h, k, ExplicitTopRadius(data), ExplicitSideRadius(data));
}

double RhombTopRadius(const SCSData& data, double A, double k, double rhoPrime)
{
    return RhombTopRadius(A, k, rhoPrime, ExplicitTopRadius(data));
}

double RhombSideRadius(const SCSData& data, double A, double k, double rhoPrime)
{
    return RhombSideRadius(A, k, rhoPrime, ExplicitSideRadius(data));
}

double HeightFor(const SCSData& data, double k)
{
    const double A = data.area;
    const double rho = data.ratio;
    switch (ShapeOf(data)) {
    case SECTION_LENS:
        // Area grows with the square of the size, so A over the area at height 1 is the height
        // squared: with a unit area of 1.5, A = 600 gives 20.
        return std::sqrt(A / LensArea(1.0, rho, 0.0));
    case SECTION_RECTANGLE: {
        const double r = FillCornerRadius(A, k);
        // The corner loss is added back to get the full rectangle, rho times the height squared.
        // Were r 0, A = 200 and rho = 2 would give a height of 10 and a width of 20.
        return std::sqrt(((r / rho) * (r / rho) * kCornerLoss + A) / rho);
    }
    case SECTION_RHOMB:
        // The ratio goes in where the solver takes an area; the rhomb's height has always been
        // sized this way.
        return std::sqrt(A / RhombHeightFromWidth(data, rho, k, 1.0));
    case SECTION_OVAL:
        return std::sqrt(A / OvalArea(1.0, rho));
    default:
        return 0.0;
    }
}

double TopRadiusFor(const SCSData& data, double k)
{
    const double A = data.area;
    const double rho = data.ratio;
    const bool round = HasRoundEdges(data);
    switch (ShapeOf(data)) {
    case SECTION_ROUND:
        return DiameterFromArea(A, 0.0) / 2.0;
    case SECTION_SQUARE:
        return round ? RoundEdgeRadiiFor(data, k).r : FillCornerRadius(A, k);
    case SECTION_LENS: {
        const double H = HeightFor(data, k);
        // Radius of the arc over a chord of rho * H with a rise of H / 2. For H = 10 and rho = 2
        // it is 5 * 10 / 4 = 12.5.
        return (rho * rho + 1.0) * H / 4.0;
    }
    case SECTION_FLAT_SQUARE:
        return round ? RoundEdgeRadiiFor(data, k).R : 0.0;
    case SECTION_RECTANGLE:
        return round ? rho * RoundEdgeRadiiFor(data, k).R : 0.0;
    case SECTION_RHOMB:
        return RhombTopRadius(data, A, k, rho);
    case SECTION_OVAL: {
        const double H = HeightFor(data, k);
        // At ratio 1 this and the oval's side radius both become H / 2, which is a circle.
        return H * rho * (rho + 1.0) / 4.0;
    }
    default:
        return 0.0;
    }
}

double SideRadiusFor(const SCSData& data, double k)
{
    const double A = data.area;
    const double rho = data.ratio;
    const bool round = HasRoundEdges(data);
    switch (ShapeOf(data)) {
    case SECTION_SQUARE:
        return TopRadiusFor(data, k);
    case SECTION_LENS: {
        const double H = HeightFor(data, k);
        // At least 2, but no more than a quarter of the height, and capped at 15: H = 30 gives 2,
        // H = 6 gives 1.5, H = 4000 gives 15.
        double r = std::max(2.0, 0.005 * H);
        if (H / 4.0 <= r)
            r = H / 4.0;
        return std::min(15.0, r);
    }
    case SECTION_FLAT_SQUARE:
        return round ? RoundEdgeRadiiFor(data, k).R : 0.0;
    case SECTION_RECTANGLE:
        return round ? RoundEdgeRadiiFor(data, k).R / rho : 0.0;
    case SECTION_RHOMB:
        return RhombSideRadius(data, A, k, rho);
    case SECTION_OVAL:
        return HeightFor(data, k) / (2.0 * rho);
    default:
        return 0.0;
    }
}

double DiagonalRadiusFor(const SCSData& data, double k)
{
    const double A = data.area;
    const double rho = data.ratio;
    const bool round = HasRoundEdges(data);
    switch (ShapeOf(data)) {
    case SECTION_SQUARE:
        return round ? RoundEdgeRadiiFor(data, k).R : 0.0;
    case SECTION_FLAT_SQUARE:
        return round ? RoundEdgeRadiiFor(data, k).r : FillCornerRadius(A, k);
    case SECTION_RECTANGLE:
        // Without round edges this is the same r / rho whose corner loss HeightFor adds back, so
        // the two have to change together.
        return (round ? RoundEdgeRadiiFor(data, k).r : FillCornerRadius(A, k)) / rho;
    case SECTION_RHOMB:
        return round ? rho * RoundEdgeRadiiFor(data, k).R : 0.0;
    default:
        return 0.0;
    }
}
