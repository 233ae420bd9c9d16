// Surface tessellation: segment counts per knot-grid edge, balanced between the sides of each
// cell; the structured mesh of the cells; GenTrirep, which trims and finishes it.
#include "geometry/surfaces/SurfaceTessellation.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/GeoAttachments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Counts are capped (SegmentCount.cpp): a side has at most the cap + 1 points.
constexpr std::size_t kMaxSidePoints = CSurface::kMaxChordSegments + 1;
static_assert(CSurface::kMaxChordSegments <= 255, "counts are stored in 8 bits");
using SideList = std::array<std::int32_t, kMaxSidePoints>;

// Edge classes of the structured mesh from the design's edge bits.
struct SEdgeClasses {
    std::uint16_t interior;
    std::uint16_t patch;
    std::uint16_t domain;
};

SEdgeClasses EdgeClasses(std::int32_t criteria)
{
    // TRIDESIGN_EDGE_PRIMARY (128) ... TRIDESIGN_EDGE_OUTERLOOP (8192) are EDGE_PRIMARY (1) ...
    // EDGE_OUTERLOOP (64) moved up by 7 bits.
    const auto m = std::uint16_t((criteria & TRIDESIGN_EDGE_FLAGS) >> 7);
    return {std::uint16_t(m & EDGE_PRIMARY), std::uint16_t(m & (EDGE_PRIMARY | EDGE_PATCHRAND)),
            std::uint16_t(m & (EDGE_PRIMARY | EDGE_DOMAIN | EDGE_PATCHRAND | EDGE_PARFACE | EDGE_OUTERLOOP))};
}

// The halving rule on one pair: the smaller count is raised to half the larger while the
// larger exceeds twice the smaller plus one.
void Halve(std::int32_t& x, std::int32_t& y)
{
    std::int32_t& lo = x <= y ? x : y;
    const std::int32_t hi = x <= y ? y : x;
    if (hi > 2 * lo + 1)
        lo = hi / 2;
}

// One cell of the balancing sweep; returns whether a count changed.
bool BalanceCell(CSubdivisionGrid& g, std::uint32_t i, std::uint32_t j, std::uint32_t nU, std::uint32_t nV)
{
    std::int32_t a0 = g(j, i).u, a1 = g(j, i + 1).u, b0 = g(j, i).v, b1 = g(j + 1, i).v;
    const std::int32_t before = a0 + a1 + b0 + b1;
    Halve(b0, b1);
    Halve(a0, a1);
    if (a0 != a1 && b0 != b1) {
        const std::int32_t maxA = std::max(a0, a1), maxB = std::max(b0, b1);
        const std::int64_t lhs = std::int64_t(b0 + b1) * maxA, rhs = std::int64_t(a0 + a1) * maxB;
        bool uPair;
        if (lhs != rhs)
            uPair = lhs < rhs;
        else if ((j == 0 && b0 < maxB) || (j == nU - 1 && b1 < maxB))
            uPair = false;
        else if ((i == 0 && a0 < maxA) || (i == nV - 1 && a1 < maxA))
            uPair = true;
        else if (maxA != maxB)
            uPair = maxA < maxB;
        else
            uPair = nU >= nV;
        if (uPair)
            a0 = a1 = maxA;
        else
            b0 = b1 = maxB;
    }
    g(j, i).u = std::uint8_t(a0);
    g(j, i + 1).u = std::uint8_t(a1);
    g(j, i).v = std::uint8_t(b0);
    g(j + 1, i).v = std::uint8_t(b1);
    return a0 + a1 + b0 + b1 != before;
}

// Strip layout of one cell: s strips from a start row of c0 segments to an end row of c1.
struct SCellLayout {
    bool horizontal;
    std::int32_t strips, c0, c1;
};

SCellLayout Layout(std::int32_t bottom, std::int32_t top, std::int32_t left, std::int32_t right)
{
    if (left == right)
        return {true, left, bottom, top};
    return {false, bottom, left, right};
}

std::int32_t RowCount(const SCellLayout& c, std::int32_t row)
{
    return c.c0 + (row * (c.c1 - c.c0)) / c.strips;
}

// A balanced cell has equal counts on at least one pair of opposite sides.
bool IsMeshable(std::int32_t bottom, std::int32_t top, std::int32_t left, std::int32_t right)
{
    return bottom >= 1 && top >= 1 && left >= 1 && right >= 1 && (left == right || bottom == top);
}

class CStructuredBuilder {
public:
    // `made` holds the counts CountStructuredMesh gives for the counts.
    CStructuredBuilder(CTrirep& mesh, const CPointGrid& knots, const CSubdivisionGrid& counts, SEdgeClasses classes,
                       const SStructuredCounts& made)
        : m_mesh(mesh), m_knots(knots), m_counts(counts), m_classes(classes), m_nU(counts.GetColumns() - 1),
          m_nV(counts.GetRows() - 1), m_triangleCount(std::int32_t(made.triangles)),
          m_pointCount(std::int32_t(made.points))
    {
    }

    void Build()
    {
        // All points join the mesh at once and are set in place, in the order made.
        m_firstPoint = std::int32_t(m_mesh.GetParamPoints().size());
        m_points = m_mesh.AppendParamPoints(m_pointCount);
        m_nextPoint = 0;
        // Grid rows: each u-edge's points from its start, then the row's last grid point.
        m_gridIndex.assign(std::size_t(m_nU + 1) * (m_nV + 1), 0);
        for (std::uint32_t i = 0; i <= m_nV; ++i) {
            for (std::uint32_t j = 0; j < m_nU; ++j) {
                const std::int32_t c = m_counts(j, i).u;
                const CVertex a = m_knots(j, i), b = m_knots(j + 1, i);
                m_gridIndex[Node(i, j)] = AddParam(a);
                for (std::int32_t k = 1; k < c; ++k)
                    AddParam(Lerp(a, b, double(k) / c));
            }
            m_gridIndex[Node(i, m_nU)] = AddParam(m_knots(m_nU, i));
        }
        // Interiors of the v-edges, column by column, bottom to top.
        m_vFirst.assign(std::size_t(m_nU + 1) * (m_nV + 1), -1);
        for (std::uint32_t j = 0; j <= m_nU; ++j)
            for (std::uint32_t i = 0; i < m_nV; ++i) {
                const std::int32_t c = m_counts(j, i).v;
                const CVertex a = m_knots(j, i), b = m_knots(j, i + 1);
                for (std::int32_t k = 1; k < c; ++k) {
                    const std::int32_t p = AddParam(Lerp(a, b, double(k) / c));
                    if (k == 1)
                        m_vFirst[Node(i, j)] = p;
                }
            }
        // Every segment of every knot-grid edge remembers the first triangle met along it.
        m_uOffset.assign(std::size_t(m_nU + 1) * (m_nV + 1), 0);
        m_vOffset.assign(std::size_t(m_nU + 1) * (m_nV + 1), 0);
        std::size_t uSegments = 0, vSegments = 0;
        for (std::uint32_t i = 0; i <= m_nV; ++i)
            for (std::uint32_t j = 0; j < m_nU; ++j) {
                m_uOffset[Node(i, j)] = uSegments;
                uSegments += std::size_t(m_counts(j, i).u);
            }
        for (std::uint32_t j = 0; j <= m_nU; ++j)
            for (std::uint32_t i = 0; i < m_nV; ++i) {
                m_vOffset[Node(i, j)] = vSegments;
                vSegments += std::size_t(m_counts(j, i).v);
            }
        m_uSides.assign(uSegments, SEdgeRef {});
        m_vSides.assign(vSegments, SEdgeRef {});
        // The triangles join the mesh one by one as they are made, into room taken once: each
        // is written once (a block of default triangles filled afterwards wrote every byte of
        // a large mesh twice, the first time only to be overwritten).
        const std::size_t room = m_mesh.GetTriangles().size() + std::size_t(m_triangleCount);
        m_mesh.Reserve(std::int32_t(std::min<std::size_t>(room, INT32_MAX)), 0, 0, 0);
        m_base = m_mesh.Triangles().data();
        m_next = 0;
        for (std::uint32_t j = 0; j < m_nU; ++j)
            for (std::uint32_t i = 0; i < m_nV; ++i)
                Cell(i, j);
        if (m_next != std::size_t(m_triangleCount) || m_nextPoint != m_points.size())
            throw std::logic_error("structured mesh made other counts than counted");
    }

private:
    // A triangle edge met along a row or side: the triangle and the edge's slot in it.
    struct SEdgeRef {
        std::int32_t triangle = -1;
        std::int32_t slot = -1;
    };

    std::size_t Node(std::uint32_t i, std::uint32_t j) const { return std::size_t(i) * (m_nU + 1) + j; }

    // The two triangles of an edge become each other's neighbours across it.
    void Link(std::int32_t a, std::int32_t slotA, std::int32_t b, std::int32_t slotB)
    {
        m_base[a].neighbour[slotA] = b;
        m_base[b].neighbour[slotB] = a;
    }

    // An edge met along a row or side: the first triangle there waits, the second links. An
    // edge of the structured mesh has at most two triangles, so this gives the links that
    // matching corners would.
    void Meet(SEdgeRef& ref, std::int32_t triangle, std::int32_t slot)
    {
        if (ref.triangle < 0)
            ref = {triangle, slot};
        else
            Link(ref.triangle, ref.slot, triangle, slot);
    }

    std::int32_t AddParam(const CVertex& p)
    {
        if (m_nextPoint >= m_points.size())
            throw std::logic_error("structured mesh made other counts than counted");
        m_points[m_nextPoint] = CVertex(p.x, p.y, 0.0);
        return m_firstPoint + std::int32_t(m_nextPoint++);
    }

    // The points of the u-edge leaving node (i, j), start to end.
    std::int32_t USide(std::uint32_t i, std::uint32_t j, SideList& out) const
    {
        const std::int32_t c = m_counts(j, i).u;
        for (std::int32_t k = 0; k < c; ++k)
            out[std::size_t(k)] = m_gridIndex[Node(i, j)] + k;
        out[std::size_t(c)] = m_gridIndex[Node(i, j + 1)];
        return c;
    }

    std::int32_t VSide(std::uint32_t i, std::uint32_t j, SideList& out) const
    {
        const std::int32_t c = m_counts(j, i).v;
        out[0] = m_gridIndex[Node(i, j)];
        for (std::int32_t k = 1; k < c; ++k)
            out[std::size_t(k)] = m_vFirst[Node(i, j)] + k - 1;
        out[std::size_t(c)] = m_gridIndex[Node(i + 1, j)];
        return c;
    }

    void Cell(std::uint32_t i, std::uint32_t j)
    {
        SideList bottom, top, left, right;
        const std::int32_t nb = USide(i, j, bottom), nt = USide(i + 1, j, top);
        const std::int32_t nl = VSide(i, j, left), nr = VSide(i, j + 1, right);
        if (!IsMeshable(nb, nt, nl, nr))
            return;
        const SCellLayout layout = Layout(nb, nt, nl, nr);
        const auto sideClass = [this](bool onBorder) { return onBorder ? m_classes.domain : m_classes.patch; };
        const std::uint16_t bottomClass = sideClass(i == 0), topClass = sideClass(i == m_nV - 1);
        const std::uint16_t leftClass = sideClass(j == 0), rightClass = sideClass(j == m_nU - 1);

        const SideList& start = layout.horizontal ? bottom : left;
        const SideList& end = layout.horizontal ? top : right;
        const SideList& first = layout.horizontal ? left : bottom;
        const SideList& second = layout.horizontal ? right : top;
        const std::uint16_t startClass = layout.horizontal ? bottomClass : leftClass;
        const std::uint16_t endClass = layout.horizontal ? topClass : rightClass;
        const std::uint16_t firstClass = layout.horizontal ? leftClass : bottomClass;
        const std::uint16_t secondClass = layout.horizontal ? rightClass : topClass;

        SEdgeRef* const bottomRefs = m_uSides.data() + m_uOffset[Node(i, j)];
        SEdgeRef* const topRefs = m_uSides.data() + m_uOffset[Node(i + 1, j)];
        SEdgeRef* const leftRefs = m_vSides.data() + m_vOffset[Node(i, j)];
        SEdgeRef* const rightRefs = m_vSides.data() + m_vOffset[Node(i, j + 1)];
        SEdgeRef* const startRefs = layout.horizontal ? bottomRefs : leftRefs;
        SEdgeRef* const endRefs = layout.horizontal ? topRefs : rightRefs;
        SEdgeRef* const firstRefs = layout.horizontal ? leftRefs : bottomRefs;
        SEdgeRef* const secondRefs = layout.horizontal ? rightRefs : topRefs;
        SEdgeRef* lowerRefs = startRefs;

        // The rows between the strips alternate between two lists: no list is copied.
        const SideList* lower = &start;
        std::int32_t m = layout.c0;
        for (std::int32_t s = 1; s <= layout.strips; ++s) {
            const std::int32_t n = RowCount(layout, s);
            const SideList* upper = &end;
            if (s < layout.strips) {
                SideList& row = m_rowPoints[s % 2];
                const CVertex a = m_mesh.GetParamPoints()[std::size_t(first[std::size_t(s)])];
                const CVertex b = m_mesh.GetParamPoints()[std::size_t(second[std::size_t(s)])];
                row[0] = first[std::size_t(s)];
                for (std::int32_t k = 1; k < n; ++k)
                    row[std::size_t(k)] = AddParam(Lerp(a, b, double(k) / n));
                row[std::size_t(n)] = second[std::size_t(s)];
                upper = &row;
            }
            const std::uint16_t lowerClass = s == 1 ? startClass : m_classes.interior;
            const std::uint16_t upperClass = s == layout.strips ? endClass : m_classes.interior;
            SEdgeRef* upperRefs = endRefs;
            if (s < layout.strips) {
                upperRefs = m_rowRefs[s % 2].data();
                std::fill_n(upperRefs, std::size_t(n), SEdgeRef {});
            }
            const SZipLinks links {lowerRefs, upperRefs, &firstRefs[s - 1], &secondRefs[s - 1]};
            if (layout.horizontal)
                Zip<false>(*lower, m, *upper, n, lowerClass, upperClass, firstClass, secondClass, links);
            else
                Zip<true>(*lower, m, *upper, n, lowerClass, upperClass, firstClass, secondClass, links);
            lower = upper;
            lowerRefs = upperRefs;
            m = n;
        }
    }

    // Where the edges of a strip's triangles meet others: its lower and upper row (one per
    // segment) and the segments of the first and second side it starts and ends at.
    struct SZipLinks {
        SEdgeRef* lower;
        SEdgeRef* upper;
        SEdgeRef* first;
        SEdgeRef* second;
    };

    // Joins a lower row of m segments and an upper row of n by an error term; ties advance
    // the lower row. Each triangle's edge towards the previous one links to it. Swap exchanges
    // corners 0 and 1 (and their edges) of every triangle.
    template <bool Swap>
    void Zip(const SideList& p, std::int32_t m, const SideList& q, std::int32_t n, std::uint16_t lowerClass,
             std::uint16_t upperClass, std::uint16_t firstClass, std::uint16_t secondClass, const SZipLinks& links)
    {
        std::int32_t error = m - n, a = 0, b = 0;
        const std::int32_t steps = m + n;
        std::int32_t previous = -1, previousSlot = -1;
        // Before the swap a triangle's corners are (apex, q[b], p[a]): the edge (q[b], p[a]) back
        // to the previous triangle lies opposite corner 0, or 1 when the corners are swapped.
        constexpr std::int32_t backSlot = Swap ? 1 : 0;
        // The upper row's points were added before the strip: the array does not move here.
        const CVertex* const params = m_mesh.GetParamPoints().data();
        // The direction flags of the back edge: the forward edge of the triangle before.
        std::uint16_t backIso = IsoEdgeFlags(params[std::size_t(q[0])], params[std::size_t(p[0])]);
        for (std::int32_t step = 0; step < steps; ++step) {
            const bool last = step == steps - 1;
            const std::uint16_t apexClass = last ? secondClass : m_classes.interior;
            const std::int32_t c1 = q[std::size_t(b)], c2 = p[std::size_t(a)];
            std::int32_t c0;
            std::uint16_t f1, f2, forwardIso;
            // The row segment this triangle stands on and the slots of its row and forward edges.
            SEdgeRef* row = nullptr;
            std::int32_t rowSlot = 0, forwardSlot = 0;
            if ((error < 0 && b < n) || a >= m) {
                c0 = q[std::size_t(b + 1)];
                const CVertex& apex = params[std::size_t(c0)];
                forwardIso = IsoEdgeFlags(params[std::size_t(c2)], apex);
                f1 = std::uint16_t(apexClass | forwardIso);
                f2 = std::uint16_t(upperClass | IsoEdgeFlags(apex, params[std::size_t(c1)]));
                row = &links.upper[b];
                rowSlot = 2;
                forwardSlot = Swap ? 0 : 1;
                error += 2 * m;
                ++b;
            } else {
                c0 = p[std::size_t(a + 1)];
                const CVertex& apex = params[std::size_t(c0)];
                forwardIso = IsoEdgeFlags(apex, params[std::size_t(c1)]);
                f1 = std::uint16_t(lowerClass | IsoEdgeFlags(params[std::size_t(c2)], apex));
                f2 = std::uint16_t(apexClass | forwardIso);
                row = &links.lower[a];
                rowSlot = Swap ? 0 : 1;
                forwardSlot = 2;
                error -= 2 * n;
                ++a;
            }
            const std::uint16_t f0 = std::uint16_t((step == 0 ? firstClass : m_classes.interior) | backIso);
            backIso = forwardIso;
            // Made whole and added once, into the room taken before: the links below reach
            // earlier triangles through m_base.
            if (m_next >= std::size_t(m_triangleCount))
                throw std::logic_error("structured mesh made other counts than counted");
            CTripel made;
            made.active = 1;
            made.param[0] = Swap ? c1 : c0;
            made.param[1] = Swap ? c0 : c1;
            made.param[2] = c2;
            made.edgeFlags[0] = Swap ? f1 : f0;
            made.edgeFlags[1] = Swap ? f0 : f1;
            made.edgeFlags[2] = f2;
            const std::int32_t index = m_mesh.AddTriangle(std::move(made));
            ++m_next;
            if (step == 0)
                Meet(*links.first, index, backSlot);
            else
                Link(previous, previousSlot, index, backSlot);
            Meet(*row, index, rowSlot);
            if (last)
                Meet(*links.second, index, forwardSlot);
            previous = index;
            previousSlot = forwardSlot;
        }
    }

    CTrirep& m_mesh;
    const CPointGrid& m_knots;
    const CSubdivisionGrid& m_counts;
    SEdgeClasses m_classes;
    std::uint32_t m_nU, m_nV;
    std::vector<std::int32_t> m_gridIndex; // parameter index of every grid point
    std::vector<std::int32_t> m_vFirst;    // first interior point of every v-edge
    std::vector<std::size_t> m_uOffset;    // first segment of every u-edge in m_uSides
    std::vector<std::size_t> m_vOffset;    // first segment of every v-edge in m_vSides
    std::vector<SEdgeRef> m_uSides;        // per segment of the u-edges: the triangle met first
    std::vector<SEdgeRef> m_vSides;
    // The rows between the strips of a cell: the upper row of one strip is the lower row of
    // the next; each is cleared before a strip fills it.
    std::array<SEdgeRef, kMaxSidePoints> m_rowRefs[2];
    SideList m_rowPoints[2]; // the points of those rows
    std::int32_t m_triangleCount;
    std::int32_t m_pointCount;
    std::int32_t m_firstPoint = 0;  // index of the first parameter point made here
    std::span<CVertex> m_points;    // the parameter points made here
    std::size_t m_nextPoint = 0;    // the next of those to set
    std::size_t m_next = 0;         // triangles made so far
    CTripel* m_base = nullptr;      // the mesh's first triangle, for links by index
};

} // namespace

CSubdivisionGrid CSurface::CalcEdgeSubdivisions(const CTridesign& design) const
{
    return CalcEdgeSubdivisions(design, GetKnotGrid(GetTrimmedSpanRange()));
}

CSubdivisionGrid CSurface::CalcEdgeSubdivisions(const CTridesign& design, const CPointGrid& knots) const
{
    const std::uint32_t columns = knots.GetColumns(), rows = knots.GetRows();
    if (columns < 2 || rows < 2)
        return {};
    const std::uint32_t nU = columns - 1, nV = rows - 1;
    CSubdivisionGrid g(columns, rows);
    // The chord tolerance holds inside a cell too: the cell's sides get at least the steps its
    // diagonals (which the triangles' diagonals follow) and its inner iso lines (a quarter, half
    // and three quarters across) ask for. A bend inside the cell or a twist left up to several
    // times the tolerance where only the sides were counted.
    const std::int32_t criteria = design.criteria;
    const double sektol = std::fabs(design.sektol);
    const bool inside = (criteria & TRIDESIGN_SEKTOL) && (criteria & TRIDESIGN_STRAIGHT_EDGES) &&
                        std::fabs(design.trisize) > sektol;
    // The diagonals' steps of every cell first: a side takes at least those of the cells on
    // either side, so its own chord samples are needed only where they may ask for more.
    std::vector<std::int32_t> diagonal(inside ? std::size_t(nU) * nV : 0, 0);
    const auto diagonalOf = [&](std::int64_t j, std::int64_t i) {
        return inside && j >= 0 && i >= 0 && j < std::int64_t(nU) && i < std::int64_t(nV)
                   ? diagonal[std::size_t(i) * nU + std::size_t(j)]
                   : 0;
    };
    if (inside)
        for (std::uint32_t i = 0; i < nV; ++i)
            for (std::uint32_t j = 0; j < nU; ++j) {
                const CVertex& a = knots(j, i);
                const CVertex& c = knots(j + 1, i + 1);
                diagonal[std::size_t(i) * nU + j] =
                    std::max(CalcChordSegments(a, c, sektol),
                             CalcChordSegments(CVertex(c.x, a.y, 0.0), CVertex(a.x, c.y, 0.0), sektol));
            }
    for (std::uint32_t i = 0; i <= nV; ++i)
        for (std::uint32_t j = 0; j <= nU; ++j) {
            if (j < nU)
                g(j, i).u = std::uint8_t(CalcSegmentCount(knots(j, i), knots(j + 1, i), design,
                                                          std::max(diagonalOf(j, std::int64_t(i) - 1), diagonalOf(j, i))));
            if (i < nV)
                g(j, i).v = std::uint8_t(CalcSegmentCount(knots(j, i), knots(j, i + 1), design,
                                                          std::max(diagonalOf(std::int64_t(j) - 1, i), diagonalOf(j, i))));
        }
    if (inside)
        for (std::uint32_t i = 0; i < nV; ++i)
            for (std::uint32_t j = 0; j < nU; ++j) {
                const CVertex& a = knots(j, i);
                const CVertex& c = knots(j + 1, i + 1);
                std::int32_t nu = diagonalOf(j, i);
                std::int32_t nv = nu;
                // Inner lines that cannot ask for more than the sides or the diagonals already
                // have change nothing: they are counted only where their ceiling is above that.
                const bool innerU = InnerLinesMayRaise(true, a, c, sektol, std::max<std::int32_t>(nu, std::min(g(j, i).u, g(j, i + 1).u)));
                const bool innerV = InnerLinesMayRaise(false, a, c, sektol, std::max<std::int32_t>(nv, std::min(g(j, i).v, g(j + 1, i).v)));
                for (const double t : {0.25, 0.5, 0.75}) {
                    const double v = a.y + t * (c.y - a.y), u = a.x + t * (c.x - a.x);
                    if (innerU)
                        nu = std::max(nu, CalcChordSegments(CVertex(a.x, v, 0.0), CVertex(c.x, v, 0.0), sektol));
                    if (innerV)
                        nv = std::max(nv, CalcChordSegments(CVertex(u, a.y, 0.0), CVertex(u, c.y, 0.0), sektol));
                }
                const auto raise = [](std::uint8_t& count, std::int32_t n) {
                    count = std::uint8_t(std::max<std::int32_t>(count, n));
                };
                raise(g(j, i).u, nu);
                raise(g(j, i + 1).u, nu);
                raise(g(j, i).v, nv);
                raise(g(j + 1, i).v, nv);
            }
    BalanceEdgeSubdivisions(g);
    return g;
}

void BalanceEdgeSubdivisions(CSubdivisionGrid& g)
{
    if (g.GetColumns() < 2 || g.GetRows() < 2)
        return;
    const std::uint32_t nU = g.GetColumns() - 1, nV = g.GetRows() - 1;
    // Counts only grow and never pass the larger count of a pair, so the sweeps end.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::uint32_t i = 0; i < nV; ++i)
            for (std::uint32_t j = 0; j < nU; ++j)
                changed = BalanceCell(g, i, j, nU, nV) || changed;
    }
}

SStructuredCounts CountStructuredMesh(const CSubdivisionGrid& g)
{
    SStructuredCounts out;
    const std::uint32_t columns = g.GetColumns(), rows = g.GetRows();
    if (columns < 2 || rows < 2)
        return out;
    const std::uint32_t nU = columns - 1, nV = rows - 1;
    for (std::uint32_t i = 0; i <= nV; ++i)
        for (std::uint32_t j = 0; j <= nU; ++j) {
            out.points += j < nU ? g(j, i).u : 1;
            out.points += i < nV ? std::max(0, g(j, i).v - 1) : 0;
        }
    for (std::uint32_t j = 0; j < nU; ++j)
        for (std::uint32_t i = 0; i < nV; ++i) {
            const std::int32_t nb = g(j, i).u, nt = g(j, i + 1).u, nl = g(j, i).v, nr = g(j + 1, i).v;
            if (!IsMeshable(nb, nt, nl, nr))
                continue;
            const SCellLayout layout = Layout(nb, nt, nl, nr);
            std::int32_t previous = layout.c0;
            for (std::int32_t s = 1; s <= layout.strips; ++s) {
                const std::int32_t c = RowCount(layout, s);
                if (s < layout.strips)
                    out.points += c - 1;
                out.triangles += previous + c;
                previous = c;
            }
        }
    return out;
}

namespace {

// The corners of the triangles and the parameter points of a mesh at one moment, to tell later
// which triangles have changed since: a triangle is the same when it still has the same index,
// corners and corner places.
class SMadeMesh {
public:
    explicit SMadeMesh(const CTrirep& mesh) : m_params(mesh.GetParamPoints().begin(), mesh.GetParamPoints().end())
    {
        m_corners.reserve(mesh.GetTriangles().size());
        for (const CTripel& t : mesh.GetTriangles())
            m_corners.push_back({t.param[0], t.param[1], t.param[2]});
    }

    // The active triangles of the mesh that are new or changed, ascending.
    std::vector<std::int32_t> Changed(const CTrirep& mesh) const
    {
        const auto params = mesh.GetParamPoints();
        std::vector<char> moved(params.size(), 1);
        for (std::size_t p = 0; p < std::min(params.size(), m_params.size()); ++p)
            moved[p] = params[p] == m_params[p] ? 0 : 1;
        const auto tris = mesh.GetTriangles();
        std::vector<std::int32_t> changed;
        for (std::size_t i = 0; i < tris.size(); ++i) {
            const CTripel& t = tris[i];
            if (!t.active)
                continue;
            bool same = i < m_corners.size();
            for (int k = 0; k < 3 && same; ++k) {
                const std::int32_t p = t.param[k];
                same = p == m_corners[i][std::size_t(k)] && p >= 0 && std::size_t(p) < moved.size() && !moved[std::size_t(p)];
            }
            if (!same)
                changed.push_back(std::int32_t(i));
        }
        return changed;
    }

private:
    std::vector<CVertex> m_params;
    std::vector<std::array<std::int32_t, 3>> m_corners;
};

} // namespace

void MarkFaceEdgesAsOuterLoop(CTrirep& mesh)
{
    for (CTripel& t : mesh.Triangles())
        for (std::uint16_t& f : t.edgeFlags)
            if (f & EDGE_PARFACE)
                f |= EDGE_OUTERLOOP;
}

std::unique_ptr<CTrirep> MakeStructuredTrirep(const CTridesign& design, CSurface& surface, SMeshRoom extra)
{
    auto mesh = std::make_unique<CTrirep>();
    mesh->SetDesign(design);
    mesh->SetOwner(&surface);
    mesh->SetColor(surface.GetColor());
    const CPointGrid knots = surface.GetKnotGrid(surface.GetTrimmedSpanRange());
    const CSubdivisionGrid counts = surface.CalcEdgeSubdivisions(mesh->GetDesign(), knots);
    if (!counts.IsEmpty()) {
        const SStructuredCounts n = CountStructuredMesh(counts);
        if (n.points > INT32_MAX || n.triangles > INT32_MAX)
            throw std::length_error("mesh array beyond int32 indices");
        // The room asked for beyond the counts is a wish: capped where the indices end.
        const auto room = [](std::int64_t made, std::int64_t more) {
            return std::int32_t(std::min<std::int64_t>(made + std::max<std::int64_t>(more, 0), INT32_MAX));
        };
        mesh->Reserve(room(n.triangles, extra.triangles), room(n.points, extra.points), 0, 0);
        mesh->PopulateRoom();
        // The builder links the neighbours and marks the iso edges as it makes the triangles.
        CStructuredBuilder(*mesh, knots, counts, EdgeClasses(mesh->GetDesign().criteria), n).Build();
    }
    mesh->Note(ETrirepEvent::Built);
    return mesh;
}

void CSurface::GenTrirep(const CTridesign& design)
{
    if (const CTrirep* mesh = GetTrirep()) {
        if (mesh->IsDesignSufficient(design))
            return;
        DeleteTrirep();
    }
    const TrimType trim = GetTrimType();
    CTridesign copy = design; // held to the lower bounds
    if (trim == TRIM_GENERAL)
        copy.criteria &= ~(TRIDESIGN_EDGE_PARFACE | TRIDESIGN_EDGE_OUTERLOOP);
    const bool trimmed = trim != TRIM_NONE && trim != TRIM_DOMAIN;
    // The trim lines as the mesh takes them, known before the mesh is made so that its arrays
    // are made once with room for the cuts and the refinement after them: growing a large
    // mesh by copies into fresh memory cost more than the cutting itself.
    CTridesign loopDesign = copy;
    loopDesign.criteria &= ~TRIDESIGN_STRAIGHT_EDGES;
    const std::int32_t first = trim == TRIM_DOMAIN_HOLES ? 1 : 0;
    std::vector<CVertexArray> loops;
    std::int64_t loopPoints = 0;
    if (trimmed)
        for (std::int32_t i = first; i < GetTrimLoopCount(); ++i) {
            CVertexArray& loop = loops.emplace_back(*GetTrimLoop(i));
            InsertKnotCrossings(loop, loopDesign);
            SubdividePolyline(loop, loopDesign);
            loopPoints += loop.GetSize();
        }
    // Each loop point splits a triangle in three or an edge's two triangles in four; the
    // refinement along the lines splits about as many again. A mesh that needs more grows.
    const SMeshRoom room {4 * loopPoints, 2 * loopPoints};
    std::unique_ptr<CTrirep> built = MakeStructuredTrirep(copy, *this, room);
    CTrirep* mesh = built.get();
    AddAttachment(MakeTrirepAttachment(std::move(built)));
    if (!trimmed)
        return;
    copy = loopDesign;
    // The structured mesh as made: its cells are counted to the tolerance, so that of it what
    // the cuts, swaps and smoothing leave untouched is not measured again below.
    const SMadeMesh made(*mesh);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        mesh->TrimByLoop(loops[i]);
        if (first + std::int32_t(i) == 0)
            MarkFaceEdgesAsOuterLoop(*mesh);
    }
    mesh->Note(ETrirepEvent::FromSurface);
    mesh->ClassifyRegions();
    // The optimisation evens out what the cuts re-made: the structured mesh away from them is
    // left as the untrimmed face has it (relaxing all of it cost a fine face with a small hole
    // many times its untrimmed mesh and moved points the counts had placed).
    if (mesh->GetDesign().criteria & TRIDESIGN_OPTIMIZE) {
        mesh->SwapPassParam();
        mesh->SmoothPointsNear(made.Changed(*mesh));
        mesh->EvaluatePoints();
        mesh->SwapPass3D();
        mesh->SmoothPointsNear(made.Changed(*mesh));
    }
    // The triangles re-made along the trim lines and the smoothed points have no count of
    // their own behind them: checked against the tolerance here, as the finished mesh.
    if (copy.criteria & TRIDESIGN_SEKTOL)
        RefineToChordTolerance(*mesh, *this, mesh->GetDesign().sektol, made.Changed(*mesh), mesh->GetDesign().tanangle);
    mesh->MarkEdges();
}

CTridesign AutoTridesign(double d)
{
    return CTridesign(std::max(0.001 * d, 0.001), std::max(0.55 * d, 0.01), 0.6108652381980153, 1, TRIDESIGN_DEFAULT);
}

void CSurface::GenTrirepAuto()
{
    const SBox3D box = GetBoundingBox();
    // An empty box (nothing to measure) gives the smallest design rather than an infinite one.
    double d = 0.0;
    if (!box.IsEmpty())
        d = std::sqrt((box.xmax - box.xmin) * (box.xmax - box.xmin) + (box.ymax - box.ymin) * (box.ymax - box.ymin) +
                      (box.zmax - box.zmin) * (box.zmax - box.zmin));
    if (!std::isfinite(d))
        d = 0.0;
    GenTrirep(AutoTridesign(d));
}
