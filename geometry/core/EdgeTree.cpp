#include "geometry/core/EdgeTree.h"

#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Below this the query and the edge count as parallel.
constexpr double kParallelCross = tol::kParallelCross;
// Relative bound (far above the few rounding steps) on how far a cut point of an edge or of the
// query lies off the exact one.
constexpr double kCutRoundOff = tol::kRoundOff;
// Locate steps this far (in the ray's parameter) past each crossing before it casts again.
constexpr double kRestartStep = tol::kWideRounding;

double Cross2D(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Whether [a0, a1] and [b0, b1] (each in either order) share a value, bounds included.
bool RangesOverlap(double a0, double a1, double b0, double b1)
{
    return std::max(a0, a1) >= std::min(b0, b1) && std::max(b0, b1) >= std::min(a0, a1);
}

// Whether q lies within the segment e0-e1 (x and y only).
bool WithinSegment(const CVertex& q, const CVertex& e0, const CVertex& e1)
{
    return (q.x - e1.x) * (q.x - e0.x) + (q.y - e1.y) * (q.y - e0.y) <= 0.0;
}

// The crossing parameter of the whole query with the whole edge (box test, side tests, then the
// crossing of their lines); kNoHit when they do not meet.
double MeetParameter(const CKante& query, const CKante& edge)
{
    const CVertex& q0 = query.lineStart;
    const CVertex& q1 = query.lineEnd;
    const CVertex& e0 = edge.lineStart;
    const CVertex& e1 = edge.lineEnd;
    if (!RangesOverlap(q0.x, q1.x, e0.x, e1.x) || !RangesOverlap(q0.y, q1.y, e0.y, e1.y))
        return CEdgeTree::kNoHit;
    const double lx = q1.x - q0.x;
    const double ly = q1.y - q0.y;
    const double dx = e1.x - e0.x;
    const double dy = e1.y - e0.y;
    // The query's ends against the edge's line, the edge's ends against the query's line: both
    // strictly on one side means no meeting.
    if (Cross2D(dx, dy, q0.x - e0.x, q0.y - e0.y) * Cross2D(dx, dy, q1.x - e0.x, q1.y - e0.y) > 0.0)
        return CEdgeTree::kNoHit;
    if (Cross2D(lx, ly, e0.x - q0.x, e0.y - q0.y) * Cross2D(lx, ly, e1.x - q0.x, e1.y - q0.y) > 0.0)
        return CEdgeTree::kNoHit;
    const double c = lx * dy - ly * dx;
    if (std::fabs(c) > kParallelCross)
        return (dx * (q0.y - e0.y) - dy * (q0.x - e0.x)) / c;
    if (WithinSegment(q0, e0, e1) || WithinSegment(q1, e0, e1))
        return 1.0;
    return CEdgeTree::kNoHit;
}

// Whether [a0, a1] and [b0, b1] (each in either order) come within `slack` of each other.
bool RangesNear(double a0, double a1, double b0, double b1, double slack)
{
    return std::max(a0, a1) + slack >= std::min(b0, b1) && std::max(b0, b1) + slack >= std::min(a0, a1);
}

// The pieces only say which edges lie near the query's piece; whether and where they meet is
// decided on the whole segments, as testing every edge would decide it. The cut points of
// pieces are rounded, so a crossing at a cut may lie just outside both pieces around it: the
// pieces need only come within `slack`. A crossing found here may lie outside the cell.
double LeafFirstHit(const CKantenArray& edges, const CKante& query, const CVertex& a, const CVertex& b, double slack)
{
    double best = CEdgeTree::kNoHit;
    for (const CKante& edge : edges.Edges()) {
        if (!RangesNear(a.x, b.x, edge.pieceStart.x, edge.pieceEnd.x, slack) ||
            !RangesNear(a.y, b.y, edge.pieceStart.y, edge.pieceEnd.y, slack))
            continue;
        best = std::min(best, MeetParameter(query, edge));
    }
    return best;
}

bool LeafAnyHit(const CKantenArray& edges, const CKante& query)
{
    for (const CKante& edge : edges.Edges()) {
        if (MeetParameter(query, edge) != CEdgeTree::kNoHit)
            return true;
    }
    return false;
}

// Whether p lies on an edge of the leaf: exactly on its line and within it.
bool LeafTouches(const CKantenArray& edges, const CVertex& p)
{
    for (const CKante& edge : edges.Edges()) {
        if (!RangesOverlap(p.x, p.x, edge.pieceStart.x, edge.pieceEnd.x) ||
            !RangesOverlap(p.y, p.y, edge.pieceStart.y, edge.pieceEnd.y))
            continue;
        const CVertex& e0 = edge.lineStart;
        const CVertex& e1 = edge.lineEnd;
        if (Cross2D(e1.x - e0.x, e1.y - e0.y, p.x - e0.x, p.y - e0.y) == 0.0 && WithinSegment(p, e0, e1))
            return true;
    }
    return false;
}

// Whether every point of the box lies strictly on one side of the query's line, as the leaf
// tests' side test computes it. That side value rounds monotonically in x and in y, so the
// box's corners bound it for every point inside; corner values too small to square without
// underflow are not trusted (the leaf test multiplies two of them).
bool OnOneSide(const CKante& query, const SBox2D& box)
{
    if (box.IsEmpty())
        return true;
    const CVertex& Q0 = query.lineStart;
    const double lx = query.lineEnd.x - Q0.x;
    const double ly = query.lineEnd.y - Q0.y;
    constexpr double kSafe = tol::kNoUnderflowRoot;
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    for (const double x : {box.xmin, box.xmax})
        for (const double y : {box.ymin, box.ymax}) {
            const double side = Cross2D(lx, ly, x - Q0.x, y - Q0.y);
            lo = std::min(lo, side);
            hi = std::max(hi, side);
        }
    return lo > kSafe || hi < -kSafe;
}

// Low, High: one child. Near: the piece touches the split or comes within the slack of it, so an
// edge meeting it there may lie in either cell: both children, with the whole piece. Cut: the
// piece crosses the split and is cut there.
enum class Descent { Low, High, Near, Cut };

// Which children the query's piece a-b visits at a split. For Cut, `cut` receives the point where
// the query's line meets the split (the piece's first part is a-cut, its second cut-b),
// `firstLow` tells whether the first part lies in the low child and `tCut` is the parameter of
// the split on the query's line.
Descent Descend(const CKante& query, const CVertex& a, const CVertex& b, int axis, double v, double slack,
                CVertex& cut, bool& firstLow, double& tCut)
{
    const double s = a[axis];
    const double e = b[axis];
    if (std::max(s, e) < v - slack)
        return Descent::Low;
    if (std::min(s, e) > v + slack)
        return Descent::High;
    if (!(s < v && v < e) && !(e < v && v < s))
        return Descent::Near;
    const int other = 1 - axis;
    const double ls = query.lineStart[axis];
    const double le = query.lineEnd[axis];
    tCut = (v - ls) / (le - ls);
    cut = CVertex();
    cut[axis] = v;
    cut[other] = query.lineStart[other] + (query.lineEnd[other] - query.lineStart[other]) * (v - ls) / (le - ls);
    firstLow = le > ls;
    return Descent::Cut;
}

// The slack for a query: a bound, far above the few rounding steps, on how far the cut points of
// pieces and of the query's parts lie off the exact ones.
double QuerySlack(const CKante& query)
{
    double size = 0.0;
    for (const CVertex* p : {&query.pieceStart, &query.pieceEnd, &query.lineStart, &query.lineEnd})
        size = std::max({size, std::fabs(p->x), std::fabs(p->y)});
    return size * kCutRoundOff;
}

} // namespace

CEdgeTree::~CEdgeTree()
{
    // Unlink the subtree before it goes, so that a deep tree does not recurse in its destructors.
    std::vector<std::unique_ptr<CEdgeTree>> pending;
    if (m_low)
        pending.push_back(std::move(m_low));
    if (m_high)
        pending.push_back(std::move(m_high));
    while (!pending.empty()) {
        std::unique_ptr<CEdgeTree> node = std::move(pending.back());
        pending.pop_back();
        if (node->m_low)
            pending.push_back(std::move(node->m_low));
        if (node->m_high)
            pending.push_back(std::move(node->m_high));
    }
}

std::unique_ptr<CEdgeTree> CEdgeTree::Build(const CVertexArray& polyline)
{
    auto root = std::make_unique<CEdgeTree>();
    root->BuildNode(std::make_unique<CKantenArray>(polyline));
    return root;
}

void CEdgeTree::BuildNode(std::unique_ptr<CKantenArray> edges)
{
    if (!edges)
        edges = std::make_unique<CKantenArray>();
    m_low.reset();
    m_high.reset();
    m_edges.reset();
    const std::int64_t n = edges->GetSize();
    m_pieceBox = {};
    m_lineBox = {};
    for (const CKante& e : edges->Edges()) {
        m_pieceBox.Add(e.pieceStart);
        m_pieceBox.Add(e.pieceEnd);
        m_lineBox.Add(e.lineStart);
        m_lineBox.Add(e.lineEnd);
    }
    if (n == 0) {
        m_edges = std::move(edges);
        return;
    }
    const auto [mx, my] = edges->MedianXY();
    struct Split {
        std::vector<std::uint8_t> sides;
        std::int64_t low = 0;
        std::int64_t high = 0;
        std::int64_t Larger() const { return std::max(low, high); }
    };
    auto measure = [&](int axis, double value) {
        Split split{edges->ClassifySides(axis, value)};
        for (const std::uint8_t side : split.sides) {
            split.low += side != kSideHigh;
            split.high += side != kSideLow;
        }
        return split;
    };
    Split sx = measure(0, mx);
    Split sy = measure(1, my);
    const bool useY =
        sy.Larger() < sx.Larger() || (sy.Larger() == sx.Larger() && sy.low + sy.high < sx.low + sx.high);
    Split& chosen = useY ? sy : sx;
    if (chosen.Larger() >= n) {
        m_edges = std::move(edges);
        return;
    }
    m_axis = useY ? 1 : 0;
    m_split = useY ? my : mx;
    auto low = std::make_unique<CKantenArray>();
    auto high = std::make_unique<CKantenArray>();
    low->Reserve(chosen.low);
    high->Reserve(chosen.high);
    edges->Distribute(m_axis, m_split, chosen.sides, *low, *high);
    // Free the parent's share before the children take theirs.
    edges.reset();
    sx = {};
    sy = {};
    m_low = std::make_unique<CEdgeTree>();
    m_low->BuildNode(std::move(low));
    m_high = std::make_unique<CEdgeTree>();
    m_high->BuildNode(std::move(high));
}

double CEdgeTree::FirstHit(const CKante& query) const
{
    // The parts of the query cut in the descent may lie a few rounding steps off its box: skip
    // only cells that are clearly apart from it.
    return FirstHitWithin(query, query.pieceStart, query.pieceEnd, QuerySlack(query));
}

double CEdgeTree::FirstHitWithin(const CKante& query, const CVertex& a, const CVertex& b, double slack) const
{
    if (std::max(a.x, b.x) + slack < m_pieceBox.xmin || std::min(a.x, b.x) - slack > m_pieceBox.xmax ||
        std::max(a.y, b.y) + slack < m_pieceBox.ymin || std::min(a.y, b.y) - slack > m_pieceBox.ymax)
        return kNoHit;
    if (m_edges)
        return LeafFirstHit(*m_edges, query, a, b, slack);
    CVertex cut;
    bool firstLow = false;
    double tCut = 0.0;
    switch (Descend(query, a, b, m_axis, m_split, slack, cut, firstLow, tCut)) {
    case Descent::Low:
        return m_low->FirstHitWithin(query, a, b, slack);
    case Descent::High:
        return m_high->FirstHitWithin(query, a, b, slack);
    case Descent::Near:
        return std::min(m_low->FirstHitWithin(query, a, b, slack), m_high->FirstHitWithin(query, a, b, slack));
    case Descent::Cut:
        break;
    }
    // The part nearer the query's start first: a hit before the split is the nearest one. A hit
    // it found past the split (its edge reaches on beyond the cell, or runs along the query)
    // may still lose to one in the second part.
    const double t = (firstLow ? m_low : m_high)->FirstHitWithin(query, a, cut, slack);
    if (t <= tCut)
        return t;
    return std::min(t, (firstLow ? m_high : m_low)->FirstHitWithin(query, cut, b, slack));
}

int CEdgeTree::AnyHit(const CKante& query) const
{
    SBox2D queryBox;
    queryBox.Add(query.lineStart);
    queryBox.Add(query.lineEnd);
    return AnyHitWithin(query, query.pieceStart, query.pieceEnd, queryBox, QuerySlack(query));
}

int CEdgeTree::AnyHitWithin(const CKante& query, const CVertex& a, const CVertex& b, const SBox2D& queryBox,
                            double slack) const
{
    // The leaf test compares whole edges with the whole query, which the descent never changes:
    // a node whose edges' box misses the query's, or lies wholly on one side of its line, holds
    // no hit.
    if (queryBox.xmax < m_lineBox.xmin || queryBox.xmin > m_lineBox.xmax || queryBox.ymax < m_lineBox.ymin ||
        queryBox.ymin > m_lineBox.ymax || OnOneSide(query, m_lineBox))
        return 0;
    if (m_edges)
        return LeafAnyHit(*m_edges, query) ? 1 : 0;
    CVertex cut;
    bool firstLow = false;
    double tCut = 0.0;
    switch (Descend(query, a, b, m_axis, m_split, slack, cut, firstLow, tCut)) {
    case Descent::Low:
        return m_low->AnyHitWithin(query, a, b, queryBox, slack);
    case Descent::High:
        return m_high->AnyHitWithin(query, a, b, queryBox, slack);
    case Descent::Near:
        return m_low->AnyHitWithin(query, a, b, queryBox, slack) || m_high->AnyHitWithin(query, a, b, queryBox, slack)
                   ? 1
                   : 0;
    case Descent::Cut:
        break;
    }
    if ((firstLow ? m_low : m_high)->AnyHitWithin(query, a, cut, queryBox, slack))
        return 1;
    return (firstLow ? m_high : m_low)->AnyHitWithin(query, cut, b, queryBox, slack);
}

bool CEdgeTree::Touches(const CVertex& p) const
{
    if (m_edges)
        return LeafTouches(*m_edges, p);
    // A point on the split belongs to both cells: edges touching it from either side count.
    const double c = p[m_axis];
    if (c <= m_split && m_low->Touches(p))
        return true;
    return c >= m_split && m_high->Touches(p);
}

int CEdgeTree::Locate(const CVertex& p, double xmax, double ymax) const
{
    // The ray's crossing at the point itself may round to just below 1 and pass for one on the
    // way: whether the point lies on an edge is asked exactly, first.
    if (Touches(p))
        return 0;
    // The ray comes in from the nearest side of the box, from just outside it.
    const double toBottom = std::fabs(p.y);
    const double toTop = std::fabs(p.y - ymax);
    const double toLeft = std::fabs(p.x);
    const double toRight = std::fabs(p.x - xmax);
    const double g = std::min(toRight, toLeft);
    CVertex start;
    if (toBottom < std::min(toTop, g))
        start = CVertex(p.x, -1.0, p.z);
    else if (g > toTop)
        start = CVertex(p.x, ymax + 1.0, p.z);
    else if (toRight <= toLeft)
        start = CVertex(xmax + 1.0, p.y, p.z);
    else
        start = CVertex(-1.0, p.y, p.z);

    double m = FirstHit(CKante(start, p));
    if (m > 1.5)
        return -1;
    std::int64_t hits = 0;
    while (m < 1.0) {
        ++hits;
        // A crossing computed a rounding error before the start must not step back.
        const double u = std::max(m, 0.0) + kRestartStep;
        CVertex next = u >= 1.0 ? p : start + (p - start) * u;
        // A step too small to move the start would find the same crossing again for ever: the
        // rest of the ray is shorter than rounding, so the point itself is next.
        if (next == start)
            next = p;
        start = next;
        m = FirstHit(CKante(start, p));
        if (m > 1.5)
            return hits % 2 == 1 ? 1 : -1;
    }
    return 0;
}
