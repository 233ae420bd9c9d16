// Closing a contour whose end segments overshoot or fall short of each other.

#include "geometry/core/Constructions.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

#include <cmath>

namespace {

// End segments closer than 0.1 degree to (anti)parallel are treated as parallel.
constexpr double kParallelLow = 0.0017453292519943296; // 0.1 degree
constexpr double kParallelHigh = 3.12413936106985;     // 179 degrees
// A gap below this is merged when closing, not bridged by a new segment.
constexpr double kMergeGap = tol::kCoarse;

// The parameter of a projection num / |segment|^2. A zero-length end segment has no
// direction: its parameter is 0 (its own point), so no NaN reaches the points.
double Param(double num, double squaredLength)
{
    return squaredLength > 0.0 ? num / squaredLength : 0.0;
}

int Band(double t)
{
    return t <= 0.0 ? 0 : (t < 1.0 ? 1 : 2);
}

struct SEnds {
    std::int32_t flags = 0;
    CVertex m; // the point the move actions set
};

// Rows D band (low, mid, high), columns C band.
constexpr std::int32_t kCrossingActions[3][3] = {
    {ENDS_CLOSE, ENDS_MOVE_FIRST | ENDS_MOVE_LAST, ENDS_COPY_LAST_TO_FIRST},
    {ENDS_MOVE_FIRST | ENDS_MOVE_LAST, ENDS_MOVE_FIRST | ENDS_MOVE_LAST,
     ENDS_DROP_FIRST | ENDS_MOVE_FIRST | ENDS_MOVE_LAST},
    {ENDS_DROP_LAST | ENDS_MOVE_FIRST | ENDS_MOVE_LAST, ENDS_DROP_LAST | ENDS_MOVE_FIRST | ENDS_MOVE_LAST,
     ENDS_DROP_LAST | ENDS_COPY_LAST_TO_FIRST},
};
// The middle cell moves whichever end lies nearer its counterpart; it is filled in below.
constexpr std::int32_t kParallelActions[3][3] = {
    {ENDS_CLOSE, ENDS_MOVE_FIRST | ENDS_CLOSE, ENDS_COPY_LAST_TO_FIRST},
    {ENDS_MOVE_LAST | ENDS_CLOSE, ENDS_CLOSE, ENDS_MOVE_LAST | ENDS_CLOSE},
    {ENDS_COPY_FIRST_TO_LAST, ENDS_MOVE_FIRST | ENDS_CLOSE, ENDS_DROP_FIRST | ENDS_COPY_FIRST_TO_LAST},
};

// The flags and the end point m of points with at least one point.
SEnds Classify(const CVertexArray& a)
{
    const std::int64_t n = a.GetSize();
    const CVertex& p0 = a.GetAt(0);
    const CVertex& q = a.GetAt(n - 1);
    if (p0.DistanceTo(q) < tol::kConfusion)
        return {ENDS_CLOSED, q};
    const CVertex& p1 = a.GetAt(1);
    const CVertex& r = a.GetAt(n - 2);
    const CVektor first = p1 - p0;
    const CVektor last = r - q;
    const double firstLen2 = first.SquaredLength();
    const double lastLen2 = last.SquaredLength();
    const double angle = first.Angle(last);

    SEnds e;
    double c = 0.0;
    double d = 0.0;
    if (angle < kParallelLow || angle > kParallelHigh) {
        e.flags = ENDS_PARALLEL;
        d = Param((p0 - q).Dot(last), lastLen2);
        c = Param((q - p0).Dot(first), firstLen2);
    } else {
        e.flags = ENDS_CROSSING;
        // Lines crossing in space may be parallel in the x-y plane; then p0 stands in.
        CVertex x = p0;
        IntersectLines2D(p0, p1, r, q, x);
        d = Param((x - q).Dot(last), lastLen2);
        c = Param((x - p0).Dot(first), firstLen2);
        e.m = x;
    }
    const int bc = Band(c);
    const int bd = Band(d);
    e.flags |= (ENDS_FIRST_T_LOW << bc) | (ENDS_LAST_T_LOW << bd);
    if (e.flags & ENDS_CROSSING) {
        e.flags |= kCrossingActions[bd][bc];
        return e;
    }
    e.flags |= kParallelActions[bd][bc];
    const CVertex pa = Lerp(q, r, d);  // p0 projected on the last segment
    const CVertex pb = Lerp(p0, p1, c); // q projected on the first segment
    e.m = pb;
    if (bd == 1 && bc == 0) {
        e.m = pa;
    } else if (bd == 1 && bc == 1) {
        const double toA = (pa.x - p0.x) * (pa.x - p0.x) + (pa.y - p0.y) * (pa.y - p0.y);
        const double toB = (pb.x - q.x) * (pb.x - q.x) + (pb.y - q.y) * (pb.y - q.y);
        if (toA < toB) {
            e.flags |= ENDS_MOVE_FIRST;
            e.m = pa;
        } else {
            e.flags |= ENDS_MOVE_LAST;
        }
    }
    return e;
}

} // namespace

std::int32_t CVertexArray::ClassifyEnds() const
{
    return Classify(*this).flags;
}

void CVertexArray::ApplyEndActions(std::int32_t flags)
{
    if (flags == 0)
        return;
    if (GetSize() < 2)
        AfxThrowInvalidArgException();

    bool haveM = true;
    CVertex m;
    if (flags & ENDS_CLOSED) {
        const CVertex& p0 = GetAt(0);
        const CVertex& p1 = GetAt(1);
        m = GetAt(GetSize() - 1);
        // An axis-parallel first segment stays axis-parallel.
        if (p0.x == p1.x)
            m.x = p0.x;
        if (p0.y == p1.y)
            m.y = p0.y;
    } else if (flags & (ENDS_PARALLEL | ENDS_CROSSING)) {
        m = Classify(*this).m;
    } else {
        haveM = false; // moves come only with one of the three flags above
    }

    if (flags & ENDS_DROP_LAST)
        RemoveAt(GetSize() - 1);
    if (flags & ENDS_DROP_FIRST)
        RemoveAt(0);
    if (haveM && (flags & (ENDS_MOVE_FIRST | ENDS_CLOSED)))
        ElementAt(0) = m;
    if (haveM && (flags & (ENDS_MOVE_LAST | ENDS_CLOSED)))
        ElementAt(GetSize() - 1) = m;
    if (flags & ENDS_COPY_LAST_TO_FIRST)
        ElementAt(0) = GetAt(GetSize() - 1);
    if (flags & ENDS_COPY_FIRST_TO_LAST)
        ElementAt(GetSize() - 1) = GetAt(0);

    if (flags & ENDS_CLOSE) {
        if (GetAt(0).DistanceTo(GetAt(GetSize() - 1)) >= kMergeGap)
            Add(CVertex(GetAt(0)));
        else
            ApplyEndActions(ENDS_CLOSED);
    }
}

bool CVertexArray::CloseEnds()
{
    // Ends within tol::kConfusion classify as ENDS_CLOSED alone, which merges them.
    ApplyEndActions(ClassifyEnds());
    return true;
}
