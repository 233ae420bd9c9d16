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
#include "tests/exchange/FaceBoundaryCheck.h"
#include "testsupport/geometry/MeshArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace face_fit {

// One face of a file: its built surface (null when the reader refused it) and its own edges.
struct SFace {
    std::string name; // as the import's log names a face it left out (code 33)
    std::int32_t line = -1;
    std::unique_ptr<CSurface> surface;
    std::vector<std::shared_ptr<const CGeo>> edges;
};

struct SFaceFigures {
    double meshArea = 0.0;
    double loopArea = 0.0;
    double outside = 0.0; // farthest mesh border point from the face's edges
    CVertex outsideAt;
};

using testsupport::MeshArea;

// The area the surface's trim loops bound (the whole parameter range without loops), sampled
// on a grid of `cells` x `cells` over the loops' box with `scans` scan lines a row.
inline double LoopArea(const CSurface& surface, int cells = 96, int scans = 4)
{
    SParamRange range = surface.GetParameterRange();
    double u0 = range.umin, u1 = range.umax, v0 = range.vmin, v1 = range.vmax;
    const std::int32_t loops = surface.GetTrimLoopCount();
    if (loops > 0) {
        u0 = v0 = std::numeric_limits<double>::infinity();
        u1 = v1 = -std::numeric_limits<double>::infinity();
        for (std::int32_t i = 0; i < loops; ++i)
            if (const CVertexArray* loop = surface.GetTrimLoop(i))
                for (std::int64_t k = 0; k < loop->GetSize(); ++k) {
                    u0 = std::min(u0, (*loop)[k].x);
                    u1 = std::max(u1, (*loop)[k].x);
                    v0 = std::min(v0, (*loop)[k].y);
                    v1 = std::max(v1, (*loop)[k].y);
                }
    }
    if (!(u1 > u0) || !(v1 > v0))
        return 0.0;
    const double du = (u1 - u0) / cells, dv = (v1 - v0) / cells;
    const int n = cells + 1;
    std::vector<CVertex> grid(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            grid[static_cast<std::size_t>(j) * n + i] = surface.Evaluate(u0 + i * du, v0 + j * dv);
    std::vector<double> cover(static_cast<std::size_t>(cells) * cells, loops > 0 ? 0.0 : 1.0);
    std::vector<double> crossings;
    for (int j = 0; j < cells && loops > 0; ++j)
        for (int s = 0; s < scans; ++s) {
            const double v = v0 + (j + (s + 0.5) / scans) * dv;
            crossings.clear();
            for (std::int32_t i = 0; i < loops; ++i) {
                const CVertexArray* loop = surface.GetTrimLoop(i);
                const std::int64_t m = loop ? loop->GetSize() : 0;
                for (std::int64_t k = 0; k < m; ++k) {
                    const CVertex& a = (*loop)[k];
                    const CVertex& b = (*loop)[(k + 1) % m];
                    if ((a.y <= v) != (b.y <= v))
                        crossings.push_back(a.x + (v - a.y) * (b.x - a.x) / (b.y - a.y));
                }
            }
            std::sort(crossings.begin(), crossings.end());
            for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
                const double a = std::max(crossings[k], u0), b = std::min(crossings[k + 1], u1);
                for (int i = std::max(0, static_cast<int>((a - u0) / du)); i < cells && u0 + i * du < b; ++i) {
                    const double lo = std::max(a, u0 + i * du), hi = std::min(b, u0 + (i + 1) * du);
                    if (hi > lo)
                        cover[static_cast<std::size_t>(j) * cells + i] += (hi - lo) / du / scans;
                }
            }
        }
    double area = 0.0;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const double c = cover[static_cast<std::size_t>(j) * cells + i];
            if (c <= 0.0)
                continue;
            const CVertex& p00 = grid[static_cast<std::size_t>(j) * n + i];
            const CVertex& p10 = grid[static_cast<std::size_t>(j) * n + i + 1];
            const CVertex& p01 = grid[static_cast<std::size_t>(j + 1) * n + i];
            const CVertex& p11 = grid[static_cast<std::size_t>(j + 1) * n + i + 1];
            area += c * 0.5 * (p11 - p00).Cross(p01 - p10).Length();
        }
    return area;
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
// it does not reach, and the faces the reader names as left out (name and line). False when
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
            if (n.kind == SP21Notice::FACE_NOT_BUILT)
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
