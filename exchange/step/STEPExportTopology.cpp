// The shared vertices and edges of a STEP export's faces (STEPExport.h). Each face's bounds come
// as chains of 3D curves built from its own surface; a closed part has every stretch of
// boundary twice, once in each neighbouring face. The chains are cut at every vertex that lies
// on them, so both faces hold the same pieces, and pieces between the same vertices along the
// same course become one edge.

#include "exchange/step/STEPExport.h"

#include "geometry/core/Box.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/CurveJoin.h"
#include "geometry/curves/SortChain.h"
#include "geometry/curves/Spline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace {

// A turn of the boundary sharper than this (radians) is a corner, so a vertex.
constexpr double kCornerAngle = std::numbers::pi / 18.0;
// Where the tangents on either side of a knot are taken, as a share of the parameter range.
// The reach as a share of the part's size, for parts so small that the chord tolerance would
// join their features.
constexpr double kStepShareShare = 1e-3; // not a tolerance: a share of the size
// A curve's reach as a share of its own size.
constexpr double kCurveShare = 0.05; // not a tolerance: a share of the size
// Pieces between the same vertices are one edge when each lies on the other within this share
// of the smaller one's size (and within the reach).
constexpr double kCourseShare = 0.25; // not a tolerance: a share of the size
// The sharing distance of a face's bounds as a share of its width: its two sides, a width
// apart, neither take each other's vertices nor become one edge, and its vertices keep away
// from the side they do not lie on.
constexpr double kWidthShare = 0.5; // not a tolerance: a share of the width
// The least sharing distance a narrow face is given: half the distance accuracy the file
// states. A face narrower than that is below what the file resolves, and its vertices stay
// where its neighbours' lie.
constexpr double kNarrowestReach = tol::kStepNarrowestReach;
// How much the lengths of a face's edges and of its chains may differ.
constexpr double kLengthShare = 0.01; // not a tolerance: a share of the length
// Where along their parameter ranges two pieces are checked to lie on each other.
constexpr double kCheckedShare[] = {0.125, 0.25, 0.375, 0.625, 0.75, 0.875}; // not a tolerance: shares of the range
constexpr double kTangentStepShare = 1e-3; // not a tolerance: a step, a share of the range

struct SChainRef {
    std::size_t face = 0;
    std::size_t bound = 0;
    std::size_t chain = 0;
    const CGeo* curve = nullptr;
    bool closed = false;
    double reach = 0.0; // the face's sharing distance: the set's, or less for a narrow face
};

double Angle(const CVektor& a, const CVektor& b)
{
    const double la = a.Length(), lb = b.Length();
    if (la < tol::kNoLength || lb < tol::kNoLength)
        return 0.0;
    const double c = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb), -1.0, 1.0);
    return std::acos(c);
}

// The vertices, merged within the tolerance, with a look-up by x for the ones near a box.
// Each vertex keeps the least reach of the curves that set it: a vertex of a narrow face
// takes in no other vertex, and lies on no other curve, beyond that face's reach.
class CVertexSet {
public:
    CVertexSet(std::vector<CVertex>& points, double reach) : m_points(points), m_reach(reach) {}
    // How far vertex i may lie from a curve through it.
    double ReachOf(std::size_t i) const { return m_reaches[i]; }
    void Narrow(std::size_t i, double reach) { m_reaches[i] = std::min(m_reaches[i], reach); }
    // The nearest vertex within a tenth of its reach and of `reach` (at most the set's, the
    // curve's own) from p, or a new one.
    std::size_t Add(const CVertex& p, double reach)
    {
        reach = std::min(reach, m_reach);
        std::size_t nearest = m_points.size();
        double distance = 0.0;
        for (std::size_t i : Near(p, reach / 10.0)) {
            const double d = m_points[i].DistanceTo(p);
            if (d <= m_reaches[i] / 10.0 && (nearest == m_points.size() || d < distance)) {
                nearest = i;
                distance = d;
            }
        }
        if (nearest < m_points.size()) {
            m_reaches[nearest] = std::min(m_reaches[nearest], reach);
            return nearest;
        }
        m_points.push_back(p);
        m_reaches.push_back(reach);
        m_byX.emplace(p.x, m_points.size() - 1);
        return m_points.size() - 1;
    }
    // Vertices within `reach` of the box in every direction.
    std::vector<std::size_t> InBox(const SBox3D& box, double reach) const
    {
        std::vector<std::size_t> out;
        for (auto it = m_byX.lower_bound(box.xmin - reach); it != m_byX.end() && it->first <= box.xmax + reach; ++it) {
            const CVertex& p = m_points[it->second];
            if (p.y >= box.ymin - reach && p.y <= box.ymax + reach && p.z >= box.zmin - reach && p.z <= box.zmax + reach)
                out.push_back(it->second);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::size_t> Near(const CVertex& p, double reach) const
    {
        std::vector<std::size_t> out;
        for (auto it = m_byX.lower_bound(p.x - reach); it != m_byX.end() && it->first <= p.x + reach; ++it)
            if (m_points[it->second].DistanceTo(p) <= reach)
                out.push_back(it->second);
        std::sort(out.begin(), out.end());
        return out;
    }
    const CVertex& operator[](std::size_t i) const { return m_points[i]; }

private:
    std::vector<CVertex>& m_points;
    std::vector<double> m_reaches;
    double m_reach = 0.0;
    std::multimap<double, std::size_t> m_byX;
};

// The chain's corners: points inside it, or at the joint of a closed chain, where it turns
// sharply.
std::vector<std::pair<double, CVertex>> Corners(const SChainRef& ref)
{
    std::vector<std::pair<double, CVertex>> out;
    const auto* spline = dynamic_cast<const CSpline*>(ref.curve);
    if (!spline || spline->GetSegmentCount() < 1)
        return out;
    const CKnotenvektor& knots = spline->GetKnots();
    const double t0 = spline->GetT0(), tn = spline->GetTn();
    const double h = kTangentStepShare * (tn - t0);
    if (!(h > 0.0))
        return out;
    for (std::int32_t i = 1; i < spline->GetSegmentCount(); ++i) {
        const double t = knots.SpanKnot(i);
        if (t - h <= t0 || t + h >= tn)
            continue;
        if (Angle(spline->GetTangent(t - h), spline->GetTangent(t + h)) > kCornerAngle)
            out.emplace_back(t, spline->GetPoint(t));
    }
    if (ref.closed && Angle(spline->GetTangent(tn - h), spline->GetTangent(t0 + h)) > kCornerAngle)
        out.emplace_back(t0, spline->GetStartPoint());
    return out;
}

// A vertex on the chain, at parameter t.
struct SCut {
    double t = 0.0;
    std::size_t vertex = 0;
    bool own = false; // an end or corner of the chain itself, not a vertex found near it
};

// How far a vertex may lie from the curve and still be on it: the set's reach, less for a curve
// so short that the reach would take in its neighbours.
double Size(const CGeo& curve)
{
    const SBox3D box = curve.GetBoundingBox();
    return std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
}

double ReachOf(const CGeo& curve, double reach)
{
    return std::min(reach, kCurveShare * Size(curve));
}

// The chain's own vertices (its ends and corners, at their exact parameters) and the other
// vertices that lie on it, by parameter. A chain that passes one place twice (along a seam, up
// and back) has its own vertices there at both parameters.
std::vector<SCut> CutsOn(const SChainRef& ref, const CVertexSet& vertices, const std::vector<std::size_t>& candidates,
                         const std::vector<SCut>& ownCuts)
{
    std::vector<SCut> cuts = ownCuts;
    for (SCut& c : cuts)
        c.own = true;
    const double reach = ReachOf(*ref.curve, ref.reach);
    const auto* spline = dynamic_cast<const CSpline*>(ref.curve);
    for (std::size_t v : candidates) {
        if (std::any_of(ownCuts.begin(), ownCuts.end(), [v](const SCut& c) { return c.vertex == v; }))
            continue;
        const double onto = std::min(reach, vertices.ReachOf(v));
        double t = 0.0;
        if (spline) {
            t = spline->GetParameter(vertices[v]);
            if (spline->GetPoint(t).DistanceTo(vertices[v]) > onto)
                continue;
            if (ref.closed && spline->GetTn() - t <= tol::kParamConfusion * (spline->GetTn() - spline->GetT0()))
                t = spline->GetT0();
        } else {
            // A curve that cannot be cut has its ends as its only vertices.
            if (ref.curve->GetStartPoint().DistanceTo(vertices[v]) <= onto)
                t = 0.0;
            else if (ref.curve->GetEndPoint().DistanceTo(vertices[v]) <= onto)
                t = 1.0;
            else
                continue;
        }
        cuts.push_back({t, v});
    }
    std::sort(cuts.begin(), cuts.end(), [](const SCut& a, const SCut& b) {
        return a.t < b.t || (a.t == b.t && (a.own > b.own || (a.own == b.own && a.vertex < b.vertex)));
    });
    // Two vertices at one place of the chain: a vertex found near the chain whose place on it
    // lies within the reach of another's place gives way to the chain's own vertex there, or to
    // the nearer of two found. Cut at both, the chain would part a stub between the two that no
    // neighbour runs; cut at the found one alone, the chain's own corner would move to it. The
    // chain's own vertices all stay, but for repeats at one parameter.
    const auto at = [&](double t) {
        return spline ? spline->GetPoint(t) : t <= 0.0 ? ref.curve->GetStartPoint() : ref.curve->GetEndPoint();
    };
    const auto off = [&](const SCut& c) { return at(c.t).DistanceTo(vertices[c.vertex]); };
    std::vector<SCut> kept;
    for (const SCut& c : cuts) {
        if (kept.empty()) {
            kept.push_back(c);
            continue;
        }
        SCut& last = kept.back();
        if (c.t > last.t && ((c.own && last.own) || at(c.t).DistanceTo(at(last.t)) > reach))
            kept.push_back(c);
        else if (!last.own && (c.own || off(c) < off(last)))
            last = c;
    }
    return kept;
}

std::unique_ptr<CGeo> Part(const CGeo& curve, double a, double b)
{
    std::unique_ptr<CGeo> copy = CGeo::Clone(&curve);
    auto* spline = dynamic_cast<CSpline*>(copy.get());
    if (!spline)
        return copy;
    if (a > spline->GetT0() || b < spline->GetTn())
        spline->GetPart(a, b);
    return copy;
}

struct SPiece {
    std::unique_ptr<CGeo> curve;
    std::size_t start = 0;
    std::size_t end = 0;
};

std::vector<SPiece> Pieces(const SChainRef& ref, std::unique_ptr<CGeo> chain, const std::vector<SCut>& cuts,
                           double reach)
{
    std::vector<SPiece> out;
    const auto* spline = dynamic_cast<const CSpline*>(chain.get());
    if (!spline || cuts.empty()) {
        out.push_back({std::move(chain), cuts.empty() ? 0 : cuts.front().vertex, cuts.empty() ? 0 : cuts.back().vertex});
        return out;
    }
    const double t0 = spline->GetT0(), tn = spline->GetTn();
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        out.push_back({Part(*chain, cuts[i].t, cuts[i + 1].t), cuts[i].vertex, cuts[i + 1].vertex});
    if (ref.closed) {
        const SCut& last = cuts.back();
        const SCut& first = cuts.front();
        if (cuts.size() == 1 && first.t <= t0) {
            out.push_back({std::move(chain), first.vertex, first.vertex});
        } else if (first.t <= t0) {
            out.push_back({Part(*chain, last.t, tn), last.vertex, first.vertex});
        } else {
            std::unique_ptr<CGeo> wrap;
            if (cuts.size() == 1) {
                wrap = StepClosedChainFrom(*chain, first.t, reach);
            } else {
                CGroupArray parts;
                parts.Add(Part(*chain, last.t, tn));
                parts.Add(Part(*chain, t0, first.t));
                SortChain(parts, 5, reach);
                if (parts.GetSize() == 1)
                    wrap = parts.TakeAt(0);
            }
            if (wrap)
                out.push_back({std::move(wrap), last.vertex, first.vertex});
            else if (cuts.size() == 1)
                out.push_back({std::move(chain), first.vertex, first.vertex});
        }
    }
    // A piece no longer than the tolerance between one vertex is a stutter of the cuts.
    std::erase_if(out, [reach](const SPiece& p) {
        return !p.curve || (p.start == p.end && p.curve->GetLength() <= reach);
    });
    return out;
}

// The point at the share s of the curve's parameter range.
CVertex At(const CGeo& curve, double s)
{
    if (const auto* spline = dynamic_cast<const CSpline*>(&curve))
        return spline->GetPoint(spline->GetT0() + s * (spline->GetTn() - spline->GetT0()));
    const CVertex a = curve.GetStartPoint(), b = curve.GetEndPoint();
    return CVertex{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}

CVertex Middle(const CGeo& curve)
{
    return At(curve, 0.5);
}

bool Lies(const CVertex& p, const CGeo& curve, double reach, double* t = nullptr)
{
    const double s = curve.GetParameter(p);
    if (t)
        *t = s;
    if (const auto* spline = dynamic_cast<const CSpline*>(&curve))
        return spline->GetPoint(s).DistanceTo(p) <= reach;
    return false;
}

// Whether the bound's edges, as used, can enclose a piece of its face: every bound with chains
// has uses, and not every edge is run once each way (a sliver narrower than the reach, whose
// two sides became one edge, encloses nothing, and a reader drops the face). A seam runs both
// ways in a loop that holds more than the seam.
bool Encloses(const SStepBound& bound)
{
    if (bound.chains.empty())
        return true;
    std::map<std::size_t, int> balance;
    for (const SStepEdgeUse& use : bound.uses)
        balance[use.edge] += use.forward ? 1 : -1;
    return std::any_of(balance.begin(), balance.end(), [](const auto& b) { return b.second != 0; });
}

// Whether no two bounds of the face pass one vertex. Loops that touch at a shared vertex are
// one pinched boundary to a reader that finds a face's loops as the border of its region: the
// holes come back joined or split. Written with their own curves they are apart, as read.
bool Apart(const SStepPreparedFace& face, const SStepTopology& topology)
{
    std::map<std::size_t, std::size_t> boundOf;
    for (std::size_t b = 0; b < face.bounds.size(); ++b)
        for (const SStepEdgeUse& use : face.bounds[b].uses)
            for (std::size_t v : {topology.edges[use.edge].start, topology.edges[use.edge].end})
                if (boundOf.emplace(v, b).first->second != b)
                    return false;
    return true;
}

// The parameters inside the curve where it turns sharply, rising; none for a curve within the
// reach (a point at the resolution of the sharing).
std::vector<double> KinksOf(const CGeo& curve, double reach)
{
    std::vector<double> out;
    if (Size(curve) <= reach)
        return out;
    SChainRef ref;
    ref.curve = &curve;
    for (const auto& corner : Corners(ref))
        out.push_back(corner.first);
    return out;
}

// The curve parted at the parameters (rising, inside its range), in order.
std::vector<std::unique_ptr<CGeo>> PartedAt(const CGeo& curve, const std::vector<double>& at)
{
    std::vector<std::unique_ptr<CGeo>> out;
    const auto* spline = dynamic_cast<const CSpline*>(&curve);
    if (!spline || at.empty()) {
        out.push_back(CGeo::Clone(&curve));
        return out;
    }
    double from = spline->GetT0();
    for (const double t : at) {
        out.push_back(Part(curve, from, t));
        from = t;
    }
    out.push_back(Part(curve, from, spline->GetTn()));
    return out;
}

// Every edge and every chain a face keeps of its own parted at its corners, each part an edge
// between vertices: a side that turns a corner inside one edge (a loop written as one closed
// edge through its four corners, an L of two sides) is taken for a smooth curve by a reader that
// fits the face's parameter curves to its edges, and the corner is rounded off (a 70 x 50 mm
// rectangle read back at 3,211 of its 3,500 mm²). Each use of a parted edge runs its parts in
// its own sense, so faces that shared the edge share every part.
void SplitKinkedEdges(std::vector<SStepPreparedFace>& faces, SStepTopology& topology, double reach)
{
    const std::size_t count = topology.edges.size();
    std::vector<std::vector<std::size_t>> partsOf(count);
    for (std::size_t e = 0; e < count; ++e) {
        const std::vector<double> kinks = KinksOf(*topology.edges[e].curve, reach);
        if (kinks.empty())
            continue;
        std::vector<std::unique_ptr<CGeo>> parts = PartedAt(*topology.edges[e].curve, kinks);
        const std::size_t start = topology.edges[e].start, end = topology.edges[e].end;
        std::size_t from = start;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            std::size_t to = end;
            if (k + 1 < parts.size()) {
                topology.vertices.push_back(parts[k]->GetEndPoint());
                to = topology.vertices.size() - 1;
            }
            parts[k]->SetStartPoint(topology.vertices[from]);
            parts[k]->SetEndPoint(topology.vertices[to]);
            if (k == 0) {
                topology.edges[e] = {std::move(parts[k]), from, to, 0};
                partsOf[e].push_back(e);
            } else {
                topology.edges.push_back({std::move(parts[k]), from, to, 0});
                partsOf[e].push_back(topology.edges.size() - 1);
            }
            from = to;
        }
    }
    for (SStepPreparedFace& face : faces)
        for (SStepBound& bound : face.bounds) {
            std::vector<SStepEdgeUse> uses;
            for (const SStepEdgeUse& use : bound.uses) {
                const std::vector<std::size_t>& parts = partsOf[use.edge];
                if (parts.empty())
                    uses.push_back(use);
                else if (use.forward)
                    for (std::size_t part : parts)
                        uses.push_back({part, true});
                else
                    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                        uses.push_back({*it, false});
            }
            bound.uses = std::move(uses);
            std::vector<std::unique_ptr<CGeo>> chains;
            for (std::unique_ptr<CGeo>& chain : bound.chains) {
                if (!chain)
                    continue;
                for (std::unique_ptr<CGeo>& part : PartedAt(*chain, KinksOf(*chain, reach)))
                    chains.push_back(std::move(part));
            }
            bound.chains = std::move(chains);
        }
}

// The faces that share edges turned so that each shared edge is run once each way: the faces
// are walked across their shared edges, each neighbour turned as its edge asks; a set whose
// faces would mostly be turned is turned the other way round. An edge whose second face still
// runs it as the first does (the set cannot be oriented, a one-sided band) becomes two: the
// second face runs a copy of its own.
void OrientFaces(std::vector<SStepPreparedFace>& faces, SStepTopology& topology)
{
    constexpr std::size_t kNone = ~std::size_t{0};
    // Per edge, the faces running it (two at most, BuildStepTopology) and their first sense.
    struct SRun {
        std::size_t face = kNone;
        bool forward = true;
    };
    std::vector<std::array<SRun, 2>> runs(topology.edges.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (const SStepBound& bound : faces[f].bounds)
            for (const SStepEdgeUse& use : bound.uses) {
                std::array<SRun, 2>& r = runs[use.edge];
                if (r[0].face == kNone)
                    r[0] = {f, use.forward};
                else if (r[0].face != f && r[1].face == kNone)
                    r[1] = {f, use.forward};
            }
    std::vector<std::vector<std::size_t>> edgesOf(faces.size());
    for (std::size_t e = 0; e < runs.size(); ++e)
        if (runs[e][1].face != kNone) {
            edgesOf[runs[e][0].face].push_back(e);
            edgesOf[runs[e][1].face].push_back(e);
        }
    std::vector<int> turned(faces.size(), -1);
    for (std::size_t start = 0; start < faces.size(); ++start) {
        if (turned[start] >= 0 || edgesOf[start].empty())
            continue;
        std::vector<std::size_t> set{start};
        turned[start] = 0;
        for (std::size_t k = 0; k < set.size(); ++k) {
            const std::size_t f = set[k];
            for (std::size_t e : edgesOf[f]) {
                const bool first = runs[e][0].face == f;
                const SRun& mine = runs[e][first ? 0 : 1];
                const SRun& other = runs[e][first ? 1 : 0];
                // The other face runs it against this face's run as written.
                const int want = (mine.forward != (turned[f] == 1)) == other.forward ? 1 : 0;
                if (turned[other.face] < 0) {
                    turned[other.face] = want;
                    set.push_back(other.face);
                }
            }
        }
        const auto count = std::count_if(set.begin(), set.end(), [&](std::size_t f) { return turned[f] == 1; });
        if (2 * static_cast<std::size_t>(count) > set.size())
            for (std::size_t f : set)
                turned[f] = 1 - turned[f];
    }
    for (std::size_t f = 0; f < faces.size(); ++f)
        faces[f].reversed = turned[f] == 1;
    for (std::size_t e = 0; e < runs.size(); ++e) {
        const SRun& a = runs[e][0];
        const SRun& b = runs[e][1];
        if (b.face == kNone || (a.forward != faces[a.face].reversed) != (b.forward != faces[b.face].reversed))
            continue;
        SStepEdge copy{CGeo::Clone(topology.edges[e].curve.get()), topology.edges[e].start, topology.edges[e].end, 0};
        topology.edges.push_back(std::move(copy));
        for (SStepBound& bound : faces[b.face].bounds)
            for (SStepEdgeUse& use : bound.uses)
                if (use.edge == e)
                    use.edge = topology.edges.size() - 1;
    }
}

} // namespace

std::unique_ptr<CGeo> StepClosedChainFrom(const CGeo& curve, double t, double reach)
{
    const auto* spline = dynamic_cast<const CSpline*>(&curve);
    if (!spline || !(t > spline->GetT0() && t < spline->GetTn()))
        return nullptr;
    const CVertex at = spline->GetPoint(t);
    std::unique_ptr<CGeo> head = Part(curve, t, spline->GetTn());
    std::unique_ptr<CGeo> tail = Part(curve, spline->GetT0(), t);
    if (head->GetEndPoint().DistanceTo(tail->GetStartPoint()) > reach)
        return nullptr;
    // The parts meet at both ends, at the joint and at t, and a join takes the nearer ends:
    // met exactly at the joint, they are joined head first.
    head->SetEndPoint(tail->GetStartPoint());
    std::unique_ptr<CSpline> joined = JoinCurves(head.get(), tail.get(), 2, reach);
    if (!joined || joined->GetStartPoint().DistanceTo(at) > reach / 10.0 || joined->GetEndPoint().DistanceTo(at) > reach / 10.0)
        return nullptr;
    return joined;
}

void BuildStepTopology(std::vector<SStepPreparedFace>& faces, SStepTopology& topology)
{
    topology = SStepTopology();
    // The reach: the chord tolerance of the boundary curves, less for a small part.
    SBox3D all;
    for (const SStepPreparedFace& face : faces)
        for (const SStepBound& bound : face.bounds)
            for (const std::unique_ptr<CGeo>& chain : bound.chains)
                if (chain)
                    all.Add(chain->GetBoundingBox());
    const double size = all.xmin <= all.xmax ? std::hypot(all.xmax - all.xmin, all.ymax - all.ymin, all.zmax - all.zmin) : 0.0;
    const double reach = std::min(kStepShareTolerance, kStepShareShare * size);
    CVertexSet vertices(topology.vertices, reach);
    // A face narrower than the reach shares within a share of its width.
    std::vector<double> faceReach(faces.size(), reach);
    for (std::size_t f = 0; f < faces.size(); ++f)
        faceReach[f] = std::min(reach, std::max(kWidthShare * faces[f].width, kNarrowestReach));
    std::vector<SChainRef> chains;
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (std::size_t b = 0; b < faces[f].bounds.size(); ++b)
            for (std::size_t c = 0; c < faces[f].bounds[b].chains.size(); ++c) {
                const CGeo* curve = faces[f].bounds[b].chains[c].get();
                if (!curve)
                    continue;
                const bool closed = curve->GetStartPoint().DistanceTo(curve->GetEndPoint()) <= faceReach[f] / 10.0;
                chains.push_back({f, b, c, curve, closed, faceReach[f]});
            }
    // Vertices: the ends of open chains and the corners of every chain, those of narrow faces
    // first: their corners a width apart are vertices apart before a neighbour's corner comes to
    // the nearer of them.
    std::vector<std::size_t> order;
    order.reserve(chains.size());
    for (const bool narrow : {true, false})
        for (std::size_t i = 0; i < chains.size(); ++i)
            if ((chains[i].reach < reach) == narrow)
                order.push_back(i);
    std::vector<bool> chainEnd;
    std::vector<std::vector<SCut>> ownCuts(chains.size());
    for (const std::size_t i : order) {
        const SChainRef& ref = chains[i];
        const auto* spline = dynamic_cast<const CSpline*>(ref.curve);
        const double own = ReachOf(*ref.curve, ref.reach);
        if (!ref.closed) {
            const double ends[2] = {spline ? spline->GetT0() : 0.0, spline ? spline->GetTn() : 1.0};
            const CVertex points[2] = {ref.curve->GetStartPoint(), ref.curve->GetEndPoint()};
            for (int k = 0; k < 2; ++k) {
                const std::size_t v = vertices.Add(points[k], own);
                chainEnd.resize(topology.vertices.size(), false);
                chainEnd[v] = true;
                ownCuts[i].push_back({ends[k], v});
            }
        }
        // A chain that fits within the reach is a point at the resolution of the sharing: the
        // turns of its chords are no corners, and taken as vertices they would cut every
        // boundary running past it into crumbs.
        if (Size(*ref.curve) > reach)
            for (const auto& [t, p] : Corners(ref))
                ownCuts[i].push_back({t, vertices.Add(p, own)});
    }
    chainEnd.resize(topology.vertices.size(), false);
    // A vertex on a narrow face's bound, its neighbour's corner as well as its own, lies within
    // the face's width of its other side: it lies on no curve beyond the face's reach.
    for (const SChainRef& ref : chains) {
        if (!(ref.reach < reach))
            continue;
        const double own = ReachOf(*ref.curve, ref.reach);
        for (std::size_t v : vertices.InBox(ref.curve->GetBoundingBox(), own))
            if (ref.curve->GetPoint(ref.curve->GetParameter(vertices[v])).DistanceTo(vertices[v]) <= own)
                vertices.Narrow(v, own);
    }
    std::vector<std::vector<SCut>> cuts(chains.size());
    std::vector<int> chainsThrough(topology.vertices.size(), 0);
    for (std::size_t i = 0; i < chains.size(); ++i) {
        cuts[i] = CutsOn(chains[i], vertices, vertices.InBox(chains[i].curve->GetBoundingBox(), reach), ownCuts[i]);
        std::vector<std::size_t> through;
        for (const SCut& c : cuts[i])
            through.push_back(c.vertex);
        std::sort(through.begin(), through.end());
        through.erase(std::unique(through.begin(), through.end()), through.end());
        for (std::size_t v : through)
            ++chainsThrough[v];
    }
    // A corner that no other chain passes is no vertex while the edges are found: the side
    // through it is matched whole with its neighbour's. (Edges are parted at their corners once
    // they are known, SplitKinkedEdges.)
    for (std::vector<SCut>& list : cuts)
        std::erase_if(list, [&](const SCut& c) { return !chainEnd[c.vertex] && chainsThrough[c.vertex] < 2; });
    // A smooth closed chain without a vertex (a circle bounding a cap) starts at a vertex of its
    // own, which a coincident chain met later takes as well.
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (!chains[i].closed || !cuts[i].empty())
            continue;
        if (CutsOn(chains[i], vertices, own, {}).empty()) {
            const std::size_t v = vertices.Add(chains[i].curve->GetStartPoint(), ReachOf(*chains[i].curve, chains[i].reach));
            own.push_back(v);
        }
        cuts[i] = CutsOn(chains[i], vertices, own, {});
    }
    // Pieces into edges: between the same vertices, each lying on the other.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> byEnds;
    std::vector<double> chainLengths(faces.size(), 0.0);
    // Per edge, the faces that run it.
    constexpr std::size_t kNoFace = ~std::size_t{0};
    std::vector<std::array<std::size_t, 2>> facesOf;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const SChainRef& ref = chains[i];
        SStepBound& bound = faces[ref.face].bounds[ref.bound];
        const CGeo& chain = *bound.chains[ref.chain];
        chainLengths[ref.face] += chain.GetLength();
        for (SPiece& piece : Pieces(ref, CGeo::Clone(&chain), cuts[i], ref.reach)) {
            const auto key = std::minmax(piece.start, piece.end);
            std::vector<std::size_t>& known = byEnds[key];
            const CVertex middle = Middle(*piece.curve);
            bool matched = false;
            for (std::size_t e : known) {
                const SStepEdge& edge = topology.edges[e];
                double t = 0.0;
                // Two courses between the same vertices lie apart by a good part of their size,
                // and the two sides of a narrow face by its width.
                const double near = std::min({ref.reach, faceReach[facesOf[e][0]],
                                              kCourseShare * std::min(Size(*edge.curve), Size(*piece.curve))});
                if (!Lies(middle, *edge.curve, near, &t) || !Lies(Middle(*edge.curve), *piece.curve, near))
                    continue;
                // Along their whole course, not at the middle alone: a coarse polygon with its
                // corners on an arc passes the arc's middle, yet its chords cut into the face.
                if (!std::all_of(std::begin(kCheckedShare), std::end(kCheckedShare), [&](double s) {
                        return Lies(At(*piece.curve, s), *edge.curve, near) && Lies(At(*edge.curve, s), *piece.curve, near);
                    }))
                    continue;
                bool forward = edge.start == piece.start && edge.end == piece.end;
                if (piece.start == piece.end) {
                    double s = 0.0;
                    Lies(middle, *piece.curve, ref.reach, &s);
                    const CVektor a = piece.curve->GetTangent(s), b = edge.curve->GetTangent(t);
                    forward = a.x * b.x + a.y * b.y + a.z * b.z >= 0.0;
                }
                // An edge parts two faces at most. A third face on it takes an edge of its own:
                // readers build a face from an edge's uses, and an edge met by a third face
                // leaves one of them unbuilt. A face's own runs along a seam are its own affair.
                std::array<std::size_t, 2>& by = facesOf[e];
                if (by[0] != ref.face && by[1] != ref.face) {
                    if (by[1] != kNoFace)
                        continue;
                    by[1] = ref.face;
                }
                bound.uses.push_back({e, forward});
                matched = true;
                break;
            }
            if (matched)
                continue;
            // The edge meets its vertices exactly, so the edges of a loop join end to end.
            piece.curve->SetStartPoint(topology.vertices[piece.start]);
            piece.curve->SetEndPoint(topology.vertices[piece.end]);
            topology.edges.push_back({std::move(piece.curve), piece.start, piece.end, 0});
            facesOf.push_back({ref.face, kNoFace});
            known.push_back(topology.edges.size() - 1);
            bound.uses.push_back({topology.edges.size() - 1, true});
        }
    }
    // A face whose edges do not run the length of its chains (a piece lost between vertices it
    // passes twice) keeps its own chains, so no part of its boundary is lost.
    for (std::size_t f = 0; f < faces.size(); ++f) {
        double used = 0.0;
        for (const SStepBound& bound : faces[f].bounds)
            for (const SStepEdgeUse& use : bound.uses)
                used += topology.edges[use.edge].curve->GetLength();
        const bool kept = std::fabs(used - chainLengths[f]) <= std::max(reach, kLengthShare * chainLengths[f]) &&
                          std::all_of(faces[f].bounds.begin(), faces[f].bounds.end(), Encloses) &&
                          Apart(faces[f], topology);
        for (SStepBound& bound : faces[f].bounds) {
            bound.shared = kept;
            if (kept)
                bound.chains.clear();
            else
                bound.uses.clear();
        }
    }
    SplitKinkedEdges(faces, topology, reach);
    OrientFaces(faces, topology);
    topology.vertexRecords.assign(topology.vertices.size(), 0);
}
