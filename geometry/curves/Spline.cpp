#include "geometry/curves/Spline.h"

#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Circle.h"
#include "platform/Archive.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

IMPLEMENT_SERIAL(CSpline, CGeo, 0)

namespace {

// Per-span interval limit of the capped polyline modes and of the curvature count.
constexpr int kMaxSpanIntervals = 30;
constexpr int kMaxNewtonSteps = 50;
// A plane crossing is looked for in this many equal steps across each span whose control
// points lie on both sides.
constexpr int kCrossingSteps = 20;

// ceil(v) as a count of at least 1, capped so that no polyline asks for more points than
// GetPolyline may return (also for infinite or NaN v).
int CeilCount(double v)
{
    if (!(v > 1.0))
        return 1;
    if (!(v < kMaxPolylineSegments))
        return kMaxPolylineSegments;
    return static_cast<int>(std::ceil(v));
}

} // namespace

// ---------------------------------------------------------------------------- COrder

int COrder::GetDegreeSum() const
{
    return std::accumulate(m_degrees.begin(), m_degrees.end(), 0);
}

int COrder::GetMaxDegree() const
{
    return m_degrees.empty() ? 0 : *std::max_element(m_degrees.begin(), m_degrees.end());
}

// ---------------------------------------------------------------------------- CSpline

CSpline::CSpline() : m_name(u"Spline") {}

CSpline::CSpline(const CSpline& other)
    : CGeo(other), m_segments(other.m_segments), m_points(other.m_points), m_knots(other.m_knots),
      m_controlPoints(other.m_controlPoints), m_name(other.m_name)
{
}

CSpline& CSpline::operator=(const CSpline& other)
{
    if (this == &other)
        return *this;
    CGeo::operator=(other);
    m_segmentStarts.clear();
    RemoveWireframe();
    m_segments = other.m_segments;
    m_points = other.m_points;
    m_name = other.m_name;
    m_controlPoints = other.m_controlPoints;
    m_knots = other.m_knots;
    return *this;
}

CSpline::~CSpline() = default;

double CSpline::GetT0() const
{
    return m_knots.SpanKnot(0);
}

double CSpline::GetTn() const
{
    return m_knots.SpanKnot(m_knots.GetSpans());
}

void CSpline::Serialize(CArchive& ar)
{
    SerializeSplinePart(ar);
}

void CSpline::WriteDegreeBytes(CArchive& ar, const COrder& order) const
{
    const auto& degrees = order.Degrees();
    if (degrees.size() != static_cast<std::size_t>(std::max(m_segments, 0)))
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    ar.Write(degrees.data(), degrees.size());
}

std::vector<std::uint8_t> CSpline::ReadDegreeBytes(CArchive& ar, std::int32_t segments)
{
    ar.EnsureAvailable(static_cast<std::uint64_t>(segments));
    std::vector<std::uint8_t> degrees(static_cast<std::size_t>(segments));
    ar.ReadExact(degrees.data(), degrees.size());
    for (std::uint8_t d : degrees)
        if (d > COrder::kMaxDegree)
            throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    return degrees;
}

void CSpline::TakeLoadedSplinePart(CSpline& loaded)
{
    SetColor(loaded.GetColor());
    m_segments = loaded.m_segments;
    m_points = loaded.m_points;
    m_name = std::move(loaded.m_name);
    m_knots = std::move(loaded.m_knots);
    m_controlPoints.Swap(loaded.m_controlPoints);
}

void CSpline::SerializeSplinePart(CArchive& ar)
{
    if (ar.IsStoring()) {
        // What loading refuses is never written: such a record would end the reading of the
        // whole file it is in. The checks are those of the loading below.
        const auto within = [](double x) { return std::fabs(x) < kMaxCoordinate; }; // false for NaN
        const auto& stored = m_controlPoints.Cells();
        const bool sound =
            m_segments >= 0 && m_segments <= kMaxSegments && m_points >= 0 && m_knots.GetSpans() == m_segments &&
            stored.size() >= static_cast<std::size_t>(m_points) &&
            std::all_of(stored.begin(), stored.begin() + m_points,
                        [&](const CVertex& p) { return within(p.x) && within(p.y) && within(p.z); }) &&
            std::all_of(m_knots.GetKnotArray().begin(), m_knots.GetKnotArray().end(), within);
        if (!sound)
            throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
        ar << m_segments << m_points << GetT0() << GetTn();
        ar << static_cast<std::int16_t>(IsClosed(tol::kConfusion) ? 1 : 0);
        ar << static_cast<std::int32_t>(GetColor());
        ar << m_name;
        m_knots.Serialize(ar);
        const auto& cells = m_controlPoints.Cells();
        if (cells.size() < static_cast<std::size_t>(std::max(m_points, 0)))
            throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
        for (std::int32_t i = 0; i < m_points; ++i)
            ar << cells[static_cast<std::size_t>(i)].x << cells[static_cast<std::size_t>(i)].y
               << cells[static_cast<std::size_t>(i)].z;
        return;
    }
    std::int32_t segments = 0;
    std::int32_t points = 0;
    double t0 = 0.0;
    double tn = 0.0;
    std::int16_t closed = 0;
    std::int32_t colour = 0;
    ar >> segments >> points >> t0 >> tn >> closed >> colour;
    if (segments < 0 || segments > kMaxSegments || points < 0)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    CString name = ar.ReadCString();
    CKnotenvektor knots;
    knots.Serialize(ar);
    // Every evaluation maps a parameter to a segment through the knot vector: a vector with a
    // different span count would send it to segments the curve does not have.
    if (knots.GetSpans() != segments)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    constexpr std::uint64_t kPointBytes = 3 * sizeof(double);
    ar.EnsureAvailable(static_cast<std::uint64_t>(points) * kPointBytes);
    CPointGrid grid(static_cast<std::uint32_t>(points), points > 0 ? 1u : 0u);
    for (CVertex& p : grid.Cells())
        ar >> p.x >> p.y >> p.z;
    // A curve with NaN, infinite or absurd values is no curve. Control points and the power
    // coefficients (on the local parameter 0 .. 1) are held to the coordinate bound; so are the
    // knots, which keeps every span length and local parameter finite.
    const auto within = [](double x) { return std::fabs(x) < kMaxCoordinate; }; // false for NaN
    for (const CVertex& p : grid.Cells())
        if (!within(p.x) || !within(p.y) || !within(p.z))
            throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    if (!std::all_of(knots.GetKnotArray().begin(), knots.GetKnotArray().end(), within))
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());

    // Nothing is taken over before the whole part has been read.
    CGeo::SetColor(static_cast<std::uint32_t>(colour));
    m_segments = segments;
    m_points = points;
    m_name = std::move(name);
    m_knots = std::move(knots);
    m_controlPoints.Swap(grid);
    m_segmentStarts.clear();
}

bool CSpline::IsValid() const
{
    if (m_segments < 1 || m_segments > kMaxSegments)
        return false;
    if (!m_knots.IsUniform() && m_knots.GetSpans() != m_segments)
        return false;
    if (IsCseg()) {
        if (m_segmentStarts.size() != static_cast<std::size_t>(m_segments) + 1)
            return false;
        std::uint32_t sum = 0;
        for (int i = 0; i < m_segments; ++i) {
            if (m_segmentStarts[static_cast<std::size_t>(i)] != sum)
                return false;
            sum += static_cast<std::uint32_t>(GetSegmentDegree(i));
        }
        if (m_points < 1 || m_segmentStarts.back() != sum || sum != static_cast<std::uint32_t>(m_points - 1))
            return false;
    }
    if (IsCnurb()) {
        const int order = m_knots.GetOrder();
        if (order < 1 || order > CKnotenvektor::kMaxOrder)
            return false;
        if (IsRational() && m_points != GetWeightColumns())
            return false;
    }
    const auto inside = [](const CVertex& p) {
        return std::fabs(p.x) < kMaxCoordinate && std::fabs(p.y) < kMaxCoordinate && std::fabs(p.z) < kMaxCoordinate;
    };
    const auto& cells = m_controlPoints.Cells();
    if (IsCpoly()) {
        // Only the constant term of each segment is a point; the others are coefficients.
        for (int i = 0; i < m_segments; ++i) {
            if (static_cast<std::size_t>(i) >= m_segmentStarts.size())
                return false;
            const std::size_t s = m_segmentStarts[static_cast<std::size_t>(i)];
            if (s >= cells.size() || !inside(cells[s]))
                return false;
        }
    } else {
        if (static_cast<std::int64_t>(m_controlPoints.GetColumns()) != m_points
            || cells.size() != static_cast<std::size_t>(m_points))
            return false;
        if (!std::all_of(cells.begin(), cells.end(), inside))
            return false;
    }
    return GetT0() < GetTn();
}

bool CSpline::IsClosed(double tolerance) const
{
    return GetChordLength() < tolerance;
}

CVertex CSpline::GetStartPoint() const
{
    return GetPoint(GetT0());
}

CVertex CSpline::GetEndPoint() const
{
    return GetPoint(GetTn());
}

CVertex CSpline::GetPoint(double) const
{
    return {};
}

CVektor CSpline::GetTangent(double) const
{
    return {};
}

// ---- spline operations: bare-class defaults

int CSpline::GetSegmentDegree(int) const { return 0; }
int CSpline::GetDegreeAt(double) const { return 0; }
int CSpline::GetKnotCount() const { return 0; }
int CSpline::GetWeightColumns() const { return 0; }
CVektor CSpline::GetSecondDeriv(double) const { return {}; }
void CSpline::GetDerivsInSegment(double, int, CVektor*) const {}
void CSpline::GetDerivs(double, CVektor*) const {}
double CSpline::GetMaxCurvature() const { return 0.0; }
void CSpline::GetPart(double, double) {}
void CSpline::ParametrizeByLength() {}
void CSpline::InsertKnot(double, int) {}
void CSpline::DumpPoints() const {}
void CSpline::CalcSegmentStarts() {}

void CSpline::GetStepPoints(int, double a, double e, int k, CVertex* out) const
{
    for (int i = 1; i < k; ++i)
        out[i - 1] = GetPoint(PolylineStep(a, e, i, k));
}

CPointGrid CSpline::GetSegmentPoints(int i) const
{
    const int n = GetSegmentDegree(i) + 1;
    const std::uint32_t s = m_segmentStarts[static_cast<std::size_t>(i)];
    CPointGrid grid(static_cast<std::uint32_t>(n), 1);
    for (int j = 0; j < n; ++j)
        grid(static_cast<std::uint32_t>(j), 0) = m_controlPoints(s + static_cast<std::uint32_t>(j), 0);
    return grid;
}

void CSpline::SetSegmentPoints(int i, const CPointGrid& points)
{
    const int n = GetSegmentDegree(i) + 1;
    const std::uint32_t s = m_segmentStarts[static_cast<std::size_t>(i)];
    for (int j = 0; j < n; ++j)
        m_controlPoints(s + static_cast<std::uint32_t>(j), 0) = points(static_cast<std::uint32_t>(j), 0);
}

// ---- curve algorithms

void CSpline::ResetKnots()
{
    const int order = IsCnurb() ? GetSegmentDegree(0) + 1 : 0;
    const int count = GetKnotCount();
    const int spans = order > 0 ? count - 2 * order + 1 : count - 1;
    m_knots = CKnotenvektor(order, std::max(spans, 0));
}

int CSpline::ChordCount(const CVertex& p0, const CVertex& p1, double len)
{
    return CeilCount((p1 - p0).Length() / len);
}

int CSpline::CountByChord(double t0, double t1, double len) const
{
    return ChordCount(GetPoint(t0), GetPoint(t1), len);
}

int CSpline::CountByCurvature(double t0, double t1, double tol) const
{
    if (!(tol > 0.0))
        return 1;
    const double mid = 0.5 * (t0 + t1);
    if (GetDegreeAt(mid) <= 1 || !(std::fabs(t1 - t0) > tol::kParamConfusion))
        return 1;
    CVektor d[2];
    GetDerivs(mid, d);
    const double speed2 = d[0].SquaredLength();
    if (!(speed2 > tol::kNoLength))
        return 1;
    const double n = std::fabs(t1 - t0) * std::sqrt(d[0].Cross(d[1]).Length() / (8.0 * tol * std::sqrt(speed2)));
    return std::min(CeilCount(n), kMaxSpanIntervals);
}

double CSpline::GetCurvature(double t) const
{
    if (GetDegreeAt(t) < 2)
        return 0.0;
    CVektor d[2];
    GetDerivs(t, d);
    const double speed2 = d[0].SquaredLength();
    if (!(speed2 > tol::kNoDirection))
        return 0.0;
    return d[0].Cross(d[1]).Length() / (speed2 * std::sqrt(speed2));
}

double CSpline::GetSegmentLength(int i) const
{
    const double a = m_knots.SpanKnot(i);
    const double b = m_knots.SpanKnot(i + 1);
    if (GetSegmentDegree(i) < 2)
        return (GetPoint(b) - GetPoint(a)).Length();
    const int steps = CountByCurvature(a, b, 0.01) + 1;
    double length = 0.0;
    CVertex prev = GetPoint(a);
    for (int k = 1; k <= steps; ++k) {
        const CVertex p = GetPoint(k == steps ? b : a + k * (b - a) / steps);
        length += (p - prev).Length();
        prev = p;
    }
    return length;
}

double CSpline::GetLength() const
{
    double length = 0.0;
    for (int i = 0; i < m_segments; ++i)
        length += GetSegmentLength(i);
    return length;
}

std::unique_ptr<CVertexArray> CSpline::GetPolyline(std::int32_t minSegments, double tolerance, double maxLength) const
{
    auto out = std::make_unique<CVertexArray>();
    if (m_segments <= 0 || m_points <= 0)
        return out;
    int m = 1;
    bool capped = true;
    if (minSegments == -1) {
        const SBox3D box = GetBoundingBox();
        tolerance = box.IsEmpty()
                        ? 0.0
                        : 0.001 * std::max({box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin});
    } else if (minSegments >= 1) {
        m = minSegments;
    } else if (minSegments <= -2) {
        capped = false;
    }
    const std::int64_t reserve = std::min<std::int64_t>(
        std::int64_t(std::max(10, static_cast<int>(minSegments))) * m_segments + 1, kMaxPolylineSegments + 1);
    auto& pts = out->Points();
    pts.reserve(static_cast<std::size_t>(reserve));

    const double t0 = GetT0();
    const double tEnd = GetTn();
    pts.push_back(GetPoint(t0));
    // Ascending knots let the inner points of a span walk forward from it.
    const bool walk = m_knots.IsAscending();
    // The last span end and its point: where the next span's chords start from.
    double lastEnd = t0;
    CVertex lastPoint = pts.back();
    // The whole polyline keeps to kMaxPolylineSegments: each remaining span keeps one interval.
    std::int64_t budget = kMaxPolylineSegments;
    for (int j = 0; j < m_segments; ++j) {
        const double a = m_knots.SpanKnot(j);
        const double b = m_knots.SpanKnot(j + 1);
        if (!(b > a))
            continue;
        const double e = std::min(b, tEnd);
        const CVertex pe = GetPoint(e);
        const auto chordCount = [&](double len) {
            const bool fromLast = std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(lastEnd);
            return ChordCount(fromLast ? lastPoint : GetPoint(a), pe, len);
        };
        int mSpan = m;
        if (m > 1) {
            int c = kMaxSpanIntervals;
            if (GetDegreeAt(0.5 * (a + e)) == 1)
                c = std::min(kMaxSpanIntervals, chordCount(tolerance));
            mSpan = std::min(m, c);
        }
        int k = std::max(CountByCurvature(a, e, tolerance), mSpan);
        if (maxLength < 999.0)
            k = std::max(k, chordCount(maxLength));
        if (capped && k >= kMaxSpanIntervals)
            k = kMaxSpanIntervals;
        const std::int64_t spansAfter = m_segments - 1 - j;
        k = static_cast<int>(std::clamp<std::int64_t>(k, 1, std::max<std::int64_t>(1, budget - spansAfter)));
        budget -= k;
        const std::size_t at = pts.size();
        pts.resize(at + static_cast<std::size_t>(k));
        GetStepPoints(walk ? j : -1, a, e, k, pts.data() + at);
        pts.back() = pe;
        lastEnd = e;
        lastPoint = pe;
    }
    pts.shrink_to_fit();
    return out;
}

std::unique_ptr<CVertexMatrix> CSpline::GetPolylineGrid(std::int32_t minSegments, double tolerance,
                                                        double maxLength) const
{
    auto grid = std::make_unique<CVertexMatrix>();
    grid->Rows().push_back(std::move(*GetPolyline(minSegments, tolerance, maxLength)));
    return grid;
}

double CSpline::GetParameter(const CVertex& p) const
{
    if (m_segments <= 0)
        return GetT0();
    int best = 0;
    double bestDist = 0.0;
    for (int i = 0; i < m_segments; ++i) {
        const double d = (GetPoint(m_knots.GetSpanMid(i)) - p).SquaredLength();
        if (i == 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    double t = GetParamNear(m_knots.GetSpanMid(best), p);
    const double knot = m_knots.SpanKnot(m_knots.FindNearestKnot(t));
    if (tol::SameKnot(knot, t))
        t = knot;
    return std::clamp(t, GetT0(), GetTn());
}

double CSpline::GetParamNear(double t, const CVertex& x) const
{
    const double t0 = GetT0();
    const double tn = GetTn();
    if (m_segments <= 0)
        return t0;
    double u = std::isnan(t) ? t0 : std::clamp(t, t0, tn);
    const bool closed = IsClosed(tol::kConfusion);
    double f = 1.0;
    double s = 0.0;
    double next = u;
    for (int step = 0; step < kMaxNewtonSteps; ++step) {
        const int span = std::clamp(m_knots.FindSpan(u), 0, m_segments - 1);
        const CVektor xq = x - GetPoint(u);
        CVektor d[2];
        GetDerivsInSegment(u, span, d);
        const double denominator = d[0].SquaredLength() - xq.Dot(d[1]);
        double delta = xq.Dot(d[0]) / denominator;
        // A flat or degenerate spot (zero speed, a point at the centre of curvature) gives
        // no usable step: the current parameter is the best answer there is.
        if (denominator == 0.0 || !std::isfinite(delta))
            return u;
        const double sigma = delta > 0.0 ? 1.0 : -1.0;
        if (s * sigma < 0.0) {
            f *= 0.5;
            delta *= f;
        } else if (s * sigma > 0.0) {
            f = std::min(2.0 * f, 1.0);
        }
        next = u + delta;
        bool wrapped = false;
        if (closed) {
            if (next > tn) {
                next = t0;
                wrapped = true;
            } else if (next < t0) {
                next = tn;
                wrapped = true;
            }
        } else {
            next = std::clamp(next, t0, tn);
        }
        if (!wrapped) {
            if (m_knots.FindSpan(next) != m_knots.FindSpan(u)) {
                // One span per step: Newton's step is only trusted inside the polynomial
                // it was computed from.
                if (delta > 0.0) {
                    next = std::min(next, m_knots.NextDistinctKnot(u, span));
                } else {
                    const double prev = m_knots.PrevDistinctKnot(u, span);
                    if (next < prev)
                        next = prev - tol::KnotTolerance(prev, prev);
                }
            } else if (std::fabs(delta) < tol::kParamConfusion) {
                return next;
            }
        }
        s = sigma;
        if (next == u)
            return next;
        u = next;
    }
    return next;
}

std::unique_ptr<CCircle> CSpline::GetOsculatingCircle(double t) const
{
    const CVertex p = GetPoint(t);
    const double kappa = GetCurvature(t);
    const double r = std::fabs(kappa) > tol::kConfusion ? 1.0 / kappa : 1e6;
    const CVektor d2 = GetSecondDeriv(t);
    const double planar = std::hypot(d2.x, d2.y);
    CVertex centre;
    if (planar > tol::kConfusion) {
        double len = d2.Length();
        if (len < tol::kNoDirection)
            len = 1.0;
        centre = p + d2 * (r / len);
    } else if (planar > 0.0) {
        const int axis = d2.DominantAxis();
        CVektor unit;
        unit[axis] = d2[axis] < 0.0 ? -1.0 : 1.0;
        centre = p + unit * r;
    } else {
        centre = p - CVektor(r, 0.0, 0.0);
    }
    auto circle = std::make_unique<CCircle>(centre, r);
    circle->SetFullCircle();
    const int span = std::clamp(m_knots.FindSpan(t), 0, std::max(m_segments - 1, 0));
    circle->SetStartFromDirection(GetPoint(m_knots.PrevDistinctKnot(t, span)) - centre);
    circle->SetEndFromDirection(GetPoint(m_knots.NextDistinctKnot(t, span)) - centre);
    return circle;
}

bool CSpline::NextPlaneCrossing(const CPlane& plane, double& t) const
{
    const double t0 = GetT0();
    const double tn = GetTn();
    if (!(t >= t0 && t <= tn))
        return false;
    const CVertex o = plane.GetOrigin();
    const CVektor n = plane.GetNormal();
    const auto h = [&](const CVertex& x) { return (o - x).Dot(n); };
    if (std::fabs(h(GetPoint(t))) < tol::kParallel)
        return true;
    if (m_segmentStarts.size() < static_cast<std::size_t>(m_segments) + 1)
        return false;
    const auto sign = [](double v) { return v > 0.0 ? 1 : -1; };
    for (int i = std::clamp(m_knots.FindSpan(t), 0, m_segments); i < m_segments; ++i) {
        const std::uint32_t first = m_segmentStarts[static_cast<std::size_t>(i)];
        const int degree = GetSegmentDegree(i);
        if (static_cast<std::size_t>(first) + degree >= m_controlPoints.GetCellCount())
            return false;
        const double h0 = h(m_controlPoints(first, 0));
        const int s = sign(h0);
        bool change = false;
        for (int j = 1; j <= degree && !change; ++j)
            change = sign(h(m_controlPoints(first + static_cast<std::uint32_t>(j), 0))) != s;
        if (!change)
            continue;
        const double a = m_knots.SpanKnot(i);
        const double b = m_knots.SpanKnot(i + 1);
        double lo = a;
        // Twenty steps up to and including the span's end: a crossing in the last step is
        // found there too.
        for (int k = 1; k <= kCrossingSteps; ++k) {
            const double uk = k == kCrossingSteps ? b : a + k * (b - a) / kCrossingSteps;
            if (sign(h(GetPoint(uk))) == s) {
                lo = uk;
                continue;
            }
            double hi = uk;
            double mid = lo;
            for (int step = 0; step < 25; ++step) {
                mid = 0.5 * (lo + hi);
                if ((h0 > 0.0) != (h(GetPoint(mid)) > 0.0))
                    hi = mid;
                else
                    lo = mid;
            }
            t = mid;
            return true;
        }
    }
    return false;
}

CVektor GetRadialDirection(const CGeo& curve, const CVertex& o, const CVektor& a)
{
    const auto unit = [](const CVektor& v) {
        const double len = v.Length();
        return v / (len < tol::kNoDirection ? 1.0 : len);
    };
    const auto poly = curve.GetPolyline(2, 0.1, kPolylineNoLengthLimit);
    constexpr double kOnAxis = tol::kLengthRounding; // nearer the axis a point gives no direction
    double best = kOnAxis;
    const CVertex* farthest = nullptr;
    if (poly) {
        for (const CVertex& x : poly->Points()) {
            const double d = (x - o).Cross(a).Length();
            if (d > best) {
                best = d;
                farthest = &x;
            }
        }
    }
    if (farthest)
        return unit(a.Cross(*farthest - o)).Cross(a);
    CVektor w = a.Cross(CVektor(0.0, 0.0, 1.0));
    if (w.Length() < kOnAxis)
        w = a.Cross(CVektor(0.0, 1.0, 0.0));
    return unit(w).Cross(a);
}
