#include "geometry/core/RoundedCorners.h"

#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kMinTurn = 0.0017453292519943296;  // 0.1 degree
constexpr double kMaxTurn = 3.139847324337799;      // 179.9 degrees
constexpr double kCutTurn = 1.5725416560468908;     // 90.1 degrees
constexpr double kSamePoint = tol::kJoinGap;

void Put(std::vector<CVertex>& out, int index, const CVertex& p)
{
    if (static_cast<std::size_t>(index) >= out.size())
        out.resize(static_cast<std::size_t>(index) + 1);
    out[static_cast<std::size_t>(index)] = p;
}

// The corner point itself, unless it is already the last written point.
int AppendCornerPoint(const CVertex& p1, std::vector<CVertex>& out, int last)
{
    if ((out.at(static_cast<std::size_t>(last)) - p1).Length() < kSamePoint)
        return last;
    Put(out, last + 1, p1);
    return last + 1;
}

} // namespace

int AppendRoundedCorner(double rho, const CVertex& p0, const CVertex& p1, const CVertex& p2,
                        std::vector<CVertex>& out, int last)
{
    // A spike whose arms coincide has no fillet: it runs straight to its tip and back.
    if ((p0 - p2).Length() < tol::kConfusion)
        return AppendCornerPoint(p1, out, last);
    rho = std::fabs(rho);
    if (rho < tol::kConfusion)
        return AppendCornerPoint(p1, out, last);

    const CVektor e1 = (p1 - p0).Normalized();
    const CVektor e2 = (p2 - p1).Normalized();
    const double turn = e1.Angle(e2);
    if (turn < kMinTurn || turn > kMaxTurn) {
        Put(out, last + 1, p1);
        return last + 1;
    }
    const double cosHalf = std::sqrt((e1.Dot(e2) + 1.0) / 2.0);
    if (turn > kCutTurn) {
        const double tau = 2.0 * rho * (1.0 - cosHalf) / std::sin(turn);
        const CVertex q1 = p1 - e1 * tau;
        const CVertex q3 = p1 + e2 * tau;
        const CVertex q2 = q1 + (q3 - q1) * 0.5;
        // A radius too large for an arm puts q1 behind p0 (or q3 beyond p2); the half corners
        // must still turn by F/2 along the arms' directions, else they are cut again without end.
        const CVertex from = tau < (p1 - p0).Length() ? p0 : q1 - e1;
        const CVertex to = tau < (p2 - p1).Length() ? p2 : q3 + e2;
        return AppendRoundedCorner(rho, q2, q3, to, out, AppendRoundedCorner(rho, from, q1, q2, out, last));
    }

    const double t = rho * HalfAngleCotangent(p0, p1, p2);
    const CVertex s1 = p1 - e1 * t;
    if ((out.at(static_cast<std::size_t>(last)) - s1).Length() > kSamePoint)
        ++last;
    Put(out, last, s1);
    const double tanQuarter = std::sqrt((1.0 - cosHalf) / (1.0 + cosHalf));
    const double k = t - 4.0 / 3.0 * rho * tanQuarter;
    Put(out, last + 1, p1 - e1 * k);
    Put(out, last + 2, p1 + e2 * k);
    Put(out, last + 3, p1 + e2 * t);
    return last + 3;
}

std::vector<double> LimitCornerRadii(const std::vector<CVertex>& points, const std::vector<double>& wanted)
{
    if (points.size() != wanted.size())
        throw std::invalid_argument("LimitCornerRadii: one wanted radius per point");
    const int n = static_cast<int>(points.size());
    std::vector<double> radius(points.size(), 0.0);
    if (n == 0)
        return radius;
    const auto& p = points;
    const auto& w = wanted;
    const bool closed = (p[0] - p[n - 1]).Length() < tol::kConfusion;
    const int m = closed ? n - 1 : n - 2;

    // length[k] is what is left of segment k (from point k to k + 1); both corners at its ends
    // draw on the same entry, so their tangent lengths never overlap. The closing corner of a
    // closed polyline shares the first segment with corner 1.
    std::vector<double> length(points.size(), 0.0);
    for (int i = 0; i + 1 < n; ++i)
        length[i] = (p[i] - p[i + 1]).Length();
    const auto nextSegment = [&](int i) { return closed && i == n - 1 ? 0 : i; };
    std::vector<double> cotangent(points.size(), 0.0);
    for (int i = 1; i <= m; ++i) {
        const CVertex& next = closed && i == n - 1 ? p[1] : p[i + 1];
        cotangent[i] = HalfAngleCotangent(p[i - 1], p[i], next);
    }

    for (bool repeat = m >= 1; repeat;) {
        repeat = false;
        for (int i = 1; i <= m; ++i) {
            if (radius[i] >= w[i])
                continue;
            const int k = nextSegment(i);
            // A segment offers half of what is left while the corner at its other end, still to
            // come in this pass, wants more: corner i + 1, and for corner 1 of a closed polyline
            // the closing corner.
            const bool previousSatisfied = !closed || i != 1 || m == 1 || radius[m] >= w[m];
            const double previousOffer = previousSatisfied ? length[i - 1] : length[i - 1] / 2.0;
            const bool nextSatisfied = i == m || radius[i + 1] >= w[i + 1];
            const double nextOffer = nextSatisfied ? length[k] : length[k] / 2.0;
            const double offer = std::min(previousOffer, nextOffer);
            double increase = cotangent[i] > 0.0 ? offer / cotangent[i] : w[i];
            increase = std::min(increase, w[i] - radius[i]);
            if (increase > 0.0) {
                radius[i] += increase;
                const double used = increase * cotangent[i];
                length[i - 1] -= used;
                length[k] -= used;
                repeat = used > 0.0;
            }
        }
    }
    if (closed)
        radius[0] = radius[n - 1];
    else
        radius[n - 1] = w[n - 1];
    return radius;
}
