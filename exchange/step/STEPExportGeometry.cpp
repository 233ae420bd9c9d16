// Surfaces, curves, faces, planes and styles of a STEP export (STEPExport.h).

#include "exchange/step/STEPExport.h"

#include "exchange/ExportTrim.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Spline.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/TrimmedArea.h"

#include <cstdio>
#include <limits>
#include <memory>

namespace {

// Tolerance of the 3D images of the trim loops, in millimetres.
constexpr double kBoundaryTolerance = tol::kMappedCurveChord;
// How near the ends of two chains of one loop lie to be one vertex: the distance accuracy the
// file states (its UNCERTAINTY_MEASURE_WITH_UNIT).
constexpr double kStepVertexJoin = tol::kStepDistanceAccuracy;
// The grid a face's area is measured on for its width: cells along each parameter and scan
// lines a row (TrimmedArea), a few percent, at a tenth of the cost of the read-back check's.
constexpr int kWidthCells = 8;
constexpr int kWidthScans = 2;

std::string NumberedName(const char* format, std::uint64_t n)
{
    char name[48];
    std::snprintf(name, sizeof name, format, static_cast<unsigned long>(n));
    return name;
}

std::vector<SP21Value> References(const std::vector<std::uint64_t>& numbers)
{
    std::vector<SP21Value> list;
    list.reserve(numbers.size());
    for (std::uint64_t n : numbers)
        list.push_back(SP21Value::Reference(n));
    return list;
}

std::vector<SP21Value> Reals(const std::vector<double>& values)
{
    std::vector<SP21Value> list;
    list.reserve(values.size());
    for (double v : values)
        list.push_back(SP21Export::MakeReal(v));
    return list;
}

std::vector<SP21Value> Integers(const std::vector<std::int32_t>& values)
{
    std::vector<SP21Value> list;
    list.reserve(values.size());
    for (std::int32_t v : values)
        list.push_back(SP21Value::Integer(v));
    return list;
}

SP21Value Unspecified() { return SP21Export::MakeEnum("UNSPECIFIED"); }

struct SKnotLists {
    std::vector<SP21Value> mults;
    std::vector<SP21Value> values;
};

SKnotLists KnotLists(const CKnotenvektor& knots)
{
    std::vector<double> values;
    std::vector<std::int32_t> mults;
    StepKnotLists(knots.GetExpandedKnots(), values, mults);
    return {Integers(mults), Reals(values)};
}

} // namespace

void StepKnotLists(const std::vector<double>& knots, std::vector<double>& values, std::vector<std::int32_t>& mults)
{
    values.clear();
    mults.clear();
    for (double k : knots) {
        if (!values.empty() && k == values.back()) // exact: distinct stored knots stay distinct
            ++mults.back();
        else {
            values.push_back(k);
            mults.push_back(1);
        }
    }
}

namespace {

constexpr const char* kPointKeyword = "CARTESIAN_POINT";
// Spare point records kept at most: enough for the faces of generated and real files.
constexpr std::size_t kMaxSparePoints = std::size_t(1) << 14;

bool IsBareValue(const SP21Value& v, std::int32_t kind, std::size_t elements)
{
    return v.kind == kind && v.context == 0 && v.line == 0 && v.column == 0 && v.text.empty() &&
           v.list.size() == elements;
}

// A record exactly as WriteStepCartesianPoint builds it, whatever its number and coordinates.
bool IsPointRecord(const SP21Record& r)
{
    const SP21Value& v = r.value;
    if (r.kind != P21R_INSTANCE || v.kind != P21V_TYPED || v.context != 0 || v.line != 0 || v.column != 0 ||
        v.text != kPointKeyword || v.list.size() != 2)
        return false;
    if (!IsBareValue(v.list[0], P21V_STRING, 0) || !IsBareValue(v.list[1], P21V_LIST, 3))
        return false;
    for (const SP21Value& c : v.list[1].list)
        if (!IsBareValue(c, P21V_REAL, 0))
            return false;
    return true;
}

} // namespace

std::uint64_t WriteStepCartesianPoint(SP21Export& s, const CVertex& p)
{
    const double xyz[3] = {p.x, p.y, p.z};
    for (const double c : xyz)
        SP21Export::CheckReal(c);
    const std::uint64_t n = s.TakeNumber();
    if (!s.spare.empty()) {
        // A printed point's record takes the new number and coordinates: no allocation.
        SP21Record& record = s.records->emplace_back(std::move(s.spare.back()));
        s.spare.pop_back();
        record.instance = n;
        std::vector<SP21Value>& coordinates = record.value.list[1].list;
        for (std::size_t k = 0; k < 3; ++k)
            coordinates[k].real = xyz[k];
        return n;
    }
    // Built in place: a braced list would copy each value.
    std::vector<SP21Value> list;
    list.reserve(3);
    for (const double c : xyz)
        list.push_back(SP21Value::Real(c));
    s.AddRecord(n, kPointKeyword, "", std::move(list));
    return n;
}

void KeepStepPoints(SP21Export& s, std::vector<SP21Record>& printed)
{
    for (SP21Record& record : printed) {
        if (s.spare.size() >= kMaxSparePoints)
            return;
        if (IsPointRecord(record))
            s.spare.push_back(std::move(record));
    }
}

std::uint64_t WriteStepBSplineSurface(SP21Export& s, const CNurbsSurf& surface, bool transposed)
{
    // Transposed, the surface's u is written as v and its v as u: the same surface, its
    // normal turned round.
    const std::int32_t degreeU = (transposed ? surface.GetOrderV() : surface.GetOrderU()) - 1;
    const std::int32_t degreeV = (transposed ? surface.GetOrderU() : surface.GetOrderV()) - 1;
    const CPointGrid& net = surface.GetNet();
    const std::uint32_t columns = transposed ? net.GetRows() : net.GetColumns();
    const std::uint32_t rows = transposed ? net.GetColumns() : net.GetRows();
    const bool rational = surface.IsRational();
    std::vector<SP21Value> points;
    std::vector<SP21Value> weights;
    points.reserve(columns);
    for (std::uint32_t i = 0; i < columns; ++i) {
        std::vector<SP21Value> line;
        std::vector<SP21Value> lineWeights;
        line.reserve(rows);
        for (std::uint32_t j = 0; j < rows; ++j) {
            const std::uint32_t c = transposed ? j : i, r = transposed ? i : j;
            line.push_back(SP21Value::Reference(WriteStepCartesianPoint(s, net(c, r))));
            if (rational)
                lineWeights.push_back(SP21Export::MakeReal(surface.GetWeight(c, r)));
        }
        points.push_back(SP21Export::MakeList(std::move(line)));
        if (rational)
            weights.push_back(SP21Export::MakeList(std::move(lineWeights)));
    }
    SKnotLists u = KnotLists(transposed ? surface.GetKnotsV() : surface.GetKnotsU());
    SKnotLists v = KnotLists(transposed ? surface.GetKnotsU() : surface.GetKnotsV());
    const bool closedU = transposed ? surface.IsClosedV() : surface.IsClosedU();
    const bool closedV = transposed ? surface.IsClosedU() : surface.IsClosedV();
    const std::uint64_t n = s.TakeNumber();
    const std::string name = NumberedName("Face #%lu", n);
    if (!rational) {
        s.AddRecord(n, "B_SPLINE_SURFACE_WITH_KNOTS", name, degreeU, degreeV, std::move(points), Unspecified(), closedU,
                    closedV, false, std::move(u.mults), std::move(v.mults), std::move(u.values), std::move(v.values),
                    Unspecified());
        return n;
    }
    s.AddComplex(n, {StepPart("BOUNDED_SURFACE"),
                     StepPart("B_SPLINE_SURFACE", degreeU, degreeV, std::move(points), Unspecified(), closedU, closedV,
                              false),
                     StepPart("B_SPLINE_SURFACE_WITH_KNOTS", std::move(u.mults), std::move(v.mults), std::move(u.values),
                              std::move(v.values), Unspecified()),
                     StepPart("GEOMETRIC_REPRESENTATION_ITEM"), StepPart("RATIONAL_B_SPLINE_SURFACE", std::move(weights)),
                     StepPart("REPRESENTATION_ITEM", name), StepPart("SURFACE")});
    return n;
}

std::uint64_t WriteStepBSplineCurve(SP21Export& s, const CCnurb& curve)
{
    const std::int32_t degree = curve.GetOrder() - 1;
    const CPointGrid& grid = curve.GetControlPoints();
    std::vector<std::uint64_t> pointNumbers;
    pointNumbers.reserve(static_cast<std::size_t>(grid.GetRows()) * grid.GetColumns());
    for (std::uint32_t r = 0; r < grid.GetRows(); ++r)
        for (std::uint32_t c = 0; c < grid.GetColumns(); ++c)
            pointNumbers.push_back(WriteStepCartesianPoint(s, grid(c, r)));
    std::vector<double> weights;
    // A rational curve of degree 1 runs along its control polygon as the plain one does (the
    // weights only move its parameters along the sides): written plain, it is the same course in
    // the form every reader takes, where its weights (the edges of a rational patch) left the
    // faces on it unbuilt.
    const bool rational = curve.IsRational() && degree > 1;
    if (rational) {
        const CGrid2D& w = curve.GetWeights();
        for (std::uint32_t r = 0; r < w.GetRows(); ++r)
            for (std::uint32_t c = 0; c < w.GetColumns(); ++c)
                weights.push_back(w(c, r));
    }
    SKnotLists knots = KnotLists(curve.GetKnots());
    const bool closed = curve.IsClosed(tol::kConfusion);
    const std::uint64_t n = s.TakeNumber();
    const std::string name = NumberedName("Curve #%lu", n);
    if (!rational) {
        s.AddRecord(n, "B_SPLINE_CURVE_WITH_KNOTS", name, degree, References(pointNumbers), Unspecified(), closed, false,
                    std::move(knots.mults), std::move(knots.values), Unspecified());
        return n;
    }
    s.AddComplex(n, {StepPart("BOUNDED_CURVE"),
                     StepPart("B_SPLINE_CURVE", degree, References(pointNumbers), Unspecified(), closed, false),
                     StepPart("B_SPLINE_CURVE_WITH_KNOTS", std::move(knots.mults), std::move(knots.values),
                              Unspecified()),
                     StepPart("CURVE"), StepPart("GEOMETRIC_REPRESENTATION_ITEM"),
                     StepPart("RATIONAL_B_SPLINE_CURVE", Reals(weights)), StepPart("REPRESENTATION_ITEM", name)});
    return n;
}

std::uint64_t WriteStepGeometry(SP21Export& s, const CGeo& geo)
{
    std::uint64_t n = 0;
    if (const auto* nurb = dynamic_cast<const CCnurb*>(&geo)) {
        n = WriteStepBSplineCurve(s, *nurb);
    } else if (const auto* seg = dynamic_cast<const CCseg*>(&geo)) {
        const CCnurb converted(*seg);
        n = WriteStepBSplineCurve(s, converted);
    } else if (const auto* bez = dynamic_cast<const CBezSurf*>(&geo)) {
        if (s.prepared && s.prepared->converted) {
            n = WriteStepFace(s, *s.prepared->converted);
        } else {
            const CNurbsSurf converted(*bez);
            n = WriteStepFace(s, converted);
        }
    } else if (const auto* surface = dynamic_cast<const CNurbsSurf*>(&geo)) {
        n = WriteStepFace(s, *surface);
    }
    if (n != 0 && (geo.GetColor() & GEO_COLOR_DEFAULT) == 0)
        WriteStepStyledItem(s, n, {1, geo.GetColor()});
    return n;
}

std::uint64_t WriteStepDirection(SP21Export& s, const CVektor& v)
{
    const CVektor d = v.Normalized();
    std::vector<SP21Value> xyz{SP21Export::MakeReal(d.x), SP21Export::MakeReal(d.y), SP21Export::MakeReal(d.z)};
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, "DIRECTION", "", std::move(xyz));
    return n;
}

std::uint64_t WriteStepPlane(SP21Export& s, const CPlane& plane, const CVektor* reference, bool turned)
{
    const std::uint64_t location = WriteStepCartesianPoint(s, plane.GetOrigin());
    const std::uint64_t axis = WriteStepDirection(s, turned ? plane.GetNormal() * -1.0 : plane.GetNormal());
    std::optional<std::uint64_t> ref;
    // A vanishing derivative has no direction: the placement then takes its own default.
    if (reference && reference->Length() >= tol::kNoLength)
        ref = WriteStepDirection(s, *reference);
    const std::uint64_t placement = s.TakeNumber();
    s.AddRecord(placement, "AXIS2_PLACEMENT_3D", "", location, axis, ref);
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, "PLANE", "", placement);
    return n;
}

namespace {

// Closed chains of a loop start where the loop's other chains meet them. A run all round a
// closed direction (a full circle between two runs along the seam) is chained from its pieces
// in whichever order they join, and its pieces join at both ends: the chain may start at a
// joint of its pieces elsewhere on the circle. Written so, the loop would leave the seam at one
// point and come back round at another; a reader following it gets an open row in the surface's
// parameters and a face of another area.
void StartClosedChainsAtTheirNeighbours(std::vector<std::unique_ptr<CGeo>>& chains, double tolerance)
{
    const auto closed = [](const CGeo& c) { return c.GetStartPoint().DistanceTo(c.GetEndPoint()) <= kStepVertexJoin; };
    const std::size_t n = chains.size();
    for (std::size_t i = 0; i < n && n > 1; ++i) {
        auto* spline = dynamic_cast<CSpline*>(chains[i].get());
        if (!spline || !closed(*spline))
            continue;
        // Where the chain before ends, else (itself closed) where the chain after starts.
        const CGeo& before = *chains[(i + n - 1) % n];
        const CGeo& after = *chains[(i + 1) % n];
        if (closed(before) && closed(after))
            continue;
        const CVertex meet = !closed(before) ? before.GetEndPoint() : after.GetStartPoint();
        if (spline->GetStartPoint().DistanceTo(meet) <= kStepVertexJoin)
            continue;
        // Only onto the chain's own course: a loop whose chains do not meet keeps its gaps.
        const double t = spline->GetParameter(meet);
        if (spline->GetPoint(t).DistanceTo(meet) > tolerance)
            continue;
        if (std::unique_ptr<CGeo> turned = StepClosedChainFrom(*spline, t, kStepVertexJoin))
            chains[i] = std::move(turned);
    }
}

// The 3D image of a parameter loop as the surface's chained pieces, every chain kept when the
// pieces do not join, so no part of the boundary is lost. Runs along a seam are edges of their
// own, as other systems write them: a chain holding one reads back on the wrong side.
std::vector<std::unique_ptr<CGeo>> LoopChains(const CSurface& surface, const CVertexArray& loop, double tolerance)
{
    CGroupArray pieces;
    surface.LoopToChains(loop, tolerance, pieces, true);
    std::vector<std::unique_ptr<CGeo>> chains;
    for (std::int32_t i = 0; i < pieces.GetSize(); ++i)
        if (std::unique_ptr<CGeo> chain = pieces.TakeAt(i))
            chains.push_back(std::move(chain));
    StartClosedChainsAtTheirNeighbours(chains, tolerance);
    return chains;
}

// Whether the bound of loop `index` is written as the border of the parameter range.
bool ImagesParameterRange(const CSurface& surface, std::int32_t index)
{
    const TrimType kind = surface.GetTrimType();
    // A loop counted as the domain that does not pass its four corners is written as it runs.
    return index == 0 && (kind == TRIM_NONE || (kind == TRIM_DOMAIN && !ExportNeedsLoops(surface)));
}

std::vector<std::unique_ptr<CGeo>> BoundaryChains(const CSurface& surface, std::int32_t index)
{
    if (ImagesParameterRange(surface, index)) {
        std::vector<std::unique_ptr<CGeo>> chains;
        if (std::unique_ptr<CGeo> curve = surface.GetTrimBoundaryCurve(0, kBoundaryTolerance))
            chains.push_back(std::move(curve));
        return chains;
    }
    const CVertexArray* loop = surface.GetTrimLoop(index);
    return loop ? LoopChains(surface, *loop, kBoundaryTolerance) : std::vector<std::unique_ptr<CGeo>>{};
}

// The context of the curves in parameter planes, written at its first use.
std::uint64_t ParameterContext(SP21Export& s)
{
    if (s.parameterContext == 0) {
        s.parameterContext = s.TakeNumber();
        s.AddComplex(s.parameterContext, {StepPart("GEOMETRIC_REPRESENTATION_CONTEXT", std::int32_t{2}),
                                          StepPart("PARAMETRIC_REPRESENTATION_CONTEXT"),
                                          StepPart("REPRESENTATION_CONTEXT", "2D SPACE", "")});
    }
    return s.parameterContext;
}

// The record of the surface of face f, written at its first need.
std::uint64_t FaceSurface(SP21Export& s, std::size_t f)
{
    std::uint64_t& record = s.surfaceRecords[f];
    if (record == 0) {
        const SStepPreparedFace& face = (*s.faces)[f];
        record = WriteStepFaceSurface(s, *face.surface, face.reversed);
        s.newSurfaces.push_back(f);
    }
    return record;
}

// PCURVE of a face's curve on surface record `surface`; (u, v) written as (v, u) on a surface
// turned round.
std::uint64_t WriteStepPcurve(SP21Export& s, std::uint64_t surface, const SStepPcurve& pcurve, bool transposed)
{
    std::vector<SP21Value> points;
    points.reserve(pcurve.uv.size());
    for (const CVertex& p : pcurve.uv) {
        const double a = transposed ? p.y : p.x, b = transposed ? p.x : p.y;
        const std::uint64_t n = s.TakeNumber();
        s.AddRecord(n, "CARTESIAN_POINT", "", std::vector<SP21Value>{SP21Export::MakeReal(a), SP21Export::MakeReal(b)});
        points.push_back(SP21Value::Reference(n));
    }
    // Degree 1, a knot at every point: the polyline itself.
    std::vector<double> knots;
    std::vector<std::int32_t> mults;
    for (std::size_t i = 0; i < pcurve.t.size(); ++i) {
        knots.push_back(pcurve.t[i]);
        mults.push_back(i == 0 || i + 1 == pcurve.t.size() ? 2 : 1);
    }
    const std::uint64_t context = ParameterContext(s);
    const std::uint64_t curve = s.TakeNumber();
    s.AddRecord(curve, "B_SPLINE_CURVE_WITH_KNOTS", "", std::int32_t{1}, std::move(points), Unspecified(), false, false,
                Integers(mults), Reals(knots), Unspecified());
    const std::uint64_t representation = s.TakeNumber();
    s.AddRecord(representation, "DEFINITIONAL_REPRESENTATION", "", std::vector<SP21Value>{SP21Value::Reference(curve)},
                context);
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, "PCURVE", "", surface, representation);
    return n;
}

// The edge's curve with the face curves given: a SEAM_CURVE when both lie on one surface (a
// face running the edge twice, once on each side of its seam), else a SURFACE_CURVE; the
// curve itself without any.
std::uint64_t WriteStepSurfaceCurve(SP21Export& s, std::uint64_t curve, const std::vector<std::uint64_t>& pcurves,
                                    bool seam)
{
    if (pcurves.empty())
        return curve;
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, seam ? "SEAM_CURVE" : "SURFACE_CURVE", "", curve, References(pcurves),
                SP21Export::MakeEnum("CURVE_3D"));
    return n;
}

// The face curves of the edge's uses, two at most, each on its face's surface: the two of a face
// that runs the edge twice (along its seam, once on each side) where there is one, whether both
// lie on one surface.
std::vector<std::uint64_t> EdgePcurves(SP21Export& s, std::size_t e, bool& seam)
{
    std::vector<std::uint64_t> out;
    seam = false;
    if (!s.faces || e >= s.topology->pcurveUses.size())
        return out;
    const std::vector<SStepTopology::SUseRef>& uses = s.topology->pcurveUses[e];
    std::vector<const SStepTopology::SUseRef*> taken;
    for (std::size_t i = 0; i < uses.size() && taken.empty(); ++i)
        for (std::size_t j = i + 1; j < uses.size() && taken.empty(); ++j)
            if (uses[i].face == uses[j].face)
                taken = {&uses[i], &uses[j]};
    seam = !taken.empty();
    if (!seam)
        for (std::size_t i = 0; i < uses.size() && taken.size() < 2; ++i)
            taken.push_back(&uses[i]);
    for (const SStepTopology::SUseRef* use : taken) {
        const SStepPreparedFace& face = (*s.faces)[use->face];
        out.push_back(WriteStepPcurve(s, FaceSurface(s, use->face), face.bounds[use->bound].pcurves[use->use], face.reversed));
    }
    return out;
}

std::uint64_t WriteStepVertexPoint(SP21Export& s, const CVertex& p)
{
    const std::uint64_t point = WriteStepCartesianPoint(s, p);
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, "VERTEX_POINT", "", point);
    return n;
}

// The ORIENTED_EDGE of edge in a loop, with its sense, added to the loop's edges.
void AddOrientedEdge(SP21Export& s, std::uint64_t edge, bool forward, std::vector<std::uint64_t>& edges)
{
    const std::uint64_t oriented = s.TakeNumber();
    s.AddRecord(oriented, "ORIENTED_EDGE", "", SP21Export::MakeDerived(), SP21Export::MakeDerived(), edge, forward);
    edges.push_back(oriented);
}

// The EDGE_LOOP of the oriented edges; 0 for none.
std::uint64_t EndEdgeLoop(SP21Export& s, const std::vector<std::uint64_t>& edges)
{
    if (edges.empty())
        return 0;
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, "EDGE_LOOP", "", References(edges));
    return n;
}

// One ORIENTED_EDGE per writable chain, then the EDGE_LOOP; 0 when no chain could be written.
// Chains that meet share their VERTEX_POINT (the end of one is the start of the next, a closed
// chain starts and ends at one, the last ends where the first starts), so the loop is connected
// as written: given a vertex of its own at each end of every edge, a reader has to find which
// ends belong together and join them itself, a search and a fix of tolerances per vertex.
// A chain with a face curve (`pcurves`, one per chain, or empty) is written on its face's surface.
std::uint64_t WriteStepEdgeLoop(SP21Export& s, const std::vector<std::unique_ptr<CGeo>>& chains,
                                const std::vector<SStepPcurve>& pcurves)
{
    const bool onSurface = s.faces && s.prepared && pcurves.size() == chains.size();
    std::vector<std::uint64_t> edges;
    std::uint64_t firstVertex = 0, lastVertex = 0;
    CVertex firstPoint, lastPoint;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const std::unique_ptr<CGeo>& chain = chains[i];
        const std::size_t mark = s.records->size();
        const std::uint64_t next = s.nextInstance;
        const CVertex start = chain->GetStartPoint();
        const CVertex end = chain->GetEndPoint();
        std::uint64_t curve = WriteStepGeometry(s, *chain);
        if (curve == 0) {
            s.records->resize(mark);
            s.nextInstance = next;
            continue;
        }
        if (onSurface) {
            const auto f = static_cast<std::size_t>(s.prepared - s.faces->data());
            curve = WriteStepSurfaceCurve(
                s, curve, {WriteStepPcurve(s, FaceSurface(s, f), pcurves[i], s.prepared->reversed)}, false);
        }
        const auto meets = [](const CVertex& a, const CVertex& b) { return a.DistanceTo(b) <= kStepVertexJoin; };
        const std::uint64_t v0 = lastVertex != 0 && meets(lastPoint, start) ? lastVertex : WriteStepVertexPoint(s, start);
        std::uint64_t v1 = 0;
        if (meets(start, end))
            v1 = v0;
        else if (i + 1 == chains.size() && firstVertex != 0 && meets(end, firstPoint))
            v1 = firstVertex;
        else
            v1 = WriteStepVertexPoint(s, end);
        if (firstVertex == 0) {
            firstVertex = v0;
            firstPoint = start;
        }
        lastVertex = v1;
        lastPoint = end;
        const std::uint64_t edge = s.TakeNumber();
        s.AddRecord(edge, "EDGE_CURVE", "", v0, v1, curve, true);
        AddOrientedEdge(s, edge, true, edges);
    }
    return EndEdgeLoop(s, edges);
}

// The vertex's VERTEX_POINT, written at its first use.
std::uint64_t SharedVertex(SP21Export& s, std::size_t v)
{
    std::uint64_t& record = s.topology->vertexRecords[v];
    if (record == 0) {
        record = WriteStepVertexPoint(s, s.topology->vertices[v]);
        s.newVertices.push_back(v);
    }
    return record;
}

// The edge's EDGE_CURVE, written at its first use with its curve and vertices; 0 when its
// curve cannot be written.
std::uint64_t SharedEdge(SP21Export& s, std::size_t e)
{
    SStepEdge& edge = s.topology->edges[e];
    if (edge.record != 0)
        return edge.record;
    const std::size_t mark = s.records->size();
    const std::uint64_t next = s.nextInstance;
    const std::uint64_t curve = WriteStepGeometry(s, *edge.curve);
    if (curve == 0) {
        s.records->resize(mark);
        s.nextInstance = next;
        return 0;
    }
    bool seam = false;
    const std::vector<std::uint64_t> pcurves = EdgePcurves(s, e, seam);
    const std::uint64_t geometry = WriteStepSurfaceCurve(s, curve, pcurves, seam);
    const std::uint64_t v0 = SharedVertex(s, edge.start);
    const std::uint64_t v1 = SharedVertex(s, edge.end);
    edge.record = s.TakeNumber();
    s.AddRecord(edge.record, "EDGE_CURVE", "", v0, v1, geometry, true);
    s.newEdges.push_back(e);
    return edge.record;
}

// One ORIENTED_EDGE per use of a shared edge, then the EDGE_LOOP; 0 when no edge could be
// written. A loop of a face turned round (`turned`) runs the other way: its uses in reverse
// order, each the other way.
std::uint64_t WriteStepSharedLoop(SP21Export& s, const std::vector<SStepEdgeUse>& uses, bool turned)
{
    std::vector<std::uint64_t> edges;
    for (std::size_t k = 0; k < uses.size(); ++k) {
        const SStepEdgeUse& use = uses[turned ? uses.size() - 1 - k : k];
        const std::uint64_t edge = SharedEdge(s, use.edge);
        if (edge != 0)
            AddOrientedEdge(s, edge, use.forward != turned, edges);
    }
    return EndEdgeLoop(s, edges);
}

std::uint64_t WriteStepFaceBound(SP21Export& s, const SStepBound& bound, bool reversed)
{
    const bool outer = bound.outer;
    const std::uint64_t loop =
        bound.shared && s.topology ? WriteStepSharedLoop(s, bound.uses, reversed)
                                   : WriteStepEdgeLoop(s, bound.chains, bound.pcurves);
    if (loop == 0)
        return 0;
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, outer ? "FACE_OUTER_BOUND" : "FACE_BOUND", "", loop, true);
    return n;
}

// The bounds of a face in the order they are written: the parameter range of an untrimmed
// surface first, then its loops.
std::vector<SStepBound> FaceBounds(const CNurbsSurf& surface)
{
    std::vector<SStepBound> bounds;
    if (surface.GetTrimType() == TRIM_NONE)
        bounds.push_back({true, BoundaryChains(surface, 0), false, {}, -1, {}});
    const std::int32_t loops = surface.GetTrimLoopCount();
    for (std::int32_t i = 0; i < loops; ++i)
        bounds.push_back({i == 0, BoundaryChains(surface, i), false, {}, ImagesParameterRange(surface, i) ? -1 : i, {}});
    return bounds;
}

// Bounds and ADVANCED_FACE; 0 when the outer bound cannot be written (the face is left out).
std::uint64_t WriteStepAdvancedFace(SP21Export& s, const CNurbsSurf& surface, std::uint64_t base, bool reversed)
{
    std::vector<SStepBound> own;
    const std::vector<SStepBound>* built = &own;
    if (s.prepared && s.prepared->surface == &surface) {
        if (s.prepared->failure)
            std::rethrow_exception(s.prepared->failure);
        built = &s.prepared->bounds;
    } else {
        own = FaceBounds(surface);
    }
    std::vector<std::uint64_t> bounds;
    bool outerMissing = false;
    for (const SStepBound& bound : *built) {
        const std::uint64_t b = WriteStepFaceBound(s, bound, reversed);
        if (b != 0)
            bounds.push_back(b);
        else if (bound.outer)
            outerMissing = true;
    }
    if (outerMissing || bounds.empty())
        return 0;
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, "ADVANCED_FACE", surface.GetName().ToUtf8(), References(bounds), base, true);
    return n;
}

// The face's width (SStepPreparedFace): a coarse area serves, as the width only limits the
// sharing distance of a face narrower than it. Infinite without a measured area.
double FaceWidth(const CSurface& surface, const std::vector<SStepBound>& bounds)
{
    double length = 0.0;
    for (const SStepBound& bound : bounds)
        for (const std::unique_ptr<CGeo>& chain : bound.chains)
            if (chain)
                length += chain->GetLength();
    const double area = TrimmedArea(surface, kWidthCells, kWidthScans);
    if (!(area > 0.0) || !(length > 0.0))
        return std::numeric_limits<double>::infinity();
    return 2.0 * area / length;
}

} // namespace

void PrepareStepFace(const CGeo& geo, SStepPreparedFace& out)
{
    out = SStepPreparedFace();
    const auto* surface = dynamic_cast<const CNurbsSurf*>(&geo);
    // A Bezier surface is written through its NURBS form, made here once.
    if (const auto* bez = dynamic_cast<const CBezSurf*>(&geo)) {
        try {
            out.converted = std::make_unique<CNurbsSurf>(*bez);
        } catch (...) {
            return; // the writer meets the same failure where it converts the surface itself
        }
        surface = out.converted.get();
    }
    if (!surface)
        return;
    out.surface = surface;
    try {
        out.bounds = FaceBounds(*surface);
        out.width = FaceWidth(*surface, out.bounds);
    } catch (...) {
        out.bounds.clear();
        out.failure = std::current_exception();
    }
}

// A face turned round (SStepPreparedFace::reversed) is written on its surface turned round, a
// plane's normal reversed or a B-spline surface's u and v swapped, with its loops run the other
// way: the face and its geometry are as they were, in the plain form every reader takes (a face
// of the opposite sense, or a bound turned round, is read by fewer as written).
std::uint64_t WriteStepFaceSurface(SP21Export& s, const CNurbsSurf& surface, bool reversed)
{
    if (surface.IsPlanar()) {
        const double u0 = surface.GetKnotsU().SpanKnot(0);
        const double v0 = surface.GetKnotsV().SpanKnot(0);
        const CVektor reference = surface.GetDerivU(u0, v0);
        const CPlane plane = surface.GetTangentPlane();
        return WriteStepPlane(s, plane, &reference, reversed);
    }
    return WriteStepBSplineSurface(s, surface, reversed);
}

std::uint64_t WriteStepFace(SP21Export& s, const CNurbsSurf& surface)
{
    const bool prepared = s.prepared && s.prepared->surface == &surface;
    const bool reversed = prepared && s.prepared->reversed;
    // With all faces known, the surface may have been written already, for the curves on it of
    // an edge an earlier face wrote.
    const std::uint64_t base = prepared && s.faces ? FaceSurface(s, static_cast<std::size_t>(s.prepared - s.faces->data()))
                                                   : WriteStepFaceSurface(s, surface, reversed);
    return WriteStepAdvancedFace(s, surface, base, reversed);
}

std::uint64_t WriteStepStyledItem(SP21Export& s, std::uint64_t item, const SStepStyle& style)
{
    std::vector<SP21Value> styles;
    if (style.flags & 1u) {
        const double red = static_cast<double>(style.colour & 0xFFu) / 255.0;
        const double green = static_cast<double>((style.colour >> 8) & 0xFFu) / 255.0;
        const double blue = static_cast<double>((style.colour >> 16) & 0xFFu) / 255.0;
        const std::uint64_t colour = s.TakeNumber();
        s.AddRecord(colour, "COLOUR_RGB", " ", red, green, blue);
        const std::uint64_t fillColour = s.TakeNumber();
        s.AddRecord(fillColour, "FILL_AREA_STYLE_COLOUR", " ", colour);
        const std::uint64_t fill = s.TakeNumber();
        s.AddRecord(fill, "FILL_AREA_STYLE", " ", References({fillColour}));
        const std::uint64_t area = s.TakeNumber();
        s.AddRecord(area, "SURFACE_STYLE_FILL_AREA", fill);
        const std::uint64_t side = s.TakeNumber();
        s.AddRecord(side, "SURFACE_SIDE_STYLE", " ", References({area}));
        const std::uint64_t usage = s.TakeNumber();
        s.AddRecord(usage, "SURFACE_STYLE_USAGE", SP21Export::MakeEnum("BOTH"), side);
        styles.push_back(SP21Value::Reference(usage));
    }
    const std::uint64_t assignment = s.TakeNumber();
    s.AddRecord(assignment, "PRESENTATION_STYLE_ASSIGNMENT", std::move(styles));
    const std::uint64_t n = s.TakeNumber();
    s.AddRecord(n, "STYLED_ITEM", " ", References({assignment}), item);
    s.styledItems.push_back(n);
    return n;
}
