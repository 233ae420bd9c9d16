// Plane sections of Bezier and NURBS surfaces, traced in parameter space patch by patch
// (PlaneCut.h) and kept as parameter points with tangents; GetSection maps them onto the
// surface.
//
// Surfaces with holes or general trimming have their polylines clipped through a coarse
// trimmed mesh of a private copy (patches, knots and loops): sectioning runs on worker
// threads and must leave the surface's display mesh alone.

#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/SectionRows.h"
#include "geometry/mesh/Trirep.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/PlaneCut.h"

#include <algorithm>
#include <cmath>
#include <span>

using plane_cut::CCutList;
using plane_cut::CCutPolyline;
using plane_cut::SCutNode;

namespace {

// A crossing this near a node of the polyline is that node.
constexpr double kAtNode = tol::kWideLengthRounding;
// The planes' snapping gap, relative to the height of the surface.
constexpr double kRelativeGap = tol::kWideRounding;

SSectionPoint ToPoint(const SCutNode& n)
{
    return SSectionPoint{CVertex(n.u, n.v, 0.0), CVektor(n.du, n.dv, 0.0)};
}

CPlaneSection MakePlaneSection(const CCutList& list)
{
    CPlaneSection out;
    std::size_t points = 0, lines = 0;
    for (const CCutPolyline& line : list) {
        points += line.size();
        lines += line.empty() ? 0 : 1;
    }
    out.Reserve(points, lines);
    for (const CCutPolyline& line : list) {
        if (line.empty())
            continue;
        for (const SCutNode& n : line)
            out.Points().push_back(ToPoint(n));
        out.EndLine();
    }
    return out;
}

// Edge k of a triangle runs from corner k + 1 to corner k + 2; its inside lies to the left.
double Orient(const CVertex& a, const CVertex& b, const CVertex& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool ParamCorners(const CTripel& t, CVertex (&c)[3])
{
    const std::span<const CVertex> params = t.mesh ? t.mesh->GetParamPoints() : std::span<const CVertex>();
    for (int k = 0; k < 3; ++k) {
        if (t.param[k] < 0 || std::size_t(t.param[k]) >= params.size())
            return false;
        c[k] = params[std::size_t(t.param[k])];
    }
    return true;
}

// The edge through which the segment p-q leaves t towards q (not back into `from`); -1 when
// q lies inside t.
int ExitEdge(const CTripel& t, const CVertex& p, const CVertex& q, std::int32_t from)
{
    CVertex c[3];
    if (!ParamCorners(t, c))
        return -1;
    int fallback = -1;
    for (int k = 0; k < 3; ++k) {
        const CVertex& a = c[(k + 1) % 3];
        const CVertex& b = c[(k + 2) % 3];
        if ((from >= 0 && t.neighbour[k] == from) || Orient(a, b, q) >= 0.0)
            continue;
        const double sa = Orient(p, q, a), sb = Orient(p, q, b);
        if ((sa >= 0.0 && sb <= 0.0) || (sa <= 0.0 && sb >= 0.0))
            return k;
        if (fallback < 0)
            fallback = k;
    }
    return fallback;
}

struct SClipNode {
    SSectionPoint point;
    std::int32_t triangle = -1;
};

bool ActiveTriangle(std::span<const CTripel> tris, std::int32_t i)
{
    return i >= 0 && std::size_t(i) < tris.size() && tris[std::size_t(i)].IsActive();
}

// Whether the segment a-b lies on the trimmed face: both ends in one active triangle, or
// the midpoint in an active triangle (or on an edge of one).
bool SegmentInside(const CTrirep& mesh, const SClipNode& a, const SClipNode& b)
{
    const std::span<const CTripel> tris = mesh.GetTriangles();
    if (a.triangle == b.triangle)
        return ActiveTriangle(tris, a.triangle);
    const CVertex mid = a.point.position + (b.point.position - a.point.position) * 0.5;
    const CTrirep::SPointLocation at = mesh.LocatePoint(mid, a.triangle);
    if (ActiveTriangle(tris, at.triangle))
        return true;
    if (at.triangle < 0 || at.edge < 0)
        return false;
    int back = 0;
    const CTripel* n = tris[std::size_t(at.triangle)].LinkedNeighbour(at.edge, back);
    return n && n->IsActive();
}

// The section polylines clipped by the trimmed mesh: every segment is walked through the
// mesh and cut where it crosses the face boundary; the runs on active triangles remain.
std::vector<CSectionResult::Polyline> ClipSectionsToTrim(const CTrirep& mesh, const CCutList& list)
{
    std::vector<CSectionResult::Polyline> out;
    const std::span<const CTripel> tris = mesh.GetTriangles();
    std::vector<SClipNode> nodes;
    for (const CCutPolyline& line : list) {
        if (line.empty())
            continue;
        nodes.clear();
        std::int32_t start = -1;
        for (const SCutNode& n : line) {
            const SSectionPoint q = ToPoint(n);
            const std::int32_t tri = mesh.LocatePoint(q.position, start).triangle;
            if (tri >= 0)
                start = tri;
            if (!nodes.empty() && tri >= 0 && nodes.back().triangle >= 0 && tri != nodes.back().triangle) {
                const SSectionPoint p = nodes.back().point;
                const CVektor span = q.position - p.position;
                const double len2 = span.SquaredLength();
                std::int32_t cur = nodes.back().triangle, from = -1;
                // At most one step per triangle: a walk that circles ends there.
                for (std::size_t steps = 0; cur != tri && steps < tris.size(); ++steps) {
                    const CTripel& t = tris[std::size_t(cur)];
                    const int k = ExitEdge(t, p.position, q.position, from);
                    if (k < 0)
                        break;
                    if (t.edgeFlags[k] & EDGE_PARFACE) {
                        const CVertex x = t.EdgePoint(p.position, q.position, k);
                        const double tx = len2 > 0.0 ? std::clamp((x - p.position).Dot(span) / len2, 0.0, 1.0) : 0.0;
                        const SSectionPoint cut{x, p.direction * (1 - tx) + q.direction * tx};
                        // A crossing at a node of the polyline adds nothing.
                        if ((x - nodes.back().point.position).Length() > kAtNode && (x - q.position).Length() > kAtNode)
                            nodes.push_back({cut, cur});
                    }
                    int back = 0;
                    const CTripel* next = t.LinkedNeighbour(k, back);
                    if (!next)
                        break;
                    from = cur;
                    cur = next->index;
                }
            }
            nodes.push_back({q, tri});
        }
        std::vector<CSectionResult::Polyline> pieces;
        CSectionResult::Polyline piece;
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
            if (SegmentInside(mesh, nodes[i], nodes[i + 1])) {
                if (piece.empty())
                    piece.push_back(nodes[i].point);
                piece.push_back(nodes[i + 1].point);
            } else if (!piece.empty()) {
                pieces.push_back(std::move(piece));
                piece.clear();
            }
        }
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        // A closed curve cut open by the clip: its last piece runs on into its first.
        if (pieces.size() > 1) {
            const CVertex end = pieces.back().back().position;
            const CVertex start = pieces.front().front().position;
            if ((end - start).Length() < tol::kConfusion) {
                CSectionResult::Polyline joined(pieces.back().begin(), pieces.back().end() - 1);
                joined.insert(joined.end(), pieces.front().begin(), pieces.front().end());
                pieces.front() = std::move(joined);
                pieces.pop_back();
            }
        }
        for (CSectionResult::Polyline& p : pieces)
            out.push_back(std::move(p));
    }
    return out;
}

} // namespace

void CBezSurf::SectionByPlanes(const CSectionParams& params)
{
    const std::int32_t n = params.planeCount;
    if (!IsVisible() || n < 1)
        return;
    ClearSections();
    auto result = std::make_unique<CSectionResult>();
    std::vector<double> positions(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        positions[std::size_t(i)] = params.PlanePosition(i);
    result->planes = CutAtPositions(params, positions, n > 2);
    m_sectionResult = std::move(result);
}

std::vector<CPlaneSection> CBezSurf::CutAtPositions(const CSectionParams& params, std::span<const double> positions,
                                                    bool shrink) const
{
    std::vector<CPlaneSection> planes(positions.size());

    // The working copy: patches and knots only (no mesh, wireframe or sections to copy).
    CBezSurf work(m_patches, m_knotsU, m_knotsV);
    if (m_trimLoops)
        work.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(*m_trimLoops));
    if (shrink)
        work.ShrinkToTrim();
    const CVektor d = params.direction, f = params.secondAxis;
    const CVektor fd = f.Cross(d);
    if (!(fd.x == 1.0 && f.y == 1.0 && d.z == 1.0)) {
        CMatrix frame = CMatrix::Identity4();
        frame.MultiplyFrame(fd, f, d);
        work.Transform(frame);
    }
    const SBox3D box = work.GetBoundingBox();
    const double zmin = box.zmin, zmax = box.zmax;
    if (box.IsEmpty() || params.firstPlane > zmax || zmin >= params.lastPlane + tol::kConfusion)
        return planes;
    const double g = kRelativeGap * std::max(zmax - zmin, 0.001);
    const TrimType trim = GetTrimType();
    const bool clip = trim != TRIM_NONE && trim != TRIM_DOMAIN && m_trimLoops && !m_trimLoops->Rows().empty();
    const SParamRange range = work.GetTrimmedSpanRange();
    // The clip mesh: chord 0.1, triangle size 1000, 91 degrees, one subdivision. The domain
    // border of a surface with holes is its outer loop and must say so, or the region
    // classification takes the holes for the face (GenTrirep drops the bit for general trims).
    std::unique_ptr<CBezSurf> clipSurface;
    const CTrirep* clipMesh = nullptr;
    if (clip) {
        clipSurface = std::make_unique<CBezSurf>(m_patches, m_knotsU, m_knotsV);
        clipSurface->SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(*m_trimLoops));
        clipSurface->GenTrirep(CTridesign(0.1, 1000.0, 1.5882496193148399, 1, TRIDESIGN_EDGE_OUTERLOOP));
        clipMesh = clipSurface->GetTrirep();
    }

    const CPatchGrid& patches = work.GetPatches();
    const std::int32_t nu = work.GetNu(), nv = work.GetNv();
    std::vector<double> zlo(std::size_t(nu) * std::size_t(nv)), zhi(zlo.size());
    for (std::int32_t k = 0; k < nv; ++k)
        for (std::int32_t l = 0; l < nu; ++l) {
            double lo = 0.0, hi = 0.0;
            patches(std::uint32_t(l), std::uint32_t(k)).GetZRange(lo, hi);
            zlo[std::size_t(l) + std::size_t(k) * std::size_t(nu)] = lo;
            zhi[std::size_t(l) + std::size_t(k) * std::size_t(nu)] = hi;
        }

    CPatch moved; // the cut patch with the plane at z = 0; its storage is reused
    CCutList list;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double s = positions[i];
        if (!(zmin < s && s < zmax))
            continue;
        list.clear();
        bool rowBelowEmpty = true;
        for (std::int32_t k = 0; k < nv; ++k) {
            const double v0 = DomainKnot(work.GetKnotsV(), k), v1 = DomainKnot(work.GetKnotsV(), k + 1);
            if (v1 <= range.vmin)
                continue;
            if (v0 >= range.vmax)
                break;
            bool firstInRow = true;
            for (std::int32_t l = 0; l < nu; ++l) {
                const double u0 = DomainKnot(work.GetKnotsU(), l), u1 = DomainKnot(work.GetKnotsU(), l + 1);
                if (u1 <= range.umin)
                    continue;
                if (u0 >= range.umax)
                    break;
                const std::size_t at = std::size_t(l) + std::size_t(k) * std::size_t(nu);
                if (!(zlo[at] - s <= g && g < zhi[at] - s))
                    continue;
                moved = patches(std::uint32_t(l), std::uint32_t(k));
                for (CVertex& p : moved.GetNet().Cells())
                    p.z -= s;
                plane_cut::SectionPatch(moved, firstInRow, rowBelowEmpty, u0, v0, u1, v1, g, list);
                firstInRow = false;
            }
            rowBelowEmpty = firstInRow;
        }
        planes[i] = clipMesh ? CPlaneSection(ClipSectionsToTrim(*clipMesh, list)) : MakePlaneSection(list);
    }
    return planes;
}

void CNurbsSurf::SectionByPlanes(const CSectionParams& params)
{
    if (!IsVisible())
        return;
    ClearSections();
    const std::unique_ptr<CGeo> converted = ToBezier(0.01);
    auto* bezier = dynamic_cast<CBezSurf*>(converted.get());
    if (!bezier)
        return;
    bezier->SectionByPlanes(params);
    if (const CSectionResult* r = bezier->GetSectionResult())
        SetSectionResult(std::make_unique<CSectionResult>(*r));
}

std::unique_ptr<CVertexMatrix> CSurface::GetSection(std::int32_t index) const
{
    return SectionRows(m_sectionResult.get(), index,
                       [this](const SSectionPoint& p) { return Evaluate(p.position.x, p.position.y); });
}
