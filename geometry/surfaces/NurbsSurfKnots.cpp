// Knot operations of the NURBS surface: insertion, clamping, seam moves, cutting out a part,
// border rows onto a plane, iso curves and the conversion into a Bezier surface.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/NurbsSurf.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Plane.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/GeoException.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kIsoTol = tol::kParamConfusion;
constexpr double kZeroWeight = tol::kZeroWeight;
constexpr double kParallel = tol::kParallel;
constexpr double kShortSpan = tol::kParamConfusion;
constexpr int kMaxRefinePasses = 5;
// Loop points this near a domain side lie on it (as the trim kind sees them).
constexpr double kBoundaryTol = tol::kRounding;

// A control point in homogeneous form (w x, w y, w z, w).
struct SHomog {
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

// One single Boehm insertion at full knot index k (knot[k] <= x): points k - p + 1 .. k become
// alpha P(i) + (1 - alpha) P(i - 1), the points from k on move up by one.
struct SInsertStep {
    int k = 0;
    double alpha[CKnotenvektor::kMaxOrder] = {};
};

void ApplySteps(std::vector<SHomog>& line, std::size_t length, int p, const std::vector<SInsertStep>& steps)
{
    for (const SInsertStep& s : steps) {
        for (std::size_t i = length; i > static_cast<std::size_t>(s.k); --i)
            line[i] = line[i - 1];
        for (int i = s.k; i >= s.k - p + 1 && i >= 1; --i) {
            const double a = s.alpha[s.k - i];
            SHomog& q = line[static_cast<std::size_t>(i)];
            const SHomog& prev = line[static_cast<std::size_t>(i - 1)];
            q = {a * q.x + (1 - a) * prev.x, a * q.y + (1 - a) * prev.y, a * q.z + (1 - a) * prev.z,
                 a * q.w + (1 - a) * prev.w};
        }
        ++length;
    }
}

int CountWithin(const std::vector<double>& knots, double x)
{
    return static_cast<int>(std::count_if(knots.begin(), knots.end(),
                                          [x](double k) { return std::fabs(k - x) <= tol::KnotTolerance(k, x); }));
}

} // namespace

// ---------------------------------------------------------------- grid rotations

template <class T>
void RotateGridLines(TGrid2D<T>& grid, EGridDirection direction, int k)
{
    const std::uint32_t columns = grid.GetColumns(), rows = grid.IsEmpty() ? 0 : grid.GetRows();
    const bool alongColumns = direction == EGridDirection::Columns;
    const std::int64_t n = alongColumns ? columns : rows;
    if (n == 0 || (direction != EGridDirection::Columns && direction != EGridDirection::Rows))
        return;
    const std::int64_t shift = ((k % n) + n) % n;
    if (shift == 0)
        return;
    TGrid2D<T> out(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            const auto nc = alongColumns ? static_cast<std::uint32_t>((c + shift) % n) : c;
            const auto nr = alongColumns ? r : static_cast<std::uint32_t>((r + shift) % n);
            out(nc, nr) = grid(c, r);
        }
    grid.Swap(out);
}

template <class T>
void RotateClosedGridLines(TGrid2D<T>& grid, EGridDirection direction, int k)
{
    const std::uint32_t columns = grid.GetColumns(), rows = grid.IsEmpty() ? 0 : grid.GetRows();
    const bool alongColumns = direction == EGridDirection::Columns;
    const std::int64_t n = alongColumns ? columns : rows;
    if (k == 0 || n < 2 || k < 0 || k >= n - 1 ||
        (direction != EGridDirection::Columns && direction != EGridDirection::Rows))
        return;
    // New line j is old line (k + j) mod (n - 1): the repeated last line drops out and line k
    // closes the grid again.
    TGrid2D<T> out(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            const std::int64_t j = alongColumns ? c : r;
            const auto old = static_cast<std::uint32_t>((k + j) % (n - 1));
            out(c, r) = alongColumns ? grid(old, r) : grid(c, old);
        }
    grid.Swap(out);
}

template void RotateGridLines<CVertex>(TGrid2D<CVertex>&, EGridDirection, int);
template void RotateGridLines<double>(TGrid2D<double>&, EGridDirection, int);
template void RotateClosedGridLines<CVertex>(TGrid2D<CVertex>&, EGridDirection, int);
template void RotateClosedGridLines<double>(TGrid2D<double>&, EGridDirection, int);

// ---------------------------------------------------------------- knot insertion

int CNurbsSurf::InsertKnots(bool alongU, const std::vector<double>& values, int m)
{
    if (!IsConsistent())
        return 0;
    CKnotenvektor& K = alongU ? m_knotsU : m_knotsV;
    const int order = alongU ? m_orderU : m_orderV;
    const int p = order - 1;
    std::int64_t total = 0;
    for (double x : values)
        total += std::max(0, m - K.GetMultiplicity(x));
    if (total <= 0)
        return 0;
    const std::uint32_t columns = m_net.GetColumns(), rows = m_net.GetRows();
    const std::uint32_t n0 = alongU ? columns : rows;
    if (std::int64_t(n0) + total > std::int64_t(CKnotenvektor::kMaxKnots))
        throw CRefusedGeometry("The knots to insert take the knot vector beyond its limit.");

    // The steps are the same for every line: plan them once on the knot values.
    std::vector<double> U = K.GetExpandedKnots();
    std::vector<SInsertStep> steps;
    steps.reserve(static_cast<std::size_t>(total));
    int n = static_cast<int>(n0);
    for (double x : values) {
        const auto near = std::find_if(U.begin(), U.end(), [x](double k) { return std::fabs(k - x) <= tol::KnotTolerance(k, x); });
        if (near != U.end())
            x = *near; // a value within the tolerance of a knot is that knot
        for (int r = m - CountWithin(U, x); r > 0; --r) {
            SInsertStep s;
            const int above = static_cast<int>(std::upper_bound(U.begin(), U.end(), x) - U.begin());
            s.k = std::clamp(above - 1, p, n - 1);
            for (int i = s.k; i >= s.k - p + 1; --i) {
                const double d = U[static_cast<std::size_t>(i + p)] - U[static_cast<std::size_t>(i)];
                s.alpha[s.k - i] = d != 0.0 ? (x - U[static_cast<std::size_t>(i)]) / d : 0.0;
            }
            U.insert(U.begin() + s.k + 1, x);
            ++n;
            steps.push_back(s);
        }
    }
    const int inserted = static_cast<int>(steps.size());

    // Every line refined on its own, in homogeneous form when rational; the grids built aside.
    const std::uint32_t n1 = n0 + static_cast<std::uint32_t>(inserted);
    const std::uint32_t lines = alongU ? rows : columns;
    CPointGrid net(alongU ? n1 : columns, alongU ? rows : n1);
    CGrid2D weights;
    if (!m_weights.IsEmpty())
        weights = CGrid2D(net.GetColumns(), net.GetRows(), 1.0);
    std::vector<SHomog> line(n1);
    for (std::uint32_t l = 0; l < lines; ++l) {
        for (std::uint32_t i = 0; i < n0; ++i) {
            const std::uint32_t c = alongU ? i : l, r = alongU ? l : i;
            const double w = m_rational ? GetWeight(c, r) : 1.0;
            const CVertex& q = m_net(c, r);
            line[i] = {w * q.x, w * q.y, w * q.z, w};
        }
        ApplySteps(line, n0, p, steps);
        for (std::uint32_t i = 0; i < n1; ++i) {
            const std::uint32_t c = alongU ? i : l, r = alongU ? l : i;
            const SHomog& h = line[i];
            const double w = m_rational && std::fabs(h.w) > kZeroWeight ? h.w : 1.0;
            net(c, r) = CVertex(h.x / w, h.y / w, h.z / w);
            if (!weights.IsEmpty())
                weights(c, r) = m_rational ? h.w : GetWeight(std::min(c, columns - 1), std::min(r, rows - 1));
        }
    }
    K.SetKnots(order, std::move(U));
    m_net.Swap(net);
    m_weights.Swap(weights);
    (alongU ? m_nu : m_nv) += inserted;
    return inserted;
}

void CNurbsSurf::RaiseKnotMultiplicityU(double x, int m)
{
    if (InsertKnots(true, {x}, m) > 0)
        DropDerivedAttachments();
}

void CNurbsSurf::RaiseKnotMultiplicityV(double x, int m)
{
    if (InsertKnots(false, {x}, m) > 0)
        DropDerivedAttachments();
}

int CNurbsSurf::RaiseKnotMultiplicitiesU(const std::vector<double>& values, int m)
{
    return InsertKnots(true, values, m);
}

int CNurbsSurf::RaiseKnotMultiplicitiesV(const std::vector<double>& values, int m)
{
    return InsertKnots(false, values, m);
}

// ---------------------------------------------------------------- clamping and parts

void CNurbsSurf::RemoveRedundantKnots()
{
    if (!IsConsistent())
        return;
    const double a = DomainKnot(m_knotsU, 0), b = DomainKnot(m_knotsU, m_nu);
    if (InsertKnots(true, {a, b}, m_orderU) > 0) {
        const int f = m_knotsU.FindKnotUp(a);
        const int h = m_knotsU.FindKnotDown(b) - f;
        if (h >= 1 && h < m_nu && f >= 0 && std::int64_t(f) + h + m_orderU - 1 <= m_net.GetColumns()) {
            const auto w = static_cast<std::uint32_t>(h + m_orderU - 1);
            m_net = m_net.GetBlock(static_cast<std::uint32_t>(f), 0, w, m_net.GetRows());
            if (!m_weights.IsEmpty())
                m_weights.Crop(static_cast<std::uint32_t>(f), 0, w, m_weights.GetRows());
            m_nu = h;
            m_knotsU.Extract(a, b);
            CheckClosedU();
        }
    }
    const double c = DomainKnot(m_knotsV, 0), d = GetParamLimit();
    if (InsertKnots(false, {c, d}, m_orderV) > 0) {
        const int g = m_knotsV.FindKnotUp(c);
        const int o = m_knotsV.FindKnotDown(d) - g;
        if (o >= 1 && o < m_nv && g >= 0 && std::int64_t(g) + o + m_orderV - 1 <= m_net.GetRows()) {
            const auto h = static_cast<std::uint32_t>(o + m_orderV - 1);
            m_net = m_net.GetBlock(0, static_cast<std::uint32_t>(g), m_net.GetColumns(), h);
            if (!m_weights.IsEmpty())
                m_weights.Crop(0, static_cast<std::uint32_t>(g), m_weights.GetColumns(), h);
            m_nv = o;
            m_knotsV.Extract(c, d);
            CheckClosedV();
        }
    }
}

void CNurbsSurf::GetPart(double ua, double va, double ub, double vb)
{
    if (!IsConsistent())
        return;
    if (ua > ub)
        std::swap(ua, ub);
    if (va > vb)
        std::swap(va, vb);
    RaiseKnotMultiplicityU(ua, m_orderU);
    RaiseKnotMultiplicityU(ub, m_orderU);
    RaiseKnotMultiplicityV(va, m_orderV);
    RaiseKnotMultiplicityV(vb, m_orderV);
    const int f = m_knotsU.FindKnotUp(ua), h = m_knotsU.FindKnotDown(ub) - f;
    const int g = m_knotsV.FindKnotUp(va), o = m_knotsV.FindKnotDown(vb) - g;
    if (h == m_nu && o == m_nv)
        return;
    // An empty part (equal ends) or one the spans do not back leaves the surface whole.
    if (h < 1 || o < 1 || f < 0 || g < 0 || std::int64_t(f) + h + m_orderU - 1 > m_net.GetColumns() ||
        std::int64_t(g) + o + m_orderV - 1 > m_net.GetRows())
        return;
    DropDerivedAttachments();
    ClearDerivedData();
    const auto w = static_cast<std::uint32_t>(h + m_orderU - 1), hh = static_cast<std::uint32_t>(o + m_orderV - 1);
    m_net = m_net.GetBlock(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(g), w, hh);
    if (!m_weights.IsEmpty())
        m_weights.Crop(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(g), w, hh);
    m_nu = h;
    m_nv = o;
    m_knotsU.Extract(ua, ub);
    m_knotsV.Extract(va, vb);
}

// ---------------------------------------------------------------- seam moves

void CNurbsSurf::SplitAtU(double u)
{
    SplitAt(true, u);
}

void CNurbsSurf::SplitAtV(double v)
{
    SplitAt(false, v);
}

void CNurbsSurf::SplitAt(bool alongU, double x)
{
    if (!(alongU ? m_closedU : m_closedV) || !IsConsistent())
        return;
    CKnotenvektor& K = alongU ? m_knotsU : m_knotsV;
    const double a = DomainKnot(K, 0), b = alongU ? DomainKnot(K, m_nu) : GetParamLimit();
    if (!(x > a + tol::KnotTolerance(a) && x < b - tol::KnotTolerance(b)))
        return;
    InsertKnots(alongU, {x}, (alongU ? m_orderU : m_orderV) - 1);
    const int s = K.FindSpan(x);
    const EGridDirection dir = alongU ? EGridDirection::Columns : EGridDirection::Rows;
    RotateClosedGridLines(m_net, dir, s);
    if (!m_weights.IsEmpty())
        RotateClosedGridLines(m_weights, dir, s);
    K.RotateStart(x);
    // Loop points follow the rotation of the net: those before the seam come after the old
    // end. Mapping them by span index would move them to other surface points.
    if (m_trimLoops) {
        const double width = b - a;
        const TrimType kind = GetTrimType();
        const bool domainLoop = kind == TRIM_DOMAIN || kind == TRIM_DOMAIN_HOLES;
        (void)domainLoop;
        for (std::size_t l = 0; l < m_trimLoops->Rows().size(); ++l) {
            CVertexArray& loop = m_trimLoops->Rows()[l];
            for (std::int64_t k = 0; k < loop.GetSize(); ++k) {
                double& t = alongU ? loop[k].x : loop[k].y;
                if (l == 0 && domainLoop && std::fabs(t - a) <= kBoundaryTol)
                    t = x; // the old domain boundary stays the domain boundary
                else if (l == 0 && domainLoop && std::fabs(t - b) <= kBoundaryTol)
                    t = x + width;
                else if (t < x)
                    t += width;
            }
        }
    }
    DropDerivedAttachments();
}

// ---------------------------------------------------------------- border onto a plane

void CNurbsSurf::MakeSideOrthogonal(const CPlane& plane, std::int32_t side)
{
    const std::uint32_t columns = m_net.GetColumns(), rows = m_net.IsEmpty() ? 0 : m_net.GetRows();
    const bool column = side == 1 || side == 4;
    if ((column && columns < 2) || (!column && rows < 2))
        return;
    const std::uint32_t line = side == 1 ? columns - 1 : side == 2 ? rows - 1 : 0;
    const std::uint32_t inner = side == 1 ? columns - 2 : side == 2 ? rows - 2 : 1;
    const std::uint32_t count = column ? rows : columns;
    for (std::uint32_t k = 0; k < count; ++k) {
        CVertex& B = column ? m_net(line, k) : m_net(k, line);
        const CVertex& N = column ? m_net(inner, k) : m_net(k, inner);
        CVektor d = N - B;
        const double len = d.Length();
        // An edge along the plane (or of no length) meets it nowhere: the point stays.
        if (len <= 0.0 || std::fabs((d / len).Dot(plane.GetNormal())) <= kParallel)
            continue;
        B = IntersectLinePlane(SLine{B, d / len}, plane);
    }
}

// ---------------------------------------------------------------- curves of the net

CVertex CNurbsSurf::EvaluateNetLineCurve(bool column, std::int32_t line, double t, double& weight) const
{
    weight = 1.0;
    const std::uint32_t lines = column ? m_net.GetColumns() : m_net.GetRows();
    if (!IsConsistent() || line < 0 || line >= static_cast<std::int32_t>(lines))
        return {};
    // A column runs along v, a row along u.
    const CKnotenvektor& knots = column ? m_knotsV : m_knotsU;
    const int order = column ? m_orderV : m_orderU;
    double N[kMaxOrder];
    const int s = knots.FindSpan(t);
    knots.BasisFunctions(t, s, N);
    CVektor P;
    double W = 0.0;
    for (int i = 0; i < order; ++i) {
        const auto c = static_cast<std::uint32_t>(column ? line : s + i);
        const auto r = static_cast<std::uint32_t>(column ? s + i : line);
        const double w = m_rational ? GetWeight(c, r) : 1.0;
        P += (m_net(c, r) - CVertex()) * (N[i] * w);
        W += N[i] * w;
    }
    if (!m_rational)
        return CVertex() + P;
    weight = W;
    return CVertex() + (std::fabs(W) > kZeroWeight ? P / W : P);
}

CVertex CNurbsSurf::EvaluateColumnCurve(std::int32_t column, double v, double& weight) const
{
    return EvaluateNetLineCurve(true, column, v, weight);
}

CVertex CNurbsSurf::EvaluateRowCurve(std::int32_t row, double u, double& weight) const
{
    return EvaluateNetLineCurve(false, row, u, weight);
}

std::unique_ptr<CGeo> CNurbsSurf::IsoCurve(bool alongU, const CVertex& p0, const CVertex& p1) const
{
    if (!IsConsistent())
        return nullptr;
    // Along u: every column curve at the middle v gives one point of the curve; along v the rows.
    const double at = alongU ? (p0.y + p1.y) / 2 : (p0.x + p1.x) / 2;
    const std::uint32_t count = alongU ? m_net.GetColumns() : m_net.GetRows();
    CPointGrid points(count, 1);
    CGrid2D weights = m_rational ? CGrid2D(count, 1, 1.0) : CGrid2D();
    for (std::uint32_t i = 0; i < count; ++i) {
        double w = 1.0;
        points(i, 0) = EvaluateNetLineCurve(alongU, static_cast<std::int32_t>(i), at, w);
        if (m_rational)
            weights(i, 0) = w;
    }
    try {
        auto curve = std::make_unique<CCnurb>(alongU ? m_orderU : m_orderV, points, weights,
                                              alongU ? m_knotsU : m_knotsV);
        if (alongU)
            curve->GetPart(p0.x, p1.x);
        else
            curve->GetPart(p0.y, p1.y);
        return curve;
    } catch (const CRefusedGeometry&) {
        return nullptr; // weights or knots no curve can carry
    }
}

std::unique_ptr<CGeo> CNurbsSurf::GetIsoCurveU(const CVertex& p0, const CVertex& p1) const
{
    return IsoCurve(true, p0, p1);
}

std::unique_ptr<CGeo> CNurbsSurf::GetIsoCurveV(const CVertex& p0, const CVertex& p1) const
{
    return IsoCurve(false, p0, p1);
}

std::unique_ptr<CGeo> CNurbsSurf::GetCurveBetween(const CVertex& p0, const CVertex& p1, double tolerance) const
{
    if (IsPlanar())
        return std::make_unique<CCnurb>(Evaluate(p0.x, p0.y), Evaluate(p1.x, p1.y));
    if (std::fabs(p1.x - p0.x) >= kIsoTol && std::fabs(p1.y - p0.y) >= kIsoTol)
        return GetCurveAlongSegment(p0, p1, tolerance);
    if (std::fabs(p1.y - p0.y) <= kIsoTol)
        return GetIsoCurveU(p0, p1);
    return GetIsoCurveV(p0, p1);
}

// ---------------------------------------------------------------- conversion to Bezier

namespace {

// The span midpoints in one direction where the polynomial copy strays from the rational
// source by more than the tolerance along the distinct knots of the other direction and the
// middles between them. The knots alone are not enough: a sphere turned from a half circle
// of one span meets them only at its poles, where every copy of a parallel circle is one
// point, and its quarter circles without weights lay the equator 6 % of the radius outside.
std::vector<double> StrayMidpoints(const CNurbsSurf& source, const CNurbsSurf& copy, bool alongU, double tolerance)
{
    const CKnotenvektor& K = alongU ? copy.GetKnotsU() : copy.GetKnotsV();
    const CKnotenvektor& other = alongU ? copy.GetKnotsV() : copy.GetKnotsU();
    std::vector<double> knots;
    other.GetBreakpoints(knots);
    std::vector<double> across;
    across.reserve(2 * knots.size());
    for (std::size_t j = 0; j < knots.size(); ++j) {
        if (j > 0 && knots[j] - across.back() < kShortSpan)
            continue;
        if (j > 0)
            across.push_back(0.5 * (across.back() + knots[j]));
        across.push_back(knots[j]);
    }
    std::vector<double> out;
    const int spans = K.GetSpans();
    for (int i = 0; i < spans; ++i) {
        if (!K.IsUniform() && K.SpanKnot(i + 1) - K.SpanKnot(i) < kShortSpan)
            continue;
        const double m = K.GetSpanMid(i);
        for (const double t : across) {
            const double u = alongU ? m : t, v = alongU ? t : m;
            if (source.EvaluateRational(u, v).DistanceTo(copy.EvaluatePolynomial(u, v)) > tolerance) {
                out.push_back(m);
                break;
            }
        }
    }
    return out;
}

// A control line of the Bezier net: the source net's line `from`, moved the share towards `to`.
struct SNetLine {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    double share = 0.0;
};

// The lines of the Bezier nets of the spans, shared borders once. With every interior knot at
// multiplicity degree (or one more) the first control line of every non-empty span and the
// degree lines after it are its Bezier net. A knot of full multiplicity is held as a cluster
// (the last knot a few ulps above the others, Knotenvektor.h): the insertion sees the cluster
// as one knot and leaves its upper member single, so the tiny span inside the cluster is no
// Bezier span. There the surface jumps from the last line of the span before to the first of
// the span after: the tiny span gets the straight bridge between them, and the span after
// starts on its own line as after any knot of full multiplicity.
// Empty when the lines do not make whole nets (a span whose knots no rule above covers).
std::vector<SNetLine> BezierLines(const CKnotenvektor& K, int degree)
{
    std::vector<SNetLine> lines;
    const int spans = K.GetSpans();
    const std::vector<double> U = K.IsUniform() ? std::vector<double>() : K.GetExpandedKnots();
    const auto line = [](int i) { return SNetLine{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), 0.0}; };
    int nets = 0;
    for (int i = 0; i < spans; ++i) {
        if (!K.IsUniform() && !(K.SpanKnot(i + 1) > K.SpanKnot(i)))
            continue;
        ++nets;
        // How often the span's end knot repeats exactly (from its first place on).
        int endRepeats = degree;
        if (!U.empty() && i + 1 < spans) {
            const std::size_t end = static_cast<std::size_t>(i + degree + 1);
            std::size_t j = end;
            while (j < U.size() && U[j] == U[end])
                ++j;
            endRepeats = static_cast<int>(j - end);
        }
        const double a = K.SpanKnot(i), b = K.SpanKnot(i + 1);
        if (endRepeats < degree && b - a <= tol::KnotTolerance(a, b) && !lines.empty() && lines.back().share == 0.0) {
            const SNetLine start = lines.back();
            const int next = i + endRepeats;
            for (int k = 1; k < degree; ++k) {
                const double t = static_cast<double>(k) / degree;
                lines.push_back(SNetLine{start.from, static_cast<std::uint32_t>(next), t});
            }
            continue;
        }
        // A span after a full-multiplicity knot (or a bridge) starts on a line of its own.
        if (lines.empty() || lines.back().from != static_cast<std::uint32_t>(i) || lines.back().share != 0.0)
            lines.push_back(line(i));
        for (int k = 1; k <= degree; ++k)
            lines.push_back(line(i + k));
    }
    if (static_cast<std::int64_t>(lines.size()) != static_cast<std::int64_t>(nets) * degree + 1)
        return {};
    return lines;
}

CVertex NetPoint(const CPointGrid& net, const SNetLine& c, const SNetLine& r)
{
    const auto at = [&net](std::uint32_t column, std::uint32_t row, const SNetLine& l, bool alongColumns) {
        const CVertex p = net(column, row);
        if (l.share == 0.0)
            return p;
        const CVertex q = alongColumns ? net(l.to, row) : net(column, l.to);
        return CVertex(p.x + (q.x - p.x) * l.share, p.y + (q.y - p.y) * l.share, p.z + (q.z - p.z) * l.share);
    };
    if (r.share == 0.0)
        return at(c.from, r.from, c, true);
    const CVertex p = at(c.from, r.from, c, true), q = at(c.from, r.to, c, true);
    return CVertex(p.x + (q.x - p.x) * r.share, p.y + (q.y - p.y) * r.share, p.z + (q.z - p.z) * r.share);
}

// Null when the knots do not give whole Bezier nets.
std::unique_ptr<CPointGrid> BezierNet(const CPointGrid& net, const CKnotenvektor& U, const CKnotenvektor& V)
{
    const std::vector<SNetLine> cs = BezierLines(U, U.GetOrder() - 1);
    const std::vector<SNetLine> rs = BezierLines(V, V.GetOrder() - 1);
    if (cs.empty() || rs.empty())
        return nullptr;
    for (const SNetLine& c : cs)
        if (std::max(c.from, c.to) >= net.GetColumns())
            return nullptr;
    for (const SNetLine& r : rs)
        if (std::max(r.from, r.to) >= net.GetRows())
            return nullptr;
    auto out = std::make_unique<CPointGrid>(static_cast<std::uint32_t>(cs.size()), static_cast<std::uint32_t>(rs.size()));
    for (std::uint32_t r = 0; r < rs.size(); ++r)
        for (std::uint32_t c = 0; c < cs.size(); ++c)
            (*out)(c, r) = NetPoint(net, cs[c], rs[r]);
    return out;
}

} // namespace

std::unique_ptr<CGeo> CNurbsSurf::ToBezier(double tolerance) const
{
    if (!IsConsistent())
        return nullptr;
    CNurbsSurf copy(*this);
    copy.RemoveRedundantKnots();
    const int du = m_orderU - 1, dv = m_orderV - 1;
    std::vector<double> breaks;
    copy.m_knotsU.GetBreakpoints(breaks);
    copy.RaiseKnotMultiplicitiesU(breaks, du);
    copy.m_knotsV.GetBreakpoints(breaks);
    copy.RaiseKnotMultiplicitiesV(breaks, dv);
    if (m_rational) {
        // The copy's net is taken without its weights from here on.
        CNurbsSurf poly(copy);
        poly.m_weights = CGrid2D();
        poly.m_rational = 0;
        for (int dir = 0; dir < 2; ++dir) {
            const bool alongU = dir == 0;
            for (int pass = 0; pass < kMaxRefinePasses; ++pass) {
                const std::vector<double> mids = StrayMidpoints(*this, poly, alongU, tolerance);
                if (mids.empty())
                    break;
                // Refine the rational copy (its shape stays the source's) and read its net anew.
                const int added = alongU ? copy.RaiseKnotMultiplicitiesU(mids, du) : copy.RaiseKnotMultiplicitiesV(mids, dv);
                if (added == 0)
                    break;
                poly = copy;
                poly.m_weights = CGrid2D();
                poly.m_rational = 0;
            }
        }
        copy = poly;
    }
    const int columnsU = copy.m_knotsU.CountDistinct(), rowsV = copy.m_knotsV.CountDistinct();
    const COrder degreesU(std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(columnsU, 0)),
                                                    static_cast<std::uint8_t>(du)));
    const COrder degreesV(std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(rowsV, 0)),
                                                    static_cast<std::uint8_t>(dv)));
    const std::unique_ptr<CPointGrid> net = BezierNet(copy.m_net, copy.m_knotsU, copy.m_knotsV);
    if (!net)
        return nullptr; // spans that are no Bezier spans: no surface rather than a wrong one
    try {
        auto bezier = std::make_unique<CBezSurf>(*net, degreesU, degreesV,
                                                 copy.m_knotsU.GetBreakpointVector(),
                                                 copy.m_knotsV.GetBreakpointVector(), m_trimLoops.get(), m_name);
        bezier->SetColor(GetColor());
        bezier->CleanUp();
        return bezier;
    } catch (const CGeoException&) {
        return nullptr; // more patches than a Bezier surface holds
    }
}
