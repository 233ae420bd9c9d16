/*
 * Traces the curve on which a Bezier patch meets the plane z = 0, as polylines of surface
 * parameters. SectionPatch copies the z values of the net into an SGrid and CSubdivider halves it
 * until the corner signs alone tell which edges the curve crosses. Cell then finds the crossings
 * and starts, extends, joins or closes polylines in the caller's list. PlaneCut refines each new
 * piece by inserting nodes that are projected back onto the plane. The list is carried from patch
 * to patch, so the left and lower neighbours must be processed first for their open ends to be
 * found.
 */
#include "geometry/surfaces/PlaneCut.h"

#include "foundation/Diagnostics.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/Line.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Patch.h"

#include <algorithm>
#include <cmath>

namespace plane_cut {

namespace {

// A cut node this near (in parameters) to a cell edge lies on it.
constexpr double kOnEdge = tol::kWideRounding;
// Slopes of the cut function bounded away from zero, so that a Newton step stays finite.
constexpr double kMinSlope = tol::kRounding;
// Added to lengths and curvatures of a degenerate patch so the step sizes stay finite.
constexpr double kFinite = tol::kWideLengthRounding;
// Keeps the cancel ratio of two opposite directions finite.
constexpr double kOpposite = tol::kOppositeRounding;
constexpr double kMinLocalStepFraction = 0.007813; // about 1/128 of a patch
// A piece of a cut that crosses less than a hundredth of a patch's steps is not refined.
constexpr double kMinCrossingFraction = 0.01;
// Two tangents whose cross product (the sine between them) is below this meet at no corner.
constexpr double kCornerSineFraction = 0.001; // of a right angle's sine: a kink below 0.06 degree
// Counted per PlaneCut call, thus per piece; once it is reached the loop walks on to the exit
// without inserting.
constexpr int kMaxInsertions = 100;
constexpr int kMaxSubdivision = 40;        // halvings of one cell; far below any real need

// Bernstein coefficients of z over a rectangle of the patch: c[row][column], rows along v.
struct SGrid {
    // At most 15 each, as c holds 16 coefficients a side; SectionPatch turns larger nets away.
    int p = 0, q = 0; // degrees in u (columns - 1) and v (rows - 1)
    double c[16][16];
};

// Zero counts as positive, so a coefficient that halving brings to exactly 0 still has a definite
// side.
int Sign(double x)
{
    return x < 0.0 ? -1 : 1;
}

// Whether the sequence changes sign and later returns to its first sign.
template <class At>
bool ChangesTwice(int n, At at)
{
    const int s0 = Sign(at(0));
    bool changed = false;
    for (int j = 1; j <= n; ++j) {
        // The signs + - - + return true at the last +, while + - - stays false: one change means a
        // single crossing, which the end signs already show.
        if (Sign(at(j)) != s0)
            changed = true;
        else if (changed)
            return true;
    }
    return false;
}

// de Casteljau halving of n + 1 coefficients read with stride into left and right.
void Halve(const double* in, int n, std::ptrdiff_t stride, double* left, double* right)
{
    double w[16] = {}; // zeroed only to quiet -O3, which cannot see that n stays below 16
    // With the coefficients 0, 4, 8 the rounds give w = 2, 6 and then 4: left becomes 0, 2, 4 and
    // right 4, 6, 8, sharing the value at the middle.
    for (int i = 0; i <= n; ++i)
        w[i] = in[i * stride];
    left[0] = w[0];
    right[n * stride] = w[n];
    for (int k = 1; k <= n; ++k) {
        for (int i = 0; i <= n - k; ++i)
            w[i] = 0.5 * (w[i] + w[i + 1]);
        left[k * stride] = w[0];
        right[(n - k) * stride] = w[n - k];
    }
}

void SplitU(const SGrid& g, SGrid& left, SGrid& right)
{
    left.p = right.p = g.p;
    left.q = right.q = g.q;
    for (int r = 0; r <= g.q; ++r)
        Halve(g.c[r], g.p, 1, left.c[r], right.c[r]);
}

void SplitV(const SGrid& g, SGrid& low, SGrid& high)
{
    low.p = high.p = g.p;
    low.q = high.q = g.q;
    // Stride 16 is the row length of c, so a step goes to the same column of the next row whatever
    // the degree.
    for (int col = 0; col <= g.p; ++col)
        Halve(&g.c[0][col], g.q, 16, &low.c[0][col], &high.c[0][col]);
}

double Cross2(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Unit local tangent of a node (its stored tangent is in surface parameters).
CVertex LocalTangent(const SCutNode& n, double su, double sv)
{
    // Undoes the scaling by the spans that PlaneCut applies when it stores a tangent: with su = 2
    // and sv = 1 a stored (1.2, 0.8) gives (0.6, 0.8). A vector too short to have a direction is
    // returned unnormalized.
    double x = n.du / su, y = n.dv / sv;
    const double len = std::sqrt(x * x + y * y);
    if (len >= tol::kNoDirection) {
        x /= len;
        y /= len;
    }
    return CVertex(x, y, 0.0);
}

// Maps the surface parameters of one patch to its local 0 .. 1 range: with uA = 2 and uB = 4, u =
// 3 becomes 0.5. Both spans must be nonzero.
struct SPatchFrame {
    const CPatch& patch;
    double uA, vA, uB, vB;
    double Su() const { return uB - uA; }
    double Sv() const { return vB - vA; }
    CVertex Local(const SCutNode& n) const { return CVertex((n.u - uA) / Su(), (n.v - vA) / Sv(), 0.0); }
};

// Lives for one patch but works on the caller's list, whose polylines may come from earlier
// patches. The patch, the steps and the list are held by reference and must outlive it.
class CSubdivider {
public:
    CSubdivider(const CPatch& patch, double uA, double vA, double uB, double vB, const SCutSteps& steps,
                CCutList& list)
        : m_frame{patch, uA, vA, uB, vB}, m_steps(steps), m_list(list)
    {
    }

    // The grid g covers the rectangle a .. b by c .. d in surface parameters. While first or below
    // is set, a crossing of the left or bottom edge starts a new polyline; otherwise an existing
    // end is looked up there. Halves are therefore visited left before right and low before high,
    // and the later half gets the flag of the shared edge cleared.
    void Run(const SGrid& g, double a, double b, double c, double d, bool first, bool below, int depth)
    {
        // A cell that is still undecided at this depth is dropped and adds nothing to the list.
        if (depth > kMaxSubdivision)
            return;
        const bool rowTwice = [&] {
            for (int r = 0; r <= g.q; ++r)
                if (ChangesTwice(g.p, [&](int j) { return g.c[r][j]; }))
                    return true;
            return false;
        }();
        if (rowTwice) {
            SGrid l, r;
            SplitU(g, l, r);
            const double m = 0.5 * (a + b);
            Run(l, a, m, c, d, first, below, depth + 1);
            Run(r, m, b, c, d, false, below, depth + 1);
            return;
        }
        const bool columnTwice = [&] {
            for (int col = 0; col <= g.p; ++col)
                if (ChangesTwice(g.q, [&](int j) { return g.c[j][col]; }))
                    return true;
            return false;
        }();
        if (columnTwice) {
            SGrid lo, hi;
            SplitV(g, lo, hi);
            const double m = 0.5 * (c + d);
            Run(lo, a, b, c, m, first, below, depth + 1);
            Run(hi, a, b, m, d, first, false, depth + 1);
            return;
        }
        const double sAC = g.c[0][0], sAD = g.c[g.q][0], sBC = g.c[0][g.p], sBD = g.c[g.q][g.p];
        // No row or column returns to its first sign here. Corners of one strict sign therefore
        // force the border columns, and through them every row, to that sign, so neither an edge
        // crossing nor a closed loop inside can be missed.
        if ((sAC >= 0 && sAD >= 0 && sBC >= 0 && sBD >= 0) || (sAC <= 0 && sAD <= 0 && sBC <= 0 && sBD <= 0))
            return;
        // Diagonal corners agree and neighbours differ, so all four edges are crossed and the
        // signs cannot tell which crossings belong together. The quarters are run lower row first,
        // left to right, so that ends exist before they are looked up.
        if (Sign(sAC) == Sign(sBD) && Sign(sAD) == Sign(sBC) && Sign(sAC) != Sign(sAD)) {
            SGrid l, r, q00, q01, q10, q11;
            SplitU(g, l, r);
            SplitV(l, q00, q01);
            SplitV(r, q10, q11);
            const double mu = 0.5 * (a + b), mv = 0.5 * (c + d);
            Run(q00, a, mu, c, mv, first, below, depth + 1);
            Run(q10, mu, b, c, mv, false, below, depth + 1);
            Run(q01, a, mu, mv, d, first, false, depth + 1);
            Run(q11, mu, b, mv, d, false, false, depth + 1);
            return;
        }
        Cell(g, a, b, c, d, first, below, sAC, sAD, sBC, sBD);
    }

private:
    struct SEnd {
        CCutList::iterator line;
        CCutPolyline::iterator node;
        bool atFront = false;
    };

    // Expects a sign change along the chosen border row or column; Run has made sure there is no
    // second one. The result lies in surface parameters, as t0 and t1 are the cell's bounds.
    double Root(const SGrid& g, bool alongU, int index, double t0, double t1) const
    {
        double e[16];
        const int n = alongU ? g.p : g.q;
        for (int j = 0; j <= n; ++j)
            e[j] = alongU ? g.c[index][j] : g.c[j][index];
        return Bezsolve(e, n, t0, t1);
    }

    // A polyline of the list whose first node, or else last node, lies on the edge (u fixed
    // at `fixed` for a left edge, v for a bottom edge) within [lo, hi] of the other parameter.
    bool FindEnd(bool leftEdge, double fixed, double lo, double hi, SEnd& end)
    {
        const auto on = [&](const SCutNode& n) {
            const double f = leftEdge ? n.u : n.v, o = leftEdge ? n.v : n.u;
            return std::fabs(f - fixed) < kOnEdge && o >= lo - kOnEdge && o <= hi + kOnEdge;
        };
        for (auto it = m_list.begin(); it != m_list.end(); ++it) {
            if (it->empty())
                continue;
            // The front is tested first, so a polyline of a single node is reported as atFront;
            // Cell treats that case by its size.
            if (on(it->front())) {
                end = {it, it->begin(), true};
                return true;
            }
            if (on(it->back())) {
                end = {it, std::prev(it->end()), false};
                return true;
            }
        }
        return false;
    }

    SCutNode Node(double u, double v) const
    {
        SCutNode n;
        n.u = u;
        n.v = v;
        return n;
    }

    void Cut(CCutPolyline& line, CCutPolyline::iterator from)
    {
        PlaneCut(m_frame.patch, m_frame.uA, m_frame.vA, m_frame.uB, m_frame.vB, m_steps, line, from);
    }

    // Run passes on cells with one or two separate changes of sign around the corners, never four.
    // Polylines are directed so that, with u to the right and v up, positive z lies on their
    // right; the sign tests below keep to this.
    void Cell(const SGrid& g, double a, double b, double c, double d, bool first, bool below, double sAC,
              double sAD, double sBC, double sBD)
    {
        const bool left = sAD * sAC < 0, bottom = sBC * sAC < 0, top = sBD * sAD < 0, right = sBD * sBC < 0;
        SEnd leftEnd, bottomEnd;
        bool hasLeft = false, hasBottom = false;
        if (left) {
            const double vr = Root(g, false, 0, c, d);
            if (first) {
                m_list.emplace_back(CCutPolyline{Node(a, vr)});
                leftEnd = {std::prev(m_list.end()), m_list.back().begin(), true};
                hasLeft = true;
            } else if (FindEnd(true, a, c, d, leftEnd)) {
                hasLeft = true;
                // Only an end on the patch's own border can stem from a neighbour with another
                // tangent. An end on an inner subdivision line was computed from this same patch
                // and keeps its tangent.
                if (std::fabs(a - m_frame.uA) < tol::kParamConfusion)
                    leftEnd.node->tangentKnown = 0; // taken again from this patch
            }
        }
        if (bottom) {
            const double ur = Root(g, true, 0, a, b);
            if (below) {
                // leftEnd is kept across this insertion, so the list must be a container whose
                // iterators survive growth.
                m_list.emplace_back(CCutPolyline{Node(ur, c)});
                bottomEnd = {std::prev(m_list.end()), m_list.back().begin(), true};
                hasBottom = true;
            } else if (FindEnd(false, c, a, b, bottomEnd)) {
                hasBottom = true;
                if (std::fabs(c - m_frame.vA) < tol::kParamConfusion)
                    bottomEnd.node->tangentKnown = 0;
            }
        }
        if (!hasLeft && !hasBottom) {
            // A curve that starts in this cell: from the top edge to the right edge.
            if (!top || !right)
                return;
            const SCutNode t = Node(Root(g, true, g.q, a, b), d);
            const SCutNode r = Node(b, Root(g, false, g.p, c, d));
            // The curve clips the corner by less than the parameter tolerance; such a piece would
            // be a polyline of two coinciding nodes.
            if (std::fabs(t.u - r.u) + std::fabs(t.v - r.v) < tol::kParamConfusion)
                return;
            m_list.emplace_back(sBD < 0 ? CCutPolyline{t, r} : CCutPolyline{r, t});
            Cut(m_list.back(), m_list.back().begin());
            return;
        }
        if (hasLeft && hasBottom) {
            if (leftEnd.line == bottomEnd.line) {
                CCutPolyline& line = *leftEnd.line;
                // Taken before the first node is appended again, so that Cut refines the closing
                // piece from the old last node to the copy.
                const auto last = std::prev(line.end());
                line.push_back(line.front()); // the curve closes
                Cut(line, last);
                return;
            }
            // Join so that the curve runs on: the first part ends at its node here, the
            // second starts at its node here.
            SEnd firstPart = sAC < 0 ? bottomEnd : leftEnd;
            // With a negative corner (a, c) the curve runs from the bottom edge to the left edge,
            // with a positive one the other way round.
            SEnd secondPart = sAC < 0 ? leftEnd : bottomEnd;
            if (firstPart.atFront && firstPart.line->size() > 1)
                firstPart.line->reverse();
            if (!secondPart.atFront && secondPart.line->size() > 1)
                secondPart.line->reverse();
            // Splicing moves the nodes without copying them, so joint stays valid and its
            // successor becomes the first node of the second part. The emptied polyline is erased
            // only after that.
            const auto joint = std::prev(firstPart.line->end());
            firstPart.line->splice(firstPart.line->end(), *secondPart.line);
            m_list.erase(secondPart.line);
            Cut(*firstPart.line, joint);
            return;
        }
        const SEnd& entry = hasLeft ? leftEnd : bottomEnd;
        SCutNode exit;
        double farSign;
        if (top) {
            exit = Node(Root(g, true, g.q, a, b), d);
            farSign = sBD;
        } else if (right) {
            exit = Node(b, Root(g, false, g.p, c, d));
            farSign = sBC;
        } else {
            // The other crossing is on the left or bottom edge, where no polyline end was found to
            // join.
            return;
        }
        CCutPolyline& line = *entry.line;
        // A polyline of one node takes its direction from the signs; a longer one grows at
        // the end where the curve entered.
        const bool atFront = line.size() == 1 ? farSign < 0 : entry.atFront;
        // Either way Cut receives the earlier node of the new piece: the exit itself when it is
        // put in front, the former last node when it is appended.
        if (atFront) {
            line.push_front(exit);
            Cut(line, line.begin());
        } else {
            const auto last = std::prev(line.end());
            line.push_back(exit);
            Cut(line, last);
        }
    }

    SPatchFrame m_frame;
    const SCutSteps& m_steps;
    CCutList& m_list;
};

CVertex Cubic(const CVertex (&b)[4], double t)
{
    const double s = 1.0 - t;
    const double w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
    return CVertex(w0 * b[0].x + w1 * b[1].x + w2 * b[2].x + w3 * b[3].x,
                   w0 * b[0].y + w1 * b[1].y + w2 * b[2].y + w3 * b[3].y, 0.0);
}

// Bernstein weights of degree 2 on the differences of the control points. Its length is not
// normalized, which LineSearch tolerates because the length cancels in its step.
CVertex CubicDeriv(const CVertex (&b)[4], double t)
{
    const double s = 1.0 - t;
    const double w0 = 3 * s * s, w1 = 6 * s * t, w2 = 3 * t * t;
    return CVertex(w0 * (b[1].x - b[0].x) + w1 * (b[2].x - b[1].x) + w2 * (b[3].x - b[2].x),
                   w0 * (b[1].y - b[0].y) + w1 * (b[2].y - b[1].y) + w2 * (b[3].y - b[2].y), 0.0);
}

// Walks from the guess point along the guess curve's normal onto z = 0.
CVertex LineSearch(const CPatch& patch, const CVertex& start, const CVertex& g)
{
    CVertex x = start;
    const double nx = -g.y, ny = g.x;
    for (int step = 0; step < 50; ++step) {
        const CVertex p = patch.Evaluate(x.x, x.y);
        const CVektor su = patch.GetDerivU(x.x, x.y), sv = patch.GetDerivV(x.x, x.y);
        // Slope of z along the normal (nx, ny), so f n is the Newton step that brings z to 0 at
        // first order: with z = 0.2, normal (0, 1) and sv.z = 0.5, f is -0.4 and z falls by 0.2.
        double r = nx * su.z + ny * sv.z;
        if (std::fabs(r) < kMinSlope)
            r = r < 0 ? -kMinSlope : kMinSlope;
        const double f = -p.z / r;
        x.x += f * nx;
        x.y += f * ny;
        if (std::fabs(f * nx) + std::fabs(f * ny) < tol::kParamConfusion)
            return x;
    }
    // A worker thread opens no dialog: the text goes to the log and the output pane.
    ReportDiagnostic(CString("Plcut2: Keine Konvergenz."));
    return x;
}

double Dot2(const CVertex& a, const CVertex& b)
{
    return a.x * b.x + a.y * b.y;
}

// A zero vector comes back unchanged, so dot products with it are 0 and no division by zero
// occurs.
CVertex Unit2(double x, double y)
{
    const double len = std::sqrt(x * x + y * y);
    return len > 0.0 ? CVertex(x / len, y / len, 0.0) : CVertex(x, y, 0.0);
}

} // namespace

// Takes the curvature at the patch centre as typical of the whole patch. The net must not be
// empty, since the unsigned degrees would wrap around.
SCutSteps ComputeSteps(const CPatch& patch)
{
    CVektor d[5];
    patch.GetDerivs(0.5, 0.5, d);
    const CVektor &su = d[0], &suu = d[1], &sv = d[2], &svv = d[3];
    const double ku = su.Cross(suu).Length() / (std::pow(su.Length(), 3) + kFinite) + kFinite;
    const double kv = sv.Cross(svv).Length() / (std::pow(sv.Length(), 3) + kFinite) + kFinite;
    const CPointGrid& net = patch.GetNet();
    const std::uint32_t p = net.GetColumns() - 1, q = net.GetRows() - 1;
    SCutSteps s;
    s.w = ((net(p, 0) - net(0, 0)).Length() + (net(p, q) - net(0, q)).Length()) / 2 + kFinite;
    s.z = ((net(0, q) - net(0, 0)).Length() + (net(p, q) - net(p, 0)).Length()) / 2 + kFinite;
    // The smaller of a limit from the speed and one from the curvature: |su| = 100, ku = 0.002 and
    // w = 100 give min(10, 20 / 100) = 0.2 of the patch.
    s.uStep = std::min(1000.0 / (su.Length() + kFinite), std::sqrt(0.8 / ku) / s.w);
    s.vStep = std::min(1000.0 / (sv.Length() + kFinite), std::sqrt(0.8 / kv) / s.z);
    s.a = 0.1414213562373095 / s.z;
    s.b = 0.1414213562373095 / s.w;
    return s;
}

// Newton iteration from (x, y), clamped to the patch. The iterations value is the index of the
// step that fell below the tolerance, or 50 without convergence. The test looks at the unclamped
// step, so a point held at the border by the clamp runs to 50.
CVertex ProjectToPlane(const CPatch& patch, double x, double y, int& iterations)
{
    for (int it = 0; it < 50; ++it) {
        CVektor d[3];
        patch.GetDerivsAndNormal(x, y, d);
        const CVertex p = patch.Evaluate(x, y);
        const CVektor& n = d[2];
        // A tangent plane parallel to z = 0 has no descent: the step stays bounded.
        const double h = std::max(n.x * n.x + n.y * n.y, kMinSlope);
        // Moves within the tangent plane along its steepest line until z is 0: the normal (0.6, 0,
        // 0.8) and z = 0.3 give h = 0.36 and the shift (0.4, 0, -0.3), which is perpendicular to
        // the normal. Solve3x3 turns the shift into parameter steps.
        const CVektor correction = CVektor(n.x * n.z, n.y * n.z, -h) * (p.z / h);
        const CVertex s = Solve3x3(d[0], d[1], n, correction);
        x = std::clamp(x + s.x, 0.0, 1.0);
        y = std::clamp(y + s.y, 0.0, 1.0);
        if (std::fabs(s.x) + std::fabs(s.y) < tol::kParamConfusion) {
            iterations = it;
            return CVertex(x, y, 0.0);
        }
    }
    iterations = 50;
    return CVertex(x, y, 0.0);
}

CVertex SectionTangent(const CPatch& patch, double x, double y)
{
    CVektor d[3];
    patch.GetDerivsAndNormal(x, y, d);
    // Perpendicular to the surface normal and to the z axis, hence tangent to the surface and to
    // the plane at once.
    const CVektor rhs = d[2].Cross(CVektor(0.0, 0.0, 1.0));
    const CVertex s = Solve3x3(d[0], d[1], d[2], rhs);
    const double sq = s.x * s.x + s.y * s.y;
    // Where the tangent plane is parallel to z = 0 the cross product vanishes and no direction
    // exists. The negated comparison also catches NaN.
    if (!(sq > tol::kNoDirection))
        return CVertex(s.x, s.y, 0.0);
    const double len = std::sqrt(sq);
    return CVertex(s.x / len, s.y / len, 0.0);
}

// The flags firstInRow and rowBelowEmpty say that no polyline ends are to be expected on the left
// or bottom border. Nets with fewer than 2 or more than 16 points in a direction are ignored.
void SectionPatch(const CPatch& patch, bool firstInRow, bool rowBelowEmpty, double uA, double vA, double uB,
                  double vB, double g, CCutList& list)
{
    const CPointGrid& net = patch.GetNet();
    if (net.IsEmpty() || net.GetColumns() < 2 || net.GetRows() < 2 || net.GetColumns() > 16 || net.GetRows() > 16)
        return;
    SGrid grid;
    grid.p = static_cast<int>(net.GetColumns()) - 1;
    grid.q = static_cast<int>(net.GetRows()) - 1;
    double largest = -1.0;
    for (int r = 0; r <= grid.q; ++r)
        for (int c = 0; c <= grid.p; ++c) {
            double z = net(std::uint32_t(c), std::uint32_t(r)).z;
            // Patches that share border coefficients shift them alike and so find the same
            // crossing. Only the copy in grid is changed; PlaneCut works on the patch itself.
            if (std::fabs(z) < g)
                z = -g; // nothing lies exactly on the plane
            grid.c[r][c] = z;
            largest = std::max(largest, z);
        }
    // A Bezier patch stays within the range of its coefficients, so without a positive one it
    // never rises above the plane. Patches wholly above it are turned away by the corner test in
    // Run.
    if (!(largest > 0.0))
        return;
    const SCutSteps steps = ComputeSteps(patch);
    CSubdivider(patch, uA, vA, uB, vB, steps, list).Run(grid, uA, uB, vA, vB, firstInRow, rowBelowEmpty, 0);
}

// Refines only the piece from entry to the node after it; both of these nodes keep their
// positions.
void PlaneCut(const CPatch& patch, double uA, double vA, double uB, double vB, const SCutSteps& steps,
              CCutPolyline& polyline, CCutPolyline::iterator entry)
{
    if (entry == polyline.end() || std::next(entry) == polyline.end())
        return;
    // A flat patch meets the plane in a straight line, which the two end nodes already describe.
    if (patch.IsPlanar())
        return;
    const SPatchFrame frame{patch, uA, vA, uB, vB};
    const double su = frame.Su(), sv = frame.Sv();
    SCutNode& n0 = *entry;
    const CCutPolyline::iterator exitIt = std::next(entry);
    SCutNode& n1 = *exitIt;
    const CVertex c0 = frame.Local(n0), c1 = frame.Local(n1);
    const double chord = std::hypot(c1.x - c0.x, c1.y - c0.y);
    if (chord < kMinLocalStepFraction || std::fabs(c1.y - c0.y) * steps.z + std::fabs(c1.x - c0.x) * steps.w < kMinCrossingFraction)
        return;
    // The t values order the nodes within this piece alone; a node shared with the next piece gets
    // a new value there.
    n0.t = 0.0;
    n1.t = 1.0;
    for (SCutNode* n : {&n0, &n1}) {
        if (n->tangentKnown)
            continue;
        const CVertex local = frame.Local(*n);
        const CVertex t = SectionTangent(patch, local.x, local.y);
        n->du = t.x * su;
        n->dv = t.y * sv;
        n->tangentKnown = 1;
    }
    const CVertex t0 = LocalTangent(n0, su, sv), t1 = LocalTangent(n1, su, sv);

    CVertex guess[4] = {c0, c0, c1, c1};
    bool fromCorner = false;
    if (std::fabs(Cross2(t0.x, t0.y, t1.x, t1.y)) > kCornerSineFraction) {
        const CVertex x = ClosestPointOfLines(SLine{c0, t0 - CVertex()}, SLine{c1, t1 - CVertex()}, 3);
        // Negative when the angle at the corner exceeds a right angle. For ends (0, 0) and (1, 0)
        // the corner (0.5, 0.2) gives -0.21 and is used, while (0.5, 1) gives 0.75 and is too far
        // off the chord.
        if ((x.x - c0.x) * (x.x - c1.x) + (x.y - c0.y) * (x.y - c1.y) < 0) {
            // The handles lie 65 percent of the way from the ends to the corner, here (0.325,
            // 0.13) and (0.675, 0.13) for the corner (0.5, 0.2).
            guess[1] = x - (x - c0) * 0.35;
            guess[2] = x - (x - c1) * 0.35;
            fromCorner = true;
        }
    }
    if (!fromCorner) {
        guess[1] = c0 + (t0 - CVertex()) * (chord / 3);
        guess[2] = c1 - (t1 - CVertex()) * (chord / 3);
    }

    int inserted = 0;
    CCutPolyline::iterator p = entry;
    // Bisects from left to right: after an insertion p stays, so the next pass looks at p and the
    // new node; p moves on only when a piece is accepted.
    while (p != exitIt) {
        const CCutPolyline::iterator q = std::next(p);
        const CVertex lp = frame.Local(*p), lq = frame.Local(*q);
        const double dx = lq.x - lp.x, dy = lq.y - lp.y;
        const double dt = q->t - p->t;
        const double len = std::hypot(dx, dy);
        bool insert = false;
        // Halving from 1 reaches dt = 1/128 = 0.0078125, just below the limit, so a piece of 1/64
        // is the shortest that can still be split.
        if (!(dt < kMinLocalStepFraction || std::fabs(dx) + std::fabs(dy) < kMinLocalStepFraction) && inserted < kMaxInsertions) {
            insert = true;
            // A piece longer than the allowed step is split whatever its tangents say.
            if (std::fabs(dx) / steps.uStep + std::fabs(dy) / steps.vStep < 1) {
                const CVertex ch = Unit2(dx, dy);
                const CVertex tp = LocalTangent(*p, su, sv), tq = LocalTangent(*q, su, sv);
                const double m = std::min(Dot2(ch, tp), Dot2(ch, tq));
                if (m < 0) {
                    // The chord runs against a tangent, so the piece is split unless its length is
                    // too small: dx = dy = 0.005 passes the sum test above with 0.01 but has a
                    // length of only 0.0071.
                    insert = !(len < kMinLocalStepFraction);
                } else {
                    const double mean = (Dot2(ch, tp) + Dot2(ch, tq)) / 2;
                    if (mean > 0.99) {
                        insert = false;
                    } else {
                        // The cotangent of half the angle whose cosine is mean, so straighter
                        // pieces may be longer: mean = 0.6 gives k = 2. The branch above keeps 1 -
                        // mean away from zero.
                        const double k = std::sqrt((1 + mean) / (1 - mean));
                        if (k * steps.a > std::fabs(dx) && k * steps.b > std::fabs(dy))
                            insert = false;
                    }
                }
            }
        }
        if (!insert) {
            p = q;
            continue;
        }
        const double tm = (p->t + q->t) / 2;
        const CVertex g = Cubic(guess, tm);
        int iterations = 0;
        CVertex x = ProjectToPlane(patch, g.x, g.y, iterations);
        // The projection was slow and ended more than half a patch from the guess, probably on
        // another branch of the cut; the search restarts from the guess and stays on its normal.
        if (iterations > 5 && std::hypot(x.x - g.x, x.y - g.y) > 0.5)
            x = LineSearch(patch, g, CubicDeriv(guess, tm));
        const CVertex tx = SectionTangent(patch, x.x, x.y);
        bool cancel = false;
        // While nothing is inserted p is still the entry, so c0 is the start of this piece. If the
        // direction to the new point hardly departs from the chord, the piece is left without
        // inner nodes.
        if (inserted == 0 && chord > 0.25) {
            if (std::fabs(dx) / steps.uStep + std::fabs(dy) / steps.vStep < 1) {
                const CVertex ch = Unit2(dx, dy);
                const CVertex w = Unit2(x.x - c0.x, x.y - c0.y);
                const double e = Dot2(ch, w);
                const double k = std::sqrt((1 + e) / (1 + kOpposite - e));
                cancel = k * steps.a > std::fabs(dx) && k * steps.b > std::fabs(dy);
            }
        } else {
            const double wx = x.x - lp.x, wy = x.y - lp.y;
            // A point that coincides with p, or that lies a tiny step backwards against a tangent,
            // would fold the polyline.
            if (std::fabs(wx) + std::fabs(wy) < tol::kCoarse) {
                cancel = true;
            } else if (std::fabs(wx) / steps.uStep + std::fabs(wy) / steps.vStep < 1 &&
                       std::fabs(wx) + std::fabs(wy) < kMinLocalStepFraction) {
                const CVertex w = Unit2(wx, wy);
                cancel = std::min(Dot2(w, LocalTangent(*p, su, sv)), Dot2(w, tx)) < 0;
            }
        }
        if (cancel) {
            // Without moving on, the same midpoint would be computed and rejected again without
            // end.
            p = q;
            continue;
        }
        SCutNode node;
        node.u = uA + x.x * su;
        node.v = vA + x.y * sv;
        // Stored scaled by the spans, as for the end nodes, so that LocalTangent can read either
        // kind.
        node.du = tx.x * su;
        node.dv = tx.y * sv;
        node.t = tm;
        node.tangentKnown = 1;
        node.triangle = -1;
        polyline.insert(q, node);
        ++inserted;
    }
}

} // namespace plane_cut
