/*
 * Holds what the surface kinds share: knots, patch counts, closed flags, trim loops and the data
 * derived from the shape. The geometric operations give neutral answers here, while normals and
 * directional derivatives are built on the point-and-derivative calls, so a kind that supplies
 * those gets them too. Parameter limits come from DomainKnot, which hides whether a knot vector is
 * uniform. The kind of trimming is worked out from the loops whenever it is asked for, and saving
 * and clearing depend on that answer. Mesh, wireframes and sections are dropped together on
 * assignment and destruction.
 */
#include "geometry/surfaces/Surface.h"

#include "geometry/core/GeoAttachments.h"
#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"
#include "geometry/core/Wireframe.h"
#include "geometry/mesh/Trirep.h"

#include <cmath>
#include <utility>

IMPLEMENT_SERIAL(CSurface, CGeo, VERSIONABLE_SCHEMA | 3)

namespace {

// A point this near to a side of the domain lies on it when the loops are classified.
constexpr double kTrimBoundaryTol = tol::kRounding;
// Border flags: the fraction of the first or last span width that still counts as the border.
constexpr double kBorderSpanFraction = tol::kCoarse;

// Uniform knots lie at their indices, so the width is 1 without reading a knot. An empty vector
// also gives 1, because DomainKnot then answers with the index.
double FirstSpanWidth(const CKnotenvektor& k)
{
    return k.IsUniform() ? 1.0 : CSurface::DomainKnot(k, 1) - CSurface::DomainKnot(k, 0);
}

double LastSpanWidth(const CKnotenvektor& k, std::int32_t n)
{
    return k.IsUniform() ? 1.0 : CSurface::DomainKnot(k, n) - CSurface::DomainKnot(k, n - 1);
}

} // namespace

// Turns the trim kind of an older document into today's value. Before 280 the stored number is
// ignored and the answer is TRIM_GENERAL, so Serialize reads a loop block from such documents in
// any case. For 280 and 281 the number is an index: 2 becomes TRIM_DOMAIN_HOLES, while 7, outside
// the table, passes unchanged.
std::int32_t MapStoredTrimType(std::int32_t stored, std::uint16_t documentVersion)
{
    if (documentVersion < 280)
        return TRIM_GENERAL;
    if (documentVersion < 282) {
        static constexpr std::int32_t kByIndex[] = {TRIM_NONE, TRIM_DOMAIN, TRIM_DOMAIN_HOLES, TRIM_GENERAL};
        return stored >= 0 && stored < 4 ? kByIndex[stored] : stored;
    }
    return stored;
}

namespace {

// The mesh copied with the attachments still names the other surface as its owner, which may
// be gone before the copy: the copy, of the same shape, owns it now.
void AdoptCopiedMesh(CSurface& copy)
{
    // The attachment may hold another kind of geometry (a stand-in); only a mesh has an owner.
    if (auto* mesh = dynamic_cast<CTrirep*>(copy.GetTrirepGeo()))
        mesh->SetOwner(&copy);
}

} // namespace

CSurface::CSurface() = default;

CSurface::CSurface(const CString& name)
{
    if (!name.IsEmpty())
        m_name = name;
}

CSurface::CSurface(const CSurface& other) : CGeo(other)
{
    CopySurfaceFields(other);
    AdoptCopiedMesh(*this);
}

CSurface& CSurface::operator=(const CSurface& other)
{
    // Without this test a self-assignment would delete the loops and the mesh it is about to copy.
    if (this == &other)
        return *this;
    // Must come before the base assignment: run after it, this would remove the attachments just
    // copied from other.
    DropDerivedAttachments();
    m_trimLoops.reset();
    CGeo::operator=(other);
    CopySurfaceFields(other);
    AdoptCopiedMesh(*this);
    return *this;
}

CSurface::~CSurface()
{
    DropDerivedAttachments();
}

void CSurface::CopySurfaceFields(const CSurface& other)
{
    m_rational = other.m_rational;
    m_nu = other.m_nu;
    m_nv = other.m_nv;
    m_closedU = other.m_closedU;
    m_closedV = other.m_closedV;
    m_reserved = other.m_reserved;
    m_name = other.m_name;
    m_knotsU = other.m_knotsU;
    m_knotsV = other.m_knotsV;
    // The loops are copied in depth, so each surface owns its own and trimming one leaves the
    // other as it was. The section result is not carried over.
    m_trimLoops = other.m_trimLoops ? std::make_unique<CVertexMatrix>(*other.m_trimLoops) : nullptr;
}

void CSurface::DropDerivedAttachments()
{
    // The qualified names bypass overrides in subclasses. The destructor comes through here when
    // the subclass part is already gone, and assignment thus does exactly the same work.
    CSurface::ClearSections();
    // Repeats because more than one wireframe may be attached; it ends only if RemoveWireframe
    // takes one away on each pass.
    CSurface::DeleteTrirep();
    while (GetWireframeAttachment())
        RemoveWireframe();
}

void CSurface::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The kind also decides whether a loop block follows. Loops without rows count as
        // TRIM_NONE and are not written, and any other kind implies that m_trimLoops is set.
        const std::int32_t kind = GetTrimType();
        // The order of these fields is the file format and must match the read below. The product
        // is formed in 64 bits, so that large counts do not overflow a signed 32-bit
        // multiplication.
        ar << static_cast<std::int32_t>(static_cast<std::int64_t>(m_nu) * m_nv) << m_nv << m_nu << m_closedU
           << m_closedV << static_cast<std::int32_t>(GetColor()) << m_name << m_rational << kind << m_reserved;
        m_knotsU.Serialize(ar);
        m_knotsV.Serialize(ar);
        if (kind != TRIM_NONE)
            m_trimLoops->Serialize(ar);
        return;
    }
    std::int32_t product = 0, nu = 0, nv = 0, color = 0, kind = 0, reserved = 0;
    std::int16_t closedU = 0, closedV = 0;
    std::uint8_t rational = 0;
    CString name;
    ar >> product >> nv >> nu >> closedU >> closedV >> color >> name >> rational >> kind >> reserved;
    (void)product; // recomputed from nu and nv
    // The header was read into locals, so negative counts are refused before any member has
    // changed.
    if (nu < 0 || nv < 0)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    m_nu = nu;
    m_nv = nv;
    m_closedU = closedU;
    m_closedV = closedV;
    SetColor(static_cast<std::uint32_t>(color));
    m_name = name;
    m_rational = rational;
    m_reserved = reserved;
    m_knotsU.Serialize(ar);
    m_knotsV.Serialize(ar);
    m_trimLoops.reset();
    // The stored kind only tells whether loops follow; it is not kept, as GetTrimType derives it
    // again from the loops.
    if (MapStoredTrimType(kind, ar.GetDocumentVersion()) != TRIM_NONE) {
        // Read into a local first: if reading throws, m_trimLoops stays null and does not hold
        // half a set of loops.
        auto loops = std::make_unique<CVertexMatrix>();
        loops->Serialize(ar);
        m_trimLoops = std::move(loops);
    }
}

// ---- the surface operations: neutral answers of the base

void CSurface::ResetKnotsU() {}
void CSurface::ResetKnotsV() {}
std::int32_t CSurface::GetKnotCountU() const { return 0; }
std::int32_t CSurface::GetKnotCountV() const { return 0; }
std::int32_t CSurface::GetMaxDegreeU() const { return 0; }
std::int32_t CSurface::GetMaxDegreeV() const { return 0; }
std::int32_t CSurface::GetPatchDegreeU(std::int32_t, std::int32_t) const { return 0; }
std::int32_t CSurface::GetPatchDegreeV(std::int32_t, std::int32_t) const { return 0; }
bool CSurface::IsPlanar() const { return false; }
CVertex CSurface::Evaluate(double, double) const { return {}; }
void CSurface::GetPointAndDerivsInSpan(double, double, std::int32_t, std::int32_t, SPointDerivs& out) const { out = {}; }
// Unlike GetPointAndDerivsInSpan above, the empty derivative functions leave the record as the
// caller passed it, so a caller that needs zeros must clear it first.
void CSurface::GetDerivsAndNormal(double, double, SDerivsAndNormal&) const {}
void CSurface::GetDerivs(double, double, SSurfaceDerivs&) const {}
void CSurface::GetPointAndSecondDerivs(double u, double v, CVertex& point, SSurfaceDerivs& out) const
{
    GetDerivs(u, v, out);
    point = Evaluate(u, v);
}
void CSurface::GetDerivsUInSpan(double, double, std::int32_t, std::int32_t, SDirectionDerivs&) const {}
void CSurface::GetDerivsU(double, double, SDirectionDerivs&) const {}
void CSurface::GetDerivsVInSpan(double, double, std::int32_t, std::int32_t, SDirectionDerivs&) const {}
void CSurface::GetDerivsV(double, double, SDirectionDerivs&) const {}
void CSurface::GetIsoLineDerivs(bool alongU, double fixed, std::span<const double> params,
                                std::span<SDirectionDerivs> out) const
{
    // The shorter span sets the count; surplus entries of out are not touched.
    const std::size_t count = std::min(params.size(), out.size());
    for (std::size_t k = 0; k < count; ++k) {
        // Cleared first because the base GetDerivsU and GetDerivsV write nothing, which would
        // leave old values in place.
        out[k] = {};
        if (alongU)
            GetDerivsU(params[k], fixed, out[k]);
        else
            GetDerivsV(fixed, params[k], out[k]);
    }
}
CPointGrid CSurface::GetControlGrid() const { return {}; }
void CSurface::CheckClosedU() {}
void CSurface::CheckClosedV() {}
void CSurface::MakeSideOrthogonal(const CPlane&, std::int32_t) {}
void CSurface::SplitAtU(double) {}
void CSurface::SplitAtV(double) {}
void CSurface::GetPart(double, double, double, double) {}

void CSurface::GetPartU(double u, double v)
{
    // Both directions are cut: the part runs from the low corner of the domain to (u, v). GetPartV
    // takes the opposite piece, from (u, v) to the high corner.
    GetPart(DomainKnot(m_knotsU, 0), DomainKnot(m_knotsV, 0), u, v);
}

void CSurface::GetPartV(double u, double v)
{
    GetPart(u, v, DomainKnot(m_knotsU, m_nu), DomainKnot(m_knotsV, m_nv));
}

void CSurface::SwapUV() {}
std::unique_ptr<CGeo> CSurface::GetIsoCurveU(const CVertex&, const CVertex&) const { return nullptr; }
std::unique_ptr<CGeo> CSurface::GetIsoCurveV(const CVertex&, const CVertex&) const { return nullptr; }
std::unique_ptr<CGeo> CSurface::GetCurveBetween(const CVertex&, const CVertex&, double) const { return nullptr; }

// ---- geometry-interface operations

void CSurface::DeleteTrirep()
{
    RemoveAttachment(GetTrirepAttachment());
}

SBox3D CSurface::GetBoundingBox() const
{
    // The box comes from derived data alone, the mesh before the wireframe. A surface with neither
    // gets the default box, whatever its shape.
    if (const CGeo* mesh = GetTrirepGeo())
        return mesh->GetBoundingBox();
    if (const CWireframe* wire = GetWireframe())
        return wire->GetBounds();
    return {};
}

std::int32_t CSurface::GetTriangleCount() const
{
    const CGeo* mesh = GetTrirepGeo();
    return mesh ? mesh->GetTriangleCount() : 0;
}

bool CSurface::IsDesignSufficient(const CTridesign& design) const
{
    const CGeo* mesh = GetTrirepGeo();
    return mesh && mesh->IsDesignSufficient(design);
}

bool CSurface::IsHitBySegment(const CGeo& segment) const
{
    if (!GetBoundingBox().IntersectsChord(segment))
        return false;
    // Without a mesh, touching the box already counts as a hit.
    const CGeo* mesh = GetTrirepGeo();
    return !mesh || mesh->IsHitBySegment(segment);
}

void CSurface::FlipNormal()
{
    // Reversing v turns sv round and with it su x sv, the normal. An attached mesh has to be
    // flipped as well to keep agreeing with the surface.
    ReverseV();
    if (CGeo* mesh = GetTrirepGeo())
        mesh->FlipNormal();
}

double CSurface::GetSegmentHit(const CGeo& segment) const
{
    if (!GetBoundingBox().IntersectsChord(segment))
        return -1.0;
    const CGeo* mesh = GetTrirepGeo();
    // -1 means that the box was missed; 1.0 stands for a box hit that no mesh can refine.
    return mesh ? mesh->GetSegmentHit(segment) : 1.0;
}

void CSurface::ClearSections()
{
    m_sectionResult.reset();
}

// ---- non-virtual operations

void CSurface::ClearDerivedData()
{
    // Acts only where the loops really cut the domain or have holes. An untrimmed surface, or one
    // whose single loop is the whole domain, keeps its loops and its mesh.
    const TrimType kind = GetTrimType();
    if (kind == TRIM_NONE || kind == TRIM_DOMAIN)
        return;
    m_trimLoops.reset();
    DropDerivedAttachments();
}

void CSurface::ClearTessellation()
{
    DropDerivedAttachments();
}

double CSurface::DomainKnot(const CKnotenvektor& knots, std::int32_t i)
{
    // An empty direction keeps the never-filled default vector, which holds no knots.
    return knots.IsUniform() || knots.GetCount() == 0 ? static_cast<double>(i) : knots.SpanKnot(i);
}

SParamRange CSurface::GetParameterRange() const
{
    // Span knots 0 to m_nu bound the domain: a uniform direction with 4 spans runs from 0 to 4.
    // Descending ends are swapped below, so callers can rely on min <= max.
    SParamRange r{DomainKnot(m_knotsU, 0), DomainKnot(m_knotsU, m_nu), DomainKnot(m_knotsV, 0),
                  DomainKnot(m_knotsV, m_nv)};
    if (r.umin > r.umax)
        std::swap(r.umin, r.umax);
    if (r.vmin > r.vmax)
        std::swap(r.vmin, r.vmax);
    return r;
}

std::int32_t CSurface::GetBorderFlags(const CVertex& uv) const
{
    return BorderFlagsIn(GetBorderBands(), uv);
}

// Each side's band is a fraction of the span next to it, so a border span of width 10 has a band
// ten times as wide as one of width 1. The bands do not depend on the point, so one set serves any
// number of BorderFlagsIn calls while the knots stay unchanged.
CSurface::SBorderBands CSurface::GetBorderBands() const
{
    return {GetParameterRange(), kBorderSpanFraction * FirstSpanWidth(m_knotsU),
            kBorderSpanFraction * LastSpanWidth(m_knotsU, m_nu), kBorderSpanFraction * FirstSpanWidth(m_knotsV),
            kBorderSpanFraction * LastSpanWidth(m_knotsV, m_nv)};
}

// A point near a corner gets two flags. The distance is absolute, so a point slightly outside the
// domain counts as on the border too.
std::int32_t CSurface::BorderFlagsIn(const SBorderBands& bands, const CVertex& uv)
{
    const SParamRange& r = bands.range;
    std::int32_t flags = SIDE_NONE;
    if (std::fabs(r.umin - uv.x) < bands.uMin)
        flags |= SIDE_U_MIN;
    if (std::fabs(r.umax - uv.x) < bands.uMax)
        flags |= SIDE_U_MAX;
    if (std::fabs(r.vmin - uv.y) < bands.vMin)
        flags |= SIDE_V_MIN;
    if (std::fabs(r.vmax - uv.y) < bands.vMax)
        flags |= SIDE_V_MAX;
    return flags;
}

TrimType CSurface::GetTrimType() const
{
    if (!m_trimLoops || m_trimLoops->Rows().empty())
        return TRIM_NONE;
    const SParamRange r = GetParameterRange();
    // Each of the four corners the loop passes through, as one bit apiece: the union of their
    // side bits is already complete after three corners, which a triangle over half the domain
    // also passes, and that loop is not the domain.
    std::int32_t corners = 0;
    // Only the first row is compared with the domain; further rows count as holes by their number
    // alone.
    const CVertexArray& outer = m_trimLoops->Rows().front();
    for (std::int64_t i = 0; i < outer.GetSize(); ++i) {
        const CVertex& p = outer[i];
        std::int32_t bits = 0;
        if (std::fabs(p.x - r.umin) <= kTrimBoundaryTol)
            bits |= SIDE_U_MIN;
        else if (std::fabs(p.x - r.umax) <= kTrimBoundaryTol)
            bits |= SIDE_U_MAX;
        if (std::fabs(p.y - r.vmin) <= kTrimBoundaryTol)
            bits |= SIDE_V_MIN;
        else if (std::fabs(p.y - r.vmax) <= kTrimBoundaryTol)
            bits |= SIDE_V_MAX;
        // One point off the four sides is enough to make the trimming general.
        if (bits == 0)
            return TRIM_GENERAL;
        const bool uBit = (bits & (SIDE_U_MIN | SIDE_U_MAX)) != 0;
        const bool vBit = (bits & (SIDE_V_MIN | SIDE_V_MAX)) != 0;
        // Upper u adds 1 and upper v adds 2 to the bit number: the corner (umax, vmax) sets bit 3,
        // value 8, and the four corners together make 0xF. An outer loop without points leaves 0
        // and is general.
        if (uBit && vBit)
            corners |= 1 << (((bits & SIDE_U_MAX) != 0 ? 1 : 0) + ((bits & SIDE_V_MAX) != 0 ? 2 : 0));
    }
    if (corners != 0xF)
        return TRIM_GENERAL;
    return m_trimLoops->Rows().size() == 1 ? TRIM_DOMAIN : TRIM_DOMAIN_HOLES;
}

CVektor CSurface::GetNormal(double u, double v) const
{
    SPointDerivs d;
    GetPointAndDerivs(u, v, d);
    return d.su.Cross(d.sv).Normalized();
}

// The caller picks the spans, so on a knot where the surface has a crease it can ask for the
// normal of either side.
CVektor CSurface::GetNormalInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV) const
{
    SPointDerivs d;
    GetPointAndDerivsInSpan(u, v, spanU, spanV, d);
    return d.su.Cross(d.sv).Normalized();
}

void CSurface::DirectionalSpans(double u, double v, const CVertex& direction, std::int32_t& spanU,
                                std::int32_t& spanV) const
{
    spanU = m_knotsU.FindSpan(u);
    // On a knot, a derivative towards smaller u belongs to the span before it. At u = 2 on uniform
    // knots with direction.x < 0, the span is looked up again from the previous knot, 1. Going to
    // the previous distinct knot steps over repeated ones, whose spans have no width. The
    // comparison is exact, so a u just beside the knot keeps its own span.
    if (direction.x < 0.0 && DomainKnot(m_knotsU, m_knotsU.FindNearestKnot(u)) == u)
        spanU = m_knotsU.FindSpan(m_knotsU.PrevDistinctKnot(u, spanU));
    spanV = m_knotsV.FindSpan(v);
    if (direction.y < 0.0 && DomainKnot(m_knotsV, m_knotsV.FindNearestKnot(v)) == v)
        spanV = m_knotsV.FindSpan(m_knotsV.PrevDistinctKnot(v, spanV));
}

void CSurface::UnitParamDirection(const CVertex& direction, double& du, double& dv)
{
    du = direction.x;
    dv = direction.y;
    const double len = std::sqrt(du * du + dv * dv);
    // (3, 4) becomes (0.6, 0.8). A direction shorter than the limit stays unscaled, which avoids
    // dividing by zero; a zero direction thus yields a zero derivative. The z component is
    // ignored.
    if (len >= tol::kNoDirection) {
        du /= len;
        dv /= len;
    }
}

CVektor CSurface::GetDirectionalDeriv(double u, double v, const CVertex& direction) const
{
    std::int32_t spanU = 0, spanV = 0;
    DirectionalSpans(u, v, direction, spanU, spanV);
    return GetDirectionalDerivInSpan(u, v, spanU, spanV, direction);
}

CVektor CSurface::GetDirectionalDerivInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                            const CVertex& direction) const
{
    double du = 0.0, dv = 0.0;
    UnitParamDirection(direction, du, dv);
    SPointDerivs d;
    GetPointAndDerivsInSpan(u, v, spanU, spanV, d);
    // The chain rule for a unit step in parameter space, so the length of the passed direction
    // does not scale the result.
    return d.su * du + d.sv * dv;
}

double CSurface::GetParamLimit() const
{
    // Looks at v only: the upper end of its domain, which for uniform knots is the number of
    // spans.
    if (m_knotsV.IsUniform())
        return m_knotsV.GetSpans();
    return m_knotsV.SpanKnot(m_knotsV.GetSpans());
}
