/*
 * Builds, evaluates, edits, converts and stores spline curves of free order, with optional
 * weights. Control points are kept unweighted; evaluation, knot insertion and degree raising form
 * weighted points (w x, w y, w z, w), work linearly on those and divide again. Knot insertion is
 * the base of clamping, trimming, Bezier conversion and degree raising, and appending builds on
 * these. Such edits compute a new net and knot vector and hand both to InstallNet, which derives
 * the counts from m_order, so m_order has to be right before that call. The segment starts follow
 * from the counts and must be rebuilt whenever these change.
 */
#include "geometry/curves/Cnurb.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "platform/Archive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

IMPLEMENT_SERIAL(CCnurb, CSpline, 0)
IMPLEMENT_GEO_CLONE(CCnurb)

namespace {

// On loading, Serialize calls this before the target curve has been touched, so a bad record
// leaves the old curve as it was.
[[noreturn]] void Damaged(const CArchive& ar)
{
    throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
}

// Throws out of the constructor, so a curve with inconsistent arguments does not come into being.
[[noreturn]] void Invalid(const char* what)
{
    throw CRefusedGeometry(std::string("CCnurb: ") + what);
}

// Zero is excluded because points are divided by their weight, and infinity fails the upper bound.
bool IsSoundWeight(double w) { return w > 0.0 && w < CCnurb::kMaxWeight; } // false for NaN

// Expanded knots as the vector of a curve of that order (uniform when they are).
CKnotenvektor KnotsOfOrder(int order, std::vector<double> knots)
{
    CKnotenvektor k;
    k.SetKnots(order, std::move(knots));
    return k;
}

} // namespace

// ---------------------------------------------------------------------------- creation

CCnurb::CCnurb() = default;

// The counts that CalcSegmentStarts reads come from the CSpline part; the starts are derived data
// and are rebuilt instead of copied.
CCnurb::CCnurb(const CCnurb& other)
    : CSpline(other), m_order(other.m_order), m_rational(other.m_rational), m_flag(other.m_flag),
      m_weights(other.m_weights)
{
    CalcSegmentStarts();
}

// The base is assigned first because CalcSegmentStarts reads the counts it brings. Several
// constructors below build a temporary curve and take it over through this operator.
CCnurb& CCnurb::operator=(const CCnurb& other)
{
    if (this != &other) {
        CSpline::operator=(other);
        m_order = other.m_order;
        m_rational = other.m_rational;
        m_flag = other.m_flag;
        m_weights = other.m_weights;
        CalcSegmentStarts();
    }
    return *this;
}

CCnurb::~CCnurb() = default;

// Checks the arguments before it sets a member. With m points the curve has m - order + 1 spans,
// empty ones included, and m + order knots: 7 points of order 3 give 5 spans and 10 knots.
CCnurb::CCnurb(int order, const CPointGrid& points, const CGrid2D& weights, const CKnotenvektor& knots)
{
    if (order < 1 || order > kMaxOrder)
        Invalid("order outside 1 .. 16");
    const std::int64_t m = points.GetColumns();
    if (points.GetRows() < 1 || m < order)
        Invalid("fewer control points than the order");
    if (m - order + 1 > kMaxSegments)
        Invalid("too many spans");
    // An empty weight grid stands for a curve without weights.
    const bool rational = !weights.Cells().empty();
    if (rational) {
        if (weights.GetColumns() != m || weights.Cells().size() < static_cast<std::size_t>(m))
            Invalid("weights not one per control point");
        for (std::int64_t i = 0; i < m; ++i) {
            const double w = weights.Cells()[static_cast<std::size_t>(i)];
            if (!IsSoundWeight(w))
                Invalid("weights must be positive and below 1e20");
        }
    }
    if (knots.GetOrder() != order || knots.GetCount() != m + order)
        Invalid("knot vector does not match order and points");
    // A vector in uniform form skips the knot by knot checks; its order and count were compared
    // above.
    if (!knots.IsUniform()) {
        const std::vector<double>& k = knots.GetKnotArray();
        if (k.size() != static_cast<std::size_t>(m + order))
            Invalid("knot count");
        // Length of the block of equal knots that ends at i - 1.
        int run = 1;
        // Runs one step past the last knot so that the final block is judged too; the i < k.size()
        // tests keep that step from reading k[i].
        for (std::size_t i = 1; i <= k.size(); ++i) {
            if (i < k.size() && !std::isfinite(k[i]))
                Invalid("knot not finite");
            if (i < k.size() && k[i] < k[i - 1])
                Invalid("knots not ascending");
            if (i < k.size() && k[i] == k[i - 1]) {
                ++run;
                continue;
            }
            // A block ending at i - 1 and starting at i - run.
            const bool atEnd = i - run == 0 || i == k.size();
            // An end value may fill the whole order, an inner one at most the degree, since one
            // copy more could let the curve break apart there. For order 4, 0 0 0 0 1 1 1 2 2 2 2
            // passes and a fourth 1 is refused.
            if (run > (atEnd ? order : order - 1))
                Invalid("knot multiplicity above the degree");
            run = 1;
        }
        // The curve's domain runs from knot order - 1 to knot m. The negated comparison also
        // refuses NaN.
        if (!(knots.GetKnot(order - 1) < knots.GetKnot(static_cast<int>(m))))
            Invalid("empty parameter range");
    }
    m_order = order;
    m_points = static_cast<std::int32_t>(m);
    m_segments = static_cast<std::int32_t>(m - order + 1);
    m_controlPoints = CPointGrid(static_cast<std::uint32_t>(m), 1);
    std::copy_n(points.Cells().begin(), m, m_controlPoints.Cells().begin());
    if (rational) {
        m_rational = 1;
        m_weights = CGrid2D(static_cast<std::uint32_t>(m), 1);
        std::copy_n(weights.Cells().begin(), m, m_weights.Cells().begin());
    }
    m_knots = knots;
    m_knots.CheckUniform();
    CalcSegmentStarts();
    // Equal weights are accepted as input but dropped here, so the curve then takes the polynomial
    // path.
    UpdateRational();
}

// A straight line as one span of order 2. Coincident points are accepted, which GetPart uses for a
// range of zero length.
CCnurb::CCnurb(const CVertex& p0, const CVertex& p1)
{
    m_order = 2;
    m_points = 2;
    m_segments = 1;
    m_controlPoints = CPointGrid(2, 1);
    m_controlPoints.Cells()[0] = p0;
    m_controlPoints.Cells()[1] = p1;
    m_knots = CKnotenvektor(2, 1);
    CalcSegmentStarts();
}

// Builds the arc as rational quadratic pieces of at most about a quarter turn, each with its
// middle point where the end tangents meet and the weight cos(g / 2) there. A sweep of 0 to pi
// gives f = 2, g = pi / 2, h = 1 and w = 0.7071, hence 5 points, the second at (radius, radius)
// from the centre. The angles at the piece ends serve as knots.
CCnurb::CCnurb(const CVertex& centre, double a0, double a1, double radius)
{
    // The arc is built with rising angles, as the knots must ascend; a falling sweep is reversed
    // at the end.
    const double lo = std::min(a0, a1);
    const double hi = std::max(a0, a1);
    // The tolerance is taken off first so that a sweep a rounding error above a multiple of pi / 2
    // does not cost an extra piece; max keeps one piece for a sweep of zero.
    const int f = std::max(1, static_cast<int>(std::ceil(std::fabs(hi - lo - tol::kParamConfusion) / (std::numbers::pi / 2))));
    const double g = (hi - lo) / f;
    const double h = std::tan(g / 2);
    const double w = std::cos(g / 2);
    AllocateConicPieces(f);
    auto& p = m_controlPoints.Cells();
    auto& wt = m_weights.Cells();
    for (int j = 0; j <= f; ++j) {
        // The last angle is hi itself, so rounding in j * g cannot shift the end point.
        const double a = j == f ? hi : lo + j * g;
        p[static_cast<std::size_t>(2 * j)] = CVertex(radius * std::cos(a), radius * std::sin(a), 0.0);
        if (j >= 1) {
            // The end tangents of the piece meet here.
            const CVertex& q = p[static_cast<std::size_t>(2 * j - 2)];
            // Turning q by 90 degrees gives the tangent with the radius as its length, and h
            // scales it to the meeting point. This works only about the origin, which is why the
            // centre is added last.
            p[static_cast<std::size_t>(2 * j - 1)] = q + CVektor(-q.y, q.x, 0.0) * h;
            wt[static_cast<std::size_t>(2 * j - 1)] = w;
        }
    }
    std::vector<double> knots;
    // Three knots at each end and two at each inner joint make 2 f + 4, which is the 2 f + 1
    // points plus the order. For f = 2: lo lo lo mid mid hi hi hi.
    knots.reserve(static_cast<std::size_t>(2 * f + 4));
    knots.insert(knots.end(), 3, lo);
    for (int j = 1; j < f; ++j)
        knots.insert(knots.end(), 2, lo + j * g);
    knots.insert(knots.end(), 3, hi);
    m_knots.SetKnots(3, std::move(knots));
    m_knots.CheckUniform();
    CalcSegmentStarts();
    // Reverse works on the cells in place, so p still refers to the right points in the loop
    // below.
    if (a0 > a1)
        Reverse();
    for (CVertex& q : p)
        q += centre - CVertex();
}

// Sets counts and grids for quadratic pieces that share their joints; points and knots are left to
// the caller. Two pieces give 5 points and 3 segments, one of them the empty span inside the
// double knot. The weights start at 1, so just the middle ones need setting.
void CCnurb::AllocateConicPieces(int pieces)
{
    const int m = 2 * pieces + 1;
    m_order = 3;
    m_points = m;
    m_segments = m - 2;
    m_rational = 1;
    m_controlPoints = CPointGrid(static_cast<std::uint32_t>(m), 1);
    m_weights = CGrid2D(static_cast<std::uint32_t>(m), 1, 1.0);
}

// Takes over a new net by swapping, so the caller's grids hold the old one afterwards. m_order
// must already belong to the new knots, because the span count is computed from it, and m_rational
// must agree with weights, as it is not touched here. With rebuildStarts false the caller owes a
// call of CalcSegmentStarts.
void CCnurb::InstallNet(CPointGrid& points, CGrid2D& weights, CKnotenvektor knots, bool rebuildStarts)
{
    const auto m = static_cast<std::int32_t>(points.GetCellCount());
    m_knots = std::move(knots);
    m_controlPoints.Swap(points);
    m_weights.Swap(weights);
    m_points = m;
    m_segments = m > 0 ? m - (m_order - 1) : 0;
    RemoveWireframe();
    if (rebuildStarts)
        CalcSegmentStarts();
}

// Neighbouring spans share all but one of their points, so span i starts at point i; a closing
// entry holds the last point index. Five points of order 3 give 0, 1, 2, 4. The table must be
// redone after each change of the counts.
void CCnurb::CalcSegmentStarts()
{
    m_segmentStarts.clear();
    if (m_segments <= 0)
        return;
    m_segmentStarts.resize(static_cast<std::size_t>(m_segments) + 1);
    for (int i = 0; i < m_segments; ++i)
        m_segmentStarts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    m_segmentStarts.back() = static_cast<std::uint32_t>(std::max(m_points - 1, 0));
}

bool CCnurb::IsType(std::int32_t type) const
{
    return type == GEO_SPLINE || type == GEO_CNURB;
}

// Gives 1.0 for curves without weights and for indices out of range, so callers can form weighted
// points without asking which kind of curve they have.
double CCnurb::GetWeight(int i) const
{
    if (!m_rational || i < 0 || static_cast<std::size_t>(i) >= m_weights.Cells().size())
        return 1.0;
    return m_weights.Cells()[static_cast<std::size_t>(i)];
}

// A common factor in the weights cancels in the division, so weights that all match the first
// within the tolerance are dropped. The control points need no change for that, since they are
// stored unweighted.
void CCnurb::UpdateRational()
{
    const auto& w = m_weights.Cells();
    bool rational = !w.empty();
    if (rational)
        rational = std::any_of(w.begin(), w.end(), [&](double v) { return std::fabs(v - w.front()) > kWeightTolerance; });
    m_rational = rational ? 1 : 0;
    if (!rational)
        m_weights = CGrid2D();
}

// Points, weights and knots have to turn together: each weight stays with its point, and uneven
// spans are then met in the opposite order.
void CCnurb::Reverse()
{
    std::reverse(m_controlPoints.Cells().begin(), m_controlPoints.Cells().end());
    std::reverse(m_weights.Cells().begin(), m_weights.Cells().end());
    m_knots.Reverse();
    RemoveWireframe();
    CalcSegmentStarts();
}

// ---------------------------------------------------------------------------- stored form

void CCnurb::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeSplinePart(ar);
        // The order is stored in 16 bits and read back at the same width; fields must be read in
        // the order they are written here.
        ar << static_cast<std::uint16_t>(m_order) << m_rational << m_flag;
        if (m_rational) {
            // Weights that loading refuses are never written.
            if (m_weights.Cells().size() < static_cast<std::size_t>(m_points) ||
                !std::all_of(m_weights.Cells().begin(), m_weights.Cells().begin() + m_points, IsSoundWeight))
                Damaged(ar);
            for (std::int32_t i = 0; i < m_points; ++i)
                ar << m_weights.Cells()[static_cast<std::size_t>(i)];
        }
        const auto& cells = m_controlPoints.Cells();
        for (std::int32_t i = 0; i < m_points; ++i)
            ar << cells[static_cast<std::size_t>(i)].x << cells[static_cast<std::size_t>(i)].y
               << cells[static_cast<std::size_t>(i)].z;
        return;
    }
    // Read into a fresh curve and take it over only when the whole record is sound.
    CCnurb loaded;
    loaded.SerializeSplinePart(ar);
    std::uint16_t order = 0;
    std::uint8_t rational = 0;
    std::uint8_t flag = 0;
    // Read into locals, since order and flags may not reach the curve before they are checked.
    ar >> order >> rational >> flag;
    const std::int64_t m = loaded.m_points;
    // An empty record has no knots that could confirm its order, so the order is not checked and
    // becomes 0 below.
    const bool empty = m == 0 && loaded.m_segments == 0;
    if (rational > 1)
        Damaged(ar);
    if (!empty) {
        if (order < 1 || order > kMaxOrder)
            Damaged(ar);
        // The knot count ties the order to the points; a uniform vector may claim any spans.
        if (loaded.m_knots.GetOrder() != order || loaded.m_knots.GetCount() != m + order
            || loaded.m_segments != m - order + 1)
            Damaged(ar);
    }
    const std::uint64_t weightBytes = rational ? static_cast<std::uint64_t>(m) * sizeof(double) : 0;
    // Asks for the bytes of weights and points before the weight grid is allocated, so a false
    // count fails early. For 100 weighted points that is 800 + 2400 = 3200 bytes.
    ar.EnsureAvailable(weightBytes + static_cast<std::uint64_t>(m) * 3 * sizeof(double));
    CGrid2D weights;
    if (rational && m > 0) {
        weights = CGrid2D(static_cast<std::uint32_t>(m), 1);
        for (double& w : weights.Cells()) {
            ar >> w;
            if (!IsSoundWeight(w))
                Damaged(ar);
        }
    }
    for (CVertex& p : loaded.m_controlPoints.Cells()) {
        ar >> p.x >> p.y >> p.z;
        // The copy the curve keeps, held to the bound the spline part applies to the first.
        if (!(std::fabs(p.x) < kMaxCoordinate && std::fabs(p.y) < kMaxCoordinate && std::fabs(p.z) < kMaxCoordinate))
            Damaged(ar);
    }
    // The whole record has been read and checked by now, so the fields can be moved into this
    // curve.
    SetColor(loaded.GetColor());
    m_name = std::move(loaded.m_name);
    m_order = empty ? 0 : order;
    m_rational = rational;
    m_flag = flag;
    // Follows the assignment of m_order, from which InstallNet counts the spans. The old net is
    // swapped into loaded and goes away with it.
    InstallNet(loaded.m_controlPoints, weights, std::move(loaded.m_knots));
}

// ---------------------------------------------------------------------------- evaluation

int CCnurb::SpanOf(double t) const
{
    // The clamp keeps span + m_order - 1 within the control points, also for parameters outside
    // the domain. The inner max keeps the clamp limits in order when there are no segments.
    return std::clamp(m_knots.FindSpan(t), 0, std::max(m_segments - 1, 0));
}

// Writes m_order rows, so out must have room for them, and span must already be clamped. In this
// form a rational curve is a plain polynomial sum, and the division can wait until after the
// summing.
void CCnurb::GetHomogeneousPoints(int span, double (*out)[4]) const
{
    const auto& cells = m_controlPoints.Cells();
    const auto& w = m_weights.Cells();
    for (int j = 0; j < m_order; ++j) {
        const std::size_t k = static_cast<std::size_t>(span + j);
        const CVertex& p = cells[k];
        const double wk = m_rational && k < w.size() ? w[k] : 1.0;
        out[j][0] = wk * p.x;
        out[j][1] = wk * p.y;
        out[j][2] = wk * p.z;
        out[j][3] = wk;
    }
}

namespace {

// The point from the basis values N of a span and its order control points p. The single
// points and the runs of GetStepPoints share these sums, so both give the same bits.
CVertex PolynomialSum(const double* N, const CVertex* p, int order)
{
    CVertex r;
    for (int j = 0; j < order; ++j) {
        r.x += N[j] * p[j].x;
        r.y += N[j] * p[j].y;
        r.z += N[j] * p[j].z;
    }
    return r;
}

// The same from the span's homogeneous points (w x, w y, w z, w), divided by the summed
// weight unless it vanishes.
CVertex HomogeneousSum(const double* N, const double (*hp)[4], int order)
{
    double s[4] = {};
    for (int j = 0; j < order; ++j)
        for (int c = 0; c < 4; ++c)
            s[c] += N[j] * hp[j][c];
    const double w = std::fabs(s[3]) > tol::kZeroWeight ? s[3] : 1.0;
    return {s[0] / w, s[1] / w, s[2] / w};
}

} // namespace

// Also correct for a curve without weights, as the weights then count as 1 and sum to 1 with the
// basis values. A curve without segments gives a default vertex.
CVertex CCnurb::GetPointRational(double t) const
{
    if (m_segments <= 0 || m_order < 1)
        return {};
    const int span = SpanOf(t);
    double N[kMaxOrder];
    m_knots.BasisFunctions(t, span, N);
    double hp[kMaxOrder][4];
    GetHomogeneousPoints(span, hp);
    return HomogeneousSum(N, hp, m_order);
}

CVertex CCnurb::GetPoint(double t) const
{
    if (m_rational)
        return GetPointRational(t);
    if (m_segments <= 0 || m_order < 1)
        return {};
    const int span = SpanOf(t);
    double N[kMaxOrder];
    m_knots.BasisFunctions(t, span, N);
    // The points of span i are the m_order cells from i onwards, so the cells can be summed in
    // place without copying.
    return PolynomialSum(N, m_controlPoints.Cells().data() + span, m_order);
}

// Writes the k - 1 points strictly between a and e to out[0] .. out[k - 2]; for k = 4 these are
// three points. The ends are left to the caller. Walking the span from step to step saves a full
// search for each point.
void CCnurb::GetStepPoints(int span, double a, double e, int k, CVertex* out) const
{
    if (span < 0 || m_segments <= 0 || m_order < 1) {
        CSpline::GetStepPoints(span, a, e, k, out);
        return;
    }
    const int lastSpan = m_segments - 1;
    const CVertex* const cells = m_controlPoints.Cells().data();
    double N[kMaxOrder];
    double hp[kMaxOrder][4];
    // Matches no valid span, so the first rational step loads hp; later steps reuse it while they
    // stay in the same span.
    int hpSpan = -1;
    for (int i = 1; i < k; ++i) {
        const double t = PolylineStep(a, e, i, k);
        // SpanOf(t), walked from the span of the point before.
        span = std::clamp(m_knots.WalkSpan(t, span), 0, lastSpan);
        m_knots.BasisFunctions(t, span, N);
        if (!m_rational) {
            out[i - 1] = PolynomialSum(N, cells + span, m_order);
            continue;
        }
        if (span != hpSpan) {
            GetHomogeneousPoints(span, hp);
            hpSpan = span;
        }
        out[i - 1] = HomogeneousSum(N, hp, m_order);
    }
}

// Fills out[0] .. out[k] with the point and its derivatives, k being held to 0 .. 2. The weighted
// sums are differentiated first, and the quotient rule then removes the weight's share.
void CCnurb::GetRationalDerivs(double t, int span, int k, CVektor* out) const
{
    k = std::clamp(k, 0, 2);
    // Cleared before the early return, so a curve without segments yields zero vectors and not
    // leftovers.
    for (int i = 0; i <= k; ++i)
        out[i] = CVektor();
    if (m_segments <= 0 || m_order < 1)
        return;
    // The span is the caller's choice, not looked up from t, so that a parameter on a knot can be
    // evaluated with the polynomial of either neighbour.
    span = std::clamp(span, 0, m_segments - 1);
    CKnotenvektor::DerivRow D[3];
    m_knots.BasisFunctionDerivsAll(t, span, k, D);
    double hp[kMaxOrder][4];
    GetHomogeneousPoints(span, hp);
    // Homogeneous derivatives A^(l), w^(l).
    double A[3][4] = {};
    for (int l = 0; l <= k; ++l)
        for (int j = 0; j < m_order; ++j)
            for (int c = 0; c < 4; ++c)
                A[l][c] += D[l][j] * hp[j][c];
    static constexpr double kBinom[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 1}};
    // Rising l matters: each derivative uses the lower ones already in out. The second is (A'' - 2
    // w' C' - w'' C) / w, with C the curve itself. Without weights w' and w'' come to zero but for
    // rounding, and the plain derivatives remain.
    for (int l = 0; l <= k; ++l) {
        CVektor v(A[l][0], A[l][1], A[l][2]);
        for (int i = 1; i <= l; ++i)
            v = v - out[l - i] * (kBinom[l][i] * A[i][3]);
        out[l] = std::fabs(A[0][3]) > tol::kZeroWeight ? v / A[0][3] : v;
    }
}

// The result is not normalised; its length is the speed with respect to the parameter.
CVektor CCnurb::GetTangent(double t) const
{
    CVektor d[2];
    GetRationalDerivs(t, SpanOf(t), 1, d);
    return d[1];
}

CVektor CCnurb::GetSecondDeriv(double t) const
{
    CVektor d[3];
    GetRationalDerivs(t, SpanOf(t), 2, d);
    return d[2];
}

// At a knot the two adjoining segments may have different derivatives, and segment decides which
// side is reported. The index counts empty spans too.
void CCnurb::GetDerivsInSegment(double t, int segment, CVektor out[2]) const
{
    CVektor d[3];
    GetRationalDerivs(t, segment, 2, d);
    out[0] = d[1];
    out[1] = d[2];
}

void CCnurb::GetDerivs(double t, CVektor out[2]) const
{
    GetDerivsInSegment(t, SpanOf(t), out);
}

// ---------------------------------------------------------------------------- knots and trimming

namespace {

constexpr double kKnotTol = CKnotenvektor::kKnotTol;

} // namespace

// Raises the multiplicity of t to r without changing the shape and returns the number of copies
// added, 0 if nothing was done. r is the total wanted, not the number to add. The segment starts
// are left stale, so that a series of insertions needs one rebuild; each caller must do it.
int CCnurb::InsertKnotRaw(double t, int r)
{
    const int p = m_order - 1;
    // The range tests are negated so that NaN is refused as well. r stops at the degree, the
    // highest multiplicity an inner knot may have.
    if (m_segments <= 0 || p < 1 || r < 1 || r > p || !(t >= GetT0() - kKnotTol) || !(t <= GetTn() + kKnotTol))
        return 0;
    std::vector<double> U = m_knots.GetExpandedKnots();
    // s counts the copies of t already present and k is the last knot not above t.
    int s = 0;
    int k = -1;
    for (int j = 0; j < static_cast<int>(U.size()); ++j) {
        if (std::fabs(U[static_cast<std::size_t>(j)] - t) < kKnotTol) {
            ++s;
            // Snaps t to the stored value, so that new copies are exactly equal to the old ones;
            // ReduceKnotMultiplicity compares knots with ==.
            t = U[static_cast<std::size_t>(j)];
        }
        if (U[static_cast<std::size_t>(j)] <= t)
            k = j;
    }
    // With one copy present and r = 2, a single copy is added; with two present there is nothing
    // to do.
    const int ins = r - s;
    const int n = m_points - 1;
    // The span [U_k, U_(k+1)) must exist (a knot at the very end has full multiplicity), and
    // so must the control points k - p .. k - s it blends: beyond an end whose knots are spread
    // into a cluster there are none.
    if (ins <= 0 || k < p || k - s > n || k >= static_cast<int>(U.size()) - 1)
        return 0;
    const auto& cells = m_controlPoints.Cells();
    const auto hom = [&](int i, double* out) {
        const double w = GetWeight(i);
        const CVertex& q = cells[static_cast<std::size_t>(i)];
        out[0] = w * q.x;
        out[1] = w * q.y;
        out[2] = w * q.z;
        out[3] = w;
    };
    std::vector<std::array<double, 4>> Q(static_cast<std::size_t>(m_points + ins));
    // Points up to k - p and from k - s onwards lie outside the influence of t; they are kept, the
    // latter moved up by ins.
    for (int i = 0; i <= k - p; ++i)
        hom(i, Q[static_cast<std::size_t>(i)].data());
    for (int i = k - s; i <= n; ++i)
        hom(i, Q[static_cast<std::size_t>(i + ins)].data());
    double R[kMaxOrder][4];
    // R starts with the p - s + 1 points around t. Each round blends neighbours and leaves one
    // fewer.
    for (int i = 0; i <= p - s; ++i)
        hom(k - p + i, R[i]);
    int L = k - p;
    for (int j = 1; j <= ins; ++j) {
        L = k - p + j;
        for (int i = 0; i <= p - j - s; ++i) {
            const std::size_t a = static_cast<std::size_t>(L + i);
            // Share of the interval between the two knots that lies before t. For degree 2, knots
            // 0 0 0 1 1 1, t = 0.5 and r = 2, every alpha is 0.5: round one gives the midpoints of
            // P0 P1 and P1 P2, round two the midpoint of those, and the net becomes P0, mid, curve
            // point, mid, P2. U must stay unchanged until the rounds are done.
            const double alpha = (t - U[a]) / (U[static_cast<std::size_t>(i + k + 1)] - U[a]);
            for (int c = 0; c < 4; ++c)
                R[i][c] = alpha * R[i + 1][c] + (1.0 - alpha) * R[i][c];
        }
        // The first and the last blend of a round are final and go to their places from the left
        // and from the right.
        std::copy_n(R[0], 4, Q[static_cast<std::size_t>(L)].data());
        std::copy_n(R[p - j - s], 4, Q[static_cast<std::size_t>(k + ins - j - s)].data());
    }
    // What the last round left between the two sides fills the gap; it is empty when t reaches
    // full degree.
    for (int i = L + 1; i < k - s; ++i)
        std::copy_n(R[i - L], 4, Q[static_cast<std::size_t>(i)].data());

    const int m = m_points + ins;
    CPointGrid pts(static_cast<std::uint32_t>(m), 1);
    CGrid2D weights;
    if (m_rational)
        weights = CGrid2D(static_cast<std::uint32_t>(m), 1);
    for (int i = 0; i < m; ++i) {
        const auto& q = Q[static_cast<std::size_t>(i)];
        const double w = std::fabs(q[3]) > tol::kZeroWeight ? q[3] : 1.0;
        pts.Cells()[static_cast<std::size_t>(i)] = CVertex(q[0] / w, q[1] / w, q[2] / w);
        if (m_rational)
            weights.Cells()[static_cast<std::size_t>(i)] = q[3];
    }
    U.insert(U.begin() + k + 1, static_cast<std::size_t>(ins), t);
    InstallNet(pts, weights, KnotsOfOrder(m_order, std::move(U)), false);
    return ins;
}

// The multiplicity is the total wanted. A request for the order or more is ignored, not cut down
// as in RefineKnots.
void CCnurb::InsertKnot(double t, int multiplicity)
{
    if (multiplicity >= m_order)
        return;
    if (InsertKnotRaw(t, multiplicity) > 0)
        CalcSegmentStarts();
}

// Brings each parameter to the given multiplicity, capped at the degree, and returns the copies
// added. A value listed twice adds nothing the second time. The starts are rebuilt once after all
// insertions.
int CCnurb::RefineKnots(const std::vector<double>& params, int multiplicity)
{
    int inserted = 0;
    for (double t : params)
        inserted += InsertKnotRaw(t, std::min(multiplicity, m_order - 1));
    CalcSegmentStarts();
    return inserted;
}

// Keeps the part between lo and hi by picking points and knots, with no new points computed. Both
// values must therefore already have the degree as their multiplicity, which RefineKnots provides.
// If one is not found, the curve stays as it is.
void CCnurb::CutAtKnots(double lo, double hi)
{
    const std::vector<double> U = m_knots.GetExpandedKnots();
    const int p = m_order - 1;
    int lastLo = -1;
    int firstHi = -1;
    std::vector<double> inner;
    for (int j = 0; j < static_cast<int>(U.size()); ++j) {
        const double u = U[static_cast<std::size_t>(j)];
        if (std::fabs(u - lo) < kKnotTol)
            lastLo = j;
        else if (std::fabs(u - hi) < kKnotTol) {
            if (firstHi < 0)
                firstHi = j;
        } else if (u > lo && u < hi)
            inner.push_back(u);
    }
    if (lastLo < p || firstHi < 0)
        return;
    // Span index of the last copy of lo: its points start the kept curve.
    const int s = lastLo - p;
    // The ends get the full order of copies, so the kept curve starts and stops in its outer
    // control points.
    std::vector<double> knots(static_cast<std::size_t>(m_order), lo);
    knots.insert(knots.end(), inner.begin(), inner.end());
    knots.insert(knots.end(), static_cast<std::size_t>(m_order), hi);
    const int m = static_cast<int>(knots.size()) - m_order;
    if (s + m > m_points)
        return;
    CPointGrid pts(static_cast<std::uint32_t>(m), 1);
    std::copy_n(m_controlPoints.Cells().begin() + s, m, pts.Cells().begin());
    CGrid2D w;
    if (m_rational) {
        w = CGrid2D(static_cast<std::uint32_t>(m), 1);
        std::copy_n(m_weights.Cells().begin() + s, m, w.Cells().begin());
    }
    InstallNet(pts, w, KnotsOfOrder(m_order, std::move(knots)));
}

// Gives both domain ends the full order of copies and drops knots outside the domain, so that the
// first and last control points are the curve's ends. Knots 0 1 2 3 4 5 of order 3 have the domain
// 2 .. 3 and become 2 2 2 3 3 3. Setting end points, raising the order and appending rely on it.
void CCnurb::ClampToDomain()
{
    if (m_segments <= 0 || m_order < 2)
        return;
    const double a = GetT0();
    const double b = GetTn();
    // Multiplicity alone is not enough for the shortcut: the outermost knots must also be the
    // domain ends, or there is something to cut off.
    if (m_knots.GetMultiplicity(a) >= m_order && m_knots.GetMultiplicity(b) >= m_order
        && m_knots.GetKnot(0) == a && m_knots.GetKnot(m_points + m_order - 1) == b)
        return;
    RefineKnots({a, b}, m_order - 1);
    CutAtKnots(a, b);
}

// Trims to the range between a and b, limited to the domain. The order of the arguments gives the
// direction: GetPart(0.8, 0.2) keeps 0.2 .. 0.8 and then runs it backwards.
void CCnurb::GetPart(double a, double b)
{
    if (m_segments <= 0 || m_order < 1)
        return;
    if (a == b) {
        // Evaluated before the assignment replaces the curve it comes from.
        const CVertex p = GetPoint(a);
        *this = CCnurb(p, p);
        return;
    }
    const double t0 = GetT0();
    const double tn = GetTn();
    const double lo = std::clamp(std::min(a, b), t0, tn);
    const double hi = std::clamp(std::max(a, b), t0, tn);
    if ((std::fabs(lo - t0) > tol::kParamConfusion || std::fabs(hi - tn) > tol::kParamConfusion) && lo < hi && m_order >= 2) {
        RefineKnots({lo, hi}, m_order - 1);
        CutAtKnots(lo, hi);
    }
    if (a > b)
        Reverse();
}

// ---------------------------------------------------------------------------- conversions

std::unique_ptr<CGeo> CCnurb::ToNurbs() const
{
    return CGeo::Clone(this);
}

namespace {

// Null when the refined curve is not in Bezier form after all: breakpoints closer than the
// knot tolerance stay one knot, so a span of the breakpoint vector can hold two segments.
std::unique_ptr<CCseg> BezierFrom(const CCnurb& c)
{
    const int p = c.GetOrder() - 1;
    const int segments = (c.GetPointCount() - 1) / p;
    CKnotenvektor breaks = c.GetKnots().GetBreakpointVector();
    // The division above drops a remainder, and the product shows it: degree 3 with 8 points gives
    // 2 segments but 2 * 3 + 1 = 7, so the result is null.
    if (c.GetPointCount() != segments * p + 1 || (!breaks.IsUniform() && breaks.GetSpans() != segments))
        return nullptr;
    return std::make_unique<CCseg>(c.GetControlPoints(), segments, p, breaks);
}

} // namespace

// Exact for a curve without weights. The Bezier curve gets no weights, so a rational curve is
// approximated: where the middle of a span is off by more than tolerance, the span is halved. Null
// comes back for an empty curve, for order 1 and when the pieces do not fit the breakpoints.
std::unique_ptr<CGeo> CCnurb::ToBezier(double tolerance) const
{
    if (m_segments <= 0 || m_order < 2)
        return nullptr;
    CCnurb copy(*this);
    copy.ClampToDomain();
    const int p = m_order - 1;
    std::vector<double> breaks;
    copy.m_knots.GetBreakpoints(breaks);
    // With degree p copies of each breakpoint, the control points of every span are its Bezier
    // points.
    copy.RefineKnots(breaks, p);
    std::unique_ptr<CCseg> seg = BezierFrom(copy);
    if (!seg)
        return nullptr;
    if (copy.m_rational) {
        // At most five rounds of halving, so the tolerance is a goal and not a guarantee. Halving
        // brings the weights within a piece closer together, and leaving them out then costs less.
        for (int pass = 0; pass < 5; ++pass) {
            std::vector<double> cuts;
            std::vector<double> knots;
            copy.m_knots.GetBreakpoints(knots);
            for (std::size_t i = 0; i + 1 < knots.size(); ++i) {
                if (knots[i + 1] - knots[i] < tol::kParamConfusion)
                    continue;
                const double t = 0.5 * (knots[i] + knots[i + 1]);
                const CVertex exact = copy.GetPointRational(t);
                // Compared at the parameter GetParamNear gives for the exact point, not at t,
                // because without weights the curve can follow the same path at another pace.
                const CVektor d = exact - seg->GetPoint(seg->GetParamNear(t, exact));
                if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > tolerance)
                    cuts.push_back(t);
            }
            if (cuts.empty())
                break;
            copy.RefineKnots(cuts, p);
            seg = BezierFrom(copy);
            if (!seg)
                return nullptr;
        }
    }
    seg->CleanUp();
    return seg;
}

std::unique_ptr<CGeo> CCnurb::ToCseg() const
{
    // The tolerance is a distance in coordinate units and matters for rational curves only.
    return ToBezier(0.01);
}

// ---------------------------------------------------------------------------- from Bezier segments

CCnurb::CCnurb(const CCseg& curve)
{
    // This and the later returns leave an empty curve, since the members are set after the last
    // check.
    if (curve.GetSegmentCount() <= 0 || curve.GetOrder().GetSize() != curve.GetSegmentCount())
        return;
    // One order must serve the whole curve, so segments of lower degree are raised to the highest
    // one.
    const int d = std::max(curve.GetOrder().GetMaxDegree(), 1);
    CCseg raised(curve);
    for (int i = 0; i < raised.GetSegmentCount(); ++i)
        raised.ElevateSegmentDegree(i, d);
    const int n = raised.GetSegmentCount();
    // Neighbouring segments share a point: three cubic segments have 3 * 3 + 1 = 10.
    const int m = d * n + 1;
    if (raised.GetPointCount() != m || static_cast<int>(raised.GetControlPoints().Cells().size()) < m)
        return;
    std::vector<double> breaks;
    raised.GetKnots().GetBreakpoints(breaks);
    if (static_cast<int>(breaks.size()) != n + 1)
        return;
    // Each joint gets d copies, the multiplicity of Bezier pieces in a single knot vector. Two
    // cubic segments give 0 0 0 0 1 1 1 2 2 2 2, 11 knots for 7 points.
    std::vector<double> knots(static_cast<std::size_t>(d + 1), breaks.front());
    for (int i = 1; i < n; ++i)
        knots.insert(knots.end(), static_cast<std::size_t>(d), breaks[static_cast<std::size_t>(i)]);
    knots.insert(knots.end(), static_cast<std::size_t>(d + 1), breaks.back());
    m_order = d + 1;
    m_points = m;
    m_segments = m - d;
    m_controlPoints = CPointGrid(static_cast<std::uint32_t>(m), 1);
    std::copy_n(raised.GetControlPoints().Cells().begin(), m, m_controlPoints.Cells().begin());
    m_name = curve.GetName();
    m_knots.SetKnots(m_order, std::move(knots));
    CalcSegmentStarts();
    // Joints where the segments meet smoothly do not need all their copies. CheckUniform follows
    // because the knots are final only then.
    ReduceKnotMultiplicity();
    m_knots.CheckUniform();
}

namespace {

using HPoint = std::array<double, 4>;

// Homogeneous points back to control points, and to weights when the curve is rational.
void FromHomogeneous(const std::vector<HPoint>& P, bool rational, CPointGrid& pts, CGrid2D& weights)
{
    // Divides without a test, so the fourth component must not be zero.
    const auto m = static_cast<std::uint32_t>(P.size());
    pts = CPointGrid(m, 1);
    weights = rational ? CGrid2D(m, 1) : CGrid2D();
    for (std::size_t i = 0; i < P.size(); ++i) {
        const HPoint& h = P[i];
        pts.Cells()[i] = CVertex(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
        if (rational)
            weights.Cells()[i] = h[3];
    }
}

// The weight counts as a fourth coordinate, so one tolerance covers position and weight.
double Dist4(const HPoint& a, const HPoint& b)
{
    double s = 0.0;
    for (std::size_t c = 0; c < 4; ++c)
        s += (a[c] - b[c]) * (a[c] - b[c]);
    return std::sqrt(s);
}

// Removes up to num copies of the knot U[r] (multiplicity s, r its last copy) from a curve of
// degree p with homogeneous points P, the standard knot-removal method: each removal solves the
// affected points from both sides and is accepted when the two solutions meet within tol (tol
// < 0: always, for knots known to be removable) and the weights stay positive. Returns the
// copies removed; U and P shrink by that many.
int RemoveKnotCopies(std::vector<double>& U, std::vector<HPoint>& P, int p, int r, int s, int num, double tol)
{
    const int n = static_cast<int>(P.size()) - 1;
    const int ord = p + 1;
    const double u = U[static_cast<std::size_t>(r)];
    // first .. last are the points the first removal touches; each further removal widens the
    // range by one on both sides.
    int first = r - p;
    int last = r - s;
    int t = 0;
    HPoint temp[2 * CCnurb::kMaxOrder + 1];
    const auto Uat = [&](int i) { return U[static_cast<std::size_t>(i)]; };
    for (; t < num; ++t) {
        // temp holds the points from index off on. Its two outer entries are unchanged neighbours
        // from which the solving starts.
        const int off = first - 1;
        temp[0] = P[static_cast<std::size_t>(off)];
        temp[last + 1 - off] = P[static_cast<std::size_t>(last + 1)];
        int i = first;
        int j = last;
        int ii = 1;
        int jj = last - off;
        // Undoes the blends of a knot insertion, working inwards from both ends until the sides
        // meet.
        while (j - i > t) {
            const double alfi = (u - Uat(i)) / (Uat(i + ord + t) - Uat(i));
            const double alfj = (u - Uat(j - t)) / (Uat(j + ord) - Uat(j - t));
            for (std::size_t c = 0; c < 4; ++c) {
                temp[ii][c] = (P[static_cast<std::size_t>(i)][c] - (1.0 - alfi) * temp[ii - 1][c]) / alfi;
                temp[jj][c] = (P[static_cast<std::size_t>(j)][c] - alfj * temp[jj + 1][c]) / (1.0 - alfj);
            }
            ++i;
            ++ii;
            --j;
            --jj;
        }
        bool ok = true;
        if (tol >= 0.0) {
            // The sides have either computed the same point twice, which must agree, or left one
            // old point, which must be the blend of its new neighbours. For degree 2 and knots 0 0
            // 0 1 1 2 2 2, alfi is 0.5, so one copy of 1 can go when P2 is the midpoint of P1 and
            // P3.
            if (j - i < t) {
                ok = Dist4(temp[ii - 1], temp[jj + 1]) <= tol;
            } else {
                const double alfi = (u - Uat(i)) / (Uat(i + ord + t) - Uat(i));
                HPoint mix;
                for (std::size_t c = 0; c < 4; ++c)
                    mix[c] = alfi * temp[ii + t + 1][c] + (1.0 - alfi) * temp[ii - 1][c];
                ok = Dist4(P[static_cast<std::size_t>(i)], mix) <= tol;
            }
            for (int q = 1; ok && q < ii; ++q)
                ok = temp[q][3] > 0.0;
            for (int q = jj + 1; ok && q <= last + 1 - off; ++q)
                ok = temp[q][3] > 0.0;
        }
        // A refused removal has written nothing to P, so the copies removed earlier stand.
        if (!ok)
            break;
        i = first;
        j = last;
        // Written back only after acceptance. P keeps its length until the end, and the surplus
        // points collect in the middle.
        while (j - i > t) {
            P[static_cast<std::size_t>(i)] = temp[i - off];
            P[static_cast<std::size_t>(j)] = temp[j - off];
            ++i;
            --j;
        }
        --first;
        ++last;
    }
    if (t == 0)
        return 0;
    U.erase(U.begin() + (r - t + 1), U.begin() + r + 1);
    // Finds the block of t surplus points around the middle, growing it alternately right and
    // left. For r = 4, s = 2, p = 2 and t = 1 it is just P2; the points behind it then move down.
    int j = (2 * r - s - p) / 2;
    int i = j;
    for (int k = 1; k < t; ++k) {
        if (k % 2 == 1)
            ++i;
        else
            --j;
    }
    for (int k = i + 1; k <= n; ++k, ++j)
        P[static_cast<std::size_t>(j)] = P[static_cast<std::size_t>(k)];
    P.resize(P.size() - static_cast<std::size_t>(t));
    return t;
}

} // namespace

// Takes out inner knot copies that the shape does not need within a small tolerance, leaving one
// of each value so that the breakpoints survive. Without a removal the curve is not touched.
void CCnurb::ReduceKnotMultiplicity()
{
    const int p = m_order - 1;
    if (m_segments <= 1 || p < 1)
        return;
    double wmin = 1.0;
    if (m_rational)
        for (double w : m_weights.Cells())
            wmin = std::min(wmin, w);
    CVertex lo = m_controlPoints.Cells().front();
    CVertex hi = lo;
    for (const CVertex& q : m_controlPoints.Cells())
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], q[c]);
            hi[c] = std::max(hi[c], q[c]);
        }
    const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    // The comparison is made on weighted points, where an error grows by division through a small
    // weight and with the size of the curve, so the limit shrinks with both. Unit weights and an
    // extent of 9 give 0.0001.
    const double tol = wmin * 0.001 / (1.0 + extent);

    std::vector<double> U = m_knots.GetExpandedKnots();
    using H = HPoint;
    std::vector<H> P(static_cast<std::size_t>(m_points));
    for (int i = 0; i < m_points; ++i) {
        const double w = GetWeight(i);
        const CVertex& q = m_controlPoints.Cells()[static_cast<std::size_t>(i)];
        P[static_cast<std::size_t>(i)] = {w * q.x, w * q.y, w * q.z, w};
    }
    bool changed = false;
    // r: index of the last copy of an interior value, walked from the end.
    for (int r = static_cast<int>(P.size()) - 1; r > p; --r) {
        const double u = U[static_cast<std::size_t>(r)];
        if (U[static_cast<std::size_t>(r + 1)] == u)
            continue;
        int s = 0;
        while (r - s >= 0 && U[static_cast<std::size_t>(r - s)] == u)
            ++s;
        // A single knot stays, and so does a block that reaches into the start knots.
        if (s < 2 || r - s + 1 <= p)
            continue;
        const int t = RemoveKnotCopies(U, P, p, r, s, s - 1, tol);
        changed = changed || t > 0;
        // Moves r to the last remaining copy of u, whose index dropped with the erased ones.
        r -= t;
    }
    if (!changed)
        return;
    CPointGrid pts;
    CGrid2D weights;
    FromHomogeneous(P, m_rational, pts, weights);
    InstallNet(pts, weights, KnotsOfOrder(m_order, std::move(U)));
}

// ---------------------------------------------------------------------------- degree elevation

namespace {

// Pascal's triangle filled at compile time, each entry the sum of the two above it. RaiseOrder
// reads it up to row target - 1.
struct SBinomials {
    double c[2 * CCnurb::kMaxOrder][2 * CCnurb::kMaxOrder] = {};
    constexpr SBinomials()
    {
        for (int n = 0; n < 2 * CCnurb::kMaxOrder; ++n) {
            c[n][0] = 1.0;
            for (int k = 1; k <= n; ++k)
                c[n][k] = c[n - 1][k - 1] + (k < n ? c[n - 1][k] : 0.0);
        }
    }
};
constexpr SBinomials kBinomials;

} // namespace

// Raises the order to target while keeping shape and parameters: split into Bezier pieces, raise
// each, join them again and remove the surplus knots. It does nothing when target is not higher or
// is too high, so callers compare m_order afterwards.
void CCnurb::RaiseOrder(int target)
{
    if (m_order >= target || target > kMaxOrder || m_segments <= 0 || m_order < 2)
        return;
    const int p = m_order - 1;
    const int q = target - 1;
    const int t = q - p;
    ClampToDomain();
    std::vector<double> breaks;
    std::vector<std::int32_t> mults;
    // Taken before the split, as they tell how many copies of each breakpoint the result should
    // keep.
    m_knots.GetBreakpoints(breaks, &mults);
    const int k = static_cast<int>(breaks.size()) - 1;
    if (k < 1)
        return;
    // Bezier pieces: every breakpoint at multiplicity p.
    CCnurb pieces(*this);
    pieces.RefineKnots(breaks, p);
    if (pieces.m_points != k * p + 1)
        return;
    std::vector<HPoint> P(static_cast<std::size_t>(k * q + 1));
    for (int j = 0; j < k; ++j) {
        HPoint Q[kMaxOrder];
        for (int i = 0; i <= p; ++i) {
            const int idx = j * p + i;
            const double w = pieces.GetWeight(idx);
            const CVertex& v = pieces.m_controlPoints.Cells()[static_cast<std::size_t>(idx)];
            Q[i] = {w * v.x, w * v.y, w * v.z, w};
        }
        for (int i = 0; i <= q; ++i) {
            HPoint r = {0, 0, 0, 0};
            // Old point l contributes to new point i when l <= p and i - l <= t. From degree 2 to
            // 3, new point 1 is 1/3 of old point 0 plus 2/3 of old point 1.
            for (int l = std::max(0, i - t); l <= std::min(p, i); ++l) {
                const double f = kBinomials.c[p][l] * kBinomials.c[t][i - l] / kBinomials.c[q][i];
                for (std::size_t c = 0; c < 4; ++c)
                    r[c] += f * Q[l][c];
            }
            // A joint is written by both of its pieces with the same value, because the end points
            // of a piece do not change.
            P[static_cast<std::size_t>(j * q + i)] = r;
        }
    }
    std::vector<double> U(static_cast<std::size_t>(q + 1), breaks.front());
    for (int j = 1; j < k; ++j)
        U.insert(U.end(), static_cast<std::size_t>(q), breaks[static_cast<std::size_t>(j)]);
    U.insert(U.end(), static_cast<std::size_t>(q + 1), breaks.back());
    // Take out again what the split put in: interior value j keeps its multiplicity + t.
    for (int j = k - 1; j >= 1; --j) {
        // Last copy of value j: for q = 3 and j = 1 this is index 6 in 0 0 0 0 1 1 1 and so on.
        const int r = (q + 1) + j * q - 1;
        const int extra = p - std::min<int>(mults[static_cast<std::size_t>(j)], p);
        RemoveKnotCopies(U, P, q, r, q, extra, -1.0);
    }
    CPointGrid pts;
    CGrid2D weights;
    FromHomogeneous(P, m_rational, pts, weights);
    // Set first, because InstallNet derives the span count from it.
    m_order = target;
    InstallNet(pts, weights, KnotsOfOrder(m_order, std::move(U)));
}

// ---------------------------------------------------------------------------- more constructors, appending

CCnurb::CCnurb(const CCircle& circle)
{
    // The arc is laid into the plane z = 0, whatever height the centre has. A negative sweep makes
    // the second angle the smaller one, and the arc constructor then reverses.
    CVertex c = circle.GetCenter();
    c.z = 0.0;
    const double a0 = circle.GetStartAngle();
    *this = CCnurb(c, a0, a0 + circle.GetSweepAngle(), std::fabs(circle.GetRadius()));
}

// Keeps nothing of geo but its two ends, joined by a straight line.
CCnurb::CCnurb(const CGeo& geo) : CCnurb(geo.GetStartPoint(), geo.GetEndPoint()) {}

// Adds other behind the end of this curve, after bringing both to the same order and the same
// kind, with or without weights. A gap between them is bridged by a straight piece. If the orders
// cannot be matched, nothing is appended.
void CCnurb::Append(const CCnurb& other)
{
    if (other.m_segments <= 0 || other.m_order < 2)
        return;
    if (m_segments <= 0 || m_order < 2) {
        *this = other;
        return;
    }
    // other may not be changed, so a copy is raised and appended instead. The copy no longer meets
    // this condition, so the recursion goes one level deep.
    if ((m_rational && !other.m_rational) || other.m_order < m_order) {
        CCnurb copy(other);
        copy.RaiseOrder(m_order);
        if (m_rational && !copy.m_rational) {
            copy.m_weights = CGrid2D(static_cast<std::uint32_t>(copy.m_points), 1, 1.0);
            copy.m_rational = 1;
        }
        if (copy.m_order == m_order && (copy.m_rational || !m_rational))
            Append(copy);
        return;
    }
    RaiseOrder(other.m_order);
    if (m_order != other.m_order)
        return;
    // Unit weights make the curve rational without changing its shape.
    if (other.m_rational && !m_rational) {
        m_weights = CGrid2D(static_cast<std::uint32_t>(m_points), 1, 1.0);
        m_rational = 1;
    }
    // Both must be clamped before the gap is measured, since only then are the outer control
    // points the ends of the curves.
    ClampToDomain();
    CCnurb o(other);
    o.ClampToDomain();
    const CVektor gap = o.m_controlPoints.Cells().front() - m_controlPoints.Cells()[static_cast<std::size_t>(m_points - 1)];
    Splice(o, std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z) < tol::kConfusion);
}

// Joins two nets and knot vectors. Both curves must be clamped and of the same order, and this one
// must have weights if o does. If joined, the end point of this curve is kept as the shared one
// and the first point of o is dropped.
void CCnurb::Splice(const CCnurb& o, bool joined)
{
    const int p = m_order - 1;
    const CVertex end = m_controlPoints.Cells()[static_cast<std::size_t>(m_points - 1)];
    const CVertex start = o.m_controlPoints.Cells().front();
    const CVektor gap = start - end;

    std::vector<CVertex> pts(m_controlPoints.Cells().begin(), m_controlPoints.Cells().begin() + m_points);
    std::vector<double> w;
    for (int i = 0; i < m_points; ++i)
        w.push_back(GetWeight(i));
    // Together with the two ends, these p - 1 points form a straight piece of degree p; for p = 3
    // they lie at one and two thirds of the gap.
    if (!joined)
        for (int i = 1; i < p; ++i) {
            // From the nearer end, so the bridge is symmetric.
            pts.push_back(2 * i <= p ? end + gap * (double(i) / p) : start - gap * (double(p - i) / p));
            w.push_back(1.0);
        }
    // A shared point has one weight: the other's weights are scaled to meet this curve's end
    // weight, which keeps its shape (the homogeneous form is defined up to a factor).
    const double scale = joined ? GetWeight(m_points - 1) / o.GetWeight(0) : 1.0;
    for (int i = joined ? 1 : 0; i < o.m_points; ++i) {
        pts.push_back(o.m_controlPoints.Cells()[static_cast<std::size_t>(i)]);
        w.push_back(o.GetWeight(i) * scale);
    }
    std::vector<double> U = m_knots.GetExpandedKnots();
    const std::vector<double> V = o.m_knots.GetExpandedKnots();
    const double E = U[U.size() - 2];
    const double F = V[static_cast<std::size_t>(m_order - 1)];
    // One end copy is removed, leaving the degree as the multiplicity, as suits an inner knot.
    U.pop_back();
    // Slides the knots of o so that they start at this curve's end, or one unit later behind the
    // bridge. Two curves with knots 0 0 0 1 1 1 give 0 0 0 1 1 2 2 2 when joined and 0 0 0 1 1 2 2
    // 3 3 3 with a bridge.
    const double shift = joined ? E - F : E + 1.0 - F;
    if (!joined)
        U.insert(U.end(), static_cast<std::size_t>(p), E + 1.0);
    for (std::size_t i = static_cast<std::size_t>(m_order); i < V.size(); ++i)
        U.push_back(V[i] + shift);
    const int m = static_cast<int>(pts.size());
    // Knots and points must still match and the span limit hold; otherwise this curve stays
    // unchanged.
    if (static_cast<int>(U.size()) != m + m_order || m - p > kMaxSegments)
        return;
    CPointGrid net(static_cast<std::uint32_t>(m), 1);
    std::copy(pts.begin(), pts.end(), net.Cells().begin());
    CGrid2D weights;
    if (m_rational) {
        weights = CGrid2D(static_cast<std::uint32_t>(m), 1);
        std::copy(w.begin(), w.end(), weights.Cells().begin());
    }
    InstallNet(net, weights, KnotsOfOrder(m_order, std::move(U)));
}

// Joins copies of two curves, turning the second round if its far end is the closer one. type
// chooses the shared point: 1 takes the start of the second curve, 2 the midpoint, other accepted
// values the end of the first. Types 3 and 4 give an empty curve, and with one null pointer the
// other curve is copied.
CCnurb::CCnurb(const CCnurb* g1, const CCnurb* g2, int type, double tolerance)
{
    if (type == 3 || type == 4 || (!g1 && !g2))
        return;
    if (!g1 || !g2) {
        *this = g1 ? *g1 : *g2;
        return;
    }
    CCnurb a(*g1);
    CCnurb b(*g2);
    if (a.m_segments <= 0 || b.m_segments <= 0 || a.m_order < 2 || b.m_order < 2)
        return;
    // At most one of the two calls has an effect, the one on the curve of lower order.
    a.RaiseOrder(b.m_order);
    b.RaiseOrder(a.m_order);
    if (a.m_order != b.m_order)
        return;
    for (CCnurb* c : {&a, &b})
        if ((a.m_rational || b.m_rational) && !c->m_rational) {
            c->m_weights = CGrid2D(static_cast<std::uint32_t>(c->m_points), 1, 1.0);
            c->m_rational = 1;
        }
    a.ClampToDomain();
    b.ClampToDomain();
    const CVertex e1 = a.m_controlPoints.Cells()[static_cast<std::size_t>(a.m_points - 1)];
    const auto len = [](const CVektor& d) { return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z); };
    const double o = len(b.m_controlPoints.Cells().front() - e1);
    const double v = len(b.m_controlPoints.Cells()[static_cast<std::size_t>(b.m_points - 1)] - e1);
    // Either end of b within tolerance is enough. With tolerance 0.1, o = 5 and v = 0.02, b is
    // reversed and joined; if neither is near, b keeps its direction and gets a bridge.
    const bool joined = tolerance > o || tolerance > v;
    if (joined && o > v)
        b.Reverse();
    const CVertex s2 = b.m_controlPoints.Cells().front();
    // Index of the joint, taken before Splice increases the point count.
    const int shared = a.m_points - 1;
    a.Splice(b, joined);
    if (joined && a.m_points > shared) {
        CVertex& q = a.m_controlPoints.Cells()[static_cast<std::size_t>(shared)];
        q = type == 1 ? s2 : type == 2 ? e1 + (s2 - e1) * 0.5 : e1;
    }
    // Joining may leave weights that are all equal, which are then dropped.
    a.UpdateRational();
    a.m_knots.CheckUniform();
    *this = a;
}

// Clamps first, because only in a clamped curve is the first control point the start of the curve.
// Its weight and the other points stay, so the curve bends near the start alone.
void CCnurb::SetStartPoint(const CVertex& p)
{
    if (m_points <= 0)
        return;
    ClampToDomain();
    RemoveWireframe();
    m_controlPoints.Cells().front() = p;
}

void CCnurb::SetEndPoint(const CVertex& p)
{
    if (m_points <= 0)
        return;
    ClampToDomain();
    RemoveWireframe();
    // m_points is read after clamping, which may have changed it.
    m_controlPoints.Cells()[static_cast<std::size_t>(m_points - 1)] = p;
}

void CCnurb::Transform(const CMatrix& m)
{
    RemoveWireframe();
    // Under an affine matrix, moving the control points moves the curve with them, so weights and
    // knots need no change.
    m_controlPoints.Transform(m);
}

SBox3D CCnurb::GetBoundingBox() const
{
    // With positive weights the curve stays within the hull of its control points, so the box
    // encloses it but may be larger: points (0,0), (1,2), (2,0) give a height of 2 where the
    // quadratic curve reaches 1.
    return SBox3D::OfPoints(m_controlPoints.Cells());
}
