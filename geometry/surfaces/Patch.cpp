#include "geometry/surfaces/Patch.h"

#include "geometry/core/Bernstein.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_SERIAL(CPatch, CObject, 0)

namespace {

constexpr int kMaxPoints = CPatch::kMaxDegree + 1;

// Where GetDerivU takes a border row as it is, and GetDerivV a border column. The two differ;
// results that callers compare against depend on both.
constexpr double kRowSwitch = tol::kParamConfusion;
constexpr double kColumnSwitch = tol::kCoarse;

// Below this |Su x Sv| the normal is taken again nearer the centre.
constexpr double kDegenerateNormal = tol::kNoNormal;
// A row keeps a degree whose term exceeds this fraction of its squared chord.
constexpr double kDegreeTerm = tol::kDegreeTerm;

CVektor ToVektor(const CVertex& p)
{
    return {p.x, p.y, p.z};
}

// The first derivative of the Bezier curve with the points cp[0 .. n] at t.
CVektor CurveDeriv(const CVertex* cp, int n, double t)
{
    if (n < 1)
        return {};
    double b[kMaxPoints];
    EvalBernstein(t, n - 1, b);
    return CPatch::CurveDerivative(cp, n, b);
}

} // namespace

// ---------------------------------------------------------------- file form

void CPatch::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // A net without points is stored as the empty net, whatever its column count says.
        const std::uint32_t rows = m_net.IsEmpty() ? 0 : m_net.GetRows();
        const std::uint32_t columns = m_net.IsEmpty() ? 0 : m_net.GetColumns();
        ar << static_cast<std::uint8_t>(rows) << static_cast<std::uint8_t>(columns);
        coord_io::WriteDoubles(ar, m_net.GetData(), std::size_t(rows) * columns);
        return;
    }
    std::uint8_t rows = 0;
    std::uint8_t columns = 0;
    ar >> rows >> columns;
    // Counts up to 255 would index past the Bernstein tables of every later evaluation.
    const bool empty = rows == 0 && columns == 0;
    if (!empty && (rows < 1 || rows > kMaxPoints || columns < 1 || columns > kMaxPoints))
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    const std::size_t count = std::size_t(rows) * columns;
    ar.EnsureAvailable(count * sizeof(CVertex));
    CPointGrid net(columns, rows);
    coord_io::ReadDoubles(ar, net.GetData(), count);
    m_net.Swap(net);
}

// ---------------------------------------------------------------- evaluation

CVertex CPatch::Evaluate(double u, double v) const
{
    if (m_net.IsEmpty())
        return {};
    const int p = GetDegreeU();
    const int q = GetDegreeV();
    double bu[kMaxPoints];
    double bv[kMaxPoints];
    EvalBernstein(u, p, bu);
    EvalBernstein(v, q, bv);
    // BlendRows of the rows' blends, each row added as it is taken.
    CVektor sum;
    for (int r = 0; r <= q; ++r)
        sum += bv[r] * BlendRow(static_cast<std::uint32_t>(r), bu);
    return {sum.x, sum.y, sum.z};
}

namespace {

// The control points of the Bezier curve across a net at parameter t: point k (0 .. along)
// blends at(k, 0 .. across) with the Bernstein values of t, or takes at(k, 0) or at(k, across)
// as they are within `border` of an end. `at` reads the net with the curve's index first.
template <class NetAt>
void CurveAcross(double t, double border, int along, int across, NetAt at, CVertex* cp)
{
    if (t < border || t > 1.0 - border) {
        const int end = t < border ? 0 : across;
        for (int k = 0; k <= along; ++k)
            cp[k] = at(k, end);
        return;
    }
    double b[kMaxPoints];
    EvalBernstein(t, across, b);
    for (int k = 0; k <= along; ++k) {
        CVektor s;
        for (int m = 0; m <= across; ++m)
            s += b[m] * ToVektor(at(k, m));
        cp[k] = {s.x, s.y, s.z};
    }
}

} // namespace

void CPatch::UCurveAt(double v, CVertex* cp) const
{
    CurveAcross(v, kRowSwitch, GetDegreeU(), GetDegreeV(),
                [this](int c, int r) -> const CVertex& { return m_net(std::uint32_t(c), std::uint32_t(r)); }, cp);
}

void CPatch::VCurveAt(double u, CVertex* cp) const
{
    CurveAcross(u, kColumnSwitch, GetDegreeV(), GetDegreeU(),
                [this](int r, int c) -> const CVertex& { return m_net(std::uint32_t(c), std::uint32_t(r)); }, cp);
}

CVektor CPatch::GetDerivU(double u, double v) const
{
    const int p = GetDegreeU();
    if (m_net.IsEmpty() || p < 1)
        return {};
    CVertex cp[kMaxPoints];
    UCurveAt(v, cp);
    return CurveDeriv(cp, p, u);
}

CVektor CPatch::GetDerivV(double u, double v) const
{
    const int q = GetDegreeV();
    if (m_net.IsEmpty() || q < 1)
        return {};
    CVertex cp[kMaxPoints];
    VCurveAt(u, cp);
    return CurveDeriv(cp, q, v);
}

namespace {

// The sums the derivatives are made of, each added in index order from zero so that every
// caller gets the same bits: the points of a row blended by b, and the first and second
// differences of points (or of blended points) weighted by b1 and b2.
CVektor Blend(const double* b, const CVertex* row, int p)
{
    CVektor s;
    for (int k = 0; k <= p; ++k)
        s += b[k] * ToVektor(row[k]);
    return s;
}

template <class T>
CVektor FirstDifferences(const double* b1, const T* c, int n)
{
    CVektor s;
    for (int k = 0; k < n; ++k)
        s += b1[k] * (c[k + 1] - c[k]);
    return s;
}

template <class T>
CVektor SecondDifferences(const double* b2, const T* c, int n)
{
    CVektor s;
    for (int k = 0; k + 1 < n; ++k)
        s += b2[k] * ((c[k + 2] - c[k + 1]) - (c[k + 1] - c[k]));
    return s;
}

// Su, Suu, Sv, Svv, Suv (the second derivatives only when asked). The u curves of the rows
// are differentiated first and then blended in v: the difference-net sums regrouped, with
// every Bernstein row evaluated once.
void Derivatives(const CPointGrid& net, double u, double v, bool second, CVektor (&d)[5])
{
    for (CVektor& x : d)
        x = CVektor();
    if (net.IsEmpty())
        return;
    const int p = static_cast<int>(net.GetColumns()) - 1;
    const int q = static_cast<int>(net.GetRows()) - 1;
    double b[kMaxPoints], b1[kMaxPoints], b2[kMaxPoints];
    EvalBernstein(u, p, b);
    if (p >= 1)
        EvalBernstein(u, p - 1, b1);
    if (second && p >= 2)
        EvalBernstein(u, p - 2, b2);
    // Per row r: the u curve at u, its first and its second derivative.
    CVektor c[kMaxPoints], cu[kMaxPoints], cuu[kMaxPoints];
    for (int r = 0; r <= q; ++r) {
        const CVertex* row = &net(0, static_cast<std::uint32_t>(r));
        c[r] = Blend(b, row, p);
        cu[r] = FirstDifferences(b1, row, p) * static_cast<double>(p);
        cuu[r] = (second ? SecondDifferences(b2, row, p) : CVektor()) * static_cast<double>(p * (p - 1));
    }
    EvalBernstein(v, q, b);
    if (q >= 1)
        EvalBernstein(v, q - 1, b1);
    if (second && q >= 2)
        EvalBernstein(v, q - 2, b2);
    for (int r = 0; r <= q; ++r) {
        d[0] += b[r] * cu[r];
        d[1] += b[r] * cuu[r];
    }
    d[2] = FirstDifferences(b1, c, q) * static_cast<double>(q);
    d[3] = (second ? SecondDifferences(b2, c, q) : CVektor()) * static_cast<double>(q * (q - 1));
    d[4] = FirstDifferences(b1, cu, q) * static_cast<double>(q);
}

// Su and Suu alone, by the same sums as Derivatives (the same values to the last bit): the
// u curves' derivatives of every row blended in v.
void DerivativesU(const CPointGrid& net, double u, double v, CVektor (&d)[2])
{
    d[0] = d[1] = CVektor();
    if (net.IsEmpty())
        return;
    const int p = static_cast<int>(net.GetColumns()) - 1;
    const int q = static_cast<int>(net.GetRows()) - 1;
    double b[kMaxPoints], b1[kMaxPoints], b2[kMaxPoints];
    if (p >= 1)
        EvalBernstein(u, p - 1, b1);
    if (p >= 2)
        EvalBernstein(u, p - 2, b2);
    CVektor cu[kMaxPoints], cuu[kMaxPoints];
    for (int r = 0; r <= q; ++r) {
        const CVertex* row = &net(0, static_cast<std::uint32_t>(r));
        cu[r] = FirstDifferences(b1, row, p) * static_cast<double>(p);
        cuu[r] = SecondDifferences(b2, row, p) * static_cast<double>(p * (p - 1));
    }
    EvalBernstein(v, q, b);
    for (int r = 0; r <= q; ++r) {
        d[0] += b[r] * cu[r];
        d[1] += b[r] * cuu[r];
    }
}

// Sv and Svv alone, by the same sums as Derivatives: the rows' points at u differenced in v.
void DerivativesV(const CPointGrid& net, double u, double v, CVektor (&d)[2])
{
    d[0] = d[1] = CVektor();
    if (net.IsEmpty())
        return;
    const int p = static_cast<int>(net.GetColumns()) - 1;
    const int q = static_cast<int>(net.GetRows()) - 1;
    double b[kMaxPoints], b1[kMaxPoints], b2[kMaxPoints];
    EvalBernstein(u, p, b);
    CVektor c[kMaxPoints];
    for (int r = 0; r <= q; ++r)
        c[r] = Blend(b, &net(0, static_cast<std::uint32_t>(r)), p);
    if (q >= 1)
        EvalBernstein(v, q - 1, b1);
    if (q >= 2)
        EvalBernstein(v, q - 2, b2);
    d[0] = FirstDifferences(b1, c, q) * static_cast<double>(q);
    d[1] = SecondDifferences(b2, c, q) * static_cast<double>(q * (q - 1));
}

} // namespace

void CPatch::GetDerivsU(double u, double v, CVektor (&d)[2]) const
{
    DerivativesU(m_net, u, v, d);
}

void CPatch::GetDerivsV(double u, double v, CVektor (&d)[2]) const
{
    DerivativesV(m_net, u, v, d);
}

void CPatch::GetDerivs(double u, double v, CVektor (&d)[5]) const
{
    Derivatives(m_net, u, v, true, d);
}

void CPatch::GetDerivsAndNormal(double u, double v, CVektor (&d)[3]) const
{
    CVektor all[5];
    Derivatives(m_net, u, v, false, all);
    d[0] = all[0];
    d[1] = all[2];
    CVektor n = d[0].Cross(d[1]);
    double length = n.Length();
    if (length < kDegenerateNormal) {
        // A collapsed border or corner: one retry nearer the centre, and the derivatives
        // returned are those of the point where the normal was taken.
        const double us = 0.5 + 0.9 * (u - 0.5);
        const double vs = 0.5 + 0.9 * (v - 0.5);
        d[0] = GetDerivU(us, vs);
        d[1] = GetDerivV(us, vs);
        n = d[0].Cross(d[1]);
        length = std::max(n.Length(), tol::kNoDirection);
    }
    if (length > tol::kNoDirection)
        n /= length;
    d[2] = n;
}

// ---------------------------------------------------------------- queries

bool CPatch::GetSideIndex(int code, std::int32_t index, std::int32_t& column, std::int32_t& row) const
{
    const std::int32_t p = GetDegreeU();
    const std::int32_t q = GetDegreeV();
    column = index;
    row = index;
    switch (code) {
    case 1: column = p; return true;
    case 2: row = q; return true;
    case 5: column = 0; return true;
    case 6: row = 0; return true;
    case 9: column = p - 1; return true;
    case 10: row = q - 1; return true;
    case 13: column = 1; return true;
    case 14: row = 1; return true;
    default: return false;
    }
}

SBox3D CPatch::GetBoundingBox() const
{
    return SBox3D::OfPoints(m_net.Cells());
}

void CPatch::GetZRange(double& min, double& max) const
{
    if (m_net.IsEmpty())
        return;
    min = max = m_net.Cells().front().z;
    for (const CVertex& p : m_net.Cells()) {
        min = std::min(min, p.z);
        max = std::max(max, p.z);
    }
}

bool CPatch::IsPlanar() const
{
    if (m_net.IsEmpty())
        return false;
    const auto p = static_cast<std::uint32_t>(GetDegreeU());
    const auto q = static_cast<std::uint32_t>(GetDegreeV());
    if (p * q > 1)
        return false;
    // The plane through three corners as CPlane builds it: a normal of collinear corners is
    // the zero vector, which puts every point on the plane.
    const CVertex& a = m_net(0, 0);
    const CVektor n = (m_net(p, 0) - a).Cross(m_net(0, q) - a).UnitNormalOrZero();
    return std::fabs((m_net(p, q) - a).Dot(n)) <= tol::kConfusion;
}

void CPatch::GetCornerCentroid(CVertex& point, double& area) const
{
    if (m_net.IsEmpty()) {
        point = CVertex();
        area = 0.0;
        return;
    }
    const auto p = static_cast<std::uint32_t>(GetDegreeU());
    const auto q = static_cast<std::uint32_t>(GetDegreeV());
    const CVertex& a = m_net(0, 0);
    const CVertex& b = m_net(p, 0);
    const CVertex& c = m_net(0, q);
    const CVertex& d = m_net(p, q);
    const double d1 = (b - a).Cross(d - a).Length();
    const double d2 = (c - a).Cross(d - a).Length();
    area = (d1 + d2) / 2.0;
    if (area < tol::kConfusion) {
        point = a;
        return;
    }
    const CVektor acd = ToVektor(a) + ToVektor(c) + ToVektor(d);
    const CVektor abd = ToVektor(a) + ToVektor(b) + ToVektor(d);
    CVektor s = acd * d2 + abd * d1;
    const double w = 3.0 * (d1 + d2);
    if (w > tol::kNoDirection)
        s /= w;
    point = {s.x, s.y, s.z};
}

// ---------------------------------------------------------------- shaping

namespace {

// A row (or, transposed, a column) of the net as a line of points.
struct SNetLine {
    CPointGrid& net;
    bool alongColumns; // the line is a column: index runs over rows
    std::uint32_t line;

    std::uint32_t Count() const { return alongColumns ? net.GetRows() : net.GetColumns(); }
    CVertex& operator[](std::uint32_t j) { return alongColumns ? net(line, j) : net(j, line); }
};

// The point where the leg from `from` along `to - from` meets the plane; `keep` when the leg is
// parallel to the plane or has no length (the plain intersection would answer the origin).
CVertex LegOnPlane(const CVertex& from, const CVertex& to, const CPlane& plane, const CVertex& keep)
{
    const CVektor d = (to - from).Normalized();
    if (std::fabs(plane.GetNormal().Dot(d)) <= tol::kParallel)
        return keep;
    return IntersectLinePlane(SLine{from, d}, plane);
}

void LineOntoPlane(SNetLine line, const CPlane& plane, bool atEnd)
{
    const std::uint32_t count = line.Count();
    if (count < 2)
        return;
    const std::uint32_t n = count - 1;
    if (n == 1) {
        CVertex& target = atEnd ? line[1] : line[0];
        target = LegOnPlane(line[0], line[1], plane, target);
        return;
    }
    double delta[kMaxPoints];
    for (std::uint32_t j = 0; j <= n; ++j)
        delta[j] = plane.GetDistance(line[j]);
    if (delta[0] * delta[n] < 0.0) {
        const double t = Bezsolve(delta, static_cast<int>(n), 0.0, 1.0);
        CPointGrid row(count, 1);
        for (std::uint32_t j = 0; j <= n; ++j)
            row(j, 0) = line[j];
        row.SubdivideAt(t, static_cast<int>(n), 0);
        const std::uint32_t first = atEnd ? 0 : n;
        for (std::uint32_t j = 0; j <= n; ++j)
            line[j] = row(first + j, 0);
        return;
    }
    if (atEnd)
        line[n] = LegOnPlane(line[n - 1], line[n], plane, line[n]);
    else
        line[0] = LegOnPlane(line[0], line[1], plane, line[0]);
}

// One degree elevation per step in place, the net's first line copied `steps` times in front.
void ElevateLine(SNetLine line, std::uint32_t p, std::uint32_t target)
{
    for (std::uint32_t m = p + 1; m <= target; ++m) {
        const std::uint32_t s = target - m;
        for (std::uint32_t j = 1; j < m; ++j) {
            const double a = static_cast<double>(j) / m;
            const CVertex& left = line[s + j];
            const CVertex& right = line[s + j + 1];
            line[s + j] = CVertex(a * left.x + (1 - a) * right.x, a * left.y + (1 - a) * right.y,
                                  a * left.z + (1 - a) * right.z);
        }
    }
}

bool Elevate(CPointGrid& net, EGridDirection direction, int target)
{
    const bool alongColumns = direction == EGridDirection::Rows;
    const std::uint32_t points = alongColumns ? net.GetRows() : net.GetColumns();
    if (net.IsEmpty() || target > CPatch::kMaxDegree || static_cast<int>(points) - 1 >= target)
        return false;
    const std::uint32_t p = points - 1;
    const auto t = static_cast<std::uint32_t>(target);
    net.InsertPoints(0, direction, t - p, 2, CVertex());
    const std::uint32_t lines = alongColumns ? net.GetColumns() : net.GetRows();
    for (std::uint32_t k = 0; k < lines; ++k)
        ElevateLine(SNetLine{net, alongColumns, k}, p, t);
    return true;
}

} // namespace

void CPatch::MakeSideOrthogonal(const CPlane& plane, int side)
{
    if (m_net.IsEmpty())
        return;
    const bool alongColumns = side == 2 || side == 5;
    const bool atEnd = side == 1 || side == 2;
    if (side != 1 && side != 2 && side != 4 && side != 5)
        return;
    const std::uint32_t lines = alongColumns ? m_net.GetColumns() : m_net.GetRows();
    for (std::uint32_t k = 0; k < lines; ++k)
        LineOntoPlane(SNetLine{m_net, alongColumns, k}, plane, atEnd);
}

bool CPatch::ElevateDegreeU(int target)
{
    return Elevate(m_net, EGridDirection::Columns, target);
}

bool CPatch::ElevateDegreeV(int target)
{
    return Elevate(m_net, EGridDirection::Rows, target);
}

void CPatch::ReduceDegreeU()
{
    const int p = GetDegreeU();
    if (m_net.IsEmpty() || p < 2)
        return;
    const std::uint32_t rows = m_net.GetRows();
    int n = 1;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const double tolerance = kDegreeTerm * m_net(0, r).SquaredDistanceTo(m_net(p, r));
        CVektor diff[kMaxPoints];
        for (int c = 0; c < p; ++c)
            diff[c] = m_net(c + 1, r) - m_net(c, r);
        for (int level = 2; level <= p; ++level) {
            // diff[0 .. p - level] become the differences of this level.
            bool small = true;
            for (int c = 0; c <= p - level; ++c) {
                diff[c] = diff[c + 1] - diff[c];
                small = small && diff[c].SquaredLength() <= tolerance;
            }
            if (n < level) {
                if (small)
                    break;
                n = std::max(n, level);
            }
        }
        if (n >= p)
            return;
    }
    const auto keep = static_cast<std::uint32_t>(n);
    m_net.RemoveColumnsOrRows(keep, EGridDirection::Columns, static_cast<std::uint32_t>(p) - keep);
    // Undo the elevations from the left; the first point and the old last point stay.
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (int m = p; m > n; --m) {
            for (int j = 1; j < n; ++j) {
                const CVertex& prev = m_net(j - 1, r);
                CVertex& point = m_net(j, r);
                const double denom = m - j;
                point = CVertex((m * point.x - j * prev.x) / denom, (m * point.y - j * prev.y) / denom,
                                (m * point.z - j * prev.z) / denom);
            }
        }
    }
}
