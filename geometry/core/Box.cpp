/*
 * Grows, tests, moves and clips axis-aligned boxes in two and three dimensions. Points and boxes
 * are folded in by minima and maxima, starting from the inverted empty box. The chord tests and
 * outcodes of both box types copy their bounds into arrays and share one routine that loops over
 * the axes. Polyline clipping feeds CRectClipper and then decides whether its result replaces the
 * input.
 */
#include "geometry/core/Box.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/RectClipper.h"
#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <bit>

namespace {

// Cohen-Sutherland on the first `axes` coordinates; bit 2k is "below lo[k]", bit 2k+1 "above hi[k]".
int OutCodeOf(const CVertex& p, const double* lo, const double* hi, int axes)
{
    // Strict comparisons give a point on a side no bit. Below lo[0] and above hi[1] gives 1 | 8 =
    // 9. A default empty box sets both bits of an axis for ordinary coordinates, so its chords are
    // rejected at once.
    int code = 0;
    for (int k = 0; k < axes; ++k) {
        if (p[k] < lo[k])
            code |= 1 << (2 * k);
        if (p[k] > hi[k])
            code |= 2 << (2 * k);
    }
    return code;
}

bool ChordHitsBox(CVertex a, CVertex b, const double* lo, const double* hi, int axes)
{
    int codeA = OutCodeOf(a, lo, hi, axes);
    int codeB = OutCodeOf(b, lo, hi, axes);
    // Every step puts one end exactly onto a side; the cap only guards against rounding ping-pong.
    for (int step = 0; step < 8 * axes; ++step) {
        if (codeA == 0 && codeB == 0)
            return true;
        if ((codeA & codeB) != 0)
            return false;
        const bool moveA = codeA != 0;
        // The lowest set bit names the side to cut at: code 8 gives side 3, hence axis 1 and its
        // upper bound.
        const int side = std::countr_zero(static_cast<unsigned>(moveA ? codeA : codeB));
        const int k = side / 2;
        const double bound = (side % 2 == 0) ? lo[k] : hi[k];
        // The divisor is not zero: the moved end is beyond this side and the other is not, or the
        // shared bit would have ended the loop. With a[k] = -2, b[k] = 6 and bound 0, t is -2 / -8
        // = 0.25.
        const double t = (a[k] - bound) / (a[k] - b[k]);
        // Interpolate from the nearer end to keep the new point accurate.
        CVertex p = t == 0.0 ? a : t == 1.0 ? b : t < 0.5 ? a + (b - a) * t : b + (b - a) * (t - 1.0);
        // Set outright, since rounding could leave the interpolated coordinate just outside and
        // raise the same bit again.
        p[k] = bound;
        if (moveA) {
            a = p;
            codeA = OutCodeOf(a, lo, hi, axes);
        } else {
            b = p;
            codeB = OutCodeOf(b, lo, hi, axes);
        }
    }
    return codeA == 0 && codeB == 0;
}

bool IsClosed(std::span<const CVertex> polyline)
{
    return polyline.back().SquaredDistanceTo(polyline.front()) < tol::kConfusion * tol::kConfusion;
}

} // namespace

// ---- SBox3D ---------------------------------------------------------------------------

SBox3D SBox3D::FromTwoPoints(const CVertex& a, const CVertex& b)
{
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y),
            std::max(a.y, b.y), std::min(a.z, b.z), std::max(a.z, b.z)};
}

SBox3D SBox3D::OfPoints(std::span<const CVertex> points)
{
    SBox3D box;
    for (const CVertex& p : points)
        box.Add(p);
    return box;
}

SBox3D SBox3D::Slab(const CVertex& origin, const CVektor& normal, double halfWidth)
{
    SBox3D box = Unbounded();
    double* mins[3] = {&box.xmin, &box.ymin, &box.zmin};
    double* maxs[3] = {&box.xmax, &box.ymax, &box.zmax};
    // DominantAxis counts from 1, the arrays from 0. With a z-dominant normal, origin z 5 and
    // half-width 2, only zmin = 3 and zmax = 7 are bounded.
    const int k = normal.DominantAxis() - 1;
    *mins[k] = origin[k] - halfWidth;
    *maxs[k] = origin[k] + halfWidth;
    return box;
}

void SBox3D::Add(const CVertex& p)
{
    Add(SBox3D{p.x, p.x, p.y, p.y, p.z, p.z});
}

void SBox3D::Add(const SBox3D& box)
{
    // A default empty box changes nothing here, as its minima and maxima lose each comparison.
    xmin = std::min(xmin, box.xmin);
    xmax = std::max(xmax, box.xmax);
    ymin = std::min(ymin, box.ymin);
    ymax = std::max(ymax, box.ymax);
    zmin = std::min(zmin, box.zmin);
    zmax = std::max(zmax, box.zmax);
}

bool SBox3D::Contains(const CVertex& p) const
{
    return OutCode(p) == 0;
}

int SBox3D::OutCode(const CVertex& p) const
{
    const double lo[3] = {xmin, ymin, zmin};
    const double hi[3] = {xmax, ymax, zmax};
    return OutCodeOf(p, lo, hi, 3);
}

void SBox3D::Transform(const CMatrix& m)
{
    // Collected apart because the corners still read the old bounds. A unit cube turned 45 degrees
    // about z comes out about 1.414 wide in x and y, so many small turns grow the box more than
    // one combined matrix.
    SBox3D result;
    for (int corner = 0; corner < 8; ++corner) {
        const CVertex c((corner & 1) ? xmax : xmin, (corner & 2) ? ymax : ymin, (corner & 4) ? zmax : zmin);
        result.Add(m.ApplyToPoint(c));
    }
    *this = result;
}

bool SBox3D::IntersectsChord(const CVertex& a, const CVertex& b) const
{
    const double lo[3] = {xmin, ymin, zmin};
    const double hi[3] = {xmax, ymax, zmax};
    return ChordHitsBox(a, b, lo, hi, 3);
}

// ---- SBox2D ---------------------------------------------------------------------------

SBox2D SBox2D::OfPoints(std::span<const CVertex> points)
{
    SBox2D box;
    for (const CVertex& p : points)
        box.Add(p.x, p.y);
    return box;
}

void SBox2D::Add(double x, double y)
{
    Add(SBox2D{x, x, y, y});
}

void SBox2D::Add(const SBox2D& box)
{
    xmin = std::min(xmin, box.xmin);
    xmax = std::max(xmax, box.xmax);
    ymin = std::min(ymin, box.ymin);
    ymax = std::max(ymax, box.ymax);
}

bool SBox2D::Contains(double x, double y) const
{
    return x >= xmin && x <= xmax && y >= ymin && y <= ymax;
}

int SBox2D::OutCode(const CVertex& p) const
{
    const double lo[2] = {xmin, ymin};
    const double hi[2] = {xmax, ymax};
    return OutCodeOf(p, lo, hi, 2);
}

void SBox2D::Transform(const CMatrix& m)
{
    const CVertex corners[4] = {{xmin, ymin, 0.0}, {xmax, ymin, 0.0}, {xmax, ymax, 0.0}, {xmin, ymax, 0.0}};
    SBox2D result;
    for (const CVertex& c : corners)
        result.Add(m.ApplyToPoint(c));
    *this = result;
}

bool SBox2D::IntersectsChord(const CVertex& a, const CVertex& b) const
{
    const double lo[2] = {xmin, ymin};
    const double hi[2] = {xmax, ymax};
    return ChordHitsBox(a, b, lo, hi, 2);
}

bool SBox2D::ClipPolyline(std::span<const CVertex> polyline, std::vector<CVertex>& clipped) const
{
    if (polyline.empty())
        return false;
    // A lone point counts as closed, which leaves fed empty; the fed.empty() test below keeps that
    // from passing as wholly outside.
    const bool closed = IsClosed(polyline);
    // A closed polyline repeats its first point; the clipper closes the polygon itself.
    const std::span<const CVertex> fed = closed ? polyline.first(polyline.size() - 1) : polyline;

    std::vector<CVertex> result;
    result.reserve(polyline.size() + 8);
    CRectClipper clipper(*this, result);
    for (const CVertex& p : fed)
        clipper.AddPoint(p);
    const bool cut = clipper.Flush();
    // Without any crossing, an empty result means every point lay beyond one clip line:
    // the polyline is wholly outside and nothing of it remains.
    const bool whollyOutside = !cut && result.empty() && !fed.empty();
    if (!cut && !whollyOutside)
        return false;
    // The emptiness test must precede IsClosed, which reads both ends; a result that already ends
    // at its start gets no second copy.
    if (closed && !result.empty() && !IsClosed(result))
        result.push_back(result.front());
    // Assigned only now that polyline is no longer read: the in-place overload passes one vector
    // as both input and output.
    clipped = std::move(result);
    return true;
}

bool SBox2D::ClipPolyline(std::vector<CVertex>& polyline) const
{
    return ClipPolyline(std::span<const CVertex>(polyline), polyline);
}
