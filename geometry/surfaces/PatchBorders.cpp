// The shared borders of neighbouring patches: testing, enforcing, and joining two surfaces.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/BezSurf.h"

#include "foundation/Log.h"
#include "geometry/core/Box.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

// Border points farther apart than this do not match.
constexpr double kMatchTol = tol::kCoarse;
// Border corners of two surfaces to be joined farther apart than this refuse the join.
constexpr double kJoinTol = tol::kPatchJoinGap;

// The text is formatted into a fixed buffer of 512 bytes, so snprintf cuts a longer line, such as
// one with a very long surface name, at 511 characters. The arguments pass through C varargs: each
// must be a plain type that fits its conversion, which is why callers cast indices to int and pass
// c_str().
template <class... A>
void DebugLine(const char* format, A... args)
{
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    LogMessage(LOG_DEBUG, std::string_view(text));
}

double Distance(const CVertex& a, const CVertex& b)
{
    return (a - b).Length();
}

} // namespace

// Tests the u neighbours of each row first, then the v neighbours, comparing control points rather
// than evaluated points. Once a mismatch is found the result stays false, and the breaks leave
// only the inner loops, so each later row still tests its first pair and no more. The log
// therefore shows examples of mismatches, not a complete list.
bool CBezSurf::CheckPatchMatch() const
{
    if (!GridFitsCounts())
        return false;
    bool result = true;
    const std::string name = m_name.ToUtf8();
    for (std::int32_t j = 0; j < m_nv; ++j) {
        for (std::int32_t i = 1; i < m_nu; ++i) {
            const CPointGrid& l = m_patches(i - 1, j).GetNet();
            const CPointGrid& r = m_patches(i, j).GetNet();
            // Unsigned, so an empty net wraps this to the largest value; the IsEmpty branch comes
            // first and keeps it from being used as an index.
            const std::uint32_t lc = l.GetColumns() - 1;
            if (l.IsEmpty() || r.IsEmpty()) {
                // nothing shared to compare
            } else if (l.GetRows() == r.GetRows()) {
                for (std::uint32_t row = 0; row < l.GetRows(); ++row) {
                    // Nets with equal row counts have borders of the same degree, so matching
                    // point by point means the border curves coincide within the tolerance. With
                    // unequal counts the points do not correspond, and only the two end corners
                    // are compared, without a log line.
                    const double d = Distance(l(lc, row), r(0, row));
                    if (d > kMatchTol) {
                        result = false;
                        DebugLine("CheckPatchMatch abs (U): %f P1(%d,%d) P2(0,%d): %s\n", d, int(lc), int(row),
                                  int(row), name.c_str());
                    }
                }
            } else if (Distance(l(lc, 0), r(0, 0)) > kMatchTol ||
                       Distance(l(lc, l.GetRows() - 1), r(0, r.GetRows() - 1)) > kMatchTol) {
                result = false;
            }
            if (!result)
                break;
        }
    }
    for (std::int32_t j = 1; j < m_nv; ++j) {
        for (std::int32_t i = 0; i < m_nu; ++i) {
            const CPointGrid& d = m_patches(i, j - 1).GetNet();
            const CPointGrid& t = m_patches(i, j).GetNet();
            const std::uint32_t dr = d.GetRows() - 1;
            if (d.IsEmpty() || t.IsEmpty()) {
                // nothing shared to compare
            } else if (d.GetColumns() == t.GetColumns()) {
                for (std::uint32_t c = 0; c < d.GetColumns(); ++c) {
                    const double dist = Distance(d(c, dr), t(c, 0));
                    if (dist > kMatchTol) {
                        result = false;
                        DebugLine("CheckPatchMatch abs (V): %f P1(%d,%d) P2(%d,0) : %s\n", dist, int(c), int(dr),
                                  int(c), name.c_str());
                    }
                }
            } else if (Distance(d(0, dr), t(0, 0)) > kMatchTol ||
                       Distance(d(d.GetColumns() - 1, dr), t(t.GetColumns() - 1, 0)) > kMatchTol) {
                result = false;
            }
            if (!result)
                break;
        }
    }
    return result;
}

// The lower neighbour takes the border of the higher one, in u first and then in v. Where four
// patches meet, the corner of the upper right patch wins: the u pass hands it to the upper left
// patch, and the v pass hands both upper corners down. For nets with at least two rows and columns
// the v pass thus keeps the corners that the u pass matched.
void CBezSurf::MatchPatchBorders()
{
    if (!GridFitsCounts())
        return;
    for (std::int32_t j = 0; j < m_nv; ++j) {
        for (std::int32_t i = 1; i < m_nu; ++i) {
            CPointGrid& l = m_patches(i - 1, j).GetNet();
            const CPointGrid& r = m_patches(i, j).GetNet();
            if (l.IsEmpty() || r.IsEmpty())
                continue;
            const std::uint32_t lc = l.GetColumns() - 1;
            if (l.GetRows() == r.GetRows()) {
                for (std::uint32_t row = 0; row < l.GetRows(); ++row)
                    l(lc, row) = r(0, row);
            } else {
                // With different row counts, say 4 against 2, only the end points can be shared;
                // the inner border points stay, so the curves may still differ between the
                // corners.
                l(lc, 0) = r(0, 0);
                l(lc, l.GetRows() - 1) = r(0, r.GetRows() - 1);
            }
        }
    }
    for (std::int32_t j = 1; j < m_nv; ++j) {
        for (std::int32_t i = 0; i < m_nu; ++i) {
            CPointGrid& d = m_patches(i, j - 1).GetNet();
            const CPointGrid& t = m_patches(i, j).GetNet();
            if (d.IsEmpty() || t.IsEmpty())
                continue;
            const std::uint32_t dr = d.GetRows() - 1;
            if (d.GetColumns() == t.GetColumns()) {
                for (std::uint32_t c = 0; c < d.GetColumns(); ++c)
                    d(c, dr) = t(c, 0);
            } else {
                d(0, dr) = t(0, 0);
                d(d.GetColumns() - 1, dr) = t(t.GetColumns() - 1, 0);
            }
        }
    }
}

// Side 1 appends the other surface at the end of u, 4 puts it before the start of u, 2 appends it
// at the end of v, and any other value puts it before the start of v. Every refusal returns 0
// before the grid, the counts or the knots are changed.
std::int32_t CBezSurf::Join(const CBezSurf* other, std::int32_t side)
{
    if (!other || other == this || !GridFitsCounts() || !other->GridFitsCounts())
        return 0;
    const bool inU = side == 1 || side == 4;
    if (inU ? other->m_nv != m_nv : other->m_nu != m_nu)
        return 0;

    // The corners of the shared border must meet.
    if (inU) {
        const double mine = DomainKnot(m_knotsU, side == 1 ? m_nu : 0);
        const double theirs = DomainKnot(other->m_knotsU, side == 1 ? 0 : other->m_nu);
        // Each surface is evaluated at its own knots, so the two parametrisations may differ. With
        // m_nv = 3, four points are compared; the border between them is not tested.
        for (std::int32_t k = 0; k <= m_nv; ++k)
            if (Distance(Evaluate(mine, DomainKnot(m_knotsV, k)),
                         other->Evaluate(theirs, DomainKnot(other->m_knotsV, k))) > kJoinTol)
                return 0;
    } else {
        const double mine = DomainKnot(m_knotsV, side == 2 ? m_nv : 0);
        const double theirs = DomainKnot(other->m_knotsV, side == 2 ? 0 : other->m_nv);
        for (std::int32_t k = 0; k <= m_nu; ++k)
            if (Distance(Evaluate(DomainKnot(m_knotsU, k), mine),
                         other->Evaluate(DomainKnot(other->m_knotsU, k), theirs)) > kJoinTol)
                return 0;
    }

    // Read before the join alters the surface, because the trim rectangle is replaced only at the
    // end.
    const bool wasDomain = GetTrimType() == TRIM_DOMAIN;
    // The mesh, wireframe and sections show the surface before the join, in either direction.
    DropDerivedAttachments();
    const std::int32_t nuOld = m_nu, nvOld = m_nv;
    // The other's patches are copied before the grid grows (its insertion keeps the grid as it
    // was when it fails), and then moved into the new cells, which cannot fail.
    CPatchGrid added(other->m_patches);
    const CPatch empty;
    if (inU) {
        // With 3 old columns and 2 new ones, side 1 inserts at 3 and fills columns 3 and 4; side 4
        // inserts at 0, fills columns 0 and 1 and moves the old ones to 2 .. 4.
        m_patches.InsertPatches(side == 1 ? static_cast<std::uint32_t>(nuOld) : 0u, EGridDirection::Columns,
                                static_cast<std::uint32_t>(other->m_nu), 0, empty);
    } else {
        m_patches.InsertPatches(side == 2 ? static_cast<std::uint32_t>(nvOld) : 0u, EGridDirection::Rows,
                                static_cast<std::uint32_t>(other->m_nv), 0, empty);
    }
    for (std::int32_t j = 0; j < other->m_nv; ++j) {
        for (std::int32_t i = 0; i < other->m_nu; ++i) {
            const std::int32_t ti = side == 1 ? i + nuOld : i;
            const std::int32_t tj = !inU && side == 2 ? j + nvOld : j;
            // The patches go in with their control points unchanged. A gap of up to kJoinTol
            // remains along the seam, since this method does not call MatchPatchBorders.
            m_patches(ti, tj) = std::move(added(i, j));
        }
    }
    if (inU) {
        // The count grows before the knots are reset, and only the direction that gained patches
        // has its knots reset.
        m_nu += other->m_nu;
        ResetKnotsU();
    } else {
        m_nv += other->m_nv;
        ResetKnotsV();
    }
    ClearDerivedData();
    if (wasDomain) {
        // The old rectangle would now trim the surface to its old part.
        const SParamRange r = GetParameterRange();
        SBox2D box;
        box.xmin = r.umin;
        box.xmax = r.umax;
        box.ymin = r.vmin;
        box.ymax = r.vmax;
        SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector{CVertexArray(box)}));
    }
    return 1;
}
