// The control net of a Bezier surface as a whole: net views, degree unification, closedness,
// orientation, transforms and validity.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/Wireframe.h"

#include <algorithm>
#include <utility>

namespace {

// Points of the net this near are one point for the closedness tests.
constexpr double kClosedTol = tol::kConfusion;
// Most spans a knot vector of a valid surface has.
constexpr std::int32_t kMaxSpans = 32768;

// An empty patch counts as 0 points here and in Rows, so callers must guard before they subtract 1
// from the unsigned result.
std::uint32_t Columns(const CPatch& p)
{
    return p.IsEmpty() ? 0u : p.GetNet().GetColumns();
}

std::uint32_t Rows(const CPatch& p)
{
    return p.IsEmpty() ? 0u : p.GetNet().GetRows();
}

// Every patch column shares one u degree and every patch row one v degree.
bool HasUniformDegrees(const CPatchGrid& g, std::int32_t nu, std::int32_t nv)
{
    // Each patch is compared with the bottom patch of its column and the first patch of its row.
    // Because empty patches count 0, a mix of empty and filled patches in a column or row is not
    // uniform.
    for (std::int32_t j = 0; j < nv; ++j)
        for (std::int32_t i = 0; i < nu; ++i)
            if (Columns(g(i, j)) != Columns(g(i, 0)) || Rows(g(i, j)) != Rows(g(0, j)))
                return false;
    return true;
}

// Raises the patches of each column to the highest u degree found in that column; different
// columns may keep different degrees. Patches are visited from the bottom up, which decides the
// neighbour a shared row is copied from.
void UnifyU(CPatchGrid& g, std::int32_t nu, std::int32_t nv)
{
    for (std::int32_t i = 0; i < nu; ++i) {
        int a = 0;
        for (std::int32_t j = 0; j < nv; ++j)
            a = std::max(a, g(i, j).GetDegreeU());
        for (std::int32_t j = 0; j < nv; ++j) {
            CPatch& p = g(i, j);
            if (!p.ElevateDegreeU(a))
                continue;
            CPointGrid& net = p.GetNet();
            // Elevation moves the interior points of the shared rows: take them back from the
            // neighbours, so that the borders stay shared.
            if (j > 0 && a > 1) {
                // The patch below has had its turn already, so its top row is final. Only points 1
                // to a - 1 are copied, because elevation leaves the end points of a row in place.
                const CPointGrid& below = g(i, j - 1).GetNet();
                if (below.GetColumns() == net.GetColumns() && !below.IsEmpty())
                    for (int c = 1; c < a; ++c)
                        net(c, 0) = below(c, below.GetRows() - 1);
            }
            // The patch above is a source only if it already has degree a. Otherwise its own turn
            // comes later and it copies this patch's top row. With degrees 2, 3, 2 up a column,
            // the first patch takes its top row from the second, and the third takes its bottom
            // row from the second.
            if (j < nv - 1 && a > 1 && Columns(g(i, j + 1)) == static_cast<std::uint32_t>(a + 1)) {
                const CPointGrid& above = g(i, j + 1).GetNet();
                for (int c = 1; c < a; ++c)
                    net(c, net.GetRows() - 1) = above(c, 0);
            }
        }
    }
}

// The counterpart of UnifyU for v: each patch row gets its highest v degree, patches are visited
// from left to right, and the interior points of the shared border columns are copied from the
// left neighbour, or from the right one if it already has degree n.
void UnifyV(CPatchGrid& g, std::int32_t nu, std::int32_t nv)
{
    for (std::int32_t j = 0; j < nv; ++j) {
        int n = 0;
        for (std::int32_t i = 0; i < nu; ++i)
            n = std::max(n, g(i, j).GetDegreeV());
        for (std::int32_t i = 0; i < nu; ++i) {
            CPatch& p = g(i, j);
            if (!p.ElevateDegreeV(n))
                continue;
            CPointGrid& net = p.GetNet();
            if (i > 0 && n > 1) {
                const CPointGrid& left = g(i - 1, j).GetNet();
                if (left.GetRows() == net.GetRows() && !left.IsEmpty())
                    for (int r = 1; r < n; ++r)
                        net(0, r) = left(left.GetColumns() - 1, r);
            }
            if (i < nu - 1 && n > 1 && Rows(g(i + 1, j)) == static_cast<std::uint32_t>(n + 1)) {
                const CPointGrid& right = g(i + 1, j).GetNet();
                for (int r = 1; r < n; ++r)
                    net(net.GetColumns() - 1, r) = right(0, r);
            }
        }
    }
}

// The whole net of a grid whose patch columns and rows share their degrees. Points that do not
// fit the grid the bottom row and first column define are left out.
CPointGrid AssembleNet(const CPatchGrid& g, std::int32_t nu, std::int32_t nv)
{
    // Neighbouring patches share a border, so each adds one point less than it has: patches of 4
    // and 3 columns give 1 + 3 + 2 = 6. The max keeps an empty patch from wrapping the unsigned
    // count below zero; it adds nothing.
    std::uint32_t columns = 1, rows = 1;
    for (std::int32_t i = 0; i < nu; ++i)
        columns += std::max(Columns(g(i, 0)), 1u) - 1;
    for (std::int32_t j = 0; j < nv; ++j)
        rows += std::max(Rows(g(0, j)), 1u) - 1;
    CPointGrid out(columns, rows);
    std::uint32_t row0 = 0;
    for (std::int32_t j = 0; j < nv; ++j) {
        const std::uint32_t pointRows = Rows(g(0, j));
        std::uint32_t column0 = 0;
        for (std::int32_t i = 0; i < nu; ++i) {
            const CPatch& p = g(i, j);
            const std::uint32_t pc = Columns(p), pr = std::min(Rows(p), pointRows);
            // Shared border points are written twice, and the patch further right or further up is
            // the one whose value stays.
            for (std::uint32_t r = 0; r < pr; ++r)
                for (std::uint32_t c = 0; c < pc; ++c)
                    if (column0 + c < columns && row0 + r < rows)
                        out(column0 + c, row0 + r) = p.GetNet()(c, r);
            column0 += std::max(pc, 1u) - 1;
        }
        row0 += std::max(pointRows, 1u) - 1;
    }
    return out;
}

// Row r of a patch, r < 0 from the top; -1 when the patch has no such row.
std::int64_t PatchRow(const CPatch& p, std::int32_t r)
{
    // The count is widened to 64 bits signed so that a negative r can be added: with 4 rows, r =
    // -1 gives row 3 and r = -5 gives -1, no row.
    const std::int64_t rows = Rows(p);
    const std::int64_t row = r < 0 ? rows + r : r;
    return row >= 0 && row < rows ? row : -1;
}

} // namespace

CPointGrid CBezSurf::GetControlGrid() const
{
    if (m_patches.IsEmpty() || m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return {};
    if (HasUniformDegrees(m_patches, m_nu, m_nv))
        return AssembleNet(m_patches, m_nu, m_nv);
    // Degrees are unified on a copy, so asking for the net does not change the patches of the
    // surface.
    CPatchGrid unified(m_patches);
    UnifyU(unified, m_nu, m_nv);
    UnifyV(unified, m_nu, m_nv);
    return AssembleNet(unified, m_nu, m_nv);
}

// Reads from the bottom row of patches only; r counts point rows inside each of those patches,
// from the top if negative. Joints between patches appear once, as in AssembleNet.
CPointGrid CBezSurf::GetPointRow(std::int32_t r) const
{
    if (m_patches.IsEmpty() || m_nu < 1 || !GridFitsCounts())
        return {};
    std::uint32_t columns = 1;
    for (std::int32_t i = 0; i < m_nu; ++i)
        columns += std::max(Columns(m_patches(i, 0)), 1u) - 1;
    CPointGrid out(columns, 1);
    std::uint32_t column0 = 0;
    for (std::int32_t i = 0; i < m_nu; ++i) {
        const CPatch& p = m_patches(i, 0);
        const std::int64_t row = PatchRow(p, r);
        if (row >= 0)
            for (std::uint32_t c = 0; c < Columns(p); ++c)
                out(column0 + c, 0) = p.GetNet()(c, static_cast<std::uint32_t>(row));
        // A patch without row r writes no points but still takes up its columns, so the patches
        // after it keep their positions.
        column0 += std::max(Columns(p), 1u) - 1;
    }
    return out;
}

// The counterpart of GetPointRow, with the same order of points. The count must match that row
// exactly, or nothing is changed and false is returned.
bool CBezSurf::SetPointRow(std::int32_t r, const CPointGrid& points)
{
    const CPointGrid current = GetPointRow(r);
    if (current.IsEmpty() || points.GetCellCount() != current.GetCellCount())
        return false;
    std::uint32_t column0 = 0;
    for (std::int32_t i = 0; i < m_nu; ++i) {
        CPatch& p = m_patches(i, 0);
        const std::int64_t row = PatchRow(p, r);
        // Taken before any elevation below, since the points passed in are laid out by the old
        // column counts. A joint point is read from the same index for both patches that share it.
        const std::uint32_t columns = Columns(p);
        if (row >= 0)
            for (std::uint32_t c = 0; c < columns; ++c)
                p.GetNet()(c, static_cast<std::uint32_t>(row)) = points.GetData()[column0 + c];
        column0 += std::max(columns, 1u) - 1;
        if (row < 0 || row != Rows(p) - 1 || m_nv < 2)
            continue;
        // The last row is the first row of the patch above: same degree, same points.
        CPatch& above = m_patches(i, 1);
        if (above.IsEmpty())
            continue;
        // The lower of the two degrees is raised so that both border rows have equally many points
        // and can be copied one to one. This may change the degree of p itself, so the copy asks
        // for the column count again.
        if (above.GetDegreeU() < p.GetDegreeU())
            above.ElevateDegreeU(p.GetDegreeU());
        else if (p.GetDegreeU() < above.GetDegreeU())
            p.ElevateDegreeU(above.GetDegreeU());
        const std::uint32_t last = Rows(p) - 1;
        for (std::uint32_t c = 0; c < Columns(p) && c < Columns(above); ++c)
            above.GetNet()(c, 0) = p.GetNet()(c, last);
    }
    return true;
}

void CBezSurf::UnifyDegreesU()
{
    if (GridFitsCounts())
        UnifyU(m_patches, m_nu, m_nv);
}

void CBezSurf::UnifyDegreesV()
{
    if (GridFitsCounts())
        UnifyV(m_patches, m_nu, m_nv);
}

// Sets the flag that MoveSeam relies on, so it has to be run again after a change to the border
// points. The first and last patch of every row are compared point by point; borders with
// different point counts are taken as open.
void CBezSurf::CheckClosedU()
{
    m_closedU = 1;
    if (m_nv > 0 && (m_nu < 1 || !GridFitsCounts())) {
        m_closedU = 0;
        return;
    }
    for (std::int32_t j = 0; j < m_nv; ++j) {
        const CPatch& f = m_patches(0, j);
        const CPatch& l = m_patches(m_nu - 1, j);
        if (Rows(f) != Rows(l) || f.IsEmpty() || l.IsEmpty()) {
            m_closedU = 0;
            return;
        }
        // The test above has ruled out an empty patch, so the subtraction cannot wrap.
        const std::uint32_t lastColumn = Columns(l) - 1;
        for (std::uint32_t r = 0; r + 1 < Rows(f); ++r) {
            if ((f.GetNet()(0, r) - l.GetNet()(lastColumn, r)).Length() > kClosedTol) {
                m_closedU = 0;
                return;
            }
        }
    }
}

// Works as CheckClosedU does, comparing the bottom row of points of each patch column with its top
// row.
void CBezSurf::CheckClosedV()
{
    m_closedV = 1;
    if (m_nu > 0 && (m_nv < 1 || !GridFitsCounts())) {
        m_closedV = 0;
        return;
    }
    for (std::int32_t i = 0; i < m_nu; ++i) {
        const CPatch& b = m_patches(i, 0);
        const CPatch& t = m_patches(i, m_nv - 1);
        if (Columns(b) != Columns(t) || b.IsEmpty() || t.IsEmpty()) {
            m_closedV = 0;
            return;
        }
        const std::uint32_t lastRow = Rows(t) - 1;
        for (std::uint32_t c = 0; c + 1 < Columns(b); ++c) {
            if ((b.GetNet()(c, 0) - t.GetNet()(c, lastRow)).Length() > kClosedTol) {
                m_closedV = 0;
                return;
            }
        }
    }
}

// Both the order of the patches and each patch's own net must be turned; doing one alone would
// break the joints between neighbours.
void CBezSurf::ReverseU()
{
    DeleteTrirep();
    m_patches.Reverse(EGridDirection::Columns);
    m_patches.ForEach([](CPatch& p) { p.ReverseU(); });
    if (m_trimLoops) {
        // Loop points are mirrored within the domain: for the range 2 to 5 the sum is 7, and x = 3
        // becomes 4.
        const double sum = DomainKnot(m_knotsU, 0) + DomainKnot(m_knotsU, m_nu);
        for (CVertexArray& loop : m_trimLoops->Rows()) {
            for (std::int64_t k = 0; k < loop.GetSize(); ++k) {
                loop[k].x = sum - loop[k].x;
                loop[k].z = 0.0;
            }
            // Mirroring one coordinate flips the sense of rotation of a loop, and reversing the
            // point order restores it.
            loop.Reverse();
        }
    }
    m_knotsU.Reverse();
}

void CBezSurf::ReverseV()
{
    DeleteTrirep();
    m_patches.Reverse(EGridDirection::Rows);
    m_patches.ForEach([](CPatch& p) { p.ReverseV(); });
    if (m_trimLoops) {
        const double sum = DomainKnot(m_knotsV, 0) + DomainKnot(m_knotsV, m_nv);
        for (CVertexArray& loop : m_trimLoops->Rows()) {
            for (std::int64_t k = 0; k < loop.GetSize(); ++k) {
                loop[k].y = sum - loop[k].y;
                loop[k].z = 0.0;
            }
            loop.Reverse();
        }
    }
    m_knotsV.Reverse();
}

// Counts, closed flags, patch grid, patch nets, trim loops and knot vectors all depend on the
// direction and have to be exchanged together. A loop point (0.2, 3) becomes (3, 0.2).
void CBezSurf::SwapUV()
{
    DropDerivedAttachments();
    std::swap(m_nu, m_nv);
    std::swap(m_closedU, m_closedV);
    m_patches.Transpose();
    m_patches.ForEach([](CPatch& p) { p.SwapUV(); });
    if (m_trimLoops)
        for (CVertexArray& loop : m_trimLoops->Rows())
            for (std::int64_t k = 0; k < loop.GetSize(); ++k)
                std::swap(loop[k].x, loop[k].y);
    std::swap(m_knotsU, m_knotsV);
}

// The mesh and the wireframe are moved along with the patches, while the sections are cleared.
// Trim loops and knots lie in parameter space and stay as they are.
void CBezSurf::Transform(const CMatrix& m)
{
    ClearSections();
    m_patches.ForEach([&](CPatch& p) { p.Transform(m); });
    if (CGeo* mesh = GetTrirepGeo())
        mesh->Transform(m);
    if (CWireframe* wire = GetWireframe())
        wire->Transform(m);
}

void CBezSurf::CleanUp()
{
    // Each patch is reduced by itself, so patches of one column may end with different u degrees;
    // GetControlGrid copes with that by unifying a copy.
    m_patches.ForEach([](CPatch& p) { p.ReduceDegreeU(); });
}

bool CBezSurf::IsValid() const
{
    // The product is formed in 64 bits because two large counts could overflow 32: 65536 * 65536
    // is 2^32. The counts are settled before the patches are looked at.
    if (m_nu <= 0 || m_nv <= 0 || std::int64_t(m_nu) * m_nv > kMaxPatches)
        return false;
    if (!GridFitsCounts())
        return false;
    for (const CPatch& p : m_patches.Cells()) {
        const std::uint32_t c = Columns(p), r = Rows(p);
        // Empty patches pass this test. A filled one may have up to kMaxDegree + 1 points per
        // direction, one more than its degree.
        if (!p.IsEmpty() && (c < 1 || c > CPatch::kMaxDegree + 1u || r < 1 || r > CPatch::kMaxDegree + 1u))
            return false;
    }
    return CheckPatchMatch() && m_knotsU.GetSpans() <= kMaxSpans && m_knotsV.GetSpans() <= kMaxSpans;
}
