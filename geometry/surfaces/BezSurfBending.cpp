// Bending a Bezier surface around an axis: refinement, the bend of every patch with its
// re-fit through the exactly bent points at the thirds, and the carried-over trim loops.

#include "geometry/core/Bernstein.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/BezSurf.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kBendLimit = 0.3490658503988659; // 20 degrees per span
constexpr std::int64_t kMaxBendPatches = 2000;
constexpr double kSurfaceSpread = 0.1;
constexpr double kPatchStep = 0.01;
constexpr double kFitTolerance = tol::kConfusion;
constexpr int kBorderPasses = 100;
constexpr int kInnerPasses = 200;
// A fit pass that leaves more than this share of the last pass's largest difference made no
// progress: the rest is round-off.
constexpr double kNoProgressShare = 0.5;
constexpr double kThirds[2] = {1.0 / 3.0, 2.0 / 3.0};

CVertex Bent(CVertex p, double radius, std::int32_t rotationAxis, std::int32_t arcAxis)
{
    WrapAngularCoordinate(p, radius, rotationAxis, arcAxis);
    return p;
}

// Whether two neighbours of a point row (alongU) or column of the net differ by more than step
// in coordinate k.
bool HasStepAbove(const CPointGrid& net, bool alongU, int k, double step)
{
    const std::uint32_t columns = net.GetColumns();
    const std::uint32_t rows = net.GetRows();
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            const bool last = alongU ? c + 1 >= columns : r + 1 >= rows;
            if (last)
                continue;
            const CVertex& a = net(c, r);
            const CVertex& b = alongU ? net(c + 1, r) : net(c, r + 1);
            if (std::fabs(b[k] - a[k]) > step)
                return true;
        }
    return false;
}

// Moves the targets' control points so that the patch passes through the targets: the patch is
// linear in its control points, so one solve of the N x N system of their Bernstein weights at
// the targets' parameters (Gaussian elimination with partial pivoting) takes the differences
// away, and a second pass finds them below the tolerance. Up to `passes` passes; stops when the
// largest difference is below the tolerance, or when a solve no longer halves it: what is left
// is round-off, which far from the origin lies above any absolute tolerance (a plan whose
// coordinates reach 1e115 ran every patch through all its passes, and its open took seconds).
// Adding each difference to its point alone, as the fit once did, shrank it by the point's
// weight a pass, four ninths or less. A system without a usable pivot (targets at parameters
// where the points weigh nothing) leaves the patch as it is. The patch is evaluated as CPatch::Evaluate does, to the last bit, but the
// Bernstein values and the blends of the net's rows are kept: a moved point makes only its
// row's blend stale. Targets at one u share them, since a row's blend depends on u alone.
// P and Q are the degrees when known at compile time (the common bicubic patch), else -1.
template <std::size_t N, int P, int Q>
void FitDegrees(CPatch& patch, const std::array<CVertex, N>& targets,
                const std::array<std::pair<double, double>, N>& at,
                const std::array<std::pair<std::uint32_t, std::uint32_t>, N>& points, int passes)
{
    constexpr int kMaxPoints = CPatch::kMaxDegree + 1;
    struct SColumn {
        double u = 0.0;
        double bu[kMaxPoints];
        CVektor rows[kMaxPoints];
        std::uint32_t stale = 0; // bit r: row r's blend is to be taken again
    };
    const int p = P >= 0 ? P : patch.GetDegreeU();
    const int q = Q >= 0 ? Q : patch.GetDegreeV();
    std::array<SColumn, N> columns;
    std::size_t columnCount = 0;
    std::array<std::size_t, N> columnOf{};
    std::array<std::array<double, kMaxPoints>, N> bv;
    for (std::size_t k = 0; k < N; ++k) {
        std::size_t c = 0;
        while (c < columnCount && columns[c].u != at[k].first)
            ++c;
        if (c == columnCount) {
            columns[c].u = at[k].first;
            EvalBernstein(at[k].first, p, columns[c].bu);
            columns[c].stale = (std::uint32_t(1) << (q + 1)) - 1;
            ++columnCount;
        }
        columnOf[k] = c;
        EvalBernstein(at[k].second, q, bv[k].data());
    }
    CPointGrid& net = patch.GetNet();
    double previous = 0.0;
    for (int pass = 0; pass < passes; ++pass) {
        std::array<CVektor, N> d;
        double largest = 0.0;
        for (std::size_t k = 0; k < N; ++k) {
            SColumn& f = columns[columnOf[k]];
            for (int r = 0; r <= q; ++r)
                if (f.stale & (std::uint32_t(1) << r))
                    f.rows[r] = patch.BlendRow(static_cast<std::uint32_t>(r), f.bu, p);
            f.stale = 0;
            d[k] = targets[k] - CPatch::BlendRows(f.rows, q, bv[k].data());
            largest = std::max(largest, d[k].Length());
        }
        if (largest < kFitTolerance || (pass > 0 && !(largest < kNoProgressShare * previous)))
            return;
        previous = largest;
        std::array<std::array<double, N>, N> m;
        for (std::size_t k = 0; k < N; ++k)
            for (std::size_t j = 0; j < N; ++j)
                m[k][j] = columns[columnOf[k]].bu[points[j].first] * bv[k][points[j].second];
        for (std::size_t c = 0; c < N; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < N; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                    pivot = r;
            if (std::fabs(m[pivot][c]) < tol::kRoundOff)
                return;
            std::swap(m[c], m[pivot]);
            std::swap(d[c], d[pivot]);
            for (std::size_t r = c + 1; r < N; ++r) {
                const double f = m[r][c] / m[c][c];
                for (std::size_t j = c; j < N; ++j)
                    m[r][j] -= f * m[c][j];
                d[r] -= f * d[c];
            }
        }
        for (std::size_t c = N; c-- > 0;) {
            for (std::size_t j = c + 1; j < N; ++j)
                d[c] -= m[c][j] * d[j];
            d[c] = d[c] / m[c][c];
        }
        for (std::size_t j = 0; j < N; ++j) {
            net(points[j].first, points[j].second) += d[j];
            for (std::size_t c = 0; c < columnCount; ++c)
                columns[c].stale |= std::uint32_t(1) << points[j].second;
        }
    }
}

template <std::size_t N>
void Fit(CPatch& patch, const std::array<CVertex, N>& targets, const std::array<std::pair<double, double>, N>& at,
         const std::array<std::pair<std::uint32_t, std::uint32_t>, N>& points, int passes)
{
    const int p = patch.GetDegreeU(), q = patch.GetDegreeV();
    if (p == 3 && q == 3)
        FitDegrees<N, 3, 3>(patch, targets, at, points, passes);
    else if (p == 3 && q == 1)
        FitDegrees<N, 3, 1>(patch, targets, at, points, passes);
    else if (p == 1 && q == 3)
        FitDegrees<N, 1, 3>(patch, targets, at, points, passes);
    else
        FitDegrees<N, -1, -1>(patch, targets, at, points, passes);
}

} // namespace

void CPatch::PrepareAlongAxis(double radius, std::int32_t rotationAxis, std::int32_t arcAxis)
{
    if (m_net.IsEmpty())
        return;
    const CPatch reference(*this);
    const int k = CoordinateIndexFromCode(arcAxis);
    if (k >= 0) {
        if (GetDegreeU() < 3 && HasStepAbove(m_net, true, k, kPatchStep))
            ElevateDegreeU(3);
        if (GetDegreeV() < 3 && HasStepAbove(m_net, false, k, kPatchStep))
            ElevateDegreeV(3);
    }
    for (CVertex& p : m_net.Cells())
        WrapAngularCoordinate(p, radius, rotationAxis, arcAxis);

    const auto target = [&](double u, double v) { return Bent(reference.Evaluate(u, v), radius, rotationAxis, arcAxis); };
    const auto p = static_cast<std::uint32_t>(GetDegreeU());
    const auto q = static_cast<std::uint32_t>(GetDegreeV());
    if (p >= 2)
        for (const std::uint32_t row : {0u, q}) {
            const double v = row == 0 ? 0.0 : 1.0;
            Fit<2>(*this, {target(kThirds[0], v), target(kThirds[1], v)}, {{{kThirds[0], v}, {kThirds[1], v}}},
                   {{{1u, row}, {2u, row}}}, kBorderPasses);
        }
    if (q >= 2)
        for (const std::uint32_t column : {0u, p}) {
            const double u = column == 0 ? 0.0 : 1.0;
            Fit<2>(*this, {target(u, kThirds[0]), target(u, kThirds[1])}, {{{u, kThirds[0]}, {u, kThirds[1]}}},
                   {{{column, 1u}, {column, 2u}}}, kBorderPasses);
        }
    if (p >= 2 && q >= 2) {
        const double a = kThirds[0], b = kThirds[1];
        Fit<4>(*this, {target(a, a), target(b, a), target(a, b), target(b, b)}, {{{a, a}, {b, a}, {a, b}, {b, b}}},
               {{{1u, 1u}, {2u, 1u}, {1u, 2u}, {2u, 2u}}}, kInnerPasses);
    }
}

void CBezSurf::SplitForBend(double radius, double limit, std::int32_t arcAxis)
{
    const int k = CoordinateIndexFromCode(arcAxis);
    if (k < 0 || radius == 0.0)
        return;
    const auto x = [&](double u, double v) { return Evaluate(u, v)[k]; };
    bool split = true;
    while (split) {
        split = false;
        for (std::int32_t i = 0; i < m_nu; ++i)
            for (std::int32_t j = 0; j < m_nv; ++j) {
                const double us = DomainKnot(m_knotsU, i), ue = DomainKnot(m_knotsU, i + 1);
                const double vs = DomainKnot(m_knotsV, j), ve = DomainKnot(m_knotsV, j + 1);
                const double um = (us + ue) / 2.0, vm = (vs + ve) / 2.0;
                const double ss = x(us, vs), ms = x(um, vs), es = x(ue, vs);
                const double sm = x(us, vm), em = x(ue, vm);
                const double se = x(us, ve), me = x(um, ve), ee = x(ue, ve);
                // Both tests use the samples taken before either cut.
                const double alongU = std::max({std::fabs(es - ss), std::fabs(em - sm), std::fabs(ee - se)});
                const double alongV = std::max({std::fabs(se - ss), std::fabs(me - ms), std::fabs(ee - es)});
                if (alongU / radius > limit && SplitPatchColumnAt(um))
                    split = true;
                if (alongV / radius > limit && SplitPatchRowAt(vm))
                    split = true;
                if (std::int64_t(m_nu) * m_nv > kMaxBendPatches)
                    return;
            }
    }
}

void CBezSurf::RaiseDegreesForBend(std::int32_t arcAxis)
{
    std::array<CVertex, CPatch::kMaxDegree + 1> line;
    for (CPatch& patch : m_patches.Cells()) {
        if (patch.IsEmpty())
            continue;
        if (patch.GetDegreeU() < 3) {
            const CPointGrid& net = patch.GetNet();
            for (std::uint32_t r = 0; r < net.GetRows(); ++r) {
                for (std::uint32_t c = 0; c < net.GetColumns(); ++c)
                    line[c] = net(c, r);
                if (!IsWithinSlab(line.data(), static_cast<int>(net.GetColumns()), arcAxis, kSurfaceSpread)) {
                    patch.ElevateDegreeU(3);
                    break;
                }
            }
        }
        if (patch.GetDegreeV() < 3) {
            const CPointGrid& net = patch.GetNet();
            for (std::uint32_t c = 0; c < net.GetColumns(); ++c) {
                for (std::uint32_t r = 0; r < net.GetRows(); ++r)
                    line[r] = net(c, r);
                if (!IsWithinSlab(line.data(), static_cast<int>(net.GetRows()), arcAxis, kSurfaceSpread)) {
                    patch.ElevateDegreeV(3);
                    break;
                }
            }
        }
    }
}

void CBezSurf::BendPatches(double radius, std::int32_t rotationAxis, std::int32_t arcAxis)
{
    if (!GridFitsCounts() || m_nu < 1)
        return;
    const std::int32_t nu = m_nu;
    // Every iteration touches only its own patch.
    platform::ParallelFor(std::int64_t(m_nu) * m_nv, platform::ParallelSchedule::kDynamic, [&](std::int64_t k, int) {
        m_patches(static_cast<std::uint32_t>(k % nu), static_cast<std::uint32_t>(k / nu))
            .PrepareAlongAxis(radius, rotationAxis, arcAxis);
    });
}

void CBezSurf::RemapTrimLoops(const CBezSurf& unbent, double radius, std::int32_t rotationAxis, std::int32_t arcAxis)
{
    if (!m_trimLoops)
        return;
    for (CVertexArray& loop : m_trimLoops->Rows())
        for (CVertex& point : loop.Points()) {
            const CVertex start(point.x, point.y, 0.0);
            const CVertex target = Bent(unbent.Evaluate(point.x, point.y), radius, rotationAxis, arcAxis);
            const CVertex found = ProjectPointFrom(target, start);
            point = {found.x, found.y, 0.0};
        }
}

void CBezSurf::PrepareAlongAxis(double radius, std::int32_t rotationAxis, std::int32_t arcAxis, double)
{
    if (radius == 0.0 || !std::isfinite(radius) || !GridFitsCounts())
        return;
    const CBezSurf unbent(*this);
    SplitForBend(radius, kBendLimit, arcAxis);
    RaiseDegreesForBend(arcAxis);
    // The bent patches no longer match sections, mesh or wireframe.
    DropDerivedAttachments();
    BendPatches(radius, rotationAxis, arcAxis);
    RemapTrimLoops(unbent, radius, rotationAxis, arcAxis);
}
