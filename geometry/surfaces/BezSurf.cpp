/*
 * Holds a surface as a grid of Bezier patches: constructors cut a control net into patches or copy
 * ready ones, Serialize stores and rebuilds the grid, and the rest answers queries about degrees,
 * points, normals and derivatives. The patch counts m_nu and m_nv must be set before the knot
 * vectors, which are sized by or checked against them, and loops and closed flags come last. Every
 * evaluation goes through Locate or LocateInSpan, which turn global parameters into one patch, its
 * local s and t, and the span widths. The caller then evaluates that patch and divides the
 * derivatives by the widths.
 */
#include "geometry/surfaces/BezSurf.h"

#include "foundation/StringTable.h"
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/GeoException.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"
#include "platform/SubscriptError.h"

#include <algorithm>

IMPLEMENT_SERIAL(CBezSurf, CSurface, VERSIONABLE_SCHEMA | 3)
IMPLEMENT_GEO_CLONE(CBezSurf)

namespace {

const SResString kBezSurfStrings[] = {
    {CBezSurf::kTextTooManyPatches, "Maximum number of patches exceeded."},
    {CBezSurf::kTextNetMismatch, "Control points and polynom degree mismatch"},
    {CBezSurf::kTextKnotsNotBezier, "Knot vectors do not fit the patches of a Bezier surface."},
};
// The comma expression discards the call's result and yields true, so the texts are registered
// while this unit's static objects are initialised.
const bool stringsRegistered = (AddResStrings(kBezSurfStrings), true);

// The least bytes one stored patch takes after the first: a class reference and an empty net.
constexpr std::uint64_t kMinPatchBytes = 4;

// A knot vector of a Bezier surface direction with n patches: order 0, n spans, n + 1 knots
// (the never-filled default vector of an empty direction has none).
bool FitsPatchCount(const CKnotenvektor& k, std::int32_t n)
{
    // For n = 3 this accepts 3 spans with 4 knots; for n = 0 it accepts one knot or none.
    return k.GetOrder() == 0 && k.GetSpans() == n && (k.GetCount() == n + 1 || (n == 0 && k.GetCount() == 0));
}

} // namespace

// The patch and local parameters of one evaluation, with the divisors of the derivatives.
CBezSurf::CBezSurf(const CBezSurf& other) : CSurface(other), m_patches(other.m_patches) {}

CBezSurf& CBezSurf::operator=(const CBezSurf& other)
{
    if (this != &other) {
        // The patches are copied before anything is assigned, so a copy that fails leaves this
        // surface unchanged.
        CPatchGrid patches(other.m_patches);
        CSurface::operator=(other);
        m_patches.Swap(patches);
    }
    return *this;
}

// ---------------------------------------------------------------- construction

CBezSurf::CBezSurf(const CPointGrid& net, std::span<const std::uint8_t> degreesU,
                   std::span<const std::uint8_t> degreesV, const CVertexMatrix* loops, const CString& name)
    : CSurface(name)
{
    // This sets m_nu and m_nv, which both knot resets read, so it has to run first.
    BuildFromNet(net, degreesU, degreesV);
    ResetKnotsU();
    ResetKnotsV();
    SetLoopsAndCheckClosed(loops);
}

CBezSurf::CBezSurf(const CPointGrid& net, std::span<const std::uint8_t> degreesU,
                   std::span<const std::uint8_t> degreesV, const CKnotenvektor& knotsU, const CKnotenvektor& knotsV,
                   const CVertexMatrix* loops, const CString& name)
    : CSurface(name)
{
    BuildFromNet(net, degreesU, degreesV);
    TakeKnots(knotsU, knotsV);
    SetLoopsAndCheckClosed(loops);
}

CBezSurf::CBezSurf(const CPatchGrid& patches, const CKnotenvektor& knotsU, const CKnotenvektor& knotsV,
                   const CString& name)
    : CSurface(name), m_patches(patches)
{
    m_nu = static_cast<std::int32_t>(m_patches.GetColumns());
    // An empty grid has no columns, and the test keeps the division from dividing by zero. With 6
    // cells in 3 columns the result is 2 rows.
    m_nv = m_nu ? static_cast<std::int32_t>(m_patches.GetCellCount() / m_patches.GetColumns()) : 0;
    // Borders are matched before the closed checks further down, so those compare the final
    // control points.
    MatchPatchBorders();
    TakeKnots(knotsU, knotsV);
    SetLoopsAndCheckClosed(nullptr);
}

// The rule the record loader applies: a surface that exists can be stored and reopened, and
// its evaluation maps each span to one patch.
void CBezSurf::TakeKnots(const CKnotenvektor& knotsU, const CKnotenvektor& knotsV)
{
    // Both vectors are tested before either is assigned, so a refusal never leaves one new and one
    // old.
    if (!FitsPatchCount(knotsU, m_nu) || !FitsPatchCount(knotsV, m_nv))
        throw CGeoException(LoadResString(kTextKnotsNotBezier).ToUtf8(), this);
    m_knotsU = knotsU;
    m_knotsV = knotsV;
}

void CBezSurf::BuildFromNet(const CPointGrid& net, std::span<const std::uint8_t> degreesU,
                            std::span<const std::uint8_t> degreesV)
{
    // The cap keeps the cast from turning a huge list length negative, and the product below is
    // formed in 64 bits, where two capped counts cannot overflow.
    m_nu = static_cast<std::int32_t>(std::min<std::size_t>(degreesU.size(), INT32_MAX));
    m_nv = static_cast<std::int32_t>(std::min<std::size_t>(degreesV.size(), INT32_MAX));
    const std::int64_t count = std::int64_t(m_nu) * m_nv;
    // An empty degree list gives a count of 0 and is refused here too; 200 x 200 = 40000 patches
    // are over the limit.
    if (count < 1 || count > kMaxPatches)
        throw CGeoException(LoadResString(kTextTooManyPatches).ToUtf8(), this);
    // Neighbouring patches share a border line of points, so a direction needs the sum of its
    // degrees plus one: degrees 3, 3 and 2 need 9 points.
    std::int64_t sumU = 0, sumV = 0;
    for (std::uint8_t d : degreesU)
        sumU += d;
    for (std::uint8_t d : degreesV)
        sumV += d;
    // A degree beyond 15 would read past the Bernstein tables of every later evaluation.
    const auto tooHigh = [](std::uint8_t d) { return d > CPatch::kMaxDegree; };
    if (net.GetColumns() < sumU + 1 || net.GetRows() < sumV + 1 || std::ranges::any_of(degreesU, tooHigh) ||
        std::ranges::any_of(degreesV, tooHigh))
        throw CGeoException(LoadResString(kTextNetMismatch).ToUtf8(), this);

    // The grid is filled in a local object and swapped in at the end, so m_patches never holds a
    // half-built net.
    CPatchGrid patches;
    patches.SetSize(static_cast<std::uint32_t>(m_nu), static_cast<std::uint32_t>(m_nv));
    std::uint32_t row0 = 0;
    for (std::int32_t j = 0; j < m_nv; ++j) {
        const std::uint32_t rows = degreesV[j] + 1u;
        std::uint32_t column0 = 0;
        for (std::int32_t i = 0; i < m_nu; ++i) {
            const std::uint32_t columns = degreesU[i] + 1u;
            CPointGrid patchNet(columns, rows);
            for (std::uint32_t r = 0; r < rows; ++r)
                for (std::uint32_t c = 0; c < columns; ++c)
                    patchNet(c, r) = net(column0 + c, row0 + r);
            patches(i, j) = CPatch(std::move(patchNet));
            // The step is the degree, not the point count, so the next patch reads the shared
            // border column again. Degrees 3 and 2 take net columns 0 to 3 and 3 to 5. Rows
            // advance the same way.
            column0 += columns - 1;
        }
        row0 += rows - 1;
    }
    m_patches.Swap(patches);
}

void CBezSurf::SetLoopsAndCheckClosed(const CVertexMatrix* loops)
{
    // A matrix without rows counts as no loops; otherwise the surface owns its own copy and the
    // caller keeps the original.
    SetTrimLoopMatrix(loops && !loops->Rows().empty() ? std::make_unique<CVertexMatrix>(*loops) : nullptr);
    CheckClosedU();
    CheckClosedV();
}

// ---------------------------------------------------------------- file record

void CBezSurf::Serialize(CArchive& ar)
{
    // The base record comes first because, on loading, the counts and knot vectors checked below
    // come from it.
    CSurface::Serialize(ar);
    if (ar.IsStoring()) {
        for (std::int32_t j = 0; j < m_nv; ++j)
            for (std::int32_t i = 0; i < m_nu; ++i)
                ar.WriteObject(&GetPatch(i, j));
        return;
    }
    const std::int64_t count = std::int64_t(m_nu) * m_nv;
    if (count > kMaxPatches || !FitsPatchCount(m_knotsU, m_nu) || !FitsPatchCount(m_knotsV, m_nv))
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    // This must precede SetSize: a record claiming 32768 patches needs at least 131072 more bytes,
    // so a short file is refused before the grid is allocated.
    ar.EnsureAvailable(static_cast<std::uint64_t>(count) * kMinPatchBytes);
    CPatchGrid patches;
    patches.SetSize(static_cast<std::uint32_t>(m_nu), static_cast<std::uint32_t>(m_nv));
    for (std::int32_t j = 0; j < m_nv; ++j) {
        for (std::int32_t i = 0; i < m_nu; ++i) {
            // Owned: the net moves into the grid and the object read is deleted.
            std::unique_ptr<CPatch> patch = ar.ReadOwnedObjectAs<CPatch>();
            if (!patch)
                throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
            patches(i, j) = std::move(*patch);
        }
    }
    // The loaded grid replaces the old one only after every slot has delivered a patch.
    m_patches.Swap(patches);
}

// ---------------------------------------------------------------- counts and degrees

const CPatch& CBezSurf::GetPatch(std::int32_t column, std::int32_t row) const
{
    // The grid is tested as well as the counts, because Patches() lets callers change it
    // separately. Its column count must equal m_nu, or the row stride would select a different
    // patch. The sign tests come first so that the casts to size_t never see a negative index.
    if (column < 0 || row < 0 || column >= m_nu || row >= m_nv ||
        std::size_t(column) + std::size_t(row) * m_patches.GetColumns() >= m_patches.GetCellCount() ||
        m_patches.GetColumns() != static_cast<std::uint32_t>(m_nu))
        ThrowSubscript();
    return m_patches(column, row);
}

void CBezSurf::ResetKnotsU()
{
    m_knotsU = CKnotenvektor(0, m_nu);
}

void CBezSurf::ResetKnotsV()
{
    m_knotsV = CKnotenvektor(0, m_nv);
}

std::int32_t CBezSurf::GetMaxDegreeU() const
{
    // Stays 0 when there are no patches.
    std::int32_t d = 0;
    m_patches.ForEach([&](const CPatch& p) { d = std::max(d, p.GetDegreeU()); });
    return d;
}

std::int32_t CBezSurf::GetMaxDegreeV() const
{
    std::int32_t d = 0;
    m_patches.ForEach([&](const CPatch& p) { d = std::max(d, p.GetDegreeV()); });
    return d;
}

std::int32_t CBezSurf::GetPatchDegreeU(std::int32_t column, std::int32_t row) const
{
    return GetPatch(column, row).GetDegreeU();
}

std::int32_t CBezSurf::GetPatchDegreeV(std::int32_t column, std::int32_t row) const
{
    return GetPatch(column, row).GetDegreeV();
}

std::int32_t CBezSurf::SumDegreesV(std::int32_t column) const
{
    // Two patches of v degrees 3 and 2 give 5, which means 6 point rows. A column outside the grid
    // raises the error of GetPatch, unless there are no patch rows to visit.
    std::int32_t sum = 0;
    for (std::int32_t j = 0; j < m_nv; ++j)
        sum += GetPatch(column, j).GetDegreeV();
    return sum;
}

double CBezSurf::GetKnotSpan(std::int32_t i) const
{
    // A uniform vector answers before the range check, so the index is not examined in that case.
    if (m_knotsU.IsUniform())
        return 1.0;
    // Orders 0 and 1 give j = i, order 3 gives j = i + 2. With order 0 and knots 0, 1, 3, 6, span
    // 1 is 3 - 1 = 2, and span 3 is refused because it would need a fifth knot.
    const std::int64_t j = std::int64_t(i) + std::max(m_knotsU.GetOrder(), 1) - 1;
    const std::vector<double>& k = m_knotsU.GetKnotArray();
    if (j < 0 || j + 1 >= static_cast<std::int64_t>(k.size()))
        ThrowSubscript();
    return k[j + 1] - k[j];
}

// ---------------------------------------------------------------- evaluation

CBezSurf::SLocal CBezSurf::LocateInSpan(double u, double v, std::int32_t i, std::int32_t j) const
{
    SLocal l;
    if (m_patches.IsEmpty())
        return l;
    // The pointer refers into m_patches, so an SLocal is valid only while the grid stays
    // unchanged.
    l.patch = &GetPatch(i, j);
    l.s = m_knotsU.GetLocalParam(u, i);
    l.t = m_knotsV.GetLocalParam(v, j);
    l.explicitU = !m_knotsU.IsUniform();
    l.explicitV = !m_knotsV.IsUniform();
    // Widths are read only for an explicit vector; otherwise they keep their default of 1, so
    // callers can divide without a case distinction.
    if (l.explicitU)
        l.wu = m_knotsU.SpanKnot(i + 1) - m_knotsU.SpanKnot(i);
    if (l.explicitV)
        l.wv = m_knotsV.SpanKnot(j + 1) - m_knotsV.SpanKnot(j);
    return l;
}

CBezSurf::SLocal CBezSurf::Locate(double u, double v) const
{
    if (m_patches.IsEmpty())
        return {};
    // FindSpan keeps inside the knot vector's spans; the patch grid bounds the index too.
    const std::int32_t i = std::min(m_knotsU.FindSpan(u), m_nu - 1);
    const std::int32_t j = std::min(m_knotsV.FindSpan(v), m_nv - 1);
    // The upper bound was applied above and the lower one here: with 3 columns, an index of 3
    // becomes 2 and a negative one becomes 0.
    return LocateInSpan(u, v, std::max(i, 0), std::max(j, 0));
}

CVertex CBezSurf::Evaluate(double u, double v) const
{
    const SLocal l = Locate(u, v);
    return l.patch ? l.patch->Evaluate(l.s, l.t) : CVertex();
}

void CBezSurf::GetPointAndDerivsInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                       SPointDerivs& out) const
{
    // One negative span is enough to have both spans searched from u and v; the other one passed
    // in is then ignored.
    const SLocal l = spanU < 0 || spanV < 0 ? Locate(u, v) : LocateInSpan(u, v, spanU, spanV);
    if (!l.patch) {
        out = {};
        return;
    }
    out.point = l.patch->Evaluate(l.s, l.t);
    // Chain rule: s runs from 0 to 1 over a span of width wu, so a local derivative of 6 on a span
    // of width 2 is 3 in u.
    out.su = l.patch->GetDerivU(l.s, l.t) / l.wu;
    out.sv = l.patch->GetDerivV(l.s, l.t) / l.wv;
}

CVektor CBezSurf::NormalInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV) const
{
    const SLocal l = spanU < 0 || spanV < 0 ? Locate(u, v) : LocateInSpan(u, v, spanU, spanV);
    if (!l.patch)
        return {};
    return UnitNormal(l.patch->GetDerivU(l.s, l.t), l.patch->GetDerivV(l.s, l.t), l);
}

CVektor CBezSurf::DirectionalDerivInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV, double du,
                                          double dv) const
{
    const SLocal l = spanU < 0 || spanV < 0 ? Locate(u, v) : LocateInSpan(u, v, spanU, spanV);
    if (!l.patch)
        return {};
    if (dv == 0.0 && du != 0.0)
        return (l.patch->GetDerivU(l.s, l.t) / l.wu) * du;
    if (du == 0.0 && dv != 0.0)
        return (l.patch->GetDerivV(l.s, l.t) / l.wv) * dv;
    // Also reached when both factors are 0, where the two products cancel the derivatives.
    return (l.patch->GetDerivU(l.s, l.t) / l.wu) * du + (l.patch->GetDerivV(l.s, l.t) / l.wv) * dv;
}

CVektor CBezSurf::UnitNormal(const CVektor& du, const CVektor& dv, const SLocal& l)
{
    // Scaling comes before the length test, since it changes the length compared with the
    // tolerance: widths of 10 and 10 shrink the cross product by 100.
    const CVektor su = du / l.wu;
    const CVektor sv = dv / l.wv;
    const CVektor n = su.Cross(sv);
    const double len = n.Length();
    return len > tol::kNoDirection ? n / len : n;
}

void CBezSurf::GetDerivsAndNormal(double u, double v, SDerivsAndNormal& out) const
{
    const SLocal l = Locate(u, v);
    if (!l.patch) {
        out = {};
        return;
    }
    CVektor d[3];
    l.patch->GetDerivsAndNormal(l.s, l.t, d);
    out = {d[0] / l.wu, d[1] / l.wv, d[2]}; // the unit normal is not scaled
}

void CBezSurf::GetDerivs(double u, double v, SSurfaceDerivs& out) const
{
    const SLocal l = Locate(u, v);
    if (!l.patch) {
        out = {};
        return;
    }
    CVektor d[5];
    l.patch->GetDerivs(l.s, l.t, d);
    // The mixed derivative is divided once by each explicit width: 16 with widths 2 and 4 becomes
    // 2. The pure second derivatives below are divided by the square of their own width.
    CVektor suv = d[4];
    if (l.explicitU)
        suv /= l.wu;
    if (l.explicitV)
        suv /= l.wv;
    out = {d[0] / l.wu, d[1] / (l.wu * l.wu), d[2] / l.wv, d[3] / (l.wv * l.wv), suv};
}

namespace {
void ScaledPair(const CVektor (&d)[2], double w, SDirectionDerivs& out)
{
    // With w = 2, derivatives 6 and 8 become 3 and 2.
    out = {d[0] / w, d[1] / (w * w)};
}
} // namespace

void CBezSurf::GetDerivsUInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                SDirectionDerivs& out) const
{
    // Unlike GetPointAndDerivsInSpan, a negative span is not searched for here; GetPatch refuses
    // it when the surface has patches.
    const SLocal l = LocateInSpan(u, v, spanU, spanV);
    CVektor d[2];
    if (l.patch)
        l.patch->GetDerivsU(l.s, l.t, d);
    ScaledPair(d, l.wu, out);
}

void CBezSurf::GetDerivsU(double u, double v, SDirectionDerivs& out) const
{
    const SLocal l = Locate(u, v);
    // Without a patch the array keeps its default vectors and the width is 1, so the scaling below
    // needs no separate exit.
    CVektor d[2];
    if (l.patch)
        l.patch->GetDerivsU(l.s, l.t, d);
    ScaledPair(d, l.wu, out);
}

void CBezSurf::GetDerivsVInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                SDirectionDerivs& out) const
{
    const SLocal l = LocateInSpan(u, v, spanU, spanV);
    CVektor d[2];
    if (l.patch)
        l.patch->GetDerivsV(l.s, l.t, d);
    // Derivatives along v depend on the v width alone; the u span only selects the patch and s.
    ScaledPair(d, l.wv, out);
}

void CBezSurf::GetDerivsV(double u, double v, SDirectionDerivs& out) const
{
    const SLocal l = Locate(u, v);
    CVektor d[2];
    if (l.patch)
        l.patch->GetDerivsV(l.s, l.t, d);
    ScaledPair(d, l.wv, out);
}
