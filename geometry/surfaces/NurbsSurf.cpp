/*
 * Keeps the control net, weights and orders of a B-spline surface in step through copying,
 * storing, transforming and reparametrising. Span counts, knots, closed flags and trim loops sit
 * in the base class, so the net's shape follows from both: columns = nu + orderU - 1, rows alike.
 * Counts, orders and the rational flag have to be set before AllocateNet, which sizes the grids
 * from them. IsConsistent tests that agreement before a net is stored or sampled for the box.
 * Reversal and swapping change net, weights, knots and loops together, since one left behind would
 * alter the shape.
 */
#include "geometry/surfaces/NurbsSurf.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"
#include "platform/SubscriptError.h"
#include "geometry/core/Wireframe.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_SERIAL(CNurbsSurf, CSurface, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CNurbsSurf)

namespace {

constexpr double kClosedTol = tol::kConfusion;
constexpr double kPlanarTol = tol::kConfusion;
constexpr double kMaxWeight = 1e6;
constexpr double kMaxCoordinate = 1e20;

// Bytes one net point takes in the record, and one weight.
constexpr std::uint64_t kPointBytes = 3 * sizeof(double);
constexpr std::uint64_t kWeightBytes = sizeof(double);

// The knot vector a loaded direction needs: the surface's order and span count (the knot
// loader has already matched the count to them).
bool KnotsFit(const CKnotenvektor& k, int order, std::int32_t spans)
{
    return k.GetOrder() == order && k.GetSpans() == spans;
}

} // namespace

CNurbsSurf::CNurbsSurf(const CNurbsSurf& other) : CSurface(other)
{
    CopyFrom(other);
}

CNurbsSurf& CNurbsSurf::operator=(const CNurbsSurf& other)
{
    if (this != &other) {
        // Copies net and weights before the target is touched, so a failed allocation here leaves
        // it as it was. The swaps further down take over the finished copies.
        CPointGrid net(other.m_net);
        CGrid2D weights(other.m_weights);
        CSurface::operator=(other);
        m_orderU = other.m_orderU;
        m_orderV = other.m_orderV;
        m_periodicU = other.m_periodicU;
        m_periodicV = other.m_periodicV;
        m_net.Swap(net);
        m_weights.Swap(weights);
    }
    return *this;
}

void CNurbsSurf::CopyFrom(const CNurbsSurf& other)
{
    // Counts, knots and loops are not among these fields. They come through CSurface's copy
    // constructor or assignment, which the copy and sphere constructors run first.
    m_orderU = other.m_orderU;
    m_orderV = other.m_orderV;
    m_periodicU = other.m_periodicU;
    m_periodicV = other.m_periodicV;
    m_weights = other.m_weights;
    m_net = other.m_net;
    m_rational = other.m_rational;
}

CNurbsSurf::~CNurbsSurf()
{
    m_net = CPointGrid();
    m_weights = CGrid2D();
    m_rational = 0;
}

std::unique_ptr<CGeo> CNurbsSurf::ToNurbs() const
{
    return std::make_unique<CNurbsSurf>(*this);
}

// ---------------------------------------------------------------- file record

void CNurbsSurf::Serialize(CArchive& ar)
{
    CSurface::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_orderU << m_orderV << m_periodicU << m_periodicV;
        // Computed in 64 bits, so a large span count plus the order cannot overflow. An empty
        // surface gives 0 + 0 - 1 = -1, and the loops below write no points.
        const std::int64_t columns = std::int64_t(m_nu) + m_orderU - 1;
        const std::int64_t rows = std::int64_t(m_nv) + m_orderV - 1;
        // A net that disagrees with the counts would be read outside its cells.
        if (columns > 0 && rows > 0 && !IsConsistent())
            ThrowSubscript();
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t c = 0; c < columns; ++c) {
                const CVertex& p = m_net(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
                ar << p.x << p.y << p.z;
            }
        // Goes by the flag, as the loader does. GetWeight supplies 1 for a surface flagged
        // rational that holds no weights, so the record has the length the loader expects.
        if (m_rational)
            for (std::int64_t r = 0; r < rows; ++r)
                for (std::int64_t c = 0; c < columns; ++c)
                    ar << GetWeight(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
        return;
    }
    std::uint16_t orderU = 0, orderV = 0;
    std::uint8_t periodicU = 0, periodicV = 0;
    ar >> orderU >> orderV >> periodicU >> periodicV;
    // Outside input: the orders index the 16-entry basis buffers, the counts size the net.
    const bool empty = orderU == 0 && orderV == 0 && m_nu == 0 && m_nv == 0;
    const auto orderOk = [](std::uint16_t k) { return k >= 1 && k <= kMaxOrder; };
    if (!empty && (!orderOk(orderU) || !orderOk(orderV) || !KnotsFit(m_knotsU, orderU, m_nu) ||
                   !KnotsFit(m_knotsV, orderV, m_nv)))
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    const std::int64_t columns = empty ? 0 : std::int64_t(m_nu) + orderU - 1;
    const std::int64_t rows = empty ? 0 : std::int64_t(m_nv) + orderV - 1;
    const std::uint64_t cells = std::uint64_t(columns) * std::uint64_t(rows); // < 2^63
    const std::uint64_t perCell = kPointBytes + (m_rational ? kWeightBytes : 0);
    // Divides the bytes left instead of multiplying the cells, which could overflow. Orders 4 x 4
    // with 2 x 2 spans need 5 x 5 = 25 cells, at 32 bytes each when rational, so 800 bytes. With
    // 799 left, 799 / 32 = 24 and the record is refused.
    if (cells > ar.GetBytesLeft() / perCell)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    m_orderU = orderU;
    m_orderV = orderV;
    m_periodicU = periodicU;
    m_periodicV = periodicV;
    m_net = CPointGrid();
    m_weights = CGrid2D();
    if (empty)
        return;
    AllocateNet();
    for (CVertex& p : m_net.Cells())
        ar >> p.x >> p.y >> p.z;
    if (m_rational)
        for (double& w : m_weights.Cells())
            ar >> w;
}

// ---------------------------------------------------------------- net and weights

void CNurbsSurf::AllocateNet()
{
    const auto columns = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t(m_nu) + m_orderU - 1));
    const auto rows = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t(m_nv) + m_orderV - 1));
    m_net.SetSize(columns, rows);
    if (m_rational) {
        // Fresh weights are 0, not 1, so a caller has to fill every cell; a weight of 0 fails
        // IsValid.
        m_weights.SetSize(columns, rows, nullptr);
    } else {
        m_weights = CGrid2D();
        m_rational = 0;
    }
}

void CNurbsSurf::UpdateRational()
{
    // Equal weights cancel in the rational quotient whatever their value: a net weighted 2
    // throughout has the same shape as one without weights, so they can be dropped.
    if (m_weights.GetRows() >= 1 && !m_weights.IsEmpty() &&
        m_weights.MaxDeviationFrom(m_weights.Cells().front()) >= kWeightTolerance) {
        m_rational = 1;
        return;
    }
    m_weights = CGrid2D();
    m_rational = 0;
}

void CNurbsSurf::SetWeights(const CGrid2D& weights)
{
    // A grid of another shape is ignored without notice and the surface keeps the weights it had,
    // so the net has to be in place first.
    if (weights.GetColumns() != m_net.GetColumns() || weights.GetRows() != m_net.GetRows() ||
        weights.GetCellCount() != m_net.GetCellCount())
        return;
    m_weights = weights;
    UpdateRational();
    DropDerivedAttachments();
}

bool CNurbsSurf::IsConsistent() const
{
    if (m_orderU < 1 || m_orderU > kMaxOrder || m_orderV < 1 || m_orderV > kMaxOrder || m_nu < 1 || m_nv < 1)
        return false;
    if (!KnotsFit(m_knotsU, m_orderU, m_nu) || !KnotsFit(m_knotsV, m_orderV, m_nv))
        return false;
    const std::int64_t columns = std::int64_t(m_nu) + m_orderU - 1;
    const std::int64_t rows = std::int64_t(m_nv) + m_orderV - 1;
    // Rows are checked through the cell count: with the columns right, one row count remains
    // possible.
    if (m_net.GetColumns() != columns || m_net.GetCellCount() != std::uint64_t(columns) * std::uint64_t(rows))
        return false;
    return m_weights.IsEmpty() ||
           (m_weights.GetColumns() == m_net.GetColumns() && m_weights.GetCellCount() == m_net.GetCellCount());
}

// ---------------------------------------------------------------- knots and queries

void CNurbsSurf::ResetKnotsU()
{
    m_knotsU = CKnotenvektor(m_orderU, m_nu);
}

void CNurbsSurf::ResetKnotsV()
{
    m_knotsV = CKnotenvektor(m_orderV, m_nv);
}

bool CNurbsSurf::IsPlanar() const
{
    // One span of order 2 each way makes a 2 x 2 net. Order 1 yields a single column or row and is
    // turned away, as is a rational patch.
    if (GetPatchCount() > 1 || m_rational || m_orderU > 2 || m_orderV > 2 || m_net.GetColumns() < 2 ||
        m_net.GetRows() < 2)
        return false;
    // Three corners span the plane and the fourth is measured against it: with (0,0,0), (1,0,0),
    // (0,1,0), a fourth corner (1,1,0.5) is 0.5 off, so the patch is not planar.
    const CPlane plane(m_net(0, 0), m_net(1, 0), m_net(0, 1));
    return std::fabs(plane.GetDistance(m_net(1, 1))) <= kPlanarTol;
}

bool CNurbsSurf::IsValid() const
{
    for (double w : m_weights.Cells())
        if (!(w > 0.0) || w > kMaxWeight)
            return false;
    for (const CVertex& p : m_net.Cells())
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(p[i]) < kMaxCoordinate)) // NaN is no coordinate either
                return false;
    return true;
}

CVertex CNurbsSurf::GetCentroid() const
{
    if (const CGeo* mesh = GetTrirepGeo())
        return mesh->GetCentroid();
    if (m_net.IsEmpty())
        return {};
    CVektor sum;
    for (const CVertex& p : m_net.Cells())
        sum += p - CVertex();
    return CVertex() + sum / static_cast<double>(m_net.GetCellCount());
}

SBox3D CNurbsSurf::GetBoundingBox() const
{
    SBox3D box = CSurface::GetBoundingBox();
    // The base box is enough when it has extent along all three axes. With zmin = zmax it is kept
    // but goes on to be widened by samples.
    if (!box.IsEmpty() && box.xmax > box.xmin && box.ymax > box.ymin && box.zmax > box.zmin)
        return box;
    // An inconsistent surface evaluates to the origin, and adding that point would stretch the box
    // to a place unrelated to the net.
    if (!IsConsistent())
        return box;
    // Flat or not yet tessellated: the points on the knot grid of the trimmed part, widened
    // to knots.
    const SParamRange r = GetTrimmedSpanRange();
    std::vector<double> us, vs;
    m_knotsU.GetBreakpoints(us);
    m_knotsV.GetBreakpoints(vs);
    const auto inside = [](std::vector<double>& t, double lo, double hi) {
        std::erase_if(t, [&](double x) { return x < lo || x > hi; });
    };
    inside(us, r.umin, r.umax);
    inside(vs, r.vmin, r.vmax);
    for (double v : vs)
        for (double u : us)
            box.Add(Evaluate(u, v));
    return box;
}

bool CNurbsSurf::IsHitBySegment(const CGeo& segment) const
{
    return GetBoundingBox().IntersectsChord(segment);
}

// ---------------------------------------------------------------- closedness

void CNurbsSurf::CheckClosedU()
{
    // Rows count as 0 for an empty net, so columns - 1 is not formed from 0. A single column is
    // compared with itself and counts as closed. The loop stops at the first open row.
    const std::uint32_t columns = m_net.GetColumns(), rows = m_net.IsEmpty() ? 0 : m_net.GetRows();
    bool closed = true;
    for (std::uint32_t r = 0; r < rows && closed; ++r) {
        closed = m_net(0, r).DistanceTo(m_net(columns - 1, r)) <= kClosedTol &&
                 (m_weights.IsEmpty() || std::fabs(m_weights(0, r) - m_weights(columns - 1, r)) <= kClosedTol);
    }
    m_closedU = closed ? 1 : 0;
}

void CNurbsSurf::CheckClosedV()
{
    const std::uint32_t columns = m_net.GetColumns(), rows = m_net.IsEmpty() ? 0 : m_net.GetRows();
    bool closed = true;
    for (std::uint32_t c = 0; c < columns && rows > 0 && closed; ++c) {
        closed = m_net(c, 0).DistanceTo(m_net(c, rows - 1)) <= kClosedTol &&
                 (m_weights.IsEmpty() || std::fabs(m_weights(c, 0) - m_weights(c, rows - 1)) <= kClosedTol);
    }
    m_closedV = closed ? 1 : 0;
}

// ---------------------------------------------------------------- transformations

void CNurbsSurf::Transform(const CMatrix& m)
{
    // Control points move while weights stay, which is exact for an affine map. Knots and loops
    // live in parameter space and need no change.
    ClearSections();
    for (CVertex& p : m_net.Cells())
        TransformPoint(p, m);
    if (CGeo* mesh = GetTrirepGeo())
        mesh->Transform(m);
    if (CWireframe* wire = GetWireframe())
        wire->Transform(m);
}

void CNurbsSurf::ReverseU()
{
    DropDerivedAttachments();
    m_net.Reverse(EGridDirection::Columns);
    if (!m_weights.IsEmpty())
        m_weights.Reverse(EGridDirection::Columns);
    if (m_trimLoops && m_nu > 0) {
        // Mirrors loop points within the domain: over 2 .. 5 the sum is 7, so u = 3 becomes 4 and
        // the ends trade places.
        const double sum = DomainKnot(m_knotsU, 0) + DomainKnot(m_knotsU, m_nu);
        for (CVertexArray& loop : m_trimLoops->Rows()) {
            for (std::int64_t k = 0; k < loop.GetSize(); ++k)
                loop[k].x = sum - loop[k].x;
            // Mirroring one parameter flips the sense in which a loop runs; reversing its point
            // order restores it.
            loop.Reverse();
        }
    }
    m_knotsU.Reverse();
}

void CNurbsSurf::ReverseV()
{
    // Works as ReverseU does, on rows and the y of the loop points. The closed flags can stay,
    // since the same border points are still compared in pairs.
    DropDerivedAttachments();
    m_net.Reverse(EGridDirection::Rows);
    if (!m_weights.IsEmpty())
        m_weights.Reverse(EGridDirection::Rows);
    if (m_trimLoops && m_nv > 0) {
        const double sum = DomainKnot(m_knotsV, 0) + DomainKnot(m_knotsV, m_nv);
        for (CVertexArray& loop : m_trimLoops->Rows()) {
            for (std::int64_t k = 0; k < loop.GetSize(); ++k)
                loop[k].y = sum - loop[k].y;
            loop.Reverse();
        }
    }
    m_knotsV.Reverse();
}

void CNurbsSurf::SwapUV()
{
    DropDerivedAttachments();
    std::swap(m_nu, m_nv);
    std::swap(m_closedU, m_closedV);
    std::swap(m_orderU, m_orderV);
    std::swap(m_periodicU, m_periodicV);
    std::swap(m_knotsU, m_knotsV);
    m_net.Transpose();
    if (!m_weights.IsEmpty()) {
        const std::uint32_t columns = m_weights.GetColumns(), rows = m_weights.GetRows();
        // Has rows and columns exchanged: for a 5 x 3 grid t is 3 x 5, and the weight at column 4,
        // row 1 moves to column 1, row 4.
        CGrid2D t(rows, columns);
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c)
                t(r, c) = m_weights(c, r);
        m_weights.Swap(t);
    }
    if (m_trimLoops)
        for (CVertexArray& loop : m_trimLoops->Rows())
            for (std::int64_t k = 0; k < loop.GetSize(); ++k)
                std::swap(loop[k].x, loop[k].y);
}
