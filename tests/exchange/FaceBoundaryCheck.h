#pragma once
// Whether imported faces lie where the file itself says they end, without any other program:
// every border edge of every face mesh (an edge of an active triangle without an active
// neighbour: the trim loops, or the patch border where a face was left untrimmed) must lie
// within a tolerance of the file's own 3D boundary curves (STEP edge curves, IGES model-space
// boundary curves). An untrimmed face reaches past them, a face cut short ends inside them, a
// surface built wrongly lies away from them: each shows as a border off every boundary curve.
//
// The boundary curves are read by the reader's own evaluation of the file's topology records
// and sampled into a grid of segments (CSegmentGrid) with cells as large as the tolerance.

#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesItem.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPParser.h"
#include "exchange/step/STEPByteSource.h"
#include "exchange/step/STEPTokenizer.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/Surface.h"
#include "testsupport/geometry/MeshBorder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace face_check {

using CBoundarySegments = CSegmentGrid;

// The file's boundary curves as the STEP reader evaluates them: every EDGE_CURVE (vertices,
// curve, sense), where the file writes them (a part an assembly places elsewhere keeps its own
// curves: `placesCopies` says whether the file holds occurrences or mapped items). False when
// the file does not parse.
inline bool StepBoundary(const std::filesystem::path& path, CBoundarySegments& out, double chord,
                         bool* placesCopies = nullptr)
{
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
        evaluator.BuildGeometry(); // every instance the product reaches, once
        for (std::uint32_t i = 0; i < evaluator.InstanceCount(); ++i) {
            const std::string_view keyword = evaluator.Keyword(i);
            if (placesCopies && (keyword == "NEXT_ASSEMBLY_USAGE_OCCURRENCE" || keyword == "MAPPED_ITEM"))
                *placesCopies = true;
            if (keyword != "EDGE_CURVE")
                continue;
            const SP21Result& r = evaluator.Result(i);
            if (r.Index() == SP21Result::GEOMETRY && r.GetGeometry())
                out.Add(*r.GetGeometry(), chord);
        }
    } catch (...) { // a file that does not read has no boundary to check against
        return false;
    }
    return true;
}

// The file's boundary curves as the IGES reader builds them, in millimetres: the model-space
// curves of every curve on a surface (142), every boundary (141) and every edge list (504).
inline bool IgesBoundary(const std::filesystem::path& path, CBoundarySegments& out, double chord)
{
    CCadJob job(CString(path.string().c_str()));
    CIGSFile file(job);
    file.SetThreadCount(1);
    if (!file.Read())
        return false;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(file.Entries().size()); ++i) {
        std::vector<std::int32_t> curves;
        if (const auto* onSurface = dynamic_cast<const CIgesT142*>(file.Item(i)))
            curves.push_back(onSurface->modelCurve);
        else if (const auto* boundary = dynamic_cast<const CIgesT141*>(file.Item(i)))
            for (const CIgesT141::SCurve& c : boundary->curves)
                curves.push_back(c.model);
        if (file.TypeOf(i) == 504) // the edge list of a B-rep solid's faces
            curves.push_back(i);
        for (std::int32_t c : curves)
            if (const CGeo* g = c >= 0 ? file.GeometryOf(c) : nullptr)
                out.Add(*g, chord);
    }
    return true;
}

// A face that could not be built or trimmed is counted by the kind of its record (code 26), and
// named beside (code 33, which this count leaves out not to count it twice) or told by line
// (code 15). A face off its boundary counts as
// reported only while the log's count of faces and face bounds left out covers every face off
// its boundary; a message of another kind, or of fewer faces, hides none of them.
inline const std::set<std::string, std::less<>> kFaceKinds = {
    "ADVANCED_FACE", "FACE_SURFACE", "FACE_BOUND", "FACE_OUTER_BOUND", "EDGE_LOOP", // STEP
    "T141", "T142", "T143", "T144", "T508", "T510",                                  // IGES
};

inline std::int64_t FacesReported(const CCadMessageLog& log)
{
    std::int64_t n = 0;
    for (const SCadMessage& m : log.Entries()) {
        if (m.code == CADMSG_DROPPED && kFaceKinds.count(m.file.ToUtf8()) != 0)
            n += m.count;
        else if (m.code == CADMSG_ZERO_AREA)
            ++n;
    }
    return n;
}

// Whether the log accounts for `off` faces lying off their boundary (none off: nothing to tell).
inline bool OffFacesReported(std::size_t off, const CCadMessageLog& log)
{
    return off == 0 || static_cast<std::int64_t>(off) <= FacesReported(log);
}

// The earlier, looser reading: any message of anything lost passed every face off its boundary.
inline bool LogTellsOfAnyLoss(const CCadMessageLog& log)
{
    for (const SCadMessage& m : log.Entries())
        if (m.code == CADMSG_DROPPED || m.code == CADMSG_ZERO_AREA || m.code == CADMSG_INVALID_GEOMETRY)
            return true;
    return false;
}

struct SFaceResult {
    std::string name;
    double worst = 0.0; // largest distance of a border point from the boundary curves
    CVertex at;         // where
};

using testsupport::MeshBorder;

// Every meshed face of the group against the boundary: the faces whose border strays further
// than the tolerance, with their worst distance.
inline std::vector<SFaceResult> FacesOffBoundary(CGroupArray& group, const CBoundarySegments& boundary, double tolerance,
                                                 std::int32_t& faces)
{
    std::vector<SFaceResult> off;
    faces = 0;
    std::unique_ptr<CGroupArray> surfaces = group.Select([](const CGeo& g) { return g.IsSurface(); });
    if (!surfaces)
        return off;
    surfaces->ForEachMember([&](const CGeo& g) {
        const auto& surface = static_cast<const CSurface&>(g);
        ++faces;
        SFaceResult r;
        r.name = surface.GetName().ToUtf8();
        for (const CVertex& p : MeshBorder(surface, tolerance / 100.0))
            if (const double d = boundary.Distance(p); d > r.worst) {
                r.worst = d;
                r.at = p;
            }
        if (r.worst > tolerance)
            off.push_back(r);
    });
    return off;
}

} // namespace face_check
