/*
 * Keeps a spline as polynomial segments in power form, lowest coefficient first, packed one after
 * another in a single cell array. The degrees, the segment starts and the knots describe that
 * array and have to change together with it, so an operation that adds or drops cells ends by
 * recomputing the starts. Evaluation finds the span, maps the parameter to a local one running
 * from 0 to 1 over the segment, and applies Horner's scheme. Edits that must hold an end point,
 * split or reverse go through the Bezier form and back.
 */
#include "geometry/curves/Cpoly.h"

#include "geometry/core/Bernstein.h"
#include "geometry/core/Box.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"

#include <algorithm>
#include <cmath>
#include <string>

IMPLEMENT_SERIAL(CCpoly, CSpline, 0)
IMPLEMENT_GEO_CLONE(CCpoly)

namespace {

// Size of the local buffers that take one segment; the import constructors refuse degrees that
// would not fit.
constexpr int kMaxCoeffs = kMaxCurveDegree + 1;
// Imported coefficients this short are noise.
constexpr double kZeroCoefficient = tol::kNoCoefficient;
// A knot this close (in the local parameter) is not worth a new segment.
constexpr double kKnotGap = tol::kParamConfusion;

double Norm(const CVertex& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

// ---------------------------------------------------------------------------- creation

CCpoly::CCpoly() = default;

CCpoly::CCpoly(const CCpoly& other) = default;

CCpoly& CCpoly::operator=(const CCpoly& other) = default;

CCpoly::~CCpoly() = default;

CCpoly::CCpoly(int segments, const CPointGrid& coefficients, int degree, const CKnotenvektor& knots)
{
    // Both numbers are checked before the conversions below: a negative count would turn into a
    // huge size, and a degree above 255 would wrap when narrowed to a byte.
    if (segments < 1 || segments > kMaxSegments)
        throw CRefusedGeometry("A polynomial curve needs 1 to 32768 segments, not " + std::to_string(segments) + ".");
    if (degree < 0 || degree > kMaxCurveDegree)
        throw CRefusedGeometry("A polynomial segment degree must lie between 0 and 15, not " +
                                   std::to_string(degree) + ".");
    TakeImported(coefficients, std::vector<std::uint8_t>(static_cast<std::size_t>(segments),
                                                         static_cast<std::uint8_t>(degree)),
                 knots);
}

CCpoly::CCpoly(const CPointGrid& coefficients, const COrder& degrees, const CKnotenvektor& knots)
{
    if (degrees.GetSize() < 1 || degrees.GetSize() > kMaxSegments)
        throw CRefusedGeometry("A polynomial curve needs 1 to 32768 segments, not " +
                                   std::to_string(degrees.GetSize()) + ".");
    for (std::uint8_t d : degrees.Degrees())
        if (d > kMaxCurveDegree)
            throw CRefusedGeometry("A polynomial segment degree must lie between 0 and 15, not " +
                                       std::to_string(d) + ".");
    TakeImported(coefficients, degrees.Degrees(), knots);
}

// Checks the sizes before it touches a member, then copies the data in. An empty knot vector asks
// for uniform knots; otherwise there must be one span per segment.
void CCpoly::TakeImported(const CPointGrid& coefficients, std::vector<std::uint8_t> degrees,
                          const CKnotenvektor& knots)
{
    const int segments = static_cast<int>(degrees.size());
    // A segment of degree d takes d + 1 cells, so degrees 3 and 1 need 4 + 2 = 6. Surplus cells
    // are accepted and cut off when copying.
    std::size_t points = 0;
    for (std::uint8_t d : degrees)
        points += std::size_t(d) + 1;
    if (coefficients.GetCellCount() < points)
        throw CRefusedGeometry("The polynomial curve needs " + std::to_string(points) + " coefficients, not " +
                                   std::to_string(coefficients.GetCellCount()) + ".");
    const bool uniform = knots.GetCount() == 0;
    if (!uniform && (knots.GetOrder() != 0 || knots.GetSpans() != segments))
        throw CRefusedGeometry("The polynomial curve needs " + std::to_string(segments + 1) +
                                   " breakpoints of order 0.");
    m_segments = segments;
    m_points = static_cast<std::int32_t>(points);
    m_order = COrder(std::move(degrees));
    std::vector<CVertex> cells(coefficients.Cells().begin(), coefficients.Cells().begin() + static_cast<std::ptrdiff_t>(points));
    m_controlPoints.Resize(static_cast<std::uint32_t>(points), 1);
    m_controlPoints.Cells() = std::move(cells);
    if (uniform) {
        ResetKnots();
    } else {
        m_knots = knots;
        m_knots.CheckUniform();
    }
    // The starts must exist before the clean-up, which finds the segments through them and would
    // otherwise return at once.
    CalcSegmentStarts();
    CleanUp();
}

CCpoly::CCpoly(const CCseg& bezier)
{
    const int n = bezier.GetSegmentCount();
    const COrder& order = bezier.GetOrder();
    // A source whose degrees or starts do not match its segment count leaves this curve empty.
    if (n <= 0 || order.GetSize() != n || bezier.GetSegmentStarts().size() != std::size_t(n) + 1)
        return;
    std::vector<CVertex> cells;
    cells.reserve(static_cast<std::size_t>(order.GetDegreeSum() + n));
    const CVertex* p = bezier.GetControlPoints().GetData();
    for (int i = 0; i < n; ++i) {
        const int d = order[i];
        CVertex a[kMaxCoeffs];
        const CVertex* b = p + bezier.GetSegmentStarts()[static_cast<std::size_t>(i)];
        std::copy(b, b + d + 1, a);
        BezierToPower(d, a);
        cells.insert(cells.end(), a, a + d + 1);
    }
    // No clean-up here: segments, degrees and knots correspond one to one with those of the
    // source, even where a leading coefficient comes out as zero.
    m_segments = n;
    m_points = static_cast<std::int32_t>(cells.size());
    m_order = order;
    m_controlPoints.Resize(static_cast<std::uint32_t>(cells.size()), 1);
    m_controlPoints.Cells() = std::move(cells);
    m_knots = bezier.GetKnots();
    CalcSegmentStarts();
}

bool CCpoly::IsType(std::int32_t type) const
{
    return type == GEO_SPLINE || type == GEO_CPOLY;
}

// ---------------------------------------------------------------------------- evaluation

bool CCpoly::HasSegments() const
{
    // The last start is the total number of cells in use, so this also makes sure that the
    // coefficient array reaches to the end of the last segment.
    return m_segments > 0 && m_order.GetSize() == m_segments &&
           m_segmentStarts.size() == std::size_t(m_segments) + 1 &&
           m_controlPoints.GetCellCount() >= m_segmentStarts.back();
}

// Parameter length of a span. An empty span counts as 1, so that callers can divide by the result.
double CCpoly::SpanLength(int i) const
{
    if (m_knots.IsUniform())
        return 1.0;
    const double h = m_knots.SpanKnot(i + 1) - m_knots.SpanKnot(i);
    return h > 0.0 ? h : 1.0;
}

// Maps t to the local parameter u of segment i and gives du/dt in inv. For a span from 2 to 6, t =
// 3 gives inv = 0.25 and u = 0.25. In a span with length u is not clamped, so a t outside it
// extrapolates the segment's polynomial.
int CCpoly::Locate(double t, int i, double& u, double& inv) const
{
    // Keeps the curve's end on the last segment: with 3 uniform segments, t = 3 and i = 3 become
    // segment 2 with u = 1.
    i = std::clamp(i, 0, m_segments - 1);
    if (m_knots.IsUniform()) {
        u = t - i;
        inv = 1.0;
        return i;
    }
    const double a = m_knots.SpanKnot(i);
    const double w = m_knots.SpanKnot(i + 1) - a;
    if (w > 0.0) {
        inv = 1.0 / w;
        u = (t - a) * inv;
    } else {
        // An empty span stands for a single parameter value.
        inv = 1.0;
        u = t > a ? 1.0 : 0.0;
    }
    return i;
}

CVertex CCpoly::GetPoint(double t) const
{
    if (!HasSegments())
        return {};
    double u = 0.0;
    double inv = 1.0;
    const int i = Locate(t, m_knots.FindSpan(t), u, inv);
    const CVertex* a = m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)];
    // Horner's scheme from the highest coefficient down; degree 2 is evaluated as (a2 * u + a1) *
    // u + a0.
    CVertex p = a[m_order[i]];
    for (int k = m_order[i] - 1; k >= 0; --k) {
        p.x = p.x * u + a[k].x;
        p.y = p.y * u + a[k].y;
        p.z = p.z * u + a[k].z;
    }
    return p;
}

// First and second derivative by t, taken from the given segment even if t lies at its border. At
// a knot, where the neighbours may differ, the caller thus chooses the side. A segment number out
// of range is moved to the nearest valid one.
void CCpoly::GetDerivsInSegment(double t, int segment, CVektor out[2]) const
{
    out[0] = CVektor();
    out[1] = CVektor();
    if (!HasSegments())
        return;
    double u = 0.0;
    double inv = 1.0;
    const int i = Locate(t, std::max(segment, 0), u, inv);
    const int n = m_order[i];
    const CVertex* a = m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)];
    // Horner on the derivative polynomials, in u; then the chain rule for t.
    double d1[3] = {0, 0, 0};
    // Degrees too low for a derivative skip its loop and leave it zero.
    double d2[3] = {0, 0, 0};
    for (int k = n; k >= 1; --k)
        for (int c = 0; c < 3; ++c)
            d1[c] = d1[c] * u + k * a[k][c];
    for (int k = n; k >= 2; --k)
        for (int c = 0; c < 3; ++c)
            d2[c] = d2[c] * u + k * (k - 1) * a[k][c];
    out[0] = CVektor(d1[0] * inv, d1[1] * inv, d1[2] * inv);
    // The second derivative takes the factor twice: for a span of length 4 the first is scaled by
    // 0.25 and the second by 0.0625.
    const double inv2 = inv * inv;
    out[1] = CVektor(d2[0] * inv2, d2[1] * inv2, d2[2] * inv2);
}

void CCpoly::GetDerivs(double t, CVektor out[2]) const
{
    GetDerivsInSegment(t, m_knots.FindSpan(t), out);
}

CVektor CCpoly::GetTangent(double t) const
{
    CVektor d[2];
    GetDerivs(t, d);
    // This is the derivative by t, not a unit vector; its length depends on the knot spacing.
    return d[0];
}

CVektor CCpoly::GetSecondDeriv(double t) const
{
    CVektor d[2];
    GetDerivs(t, d);
    return d[1];
}

// Hands out the power coefficients, of which only the first is a point on the curve. The index is
// not checked, so it must name an existing segment.
CPointGrid CCpoly::GetSegmentPoints(int i) const
{
    const int n = m_order[i];
    CPointGrid grid(static_cast<std::uint32_t>(n + 1), 1);
    const CVertex* a = m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)];
    std::copy(a, a + n + 1, grid.GetData());
    return grid;
}

void CCpoly::SetSegmentPoints(int i, const CPointGrid& points)
{
    // The degree stays as it is: surplus points are ignored, and a shorter grid leaves the higher
    // coefficients unchanged.
    const std::size_t n = std::min<std::size_t>(std::size_t(m_order[i]) + 1, points.GetCellCount());
    std::copy(points.GetData(), points.GetData() + n,
              m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)]);
}

// The caller's buffer must hold degree + 1 points; kMaxCoeffs is enough for any accepted degree.
void CCpoly::GetBezierPoints(int i, CVertex* out) const
{
    const int n = m_order[i];
    const CVertex* a = m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)];
    std::copy(a, a + n + 1, out);
    PowerToBezier(n, out);
}

// Counterpart of GetBezierPoints. It expects as many points as the segment already has, because
// the cells are overwritten in place.
void CCpoly::SetFromBezier(int i, const CVertex* bezier)
{
    const int n = m_order[i];
    CVertex a[kMaxCoeffs];
    std::copy(bezier, bezier + n + 1, a);
    BezierToPower(n, a);
    std::copy(a, a + n + 1, m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)]);
}

// ---------------------------------------------------------------------------- geometry

void CCpoly::SetStartPoint(const CVertex& p)
{
    if (!HasSegments())
        return;
    CVertex b[kMaxCoeffs];
    GetBezierPoints(0, b);
    // Changing the first power coefficient alone would shift the whole segment. A line from 0 to
    // 10 has coefficients 0 and 10; with 2 as the first it would end at 12. Through the Bezier
    // points it becomes 2 and 8 and still ends at 10.
    b[0] = p;
    SetFromBezier(0, b);
}

void CCpoly::SetEndPoint(const CVertex& p)
{
    if (!HasSegments())
        return;
    const int last = m_segments - 1;
    CVertex b[kMaxCoeffs];
    GetBezierPoints(last, b);
    // The last Bezier point is the segment's end, whereas in power form the end is the sum of the
    // coefficients.
    b[m_order[last]] = p;
    SetFromBezier(last, b);
}

SBox3D CCpoly::GetBoundingBox() const
{
    // Without segments the box of no points is returned. Otherwise the box encloses the curve but
    // can be larger, since inner Bezier points need not lie on it.
    SBox3D box = SBox3D::OfPoints({});
    if (!HasSegments())
        return box;
    // A Bezier segment lies inside the hull of its points; the coefficients alone do not
    // bound the curve (a line's box would miss its end).
    for (int i = 0; i < m_segments; ++i) {
        CVertex b[kMaxCoeffs];
        GetBezierPoints(i, b);
        for (int k = 0; k <= m_order[i]; ++k)
            box.Add(b[k]);
    }
    return box;
}

void CCpoly::Transform(const CMatrix& m)
{
    RemoveWireframe();
    if (!HasSegments())
        return;
    // Only the start coefficient is a point; the others change like directions.
    for (int i = 0; i < m_segments; ++i) {
        CVertex* a = m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)];
        a[0] = m.ApplyToPoint(a[0]);
        for (int k = 1; k <= m_order[i]; ++k) {
            const CVektor v = m.ApplyToVector(CVektor(a[k].x, a[k].y, a[k].z));
            a[k] = CVertex(v.x, v.y, v.z);
        }
    }
}

namespace {

// Integral of y dx of one segment between the local parameters g and h.
double SegmentArea(const CVertex* a, int n, double g, double h)
{
    // Multiplies y(u) by x'(u) term by term; each product integrates to a power of k + i, which is
    // at least 1 because i starts there. For a0 = (0, 2) and a1 = (3, 0) over 0 to 1 only k = 0, i
    // = 1 counts: 2 * 3 = 6, width times height. Where x decreases the sign turns.
    double area = 0.0;
    for (int k = 0; k <= n; ++k)
        for (int i = 1; i <= n; ++i)
            area += a[k].y * a[i].x * i / (k + i) * (std::pow(h, k + i) - std::pow(g, k + i));
    return area;
}

} // namespace

double CCpoly::GetTotalArea() const
{
    if (!HasSegments())
        return 0.0;
    double area = 0.0;
    for (int i = 0; i < m_segments; ++i)
        area += SegmentArea(m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)], m_order[i],
                            0.0, 1.0);
    return area;
}

double CCpoly::GetArea(double a, double b) const
{
    if (!HasSegments())
        return 0.0;
    double ua = 0.0;
    double ub = 0.0;
    double inv = 1.0;
    const int ia = Locate(a, m_knots.FindSpan(a), ua, inv);
    const int ib = Locate(b, m_knots.FindSpan(b), ub, inv);
    double area = 0.0;
    for (int s = ia; s <= ib; ++s) {
        // Only the first and last segments are cut. From 0.5 to 2.25 on uniform knots, segment 0
        // counts from 0.5 to 1, segment 1 wholly and segment 2 from 0 to 0.25.
        const double g = s == ia ? ua : 0.0;
        const double h = s == ib ? ub : 1.0;
        if (h != g)
            area += SegmentArea(m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(s)], m_order[s],
                                g, h);
    }
    return area;
}

// ---------------------------------------------------------------------------- operations

void CCpoly::CleanUp()
{
    if (!HasSegments())
        return;
    std::vector<CVertex>& cells = m_controlPoints.Cells();
    std::vector<std::uint8_t>& degrees = m_order.Degrees();
    // Runs backwards because the starts are not updated inside the loop: erasing cells moves only
    // what lies behind them, so the starts of the segments still to come stay valid.
    for (int i = m_segments - 1; i >= 0; --i) {
        const std::size_t start = m_segmentStarts[static_cast<std::size_t>(i)];
        const int n = degrees[static_cast<std::size_t>(i)];
        // Lowers the degree past negligible leading coefficients. If a3 and a2 of a cubic are
        // negligible, b ends at 1 and two cells go. The constant coefficient is not tested, as it
        // is a position.
        int b = n;
        while (b >= 1 && Norm(cells[start + static_cast<std::size_t>(b)]) <= kZeroCoefficient)
            --b;
        const auto first = cells.begin() + static_cast<std::ptrdiff_t>(start);
        if (b == 0) {
            // A single point: the segment goes, and its span with it.
            cells.erase(first, first + n + 1);
            degrees.erase(degrees.begin() + i);
            m_knots.RemoveKnots(i, 1);
            // If this removes the last segment, the curve is empty and HasSegments is false from
            // then on.
            --m_segments;
            m_points -= n + 1;
        } else if (b < n) {
            cells.erase(first + b + 1, first + n + 1);
            degrees[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b);
            m_points -= n - b;
        }
    }
    // The cells were erased directly in the vector, so the grid's column count has to be brought
    // in line.
    m_controlPoints.SetColumns(static_cast<std::uint32_t>(cells.size()));
    m_knots.CheckUniform();
    CalcSegmentStarts();
}

// Splits the segment that contains t without changing the curve's shape. At or beyond the ends
// nothing happens, and the second argument is ignored.
void CCpoly::InsertKnot(double t, int)
{
    if (!HasSegments() || t <= GetT0() || t >= GetTn())
        return;
    double u = 0.0;
    double inv = 1.0;
    const int i = Locate(t, m_knots.FindSpan(t), u, inv);
    // At the start of a span the knot is already there. An empty span yields u = 0 or 1 and so is
    // not split either.
    if (std::abs(u) <= kKnotGap || u >= 1.0)
        return;
    const int n = m_order[i];
    // de Casteljau on the Bezier form: the left half collects the first points of each
    // level, the right half the last ones.
    CVertex b[kMaxCoeffs];
    GetBezierPoints(i, b);
    CVertex left[kMaxCoeffs];
    CVertex right[kMaxCoeffs];
    left[0] = b[0];
    right[n] = b[n];
    // Each level overwrites b in place; going upwards, b[j + 1] still holds the previous level
    // when b[j] is computed. For a line from 0 to 10 and u = 0.25, b[0] becomes 2.5, giving left
    // 0, 2.5 and right 2.5, 10.
    for (int r = 1; r <= n; ++r) {
        for (int j = 0; j <= n - r; ++j)
            b[j] = CVertex((1 - u) * b[j].x + u * b[j + 1].x, (1 - u) * b[j].y + u * b[j + 1].y,
                           (1 - u) * b[j].z + u * b[j + 1].z);
        left[r] = b[0];
        right[n - r] = b[n - r];
    }
    // Each half becomes a polynomial in its own local parameter from 0 to 1, matching the two
    // spans made by the new knot.
    BezierToPower(n, left);
    BezierToPower(n, right);
    std::vector<CVertex>& cells = m_controlPoints.Cells();
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(m_segmentStarts[static_cast<std::size_t>(i)]);
    // The left half takes the old cells, as it has the same degree; only the right half needs new
    // ones. The insertion may invalidate the iterator, so it comes last.
    std::copy(left, left + n + 1, first);
    cells.insert(first + n + 1, right, right + n + 1);
    m_controlPoints.SetColumns(static_cast<std::uint32_t>(cells.size()));
    m_order.Degrees().insert(m_order.Degrees().begin() + i + 1, static_cast<std::uint8_t>(n));
    m_knots.InsertKnot(t, 1);
    ++m_segments;
    m_points += n + 1;
    CalcSegmentStarts();
}

// Cuts the curve down to the range from a to b by putting knots at both ends and keeping the
// segments between them. If the range already is the whole curve within tolerance, nothing
// changes.
void CCpoly::GetPart(double a, double b)
{
    if (!HasSegments())
        return;
    if (std::abs(a - GetT0()) <= tol::KnotTolerance(a, GetT0()) && std::abs(b - GetTn()) <= tol::KnotTolerance(b, GetTn()))
        return;
    InsertKnot(a, 1);
    InsertKnot(b, 1);
    // Looked up only after both insertions, since inserting b or a can shift knot numbers. The
    // nearest knot also covers an insertion that was skipped because a knot was already there.
    const int i = m_knots.FindNearestKnot(a);
    const int j = m_knots.FindNearestKnot(b);
    if (i >= j || (i == 0 && j == m_segments))
        return;
    // For degrees 3, 2, 3 the starts are 0, 4, 7, 11; keeping segments 1 and 2 (i = 1, j = 3)
    // gives from = 4 and count = 7.
    const std::uint32_t from = m_segmentStarts[static_cast<std::size_t>(i)];
    const std::uint32_t count = m_segmentStarts[static_cast<std::size_t>(j)] - from;
    m_order.Degrees() = std::vector<std::uint8_t>(m_order.Degrees().begin() + i, m_order.Degrees().begin() + j);
    m_controlPoints.Crop(from, 0, count, 1);
    m_points = static_cast<std::int32_t>(count);
    m_segments = j - i;
    m_knots.KeepRange(i, j);
    m_knots.CheckUniform();
    RemoveWireframe();
    CalcSegmentStarts();
}

void CCpoly::Reverse()
{
    if (!HasSegments())
        return;
    RemoveWireframe();
    std::vector<CVertex> cells;
    cells.reserve(m_controlPoints.GetCellCount());
    // Reversing the order of power coefficients would give another curve, but reversed Bezier
    // points give the same one run backwards. A line with coefficients 0 and 10 becomes 10 and
    // -10.
    for (int i = m_segments - 1; i >= 0; --i) {
        const int n = m_order[i];
        CVertex b[kMaxCoeffs];
        GetBezierPoints(i, b);
        std::reverse(b, b + n + 1);
        BezierToPower(n, b);
        cells.insert(cells.end(), b, b + n + 1);
    }
    m_controlPoints.Cells() = std::move(cells);
    std::reverse(m_order.Degrees().begin(), m_order.Degrees().end());
    m_knots.Reverse();
    // Only now may the starts change: the loop read the old layout through them, and unequal
    // degrees put the borders elsewhere after reversal.
    CalcSegmentStarts();
}

// Turns coefficients written in the distance from the span's start into coefficients in the local
// parameter, which evaluation here expects. As that distance is h * u, coefficient k is multiplied
// by h to the power k: with h = 2, a1 = 3 and a2 = 1 become 6 and 4. A second call would scale
// again.
void CCpoly::NormalizeImportedSegments()
{
    if (!HasSegments())
        return;
    for (int i = 0; i < m_segments; ++i) {
        const double h = SpanLength(i);
        CVertex* a = m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)];
        double f = 1.0;
        for (int k = 1; k <= m_order[i]; ++k) {
            f *= h;
            a[k] = CVertex(a[k].x * f, a[k].y * f, a[k].z * f);
        }
    }
}

// The inverse scaling, dividing coefficient k by the span length to the power k: with length 2, 6
// and 4 go back to 3 and 1. Uniform knots have length 1 and leave the values unchanged.
void CCpoly::NormalizeSegmentParams()
{
    if (!HasSegments())
        return;
    for (int i = 0; i < m_segments; ++i) {
        const double h = 1.0 / SpanLength(i);
        CVertex* a = m_controlPoints.GetData() + m_segmentStarts[static_cast<std::size_t>(i)];
        double f = 1.0;
        for (int k = 1; k <= m_order[i]; ++k) {
            f *= h;
            a[k] = CVertex(a[k].x * f, a[k].y * f, a[k].z * f);
        }
    }
}

// The caller owns the new curve and must expect null when there are no segments.
std::unique_ptr<CGeo> CCpoly::ToCseg() const
{
    if (!HasSegments())
        return nullptr;
    return std::make_unique<CCseg>(*this);
}
