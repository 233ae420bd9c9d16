#pragma once
// Whether each imported face is the face its file describes, measured face by face against the
// face's own records and nothing else:
//
// - area: the mesh's area against the area its trim loops bound on the surface, found without
//   the mesher: the loops' box in the parameter plane is cut into a grid, each cell's share
//   inside the loops is measured along a few scan lines (even-odd rule over every loop), and
//   the share is weighed with the cell's area in space (its two diagonals' cross product). A
//   mesh that lost triangles, kept only part of its face, or filled a hole, shows here.
// - outside: every border point of the mesh against the face's own edges (STEP: the edges of
//   its bounds as the reader trims them; IGES: the model curves of its boundaries). A face that
//   runs past its edges, or ends short of them inside, has border off every one of them.
// - side: which side of its edges the mesh lies on (STEP faces). A file's loops run with their
//   face on the left, seen from the face's normal; a mesh that kept the other part of its
//   surface (the other half of a sphere cut along a meridian) has the same border, and for a
//   half sphere the same area, but lies on the right of its edges. The face's normal is its
//   surface's, on a sphere the file's (out of the sphere, into it for a face of opposite
//   sense): the reader's sphere runs its normal inwards.
//
// The file's faces are read with the readers' own evaluation (the STEP evaluator, the IGES
// file's items), so each face is met together with the records it was built from.

#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesItem.h"
#include "exchange/step/STEPByteSource.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPParser.h"
#include "exchange/step/STEPTokenizer.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/Surface.h"
#include "geometry/surfaces/TrimmedArea.h"
#include "tests/exchange/FaceBoundaryCheck.h"
#include "testsupport/geometry/MeshBorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace face_fit {

// One face of a file: its built surface (null when the reader refused it) and its own edges.
struct SFace {
    std::string name; // as the import's log names a face it left out (code 33)
    std::int32_t line = -1;
    std::unique_ptr<CSurface> surface;
    std::vector<std::shared_ptr<const CGeo>> edges;
    // The edges of its bounds as its loops run them (STEP: each ORIENTED_EDGE, turned with a
    // bound of orientation .F.), with the face on their left seen from the face's normal.
    std::vector<std::shared_ptr<const CGeo>> loopEdges;
    // A face on a SPHERICAL_SURFACE: the sphere's centre, and +1 for a face of the sphere's
    // sense (its normal points outwards, as the file's sphere's does), -1 otherwise.
    std::optional<CVertex> sphereCentre;
    double sphereSense = 1.0;
};

struct SFaceFigures {
    double meshArea = 0.0;
    double loopArea = 0.0;
    double outside = 0.0; // farthest mesh border point from the face's edges
    CVertex outsideAt;
};

// The length of a mesh's border lying on either side of the face's edges (MeshSides).
struct SMeshSides {
    double left = 0.0;
    double right = 0.0;
    double RightShare() const { return left + right > 0.0 ? right / (left + right) : 0.0; }
};

// Which side of the face's edges its mesh lies on. Each border edge of the mesh (an edge of an
// active triangle without an active neighbour, as MeshBorder finds them) takes the nearest
// segment of the face's edges (sampled with `chord`) within `reach`, and counts its length to
// the side of that segment its triangle's third corner lies on: the left or the right of the
// segment's direction seen from the face's normal at the border edge: the surface's, or for a
// face on a sphere (`sphereCentre`) the file's, out of the sphere times `sphereSense`. A border
// edge whose nearest segments run both ways (a seam, whose edge a loop runs along twice) counts to
// neither, nor does one in a pole row (shorter than `degenerate`) or along a seam.
inline SMeshSides MeshSides(const CSurface& surface, const std::vector<std::shared_ptr<const CGeo>>& edges,
                            double chord, double reach, double degenerate,
                            const std::optional<CVertex>& sphereCentre = std::nullopt, double sphereSense = 1.0)
{
    SMeshSides sides;
    if (!surface.GetTrirep() || edges.empty() || !(reach > 0.0))
        return sides;
    struct SSegment {
        CVertex a, b;
    };
    std::vector<SSegment> segments;
    const auto addRow = [&](const CVertexArray& row) {
        for (std::int64_t i = 0; i + 1 < row.GetSize(); ++i) {
            const CVertex& a = row[i];
            const CVertex& b = row[i + 1];
            const double length = a.DistanceTo(b);
            if (!(length > 0.0))
                continue;
            // Pieces no longer than a cell, each filed in the cells round its ends.
            const auto pieces = static_cast<std::int64_t>(std::min(1.0e4, std::ceil(length / reach)));
            for (std::int64_t k = 0; k < pieces; ++k)
                segments.push_back({a + (b - a) * (static_cast<double>(k) / pieces),
                                    a + (b - a) * (static_cast<double>(k + 1) / pieces)});
        }
    };
    for (const auto& e : edges) {
        if (const std::unique_ptr<CVertexMatrix> grid = e->GetPolylineGrid(8, chord, 0.0)) {
            for (const CVertexArray& row : grid->Rows())
                addRow(row);
        } else if (const std::unique_ptr<CVertexArray> polyline = e->GetPolyline(8, chord, 0.0)) {
            addRow(*polyline);
        }
    }
    const auto cellOf = [reach](const CVertex& p) {
        const auto c = [reach](double x) { return static_cast<std::int64_t>(std::floor(x / reach)); };
        return std::array<std::int64_t, 3>{c(p.x), c(p.y), c(p.z)};
    };
    const auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        return (x * 73856093) ^ (y * 19349663) ^ (z * 83492791);
    };
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells;
    for (std::uint32_t i = 0; i < segments.size(); ++i) {
        const auto ca = cellOf(segments[i].a), cb = cellOf(segments[i].b);
        for (std::int64_t x = std::min(ca[0], cb[0]); x <= std::max(ca[0], cb[0]); ++x)
            for (std::int64_t y = std::min(ca[1], cb[1]); y <= std::max(ca[1], cb[1]); ++y)
                for (std::int64_t z = std::min(ca[2], cb[2]); z <= std::max(ca[2], cb[2]); ++z)
                    cells[key(x, y, z)].push_back(i);
    }
    const auto distance = [](const SSegment& s, const CVertex& p) {
        const CVektor d = s.b - s.a;
        const double t = std::clamp((p - s.a).Dot(d) / d.Dot(d), 0.0, 1.0);
        return p.DistanceTo(s.a + d * t);
    };
    std::vector<std::uint32_t> near;
    testsupport::ForEachMeshBorderEdge(surface, degenerate, [&](const CVertex& pa, const CVertex& pb, const CVertex& a,
                                                                const CVertex& b, const CVertex& pc) {
        const double length = a.DistanceTo(b);
        const CVertex mid((pa.x + pb.x) / 2.0, (pa.y + pb.y) / 2.0, 0.0);
        const CVertex m = surface.Evaluate(mid.x, mid.y);
        const auto c = cellOf(m);
        near.clear();
        for (std::int64_t x = c[0] - 1; x <= c[0] + 1; ++x)
            for (std::int64_t y = c[1] - 1; y <= c[1] + 1; ++y)
                for (std::int64_t z = c[2] - 1; z <= c[2] + 1; ++z)
                    if (const auto it = cells.find(key(x, y, z)); it != cells.end())
                        near.insert(near.end(), it->second.begin(), it->second.end());
        double best = reach;
        std::int64_t nearest = -1;
        for (std::uint32_t i : near)
            if (const double d = distance(segments[i], m); d <= best) {
                best = d;
                nearest = i;
            }
        if (nearest < 0)
            return;
        const CVektor along = (segments[nearest].b - segments[nearest].a).Normalized();
        for (std::uint32_t i : near)
            if (distance(segments[i], m) <= best + 0.1 * chord && (segments[i].b - segments[i].a).Dot(along) < 0.0)
                return; // edges run both ways here (a seam): no side to tell
        const CVektor normal = sphereCentre ? (m - *sphereCentre) * sphereSense : surface.GetNormal(mid.x, mid.y);
        const CVektor inward = normal.Cross(along);
        const double side = (surface.Evaluate(pc.x, pc.y) - m).Dot(inward);
        (side >= 0.0 ? sides.left : sides.right) += length;
    });
    return sides;
}

inline double MeshArea(const CSurface& surface)
{
    return MeshedArea(surface);
}

// The area the surface's trim loops bound, on a finer grid than the export's check takes.
inline double LoopArea(const CSurface& surface)
{
    return TrimmedArea(surface, 96, 4);
}

// The figures of a meshed face against its own edges (sampled with `chord`).
inline SFaceFigures Measure(const CSurface& surface, const std::vector<std::shared_ptr<const CGeo>>& edges,
                            double chord, double reach)
{
    SFaceFigures f;
    f.meshArea = MeshArea(surface);
    f.loopArea = LoopArea(surface);
    if (edges.empty())
        return f;
    CSegmentGrid grid;
    for (const auto& e : edges)
        grid.Add(*e, chord);
    grid.Index(reach);
    for (const CVertex& p : face_check::MeshBorder(surface, chord / 100.0)) {
        const double d = std::min(grid.Distance(p), 2.0 * reach); // beyond reach: off by reach or more
        if (d > f.outside) {
            f.outside = d;
            f.outsideAt = p;
        }
    }
    return f;
}

// The border check of the readers as a share of the face's size: how far the face's border
// (its trim loops' images) strays from its edges, over the diagonal of the edges' box; +infinity
// beyond a tenth of it.
inline double BorderShare(const SFace& f)
{
    if (!f.surface || f.edges.empty())
        return 0.0;
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.outerLoop = std::make_unique<CGroupArray>();
    for (const auto& e : f.edges)
        if (std::unique_ptr<CGeo> copy = CGeo::Clone(e.get()))
            loops.outerLoop->Add(std::move(copy));
    const SBox3D box = loops.outerLoop->GetBoundingBox();
    const double diagonal = std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    if (!(diagonal > 0.0))
        return 0.0;
    return FaceBorderDeviation(*f.surface, loops, diagonal / 10.0) / diagonal;
}

// The STEP file's faces (ADVANCED_FACE, FACE_SURFACE) the product reaches, with the
// edges of their bounds (a face the reader left out without its surface), the count of those
// it does not reach, and the faces the reader names as left out or cut short (name and line). False when
// the file does not read.
inline bool StepFaces(const std::filesystem::path& path, std::vector<SFace>& out, std::int32_t& unreached,
                      std::vector<std::pair<std::string, std::int32_t>>& named)
{
    unreached = 0;
    try {
        CSTEPFileSource source(path.string());
        if (!source.IsOpen())
            return false;
        CSTEPEvaluator evaluator;
        {
            CSTEPTokenizer tokenizer;
            tokenizer.Begin(source);
            SP21Data data = CSTEPParser().ParseData(tokenizer, path.string());
            evaluator.ReadHeader(data.header);
            evaluator.GenerateEntities(data);
        }
        evaluator.BuildGeometry();
        for (const SP21Notice& n : evaluator.Notices())
            if (n.kind == SP21Notice::FACE_NOT_BUILT || n.kind == SP21Notice::FACE_CUT_SHORT)
                named.emplace_back(n.keyword, n.line);
        const CP21Store& store = evaluator.Store();
        for (std::uint32_t i = 1; i < evaluator.InstanceCount(); ++i) {
            const std::string_view keyword = evaluator.Keyword(i);
            if (keyword != "ADVANCED_FACE" && keyword != "FACE_SURFACE")
                continue;
            SFace face;
            const SP21Node& record = evaluator.Instance(i);
            std::string name;
            if (record.kind == P21V_TYPED && store.Count(record) > 0 && store.At(record, 0).kind == P21V_STRING)
                name = std::string(store.Text(store.At(record, 0)));
            face.name = (name.empty() ? std::string(keyword) : "'" + name + "'") + " (#" +
                        std::to_string(evaluator.FileNumber(i)) + ")";
            face.line = static_cast<std::int32_t>(record.line);
            // A face on a sphere: the sphere's centre from its placement, the face's sense.
            if (record.kind == P21V_TYPED && store.Count(record) > 3 && store.At(record, 2).kind == P21V_REFERENCE &&
                store.At(record, 3).kind == P21V_ENUMERATION) {
                const std::uint64_t at = store.At(record, 2).instance;
                if (at != 0 && at < evaluator.InstanceCount() && evaluator.Keyword(at) == "SPHERICAL_SURFACE") {
                    const SP21Node& sphere = evaluator.Instance(static_cast<std::uint32_t>(at));
                    if (sphere.kind == P21V_TYPED && store.Count(sphere) > 1 &&
                        store.At(sphere, 1).kind == P21V_REFERENCE) {
                        const std::uint64_t placement = store.At(sphere, 1).instance;
                        const SP21Result& p = placement != 0 && placement < evaluator.InstanceCount()
                                                  ? evaluator.Result(static_cast<std::uint32_t>(placement))
                                                  : SP21Result();
                        if (p.Index() == SP21Result::PLACEMENT) {
                            face.sphereCentre = p.GetPlacement().location;
                            face.sphereSense = store.Text(store.At(record, 3)) == "F" ? -1.0 : 1.0;
                        }
                    }
                }
            }
            const SP21Result& r = evaluator.Result(i);
            if (!r.HasValue()) {
                // A face the reader refused has no value either, and its log names it: it is a
                // face of the product that was not built, not one the product does not reach.
                if (std::find(named.begin(), named.end(), std::make_pair(face.name, face.line)) != named.end())
                    out.push_back(std::move(face));
                else
                    ++unreached; // not reached from the product: the import reports it as not read
                continue;
            }
            if (r.Index() == SP21Result::GEOMETRY && r.GetGeometry() && r.GetGeometry()->IsSurface())
                face.surface.reset(static_cast<CSurface*>(CGeo::Clone(r.GetGeometry().get()).release()));
            // The face's bounds, each a group of its edges.
            std::vector<std::uint32_t> pending{i}, seen;
            while (!pending.empty()) {
                const std::uint32_t at = pending.back();
                pending.pop_back();
                if (std::find(seen.begin(), seen.end(), at) != seen.end())
                    continue;
                seen.push_back(at);
                const std::string_view k = evaluator.Keyword(at);
                if (k == "FACE_BOUND" || k == "FACE_OUTER_BOUND") {
                    // The bound's loop edge by edge, in the file's own sense: the reader chains
                    // the loop, which may turn a closed edge round (a circle between two runs
                    // along a seam meets its neighbours either way).
                    const SP21Node& bound = evaluator.Instance(at);
                    if (bound.kind == P21V_TYPED && store.Count(bound) > 2 &&
                        store.At(bound, 1).kind == P21V_REFERENCE && store.At(bound, 2).kind == P21V_ENUMERATION) {
                        const bool turned = store.Text(store.At(bound, 2)) == "F";
                        const std::uint64_t loopAt = store.At(bound, 1).instance;
                        const SP21Node* loop =
                            loopAt != 0 && loopAt < evaluator.InstanceCount() && evaluator.Keyword(loopAt) == "EDGE_LOOP"
                                ? &evaluator.Instance(static_cast<std::uint32_t>(loopAt))
                                : nullptr;
                        const SP21Node* list = loop && loop->kind == P21V_TYPED && store.Count(*loop) > 1
                                                   ? &store.At(*loop, 1)
                                                   : nullptr;
                        std::vector<std::shared_ptr<const CGeo>> run;
                        for (std::uint32_t m = 0; list && list->kind == P21V_LIST && m < store.Count(*list); ++m) {
                            const SP21Node& ref = store.At(*list, m);
                            if (ref.kind != P21V_REFERENCE || ref.instance == 0 || ref.instance >= evaluator.InstanceCount())
                                continue;
                            const SP21Result& e = evaluator.Result(static_cast<std::uint32_t>(ref.instance));
                            if (e.Index() != SP21Result::GEOMETRY || !e.GetGeometry())
                                continue;
                            if (std::unique_ptr<CGeo> copy = CGeo::Clone(e.GetGeometry().get())) {
                                if (turned)
                                    copy->Reverse();
                                run.push_back(std::shared_ptr<const CGeo>(std::move(copy)));
                            }
                        }
                        face.loopEdges.insert(face.loopEdges.end(), run.begin(), run.end());
                    }
                    // The bound as the reader evaluates it: its edges trimmed to their vertices.
                    const SP21Result& b = evaluator.Result(at);
                    if (const auto* g = b.Index() == SP21Result::GEOMETRY
                                            ? dynamic_cast<const CGroupArray*>(b.GetGeometry().get())
                                            : nullptr)
                        for (std::int32_t m = 0; m < g->GetSize(); ++m)
                            if (const CGeo* edge = g->GetAt(m))
                                face.edges.push_back(std::shared_ptr<const CGeo>(CGeo::Clone(edge)));
                    continue;
                }
                if (at != i)
                    continue;
                std::vector<const SP21Node*> nodes{&evaluator.Instance(at)};
                while (!nodes.empty()) {
                    const SP21Node* node = nodes.back();
                    nodes.pop_back();
                    if (node->kind == P21V_REFERENCE) {
                        if (node->instance != 0 && node->instance < evaluator.InstanceCount())
                            pending.push_back(static_cast<std::uint32_t>(node->instance));
                        continue;
                    }
                    for (std::uint32_t c = 0; c < store.Count(*node); ++c)
                        nodes.push_back(&store.At(*node, c));
                }
            }
            out.push_back(std::move(face));
        }
    } catch (...) { // a file that does not read has no faces to check
        return false;
    }
    return true;
}

// The IGES file's trimmed surfaces (144), each with the model curves of its boundaries (142),
// and the faces the reader names as left out. False when the file does not read.
inline bool IgesFaces(const std::filesystem::path& path, std::vector<SFace>& out,
                      std::vector<std::pair<std::string, std::int32_t>>& named)
{
    CCadJob job(CString(path.string().c_str()));
    CIGSFile file(job);
    file.SetThreadCount(1);
    if (!file.Read())
        return false;
    for (const SCadMessage& m : job.Log().Entries())
        if (m.code == CADMSG_FACE_NOT_BUILT)
            named.emplace_back(m.file.ToUtf8(), m.line);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(file.Entries().size()); ++i) {
        if (file.TypeOf(i) != 144 || !file.Item(i))
            continue;
        SFace face;
        face.name = "T144";
        face.line = 2 * i + 1;
        const CIgesItem* item = file.Item(i);
        if (item->geometry && item->geometry->IsSurface())
            face.surface.reset(static_cast<CSurface*>(CGeo::Clone(item->geometry.get()).release()));
        std::vector<std::int32_t> refs;
        item->GetReferences(refs);
        for (std::int32_t r : refs)
            if (const auto* bound = dynamic_cast<const CIgesT142*>(file.Item(r)))
                if (const CGeo* g = bound->modelCurve >= 0 ? file.GeometryOf(bound->modelCurve) : nullptr)
                    face.edges.push_back(std::shared_ptr<const CGeo>(CGeo::Clone(g)));
        out.push_back(std::move(face));
    }
    return true;
}

} // namespace face_fit
