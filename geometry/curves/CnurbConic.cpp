// The exact rational form of a conic arc.

#include "geometry/core/Constructions.h"
#include "geometry/core/Line.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Edge.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A piece turning by more than this is split: a rational quadratic cannot hold a half turn
// and gets poorly shaped weights near it.
constexpr double kMaxTurn = 2.0 * std::numbers::pi / 3.0;
// Four pieces at most.
constexpr int kMaxConicPoints = 9;

// The point of the conic whose tangent (TangentAt: the gradient turned by +90 degrees) has the
// direction t: where the gradient is parallel to t turned by -90 degrees, which is a line
// (a conjugate diameter) cut with the conic; of its two crossings the one whose gradient points
// the same way. False when there is none.
bool PointWithTangent(const CConic& conic, const CVektor& t, CVertex& out)
{
    const double* k = conic.GetCoefficients();
    const double A = k[0], B = k[1], C = k[2], D = k[3], E = k[4];
    const double gx = t.y;
    const double gy = -t.x;
    // (2A x + B y + D) gy - (B x + 2C y + E) gx = 0
    const double a = 2.0 * A * gy - B * gx;
    const double b = B * gy - 2.0 * C * gx;
    const double c = D * gy - E * gx;
    const double n2 = a * a + b * b;
    if (!(n2 > tol::kNoLength * tol::kNoLength))
        return false;
    const SLine line{CVertex(-c * a / n2, -c * b / n2, 0.0), CVektor(-b, a, 0.0)};
    const CVertex& o = line.origin;
    const CVektor& d = line.direction;
    const double F = k[5];
    const double q2 = A * d.x * d.x + B * d.x * d.y + C * d.y * d.y;
    const double q1 = B * (o.y * d.x + o.x * d.y) + 2.0 * A * o.x * d.x + 2.0 * C * o.y * d.y + D * d.x + E * d.y;
    const double q0 = A * o.x * o.x + B * o.x * o.y + C * o.y * o.y + D * o.x + E * o.y + F;
    if (q1 * q1 - 4.0 * q2 * q0 < 0.0)
        return false;
    for (double s : {QuadraticRootPlus(q2, q1, q0), QuadraticRootMinus(q2, q1, q0)}) {
        const CVertex p = o + d * s;
        const double px = 2.0 * A * p.x + B * p.y + D;
        const double py = B * p.x + 2.0 * C * p.y + E;
        if (std::isfinite(p.x) && std::isfinite(p.y) && px * gx + py * gy > 0.0) {
            out = p;
            return true;
        }
    }
    return false;
}

} // namespace

CCnurb::CCnurb(const CConic& conic)
{
    const CVertex start = conic.GetStartPoint();
    const CVertex end = conic.GetEndPoint();
    const bool closed = (end - start).Length() < tol::kConfusion;
    // Even points (the piece ends) and their tangents; the odd ones are filled in below.
    std::vector<CVertex> ends{start, end};
    std::vector<CVektor> tangents{conic.GetStartTangent(), conic.GetEndTangent()};
    bool split = true;
    for (bool first = true; split && ends.size() * 2 - 1 < kMaxConicPoints; first = false) {
        split = false;
        for (std::size_t i = 1; i < ends.size() && ends.size() * 2 - 1 < kMaxConicPoints; ++i) {
            const CVektor& t0 = tangents[i - 1];
            const CVektor& t1 = tangents[i];
            double h = t0.Angle(t1);
            if (t0.Cross(t1).z < 0.0)
                h = 2.0 * std::numbers::pi - h;
            double turn = 2.0 * std::numbers::pi - h;
            if (conic.GetKind() == CConic::KIND_ELLIPSE)
                turn = first && closed && i == 1 ? 2.0 * std::numbers::pi : h;
            if (!(turn > kMaxTurn))
                continue;
            const CVektor t = t0.RotatedAboutAxis(CVektor(0.0, 0.0, 1.0), turn / 2.0);
            CVertex p;
            if (!PointWithTangent(conic, t, p))
                continue;
            ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(i), p);
            tangents.insert(tangents.begin() + static_cast<std::ptrdiff_t>(i), t);
            split = true;
            ++i; // the second half waits for the next pass
        }
    }
    const int pieces = static_cast<int>(ends.size()) - 1;
    AllocateConicPieces(pieces);
    auto& p = m_controlPoints.Cells();
    auto& w = m_weights.Cells();
    for (int j = 0; j <= pieces; ++j)
        p[static_cast<std::size_t>(2 * j)] = ends[static_cast<std::size_t>(j)];
    for (int j = 0; j < pieces; ++j) {
        const std::size_t i = static_cast<std::size_t>(2 * j + 1);
        const CVertex& a = p[i - 1];
        const CVertex& b = p[i + 1];
        const SLine ta{a, tangents[static_cast<std::size_t>(j)].Normalized()};
        const SLine tb{b, tangents[static_cast<std::size_t>(j) + 1].Normalized()};
        p[i] = ClosestPointOfLines(ta, tb, 3);
        const CVertex mid = a + (b - a) * 0.5;
        const CVertex q = conic.IntersectLine(SLine{mid, p[i] - mid});
        const double dist = LengthXY(q - p[i]);
        w[i] = dist <= tol::kNoDirection ? 1e6 : LengthXY(mid - q) / dist;
    }
    std::vector<double> knots(3, 0.0);
    for (int j = 1; j < pieces; ++j)
        knots.insert(knots.end(), 2, static_cast<double>(j) / pieces);
    knots.insert(knots.end(), 3, 1.0);
    m_knots.SetKnots(3, std::move(knots));
    m_knots.SortAndMerge();
    CalcSegmentStarts();
}
