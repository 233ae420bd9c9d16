#pragma once
// The STEP writer: a geometry group as one AP214 exchange file describing one anonymous
// product with one advanced face per surface (B-spline surface or plane, bounded by the 3D
// images of its trim loops, coloured surfaces styled). Faces share their coincident edges and
// vertices; faces that close are a closed shell of a solid each, and where any do not, all
// shells (open ones open) form one shell-based surface model.
//
// The edges of a face on a closed B-spline surface carry the face's curves in the surface's
// parameter plane (SURFACE_CURVE, or SEAM_CURVE along a seam the face runs on both sides, with
// its PCURVEs): their space curves alone do not tell a reader on which side of the seam they run.
//
// Records are built as Part 21 values (P21Value.h) and numbered just before each is appended,
// so the numbers follow the file order without gaps and every reference points backwards. A
// file is written face by face: the records of one face are printed once it is complete (a
// face's surface comes earlier where an edge written before carries a curve on it).
// STEPExportGeometry.cpp turns surfaces, curves and faces into records, STEPExportTopology.cpp
// joins the faces' bounds into shared edges, STEPExportPcurves.cpp lays the edges along the trim
// loops of the faces that need parameter-plane curves.

#include "exchange/step/P21Value.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPReader.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/Vertex.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

class CCadJob;
class CGeo;
class CGroupArray;
class CNurbsSurf;
class CCnurb;
class CPlane;
class CSTEPWriter;
class CSurface;
class CVertex;
class CVertexArray;
class CVektor;

// Style request of a styled item: bit 0 of flags asks for a surface fill; colour is 0x00BBGGRR.
struct SStepStyle {
    std::uint32_t flags = 1;
    std::uint32_t colour = 0;
};

// One use of a shared edge in a loop: forward when the loop runs from the edge's start to its end.
struct SStepEdgeUse {
    std::size_t edge = 0;
    bool forward = true;
};

// A face's curve in the parameter plane of its surface along one edge (or one chain of its own):
// a polyline in (u, v) as the surface holds them (not turned round), from the curve's start to
// its end, with the curve's parameter at each point, rising from its first to its last.
struct SStepPcurve {
    std::vector<CVertex> uv;
    std::vector<double> t;
};

// One bound of a face: its boundary chains in 3D and whether it is the outer one. Once the
// faces' topology is built (BuildStepTopology) the chains have become shared edges: `uses` in
// loop order, and `shared` is set. `loop` is the trim loop the chains image, -1 for the border
// of the parameter range. `pcurves`, when built (BuildStepPcurves), holds the face's curve of
// each use (each chain of a bound that is not shared), in the same order.
struct SStepBound {
    bool outer = false;
    std::vector<std::unique_ptr<CGeo>> chains;
    bool shared = false;
    std::vector<SStepEdgeUse> uses;
    std::int32_t loop = -1;
    std::vector<SStepPcurve> pcurves;
};

// An edge between two vertices of an export's topology, its curve running from start to end (a
// closed edge has start == end). `record` is its EDGE_CURVE once written, else 0.
struct SStepEdge {
    std::unique_ptr<CGeo> curve;
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint64_t record = 0;
};

// The vertices and edges that the faces of one export share: coincident boundaries of two
// faces are one edge, met once in each face, so a closed part is written as a closed shell.
struct SStepTopology {
    std::vector<CVertex> vertices;
    std::vector<std::uint64_t> vertexRecords; // VERTEX_POINT once written, else 0
    std::vector<SStepEdge> edges;
    // Per edge, the uses with a parameter-plane curve (BuildStepPcurves): face, bound, use.
    struct SUseRef {
        std::size_t face = 0;
        std::size_t bound = 0;
        std::size_t use = 0;
    };
    std::vector<std::vector<SUseRef>> pcurveUses;
};

// A face's bounds built ahead of its records, in the order they are written: the chains are
// most of a face's cost and depend on nothing but the surface, so several faces' are built at
// once on the platform's threads while the records are numbered and written in file order.
struct SStepPreparedFace {
    const CNurbsSurf* surface = nullptr; // null: nothing prepared, the writer builds the bounds
    std::unique_ptr<CNurbsSurf> converted; // a Bezier surface's NURBS form, written in its place
    std::vector<SStepBound> bounds;
    // The face's width: its area over half the length of its bounds (a strip's width, a disc's
    // half radius). The distance within which its bounds are shared is limited by it, so a
    // face narrower than that distance keeps its two sides apart. Infinite when not measured.
    double width = std::numeric_limits<double>::infinity();
    // The face's normal runs against its surface's: written on its surface turned round, its
    // loops run the other way, so each edge it shares is run once each way. Set by
    // BuildStepTopology.
    bool reversed = false;
    std::exception_ptr failure; // what building them threw, thrown again where the face is written
};
// Builds the bounds WriteStepFace would build for the geometry (none unless it is a
// CNurbsSurf) and measures the face's width; what this throws is kept in `out.failure`.
void PrepareStepFace(const CGeo& geo, SStepPreparedFace& out);

// Joins the boundary chains of the prepared faces into shared vertices and edges: every chain
// is cut at the vertices that lie on it (chain ends, corners of any chain, within
// kStepShareTolerance, or within a share of the face's width where that is less, and within
// the same share of the width of every face whose vertex it is), and pieces of two faces
// between the same vertices along the same course, within the lesser distance of the two faces,
// are one edge, of two faces at most (a third face along it has an edge of its own). The faces
// that share edges are then oriented alike: a face that would run a shared edge the way its
// neighbour runs it is turned round (`reversed`), the fewer of each connected set, and where no
// turning can make it so (a one-sided band) the second face gets an edge of its own. Fills
// `uses` of every bound and moves the chains into the topology.
void BuildStepTopology(std::vector<SStepPreparedFace>& faces, SStepTopology& topology);
// The closed curve (a CSpline) from its parameter t, strictly inside its range, round its
// joint back to t: the same course, its ends at the point at t. Null when the curve is no
// spline, its ends lie more than reach apart, or the parts do not join so.
std::unique_ptr<CGeo> StepClosedChainFrom(const CGeo& curve, double t, double reach);
// How far apart boundaries of two faces may lie and still be one edge, in millimetres: the
// chord tolerance the boundary curves are built with.
inline constexpr double kStepShareTolerance = tol::kMappedCurveChord;

// Whether a face on the surface is written with the curves of its edges in the surface's
// parameter plane: a B-spline surface that closes in u or v. The edges of a face there do not
// say on which side of the seam they run (a seam a loop runs along has both), nor how a loop
// passes a pole; a reader that projects them gets the face wrong.
bool StepFaceNeedsPcurves(const CNurbsSurf& surface);
// The parameter-plane curves of every use of an edge (every chain of its own) in the faces that
// need them, found by laying the bound's curves, in loop order, along the trim loop they image.
// A bound whose curves cannot be laid along its loop gets none, and its face is read as before.
// Faces are independent: built at once on the platform's threads. Fills topology.pcurveUses.
void BuildStepPcurves(std::vector<SStepPreparedFace>& faces, SStepTopology& topology);
// The curves of the chains in loop order (each run forward, or backward where `forward` says
// so) laid along the parameter loop of the surface, one pcurve each running the curve's own
// way with the curve's parameters; false (and nothing) when they do not lie along it in turn
// within `tolerance`.
bool StepPcurvesAlongLoop(const CSurface& surface, const CVertexArray& loop, const std::vector<const CGeo*>& curves,
                          const std::vector<bool>& forward, double tolerance, std::vector<SStepPcurve>& out);
// The curve as the STEP writer writes it, a B-spline: null for a curve it does not write.
std::unique_ptr<CCnurb> StepWrittenCurve(const CGeo& curve);

// The state of one export.
struct SP21Export {
    std::vector<SP21Record>* records = nullptr;
    // The bounds of the face being written, when they were built ahead.
    const SStepPreparedFace* prepared = nullptr;
    // The shared edges and vertices of the faces, when built; the edges and vertices first
    // written by the face being written are listed, so a face left out can take them back.
    SStepTopology* topology = nullptr;
    std::vector<std::size_t> newEdges;
    std::vector<std::size_t> newVertices;
    // All faces of the export, when built ahead, and the surface record of each once written
    // (0 before): a face's surface is written at its first need, its own face or the curve on it
    // of an edge an earlier face writes. The surfaces first written by the face being written.
    const std::vector<SStepPreparedFace>* faces = nullptr;
    std::vector<std::uint64_t> surfaceRecords;
    std::vector<std::size_t> newSurfaces;
    // The parameter-plane context of the curves on surfaces, once written.
    std::uint64_t parameterContext = 0;
    std::uint64_t nextInstance = 1;
    std::uint64_t applicationContext = 0;
    std::uint64_t representationContext = 0;
    std::vector<std::uint64_t> styledItems;
    std::int64_t facesLeftOut = 0;
    // Printed CARTESIAN_POINT records kept for the next points (KeepStepPoints): their lists are
    // those a point needs, so a point costs no allocation once the first face is printed.
    std::vector<SP21Record> spare;

    std::uint64_t TakeNumber() { return nextInstance++; }

    static SP21Value MakeReference(std::uint64_t n) { return SP21Value::Reference(n); }
    static SP21Value MakeInteger(std::int32_t v) { return SP21Value::Integer(v); }
    // Refuses a non-finite number (CRefusedGeometry): it has no Part 21 form.
    static SP21Value MakeReal(double v);
    static void CheckReal(double v);
    static SP21Value MakeList(std::vector<SP21Value> values) { return SP21Value::List(P21V_LIST, std::move(values)); }
    static SP21Value MakeTyped(std::string keyword, std::vector<SP21Value> params)
    {
        return SP21Value::Typed(std::move(keyword), std::move(params));
    }
    static SP21Value MakeEnum(std::string text) { return SP21Value::Text(P21V_ENUMERATION, std::move(text)); }
    static SP21Value MakeDerived() { return SP21Value::Text(P21V_DERIVED, std::string()); }
    static SP21Value MakeUnset() { return SP21Value(); }

    // A kind-0 record #n=KEYWORD(params from args).
    template <class... Args>
    void AddRecord(std::uint64_t n, std::string keyword, Args&&... args);
    // A kind-0 complex record #n=(part part ...); the parts are typed values in alphabetical order.
    void AddComplex(std::uint64_t n, std::vector<SP21Value> parts);
    // A kind-1 header record KEYWORD(params).
    void AddHeaderRecord(std::string keyword, std::vector<SP21Value> params);
};

// ---- parameter lists from plain arguments. `dollar`: an absent optional reference is "$"
// (instance parameters); without it, it is left out (parts of a complex instance).
inline void AddParam(std::vector<SP21Value>& list, bool, const char* text)
{
    list.push_back(SP21Value::Text(P21V_STRING, text));
}
inline void AddParam(std::vector<SP21Value>& list, bool, const std::string& text)
{
    list.push_back(SP21Value::Text(P21V_STRING, text));
}
inline void AddParam(std::vector<SP21Value>& list, bool, bool flag)
{
    list.push_back(SP21Value::Text(P21V_ENUMERATION, flag ? "T" : "F"));
}
inline void AddParam(std::vector<SP21Value>& list, bool, std::int32_t v) { list.push_back(SP21Value::Integer(v)); }
inline void AddParam(std::vector<SP21Value>& list, bool, double v) { list.push_back(SP21Export::MakeReal(v)); }
inline void AddParam(std::vector<SP21Value>& list, bool, std::uint64_t n) { list.push_back(SP21Value::Reference(n)); }
inline void AddParam(std::vector<SP21Value>& list, bool dollar, const std::optional<std::uint64_t>& n)
{
    if (n)
        list.push_back(SP21Value::Reference(*n));
    else if (dollar)
        list.push_back(SP21Value());
}
inline void AddParam(std::vector<SP21Value>& list, bool, const SP21Value& v) { list.push_back(v); }
inline void AddParam(std::vector<SP21Value>& list, bool, SP21Value&& v) { list.push_back(std::move(v)); }
inline void AddParam(std::vector<SP21Value>& list, bool, const std::vector<SP21Value>& v)
{
    list.push_back(SP21Value::List(P21V_LIST, v));
}
inline void AddParam(std::vector<SP21Value>& list, bool, std::vector<SP21Value>&& v)
{
    list.push_back(SP21Value::List(P21V_LIST, std::move(v)));
}

template <class... Args>
void AddParams([[maybe_unused]] std::vector<SP21Value>& list, [[maybe_unused]] bool dollar, Args&&... args)
{
    (AddParam(list, dollar, std::forward<Args>(args)), ...);
}

// One part of a complex instance: KEYWORD(params), absent optional references left out.
template <class... Args>
SP21Value StepPart(std::string keyword, Args&&... args)
{
    std::vector<SP21Value> params;
    params.reserve(sizeof...(Args)); // one allocation: every value moved once
    AddParams(params, false, std::forward<Args>(args)...);
    return SP21Value::Typed(std::move(keyword), std::move(params));
}

template <class... Args>
void SP21Export::AddRecord(std::uint64_t n, std::string keyword, Args&&... args)
{
    // Made where it is kept: every value is moved once, and the record itself never.
    SP21Record& record = records->emplace_back();
    record.kind = P21R_INSTANCE;
    record.instance = n;
    record.value.kind = P21V_TYPED;
    record.value.text = std::move(keyword);
    record.value.list.reserve(sizeof...(Args));
    try {
        AddParams(record.value.list, true, std::forward<Args>(args)...);
    } catch (...) {
        records->pop_back(); // refused data leaves no half record behind
        throw;
    }
}

// ---- the export

// The time stamp text; replaceable for tests (an empty function restores the local clock).
using StepClock = std::function<std::string()>;
void SetStepExportClock(StepClock clock);
// The local time as "%FT%T%z" (at most 128 characters; empty when formatting fails).
std::string FormatStepTimeStamp(std::time_t t);

// Receives the records of an export as they are completed, in file order: first the header
// records (isHeader), then the data records in pieces (those before the faces, each face with
// its curves and style, the closing records). The records are the sink's to keep or drop.
using StepRecordSink = std::function<void(std::vector<SP21Record>& records, bool isHeader)>;
// Builds the file piece by piece into the sink.
void BuildStepExport(const CGroupArray& group, const SP21Header& header, CCadJob* job, std::int64_t* facesLeftOut,
                     const StepRecordSink& sink);
// Builds the whole file in memory: header records and data records.
SP21File BuildStepExport(const CGroupArray& group, const SP21Header& header, CCadJob* job, std::int64_t* facesLeftOut = nullptr);
// Prints a built file, every byte through CSTEPWriter.
std::string PrintStepFile(const SP21File& file);
// The text before the first data record (with the header records) and after the last.
void PrintStepFileStart(CSTEPWriter& writer, const std::vector<SP21Record>& header);
void PrintStepFileEnd(CSTEPWriter& writer);
// The header of an export to `path` (UTF-8) at time stamp `stamp`.
SP21Header MakeStepExportHeader(const std::string& path, const std::string& stamp);

// Writes the group to the reader's path through a temporary file: a failed or stopped export
// leaves the old target as it was. The file cannot be opened: CSTEPException "Could not open
// file for writing."; refused geometry: CSTEPException "Could not write geometry: ...". A stop
// request (checked per face) logs code 8 on the job and returns false. Faces left out are
// reported once with code 26, counted out of every surface below the group.
bool WriteStepFile(const CSTEPReader& reader, const CGroupArray& group, CCadJob& job);

// ---- builders (STEPExportGeometry.cpp and STEPExport.cpp); each returns the number of the
// last record it appends, 0 when nothing was written.
std::uint64_t WriteStepRepresentationContext(SP21Export& state);
std::uint64_t WriteStepProduct(SP21Export& state);
std::uint64_t WriteStepGeometry(SP21Export& state, const CGeo& geo);
std::uint64_t WriteStepCartesianPoint(SP21Export& state, const CVertex& p);
// Moves the point records of `printed` that are as WriteStepCartesianPoint builds them (and
// nothing else) into state.spare, up to a bound; the rest stay where they are.
void KeepStepPoints(SP21Export& state, std::vector<SP21Record>& printed);
// Transposed: u written as v and v as u (the surface with its normal turned round).
std::uint64_t WriteStepBSplineSurface(SP21Export& state, const CNurbsSurf& surface, bool transposed = false);
std::uint64_t WriteStepBSplineCurve(SP21Export& state, const CCnurb& curve);
std::uint64_t WriteStepFace(SP21Export& state, const CNurbsSurf& surface);
// The surface a face is written on: its plane, or the B-spline surface (turned round when
// `reversed`, SStepPreparedFace).
std::uint64_t WriteStepFaceSurface(SP21Export& state, const CNurbsSurf& surface, bool reversed);
// Turned: the plane's normal reversed.
std::uint64_t WriteStepPlane(SP21Export& state, const CPlane& plane, const CVektor* reference, bool turned = false);
std::uint64_t WriteStepDirection(SP21Export& state, const CVektor& v);
std::uint64_t WriteStepStyledItem(SP21Export& state, std::uint64_t item, const SStepStyle& style);

// Distinct knots and multiplicities of every stored knot (exact comparisons); the
// multiplicities add up to the knot count (points + order).
void StepKnotLists(const std::vector<double>& knots, std::vector<double>& values, std::vector<std::int32_t>& mults);
