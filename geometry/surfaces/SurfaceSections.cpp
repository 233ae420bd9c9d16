// Plane sections of Bezier and NURBS surfaces, traced in parameter space patch by patch
// (PlaneCut.h) and kept as parameter points with tangents; GetSection maps them onto the
// surface.
//
// Surfaces with holes or general trimming have their polylines clipped by the trim loops in
// the parameter plane. The loops are the boundary that a trimmed mesh follows, so the pieces
// are those a clip through the trimmed mesh gives, without touching the surface's display mesh
// from a worker thread.

#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/SectionRows.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/PlaneCut.h"

#include <algorithm>
#include <cmath>

using plane_cut::CCutList;
using plane_cut::CCutPolyline;
using plane_cut::SCutNode;

namespace {

SSectionPoint ToPoint(const SCutNode& n)
{
    return SSectionPoint{CVertex(n.u, n.v, 0.0), CVektor(n.du, n.dv, 0.0)};
}

std::vector<CSectionResult::Polyline> MakePlaneSection(const CCutList& list)
{
    std::vector<CSectionResult::Polyline> out;
    for (const CCutPolyline& line : list) {
        if (line.empty())
            continue;
        CSectionResult::Polyline p;
        p.reserve(line.size());
        for (const SCutNode& n : line)
            p.push_back(ToPoint(n));
        out.push_back(std::move(p));
    }
    return out;
}

// Even-odd over all loops: inside loop 0 and outside its holes.
bool InsideRegion(const CVertexMatrix& loops, double u, double v)
{
    bool inside = false;
    for (const CVertexArray& loop : loops.Rows()) {
        const std::vector<CVertex>& pts = loop.Points();
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const CVertex& a = pts[i];
            const CVertex& b = pts[j];
            if ((a.y > v) != (b.y > v) && u < (b.x - a.x) * (v - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
    }
    return inside;
}

// Parameters t in (0, 1) where the segment p-q crosses a loop segment, ascending.
void LoopCrossings(const CVertexMatrix& loops, const SSectionPoint& p, const SSectionPoint& q,
                   std::vector<double>& out)
{
    out.clear();
    const double px = p.position.x, py = p.position.y;
    const double rx = q.position.x - px, ry = q.position.y - py;
    const double bx0 = std::min(px, q.position.x), bx1 = std::max(px, q.position.x);
    const double by0 = std::min(py, q.position.y), by1 = std::max(py, q.position.y);
    for (const CVertexArray& loop : loops.Rows()) {
        const std::vector<CVertex>& pts = loop.Points();
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const CVertex& a = pts[i];
            const CVertex& b = pts[i + 1];
            if (std::max(a.x, b.x) < bx0 || std::min(a.x, b.x) > bx1 || std::max(a.y, b.y) < by0 ||
                std::min(a.y, b.y) > by1)
                continue;
            const double sx = b.x - a.x, sy = b.y - a.y;
            const double den = rx * sy - ry * sx;
            if (std::fabs(den) < 1e-300)
                continue;
            const double t = ((a.x - px) * sy - (a.y - py) * sx) / den;
            const double s = ((a.x - px) * ry - (a.y - py) * rx) / den;
            if (t > 1e-12 && t < 1.0 - 1e-12 && s >= 0.0 && s < 1.0)
                out.push_back(t);
        }
    }
    std::sort(out.begin(), out.end());
}

std::vector<CSectionResult::Polyline> ClipSectionsToTrim(const CVertexMatrix& loops, const CCutList& list)
{
    std::vector<CSectionResult::Polyline> out;
    std::vector<double> crossings;
    for (const CCutPolyline& line : list) {
        if (line.empty())
            continue;
        // Nodes on the loops inserted where a segment leaves or enters the region.
        CSectionResult::Polyline nodes;
        for (auto it = line.begin(); it != line.end(); ++it) {
            const SSectionPoint p = ToPoint(*it);
            if (!nodes.empty()) {
                const SSectionPoint prev = nodes.back();
                LoopCrossings(loops, prev, p, crossings);
                for (double t : crossings)
                    nodes.push_back({prev.position + (p.position - prev.position) * t,
                                     prev.direction * (1 - t) + p.direction * t});
            }
            nodes.push_back(p);
        }
        std::vector<CSectionResult::Polyline> pieces;
        CSectionResult::Polyline piece;
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
            const CVertex mid = nodes[i].position + (nodes[i + 1].position - nodes[i].position) * 0.5;
            if (InsideRegion(loops, mid.x, mid.y)) {
                if (piece.empty())
                    piece.push_back(nodes[i]);
                piece.push_back(nodes[i + 1]);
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
            if ((end - start).Length() < 1e-6) {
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
    result->planes.resize(std::size_t(n));

    // The working copy: patches and knots only (no mesh, wireframe or sections to copy).
    CBezSurf work(m_patches, m_knotsU, m_knotsV);
    if (m_trimLoops)
        work.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(*m_trimLoops));
    if (n > 2)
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
    if (box.IsEmpty() || params.firstPlane > zmax || zmin >= params.lastPlane + 1e-6) {
        m_sectionResult = std::move(result);
        return;
    }
    const double g = 1e-9 * std::max(zmax - zmin, 0.001);
    const TrimType trim = GetTrimType();
    const bool clip = trim != TRIM_NONE && trim != TRIM_DOMAIN && m_trimLoops && !m_trimLoops->Rows().empty();
    const SParamRange range = work.GetTrimmedSpanRange();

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
    for (std::int32_t i = 0; i < n; ++i) {
        const double s = params.PlanePosition(i);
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
        result->planes[std::size_t(i)] = clip ? ClipSectionsToTrim(*m_trimLoops, list) : MakePlaneSection(list);
    }
    m_sectionResult = std::move(result);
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
