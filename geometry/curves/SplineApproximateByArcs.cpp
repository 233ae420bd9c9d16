// A spline as a chain of arcs and edges, for the exchange formats that know no splines. The
// curve is sampled at its knots and at the tenths of its curved spans; neighbouring intervals
// merge while one line or one circle through their ends stays within the tolerance; each
// interval left becomes an arc or an edge.

#include "geometry/curves/Spline.h"

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// Two points closer than this make no piece of their own, and the merge of a curved interval
// needs its ends at least this far apart to fit a circle.
constexpr double kShortChord = tol::kJoinGap;
// Sample fractions of the line test and of the circle test.
constexpr std::array<double, 7> kLineSamples = {0.5, 0.25, 0.75, 0.375, 0.625, 0.125, 0.875};
constexpr std::array<double, 6> kCircleSamples = {0.25, 0.75, 0.125, 0.375, 0.625, 0.875};

bool WithinLine(const CSpline& s, double v, double u, const CVertex& a, const CVertex& b, double tol)
{
    const CVektor unit = (b - a).Normalized();
    for (double f : kLineSamples) {
        const CVertex x = s.GetPoint(v + f * (u - v));
        if ((x - a).Cross(unit).Length() > tol)
            return false;
    }
    return true;
}

bool WithinCircle(const CSpline& s, double v, double u, const CCircle& circle, double tol)
{
    const CVertex c = circle.GetCenter();
    const double radius = std::fabs(circle.GetRadius());
    for (double f : kCircleSamples) {
        const CVertex x = s.GetPoint(v + f * (u - v));
        const double distance = std::hypot(x.x - c.x, x.y - c.y);
        if (std::fabs(distance - radius) > tol)
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<CComposite> CSpline::ApproximateByArcs(double tolerance) const
{
    std::vector<double> params;
    const std::int32_t spans = m_segments;
    const auto push = [&params](double t) {
        if (params.empty() || t > params.back())
            params.push_back(t);
    };
    for (std::int32_t k = 0; k <= spans; ++k) {
        const double tk = m_knots.SpanKnot(k);
        push(tk);
        if (k < spans && GetSegmentDegree(k) >= 2) {
            const double next = m_knots.SpanKnot(k + 1);
            for (int m = 1; m <= 9; ++m)
                push(tk + m * (next - tk) / 10.0);
        }
    }

    bool removed = true;
    while (removed && params.size() > 3) {
        removed = false;
        std::size_t i = 1;
        while (i + 1 < params.size()) {
            const double v = params[i - 1];
            const double w = params[i];
            const double u = params[i + 1];
            const int before = GetDegreeAt((v + w) / 2.0);
            const int after = GetDegreeAt((w + u) / 2.0);
            const CVertex a = GetPoint(v);
            const CVertex b = GetPoint(u);
            bool remove = false;
            if (before <= 1) {
                remove = before == 1 && after == 1 &&
                         (a.DistanceTo(b) <= kShortChord || WithinLine(*this, v, u, a, b, tolerance));
            } else if (after >= 2 && a.DistanceTo(b) > kShortChord) {
                const CCircle circle(a, GetPoint((v + u) / 2.0), b);
                remove = WithinCircle(*this, v, u, circle, tolerance);
            }
            if (remove) {
                params.erase(params.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                // Go on after the new neighbour.
                ++i;
            } else {
                ++i;
            }
        }
    }

    auto chain = std::make_unique<CComposite>();
    chain->SetIdent(0);
    for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        const double u = params[i];
        const double v = params[i + 1];
        const CVertex a = GetPoint(u);
        const CVertex b = GetPoint(v);
        if (a.DistanceTo(b) < tol::kConfusion)
            continue;
        if (GetDegreeAt((u + v) / 2.0) >= 2 && !WithinLine(*this, u, v, a, b, tolerance)) {
            auto arc = std::make_unique<CCircle>(a, GetPoint((u + v) / 2.0), b);
            arc->SetStartPoint(a);
            arc->SetEndPoint(b);
            chain->Add(std::move(arc));
        } else {
            chain->Add(std::make_unique<CEdge>(a, b));
        }
    }
    chain->CGeo::SetColor(GetColor());
    chain->CGeo::SetColor2(GetColor2());
    chain->CGeo::SetVisible(static_cast<std::uint32_t>(GetVisible()));
    return chain;
}
