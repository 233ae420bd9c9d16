/*
 * Evaluates a chain of Bezier segments and integrates y dx along it. A curve parameter is first
 * turned into a span by the knot vector and clamped to a real segment; Locate then gives the local
 * parameter and the inverse span width, from which the Bernstein sums yield points and
 * derivatives. The area methods work segment by segment on the same control points and segment
 * table. All of this relies on the segment table matching the segment count, which HasSegments
 * tests before a segment is touched. A separate legacy record is read past, so that the archive
 * stays in step, and only its counts are kept.
 */
#include "geometry/curves/Cseg.h"

#include "geometry/core/Bernstein.h"
#include "geometry/curves/BezierSegment.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_SERIAL(CCseg, CSpline, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CCseg1, CObject, 1)

namespace {

static_assert(kMaxCurveDegree <= kMaxBernsteinDegree, "evaluation uses the Bernstein tables");

// Binomial coefficients up to 2 * 15 - 1, the degree of the area integrand y x'.
struct SWideBinomials {
    // Row n is built from row n - 1 by Pascal's rule, for example c[3][1] = c[2][0] + c[2][1] = 1
    // + 2 = 3. At k = n the second term is left out, since row n - 1 has no such entry.
    double c[2 * kMaxCurveDegree][2 * kMaxCurveDegree] = {};
    constexpr SWideBinomials()
    {
        for (int n = 0; n < 2 * kMaxCurveDegree; ++n) {
            c[n][0] = 1.0;
            for (int k = 1; k <= n; ++k)
                c[n][k] = c[n - 1][k - 1] + (k < n ? c[n - 1][k] : 0.0);
        }
    }
};
constexpr SWideBinomials kWide;

} // namespace

// ---------------------------------------------------------------------------- creation

CCseg::CCseg() = default;

CCseg::CCseg(const CCseg& other) = default;

CCseg& CCseg::operator=(const CCseg& other) = default;

CCseg::~CCseg() = default;

bool CCseg::IsType(std::int32_t type) const
{
    return type == GEO_SPLINE || type == GEO_CSEG;
}

// ---------------------------------------------------------------------------- stored form

void CCseg1::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        return; // the record is only ever read from old files
    std::int32_t segments = 0;
    ar >> segments;
    // Tested before the cast below, which would turn a negative count into a huge unsigned one.
    if (segments < 0)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    // Each segment takes one byte, so a count larger than the remaining data is refused before the
    // loop starts.
    ar.EnsureAvailable(static_cast<std::uint64_t>(segments));
    std::int64_t points = 0;
    for (std::int32_t i = 0; i < segments; ++i) {
        std::int8_t count = 0;
        ar >> count;
        if (count < 0)
            throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
        // Summed in 64 bits: even the largest segment count with 127 points each cannot overflow
        // it, nor the byte size computed from it.
        points += count;
    }
    // Skipped in pieces: nothing reads the points, and no buffer is sized from the count.
    std::uint64_t left = static_cast<std::uint64_t>(points) * 3 * sizeof(double);
    ar.EnsureAvailable(left);
    std::uint8_t chunk[1024];
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof chunk));
        ar.ReadExact(chunk, n);
        left -= n;
    }
    // The members are set only after everything has been read, so an exception leaves the old
    // counts in place.
    m_segments = segments;
    m_points = static_cast<std::int32_t>(points);
}

// ---------------------------------------------------------------------------- evaluation

int CCseg::SegmentOf(double t, double& u) const
{
    // Callers check HasSegments first: with no segments the upper clamp bound would be -1, below
    // the lower one, which std::clamp does not allow.
    double inv = 1.0;
    return Locate(t, std::clamp(m_knots.FindSpan(t), 0, m_segments - 1), u, inv);
}

int CCseg::Locate(double t, int i, double& u, double& inv) const
{
    if (m_knots.IsUniform()) {
        // Uniform breakpoints are 0, 1, ..., n, so t = 2.25 in segment 2 gives u = 0.25. u is not
        // clamped: t = 3.5 on a curve of three segments gives u = 1.5 in the last one, which
        // extends its polynomial.
        u = t - i;
        inv = 1.0;
        return i;
    }
    // Order 0: span knot i is value i. The values are read directly when they are all there
    // (always, for a curve that keeps its invariants), through the checked access otherwise.
    const std::vector<double>& k = m_knots.GetKnotArray();
    const std::size_t j = static_cast<std::size_t>(i);
    const bool direct = j + 1 < k.size();
    const double a = direct ? k[j] : m_knots.SpanKnot(i);
    const double w = (direct ? k[j + 1] : m_knots.SpanKnot(i + 1)) - a;
    if (w > 0.0) {
        // For a span from 2 to 6 and t = 3, inv = 0.25 and u = 0.25. Derivatives by u are
        // multiplied by inv once per order to become derivatives by t.
        inv = 1.0 / w;
        u = (t - a) * inv;
    } else {
        // An empty span: its polynomial stands for a single parameter value.
        inv = 1.0;
        u = t > a ? 1.0 : 0.0;
    }
    return i;
}

bool CCseg::HasSegments() const
{
    // The table has one entry more than there are segments, so a valid index i can also look up i
    // + 1.
    return m_segments > 0 && m_segmentStarts.size() == static_cast<std::size_t>(m_segments) + 1;
}

CVertex CCseg::GetPoint(double t) const
{
    if (!HasSegments())
        return m_controlPoints.IsEmpty() ? CVertex{} : m_controlPoints.Cells().front();
    return PointInSegment(t, std::clamp(m_knots.FindSpan(t), 0, m_segments - 1));
}

void CCseg::GetStepPoints(int span, double a, double e, int k, CVertex* out) const
{
    if (span < 0 || !HasSegments()) {
        CSpline::GetStepPoints(span, a, e, k, out);
        return;
    }
    // Only the k - 1 inner points are written; k = 4 fills out[0] to out[2]. Each step starts its
    // walk from the span of the step before, so span has to be carried through the loop.
    for (int i = 1; i < k; ++i) {
        const double t = PolylineStep(a, e, i, k);
        span = std::clamp(m_knots.WalkSpan(t, span), 0, m_segments - 1);
        out[i - 1] = PointInSegment(t, span);
    }
}

CVertex CCseg::PointInSegment(double t, int segment) const
{
    double u = 0.0;
    double inv = 1.0;
    const int i = Locate(t, segment, u, inv);
    const int d = m_order[i];
    const CVertex* p = m_controlPoints.GetData() + SegmentStart(i);
    double b[kMaxCurveDegree + 1];
    EvalBernstein(u, d, b);
    CVertex r{0.0, 0.0, 0.0};
    for (int j = 0; j <= d; ++j) {
        r.x += b[j] * p[j].x;
        r.y += b[j] * p[j].y;
        r.z += b[j] * p[j].z;
    }
    return r;
}

void CCseg::GetDerivsInSegment(double t, int segment, CVektor out[2]) const
{
    // Cleared first, so that the early returns below leave zero vectors: both without segments or
    // at degree 0, the second one at degree 1.
    out[0] = CVektor();
    out[1] = CVektor();
    if (!HasSegments())
        return;
    double u = 0.0;
    double inv = 1.0;
    // The clamp is needed here because GetDerivs passes on the span as the knot vector returns it.
    const int i = Locate(t, std::clamp(segment, 0, m_segments - 1), u, inv);
    const int d = m_order[i];
    if (d < 1)
        return;
    const CVertex* p = m_controlPoints.GetData() + SegmentStart(i);
    out[0] = BezierSegmentDerivative(p, d, u, inv);
    if (d < 2)
        return;
    double b[kMaxCurveDegree + 1];
    EvalBernstein(u, d - 2, b);
    CVektor d2;
    // The d - 1 second differences of the control points are weighted with the Bernstein
    // polynomials of degree d - 2.
    for (int j = 0; j < d - 1; ++j)
        d2 += ((p[j + 2] - p[j + 1]) - (p[j + 1] - p[j])) * b[j];
    // inv enters squared through the chain rule: a cubic over a span of width 2 gets the factor 6
    // * 0.5 * 0.5 = 1.5.
    out[1] = d2 * (d * (d - 1) * inv * inv);
}

void CCseg::GetDerivs(double t, CVektor out[2]) const
{
    GetDerivsInSegment(t, m_knots.FindSpan(t), out);
}

CVektor CCseg::GetTangent(double t) const
{
    if (!HasSegments())
        return {};
    double u = 0.0;
    double inv = 1.0;
    const int i = Locate(t, std::clamp(m_knots.FindSpan(t), 0, m_segments - 1), u, inv);
    return BezierSegmentDerivative(m_controlPoints.GetData() + SegmentStart(i), m_order[i], u, inv);
}

CVektor CCseg::GetSecondDeriv(double t) const
{
    CVektor d[2];
    GetDerivs(t, d);
    return d[1];
}

SBox3D CCseg::GetBoundingBox() const
{
    // The control polygon encloses every Bezier segment.
    return SBox3D::OfPoints(m_controlPoints.Cells());
}

// ---------------------------------------------------------------------------- area

namespace {

// Integral of y dx over the whole of one Bezier segment of degree d:
// sum over i, j of y_i (x_(j+1) - x_j) C(d, i) C(d - 1, j) / (2 C(2d - 1, i + j)).
double BezierArea(const double* x, const double* y, int d)
{
    // Needs d >= 1, because row d - 1 is read. For d = 1 the sum reduces to 0.5 (y0 + y1)(x1 -
    // x0), the trapezoid under a line.
    const std::int32_t* cd = bernstein_detail::kTable.Binomial(d);
    const std::int32_t* cd1 = bernstein_detail::kTable.Binomial(d - 1);
    double sum = 0.0;
    for (int i = 0; i <= d; ++i) {
        double row = 0.0;
        for (int j = 0; j < d; ++j)
            row += (x[j + 1] - x[j]) * cd1[j] / kWide.c[2 * d - 1][i + j];
        sum += y[i] * cd[i] * row;
    }
    // The derivative of x brings a factor d and the integral of a Bernstein polynomial of degree
    // 2d - 1 is 1 / (2d); together they leave 0.5.
    return 0.5 * sum;
}

} // namespace

double CCseg::GetTotalArea() const
{
    if (!HasSegments())
        return 0.0;
    // M[i][j] is the integral over [0, 1] of B_i' B_j for the cubic Bernstein polynomials. Each
    // column sums to zero, so shifting the curve in x does not change the area.
    static constexpr double M[4][4] = {{-1.0 / 2, -3.0 / 10, -3.0 / 20, -1.0 / 20},
                                       {3.0 / 10, 0.0, -3.0 / 20, -3.0 / 20},
                                       {3.0 / 20, 3.0 / 20, 0.0, -3.0 / 10},
                                       {1.0 / 20, 3.0 / 20, 3.0 / 10, 1.0 / 2}};
    double area = 0.0;
    for (int s = 0; s < m_segments; ++s) {
        const CVertex* p = m_controlPoints.GetData() + SegmentStart(s);
        // Lines and cubics use closed forms, other degrees the general sum; a segment of degree 0
        // matches no branch and adds nothing. The result is signed: a line from (0, 1) to (2, 3)
        // gives 4, the same line reversed gives -4.
        const int d = m_order[s];
        if (d == 1) {
            area += 0.5 * (p[0].y + p[1].y) * (p[1].x - p[0].x);
        } else if (d == 3) {
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    area += p[i].x * M[i][j] * p[j].y;
        } else if (d > 1) {
            double x[kMaxCurveDegree + 1];
            double y[kMaxCurveDegree + 1];
            for (int j = 0; j <= d; ++j) {
                x[j] = p[j].x;
                y[j] = p[j].y;
            }
            area += BezierArea(x, y, d);
        }
    }
    return area;
}

double CCseg::GetArea(double a, double b) const
{
    if (!HasSegments())
        return 0.0;
    double ua = 0.0;
    double ub = 0.0;
    const int ia = SegmentOf(a, ua);
    const int ib = SegmentOf(b, ub);
    if (ib < ia)
        return 0.0;
    double area = 0.0;
    for (int s = ia; s <= ib; ++s) {
        // Only the first and last segments are cut. With uniform knots, a = 0.5 and b = 2.25 take
        // [0.5, 1] of segment 0, all of segment 1 and [0, 0.25] of segment 2.
        const double u0 = s == ia ? ua : 0.0;
        const double u1 = s == ib ? ub : 1.0;
        if (u1 == u0)
            return area;
        const int d = m_order[s];
        // A single point has no area, and BezierArea cannot take degree 0.
        if (d < 1)
            continue;
        const CVertex* p = m_controlPoints.GetData() + SegmentStart(s);
        // The piece [u0, u1] as a Bezier segment of its own: point k is the blossom of
        // u0 (d - k times) and u1 (k times). y dx does not depend on the parametrisation,
        // and the blossom stays exact and stable also for pieces beyond [0, 1].
        double x[kMaxCurveDegree + 1];
        double y[kMaxCurveDegree + 1];
        for (int k = 0; k <= d; ++k) {
            // Copied afresh for each k, because the rounds below overwrite the values.
            double qx[kMaxCurveDegree + 1];
            double qy[kMaxCurveDegree + 1];
            for (int j = 0; j <= d; ++j) {
                qx[j] = p[j].x;
                qy[j] = p[j].y;
            }
            for (int r = 1; r <= d; ++r) {
                // For d = 3 and k = 1, rounds 1 and 2 use u0 and round 3 uses u1. k = 0 gives the
                // curve point at u0, k = d the one at u1.
                const double w = r <= d - k ? u0 : u1;
                // j must ascend: entry j + 1 still holds the previous round's value when entry j
                // is replaced.
                for (int j = 0; j <= d - r; ++j) {
                    qx[j] = (1.0 - w) * qx[j] + w * qx[j + 1];
                    qy[j] = (1.0 - w) * qy[j] + w * qy[j + 1];
                }
            }
            x[k] = qx[0];
            y[k] = qy[0];
        }
        area += BezierArea(x, y, d);
    }
    return area;
}
