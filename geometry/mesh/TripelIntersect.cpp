// A triangle against a plane, another triangle and a family of section planes (3D).
#include "geometry/core/Constructions.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/SectionParams.h"
#include "geometry/mesh/Tripel.h"
#include "geometry/mesh/TripelAccess.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Side code of a signed distance: below 1, above 2, on the plane 0.
int SideCode(double d)
{
    // The codes are separate bits, so IsCut can AND three of them to find a common side. A NaN
    // fails both comparisons and gets 0, as if the corner lay on the plane.
    return d < 0.0 ? 1 : (d > 0.0 ? 2 : 0);
}

bool IsCut(const CVertex (&p)[3], const CVertex& origin, const CVektor& normal)
{
    int codes[3];
    int onPlane = 0;
    for (int k = 0; k < 3; ++k) {
        codes[k] = SideCode((p[k] - origin).Dot(normal));
        onPlane += codes[k] == 0 ? 1 : 0;
    }
    // Nonzero only when all three corners lie strictly on one side: 1 & 1 & 1 is 1, but 1 & 2 & 2
    // and 0 & 1 & 1 are 0.
    if (codes[0] & codes[1] & codes[2])
        return false;
    // Exactly one corner on the plane, or all three (a coplanar triangle), counts as no cut; none
    // or two (an edge in the plane) counts as one.
    return onPlane != 1 && onPlane != 3;
}

// The direction of the common line: n1 x n2 divided by its length (1 below tol::kNoDirection).
CVektor LineDirection(const CVektor& n1, const CVektor& n2)
{
    const CVektor d = n1.Cross(n2);
    double len = d.Length();
    // Nearly parallel normals keep their tiny cross product instead of being divided by almost
    // zero; IntersectTriangle recognises them by that short result.
    if (len < tol::kNoDirection)
        len = 1.0;
    return d / len;
}

// The points where the triangle's edges cross the plane, for edges whose ends have different
// side codes, cut at the ratio of the signed distances. Returns their number (at most 3).
int EdgeCrossings(const CVertex (&p)[3], const double (&d)[3], CVertex (&out)[3])
{
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        // Distances with different codes differ, so the divisor below is not zero. With d = {0,
        // -1, 1} all three edges pass and corner 0 comes out twice.
        if (SideCode(d[a]) == SideCode(d[b]))
            continue;
        out[n++] = Lerp(p[a], p[b], d[a] / (d[a] - d[b]));
    }
    return n;
}

// The stretch of the common line that one triangle covers, with its end points. It starts inverted
// so that the first Add sets both ends; two intervals compare only when filled with the same dir.
struct SInterval {
    double lo = DBL_MAX, hi = -DBL_MAX;
    CVertex loPoint, hiPoint;
    void Add(const CVertex& q, const CVektor& dir)
    {
        const double s = (q - CVertex()).Dot(dir);
        if (s < lo) {
            lo = s;
            loPoint = q;
        }
        if (s > hi) {
            hi = s;
            hiPoint = q;
        }
    }
};

} // namespace

bool CTripel::IsCutByPlane(const STrianglePlane& plane) const
{
    CVertex p[3];
    return tripel::SpaceCorners(*this, p) && IsCut(p, plane.origin, plane.normal);
}

bool CTripel::IsCutByPlane(const CPlane& plane) const
{
    return IsCutByPlane(STrianglePlane{plane.GetOrigin(), plane.GetNormal()});
}

bool CTripel::IntersectTriangle(const CTripel& other) const
{
    CVertex p[3], q[3];
    if (!tripel::SpaceCorners(*this, p) || !tripel::SpaceCorners(other, q))
        return false;
    if (this != &other) {
        const SBox3D a = tripel::BoxOf(p);
        const SBox3D b = tripel::BoxOf(q);
        // The comparisons are strict, so boxes that merely touch still go on to the exact test.
        if (a.xmin > b.xmax || b.xmin > a.xmax || a.ymin > b.ymax || b.ymin > a.ymax || a.zmin > b.zmax ||
            b.zmin > a.zmax)
            return false;
    }
    const STrianglePlane own = Plane();
    const STrianglePlane theirs = other.Plane();
    if (!IsCut(p, theirs.origin, theirs.normal) || !IsCut(q, own.origin, own.normal))
        return false;
    if (own.normal.SquaredLength() < tol::kNoDirection || theirs.normal.SquaredLength() < tol::kNoDirection)
        return false;
    const CVektor dir = LineDirection(own.normal, theirs.normal);
    if (dir.SquaredLength() < tol::kRoundOff)
        return false;
    double dp[3], dq[3];
    for (int k = 0; k < 3; ++k) {
        dp[k] = theirs.Distance(p[k]);
        dq[k] = own.Distance(q[k]);
    }
    CVertex cp[3], cq[3];
    const int np = EdgeCrossings(p, dp, cp);
    const int nq = EdgeCrossings(q, dq, cq);
    if (np == 0 || nq == 0)
        return false;
    SInterval ip, iq;
    for (int i = 0; i < np; ++i)
        ip.Add(cp[i], dir);
    for (int i = 0; i < nq; ++i)
        iq.Add(cq[i], dir);
    // The overlap is the smaller upper end less the larger lower end: [0, 2] and [1, 3] give 2 - 1
    // = 1. Triangles meeting in a single point have no length in common and give false.
    return std::min(ip.hi, iq.hi) - std::max(ip.lo, iq.lo) > tol::kNoLength;
}

// True says only that each triangle has crossings with the other's plane; the overlap is not
// tested. For the intervals [0, 1] and [2, 3] start would be at 2 and end at 1, so a caller needs
// IntersectTriangle's answer as well.
bool CTripel::IntersectionSegment(const CTripel& other, CVertex& start, CVertex& end) const
{
    CVertex p[3], q[3];
    if (!tripel::SpaceCorners(*this, p) || !tripel::SpaceCorners(other, q))
        return false;
    const STrianglePlane own = Plane();
    const STrianglePlane theirs = other.Plane();
    // A distance that is not a number counts as a hair above the plane.
    const auto distance = [](const STrianglePlane& pl, const CVertex& x) {
        // SideCode would take a NaN as on the plane, and EdgeCrossings would then divide with it
        // and return NaN points.
        const double d = pl.Distance(x);
        return std::isnan(d) ? tol::kNoDirection : d;
    };
    double dp[3], dq[3];
    for (int k = 0; k < 3; ++k) {
        dp[k] = distance(theirs, p[k]);
        dq[k] = distance(own, q[k]);
    }
    CVertex cp[3], cq[3];
    const int np = EdgeCrossings(p, dp, cp);
    const int nq = EdgeCrossings(q, dq, cq);
    if (np == 0 || nq == 0)
        return false;
    const CVektor dir = LineDirection(own.normal, theirs.normal);
    SInterval ip, iq;
    for (int i = 0; i < np; ++i)
        ip.Add(cp[i], dir);
    for (int i = 0; i < nq; ++i)
        iq.Add(cq[i], dir);
    start = ip.lo >= iq.lo ? ip.loPoint : iq.loPoint;
    end = ip.hi <= iq.hi ? ip.hiPoint : iq.hiPoint;
    return true;
}

int CTripel::IntersectPlane(const STrianglePlane& plane, CVertex& first, std::int32_t& firstNeighbour,
                            CVertex& second, std::int32_t& secondNeighbour) const
{
    CVertex p[3];
    if (!tripel::SpaceCorners(*this, p))
        return 5;
    return IntersectPlaneAt(p, neighbour, plane, first, firstNeighbour, second, secondNeighbour);
}

// Edge k lies opposite corner k, and neighbour[k] is the triangle across it. Returns 0 with the
// first two hits in edge order, or 5 with fewer than two; the outputs may be partly written then.
int CTripel::IntersectPlaneAt(const CVertex (&p)[3], const std::int32_t (&neighbour)[3], const STrianglePlane& plane,
                              CVertex& first, std::int32_t& firstNeighbour, CVertex& second,
                              std::int32_t& secondNeighbour)
{
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = plane.Distance(p[k]);
    int found = 0;
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 2) % 3, b = (k + 1) % 3;
        if ((d[a] > 0.0 && d[b] > 0.0) || (d[a] < 0.0 && d[b] < 0.0))
            continue;
        CVertex x;
        std::int32_t across = neighbour[k];
        // A corner on the plane is reported as the corner itself, with -1 because no single
        // neighbour lies across it. An edge that ends on the plane (d[b] is 0) is computed below
        // and keeps its neighbour.
        if (d[a] == 0.0) {
            x = p[a];
            across = -1;
        } else {
            // The line from corner a towards b with the plane; a line parallel to it gives the
            // origin, as the general line-plane intersection does.
            const CVektor dir = p[b] - p[a];
            const double k2 = plane.normal.Dot(dir);
            x = std::fabs(k2) > tol::kParallel ? p[a] + dir * ((plane.origin - p[a]).Dot(plane.normal) / k2) : CVertex();
        }
        if (found == 0) {
            first = x;
            firstNeighbour = across;
        } else if (found == 1) {
            second = x;
            secondNeighbour = across;
        }
        ++found;
    }
    // Two hits may be the same place: with d = {0, 1, 1} edges 1 and 2 both lead to corner 0.
    return found >= 2 ? 0 : 5;
}

// Leaves in work the first and last plane of the family that the triangle reaches. A last index
// below the first means none, which is also the result when the corners are missing.
void CTripel::GetSectionIndexRange(const CSectionParams& family)
{
    work[0] = 0;
    work[1] = -1;
    CVertex p[3];
    if (!tripel::SpaceCorners(*this, p))
        return;
    double m = DBL_MAX, M = -DBL_MAX;
    for (const CVertex& c : p) {
        const double s = (c - CVertex()).Dot(family.direction);
        m = std::min(m, s);
        M = std::max(M, s);
    }
    const std::int32_t n = family.planeCount;
    const double s0 = family.rangeStart, s1 = family.rangeEnd;
    // Clamped in double before the conversion: an empty range or a far-away triangle gives a
    // quotient that is not a number or beyond int32.
    const auto planeIndex = [&](double x) {
        // For a range 0 to 10 with 5 planes, 7 gives floor(3.5) = 3, and 12 gives 6, clamped to 5.
        // The negated test below also catches a NaN.
        const double q = std::floor((x - s0) * n / (s1 - s0));
        if (!(q > 0.0))
            return std::int32_t(0);
        return q < double(n) ? static_cast<std::int32_t>(q) : std::max(n, 0);
    };
    std::int32_t hi = planeIndex(M);
    std::int32_t lo = planeIndex(m);
    const double eLo = family.PlanePosition(lo);
    if (M < eLo) {
        work[0] = lo;
        return;
    }
    // Plane lo lies before the triangle, so the first one it can reach is the next.
    if (m > eLo)
        ++lo;
    else if (lo == 1 && m < family.PlanePosition(0))
        lo = 0;
    const double eHi = family.PlanePosition(hi);
    // The triangle lies wholly beyond plane hi: with both indices 3 and the triangle between
    // planes 3 and 4, work becomes {4, -1}, an empty range.
    if (m > eHi) {
        work[0] = lo;
        return;
    }
    if (M < eHi)
        --hi;
    else if (hi == n - 1 && M > family.PlanePosition(n > 1 ? n : 0))
        ++hi;
    work[0] = lo;
    work[1] = hi;
}
