// The IGES geometry entities (IgesWriter.h): which entity each kind of geometry becomes and what
// its parameter data hold. Every entity is complete before its parent starts, and each writer
// raises or sets the status and attribute inputs only around its own entities.

#include "exchange/ExportLeftOut.h"
#include "exchange/ExportTolerances.h"
#include "exchange/ExportTrim.h"
#include "exchange/iges/IgesWriter.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/LegacyGeometry.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Patch.h"
#include "geometry/surfaces/PatchGrid.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Turns geometry into IGES entities: WriteGeometry picks the writer for the kind, and containers,
// meshes and solids call back into it or into the surface writers for their parts. Children are
// written before the parent that points to them, so `m_lastEntry` must be read right after a
// child, before anything else is written. A return of 1 means no failure, not that an entity
// exists; callers compare `m_entities` before and after to find that out. Dependence, use,
// hierarchy and colour are changed through scope objects, so where a block closes decides which
// entities receive them.
constexpr double kFormatShortMember = 0.001;              // composite members this short are left out (format rule)
constexpr double kClosedCurve = tol::kConfusion;
constexpr double kSamePoint = tol::kConfusion;
constexpr int kMaxPowerDegree = 3;                   // 112 and 114 hold cubics at most

// A control-net edge shorter than this is collapsed to a reader: ours opens such edges of a 128,
// and deletes the surface as one without area when every edge one way is (code 15).
constexpr double kCollapsedNetEdge = tol::kCoarse;

// Whether every edge of the net one way (along u, or along v) is collapsed: the surface is a
// curve, and a reader deletes it.
bool CollapsedOneWay(const CPointGrid& net)
{
    const std::uint32_t columns = net.GetColumns(), rows = net.IsEmpty() ? 0 : net.GetRows();
    if (columns == 0 || rows == 0)
        return true;
    // A direction without edges stays true, so a net of a single row or column counts as
    // collapsed. One collapsed row is not enough: a net with one row drawn together at an apex and
    // the next row 5 wide has a long edge each way and is kept.
    bool allU = true, allV = true;
    for (std::uint32_t r = 0; r < rows && allU; ++r)
        for (std::uint32_t c = 1; c < columns && allU; ++c)
            allU = net(c, r).DistanceTo(net(c - 1, r)) < kCollapsedNetEdge;
    for (std::uint32_t r = 1; r < rows && allV; ++r)
        for (std::uint32_t c = 0; c < columns && allV; ++c)
            allV = net(c, r).DistanceTo(net(c, r - 1)) < kCollapsedNetEdge;
    return allU || allV;
}

// The text goes out as it stands; despite the parameter's name nothing is formatted into it. Since
// the last integer is also followed by a comma, the caller must write at least one more value to
// end the record.
void Header(CIgesWriter& w, const char* format, std::initializer_list<std::int64_t> values)
{
    // "126," then the integers, each with ','.
    w.WritePiece(format);
    for (std::int64_t v : values)
        w.WriteInt(v, ',');
}

// `last` is the delimiter after z: a comma while more data follow, a semicolon to end the entity.
void Point(CIgesWriter& w, const CVertex& p, char last)
{
    const double v[] = {p.x, p.y, p.z};
    w.WriteReals(v, 3, last);
}

} // namespace

// Null or invisible geometry is a success that writes nothing and is not counted as left out.
// Containers recurse through here, so members pass the same visibility, colour and abort handling
// as top-level geometry.
int CIgesWriter::WriteGeometry(const CGeo* geo)
{
    if (!geo || !geo->IsVisible())
        return 1;
    // With a fixed colour the caller's attribute wins over the geometry's own, and it carries
    // through to nested members because they come through this line too.
    const std::int32_t colour = m_colourFixed ? m_attr.colour : NearestPaletteColor(geo->GetColor());
    CIgesScopedValue colourScope(m_attr.colour, colour);
    int ok = 1;
    const std::int32_t before = m_entities;
    if (geo->IsEdge()) {
        ok = WriteEdge(geo->GetStartPoint(), geo->GetEndPoint());
    } else if (geo->IsCircle()) {
        ok = WriteArc(*geo);
    } else if (geo->IsConic()) {
        // As its exact rational form, a 126.
        const std::unique_ptr<CGeo> nurbs = geo->ToNurbs();
        if (nurbs && nurbs->IsCnurb())
            ok = WriteCnurb(static_cast<const CCnurb&>(*nurbs));
    } else if (geo->IsSpline()) {
        if (geo->IsCseg())
            ok = WriteCseg(static_cast<const CCseg&>(*geo));
        else if (geo->IsCpoly())
            ok = WriteCpoly(static_cast<const CCpoly&>(*geo));
        else if (geo->IsCnurb())
            ok = WriteCnurb(static_cast<const CCnurb&>(*geo));
        else
            ok = 0;
    } else if (geo->IsSurface()) {
        const auto* surface = dynamic_cast<const CSurface*>(geo);
        ok = surface ? WriteSurface(*surface) : 0;
        // Remembers only surfaces that really produced an entity; one left out as collapsed also
        // returns 1 but leaves the count unchanged.
        if (ok && m_entities != before)
            m_faces.push_back(surface);
    } else if (geo->IsMSBO()) {
        const auto& solid = static_cast<const CMSBO&>(*geo);
        // A solid without faces writes nothing and falls through to the count of left-out
        // geometry.
        if (solid.GetFaceCount() > 0) {
            std::int32_t shell = 0;
            {
                CIgesDepth physical(m_status.physical);
                ok = WriteShell(solid);
                // The shell is the last entity WriteShell writes, so its number must be taken
                // before the 186 begins.
                shell = m_lastEntry;
            }
            if (ok) {
                CIgesScopedValue hierarchy(m_status.hierarchy, 1);
                BeginDirEntry(186);
                WritePiece("186,");
                WriteInt(shell, ',');
                // The shell is used in its own orientation, and there are no void shells.
                WritePiece("1,0;", true);
                WriteDirEntry();
            }
        }
    } else if (geo->IsComposite()) {
        ok = WriteComposite(static_cast<const CComposite&>(*geo));
    } else if (geo->IsGroupArray()) {
        ok = WriteGroup(static_cast<const CGroupArray&>(*geo));
    } else if (geo->IsTrirep()) {
        ok = WriteTrirep(static_cast<const CTrirep&>(*geo));
    }
    if (CheckAborted())
        return 0;
    // A curve or surface that wrote no entity (an empty curve, a conic without a rational form)
    // is counted as left out; a failure fails the whole export instead.
    if (ok)
        CountExported(m_job, *geo, m_entities != before);
    return ok;
}

// A group becomes a subfigure only if it has at least two leaves; with one, the member stands
// alone. For a group of an edge and an inner group of one edge, the inner group yields just its
// edge, and the outer definition lists both edges.
int CIgesWriter::WriteGroup(const CGroupArray& group)
{
    if (group.GetSize() == 0)
        return 1;
    const std::int32_t leaves = group.GetLeafCount();
    std::vector<std::int32_t> members;
    {
        CIgesDepth logical(m_status.logical, leaves > 1);
        for (std::int32_t i = 0; i < group.GetSize(); ++i) {
            const CGeo* member = group.GetAt(i);
            if (!member)
                continue;
            const std::int32_t before = m_entities;
            if (!WriteGeometry(member))
                return 0;
            // Only members that wrote an entity are listed (skipped ones leave no number).
            if (m_entities != before)
                members.push_back(m_lastEntry);
        }
        // Returning here leaves `m_lastEntry` on the single member, which is the number an
        // enclosing group then lists.
        if (leaves < 2 || members.empty())
            return 1;
        CIgesScopedValue hierarchy(m_status.hierarchy, 1);
        WriteSubfigureDefinition(group.GetName(), members);
    }
    CIgesScopedValue hierarchy(m_status.hierarchy, 1);
    // The members are defined in their final coordinates, so the instance sits at the origin. It
    // is written after the logical dependence has ended, since nothing above it in this group owns
    // it.
    WriteSubfigureInstance(m_lastEntry, 0.0, 0.0, 0.0);
    return 1;
}

// Writes name, count and member numbers; the members must already be in the file. Members 5 and 9
// give the count 2, then 5 and 9. An empty list ends the record at the count 0, and an empty name
// is replaced because the 308 carries one.
std::int32_t CIgesWriter::WriteSubfigureDefinition(const CString& name, const std::vector<std::int32_t>& members)
{
    CIgesScopedValue use(m_status.entityUse, 2);
    BeginDirEntry(308);
    WritePiece("308,0,");
    WriteHollerith(name.IsEmpty() ? std::string("SUB") : name.ToUtf8(), ',');
    WriteInt(static_cast<std::int64_t>(members.size()), members.empty() ? ';' : ',');
    for (std::size_t i = 0; i < members.size(); ++i)
        WriteInt(members[i], i + 1 < members.size() ? ',' : ';');
    return WriteDirEntry();
}

// Places the definition by a plain shift with scale 1. Returns the instance's number, which a
// caller may use as a pointer.
std::int32_t CIgesWriter::WriteSubfigureInstance(std::int32_t definition, double x, double y, double z)
{
    BeginDirEntry(408);
    WritePiece("408,");
    WriteInt(definition, ',');
    const double v[] = {x, y, z, 1.0};
    WriteReals(v, 4, ';');
    return WriteDirEntry();
}

int CIgesWriter::WriteComposite(const CComposite& composite)
{
    if (composite.GetSize() == 0)
        return 1;
    const std::int32_t leaves = composite.GetLeafCount();
    // One leaf needs no 102 around it. This path skips the length test below, so even a very short
    // single curve is written.
    if (leaves == 1)
        return WriteGeometry(composite.GetAt(0));
    std::vector<std::int32_t> members;
    {
        CIgesDepth physical(m_status.physical, leaves > 1);
        // The members are written without a matrix and with the plain use flag. Both end with this
        // block, so the 102 itself keeps the caller's matrix and use and passes them on to the
        // whole curve.
        CIgesScopedValue matrix(m_attr.matrix, 0);
        CIgesScopedValue use(m_status.entityUse, 0);
        for (std::int32_t i = 0; i < composite.GetSize(); ++i) {
            const CGeo* member = composite.GetAt(i);
            // A length of exactly 0.001 is still left out. Dropped members leave no number, so the
            // count of the 102 covers only the curves that exist.
            if (!member || member->GetLength() <= kFormatShortMember)
                continue;
            const std::int32_t before = m_entities;
            if (!WriteGeometry(member))
                return 0;
            if (m_entities != before)
                members.push_back(m_lastEntry);
        }
    }
    if (members.empty())
        return 1;
    BeginDirEntry(102);
    WritePiece("102,");
    WriteInt(static_cast<std::int64_t>(members.size()), ',');
    for (std::size_t i = 0; i < members.size(); ++i)
        WriteInt(members[i], i + 1 < members.size() ? ',' : ';');
    WriteDirEntry();
    return 1;
}

int CIgesWriter::WriteEdge(const CVertex& start, const CVertex& end)
{
    BeginDirEntry(110);
    WritePiece("110,");
    Point(*this, start, ',');
    Point(*this, end, ';');
    WriteDirEntry();
    return 1;
}

// The 100 has one depth for the whole arc, written first, followed by centre, start and end as x
// and y.
int CIgesWriter::WriteArc(const CGeo& circle)
{
    const CVertex c = circle.GetCenter();
    CVertex s = circle.GetStartPoint(), e = circle.GetEndPoint();
    // A 100 runs counter-clockwise from its first point to its second. A negative radius stands
    // for the other sense, so the end points are exchanged to describe the same arc: from (1, 0)
    // to (0, 1) becomes from (0, 1) to (1, 0).
    if (circle.GetRadius() < 0.0)
        std::swap(s, e);
    BeginDirEntry(100);
    WritePiece("100,");
    const double v[] = {c.z, c.x, c.y, s.x, s.y, e.x, e.y};
    WriteReals(v, 7, ';');
    WriteDirEntry();
    return 1;
}

// Degrees 3, 2, 3 go out as a 112 through WriteCpoly; degrees 3, 5, 3, or the option for NURBS,
// lead to a 126. One segment above cubic decides for the whole curve, since an entity cannot mix
// the two forms. A conversion that fails returns 0 and so fails the export.
int CIgesWriter::WriteCseg(const CCseg& curve)
{
    bool cubic = !m_options.exportNurbs;
    for (std::int32_t i = 0; cubic && i < curve.GetSegmentCount(); ++i)
        cubic = curve.GetSegmentDegree(i) <= kMaxPowerDegree;
    if (cubic)
        return WriteCpoly(CCpoly(curve));
    std::unique_ptr<CGeo> nurbs = curve.ToNurbs();
    if (!nurbs || !nurbs->IsCnurb())
        return 0;
    return WriteCnurb(static_cast<const CCnurb&>(*nurbs));
}

// Repeats the degree test of WriteCseg because polynomial curves also arrive here directly from
// WriteGeometry. A curve without segments passes the test and then writes nothing, as a success.
int CIgesWriter::WriteCpoly(const CCpoly& curve)
{
    const std::int32_t n = curve.GetSegmentCount();
    bool cubic = !m_options.exportNurbs;
    for (std::int32_t i = 0; cubic && i < n; ++i)
        cubic = curve.GetSegmentDegree(i) <= kMaxPowerDegree;
    if (!cubic) {
        std::unique_ptr<CGeo> nurbs = curve.ToNurbs();
        if (!nurbs || !nurbs->IsCnurb())
            return 0;
        return WriteCnurb(static_cast<const CCnurb&>(*nurbs));
    }
    if (n < 1)
        return 1;
    // Normalizing changes the curve, so it is done on a copy. Knots and coefficients below must
    // both come from that copy, or they would not fit each other.
    CCpoly copy(curve);
    copy.NormalizeSegmentParams();
    BeginDirEntry(112);
    // Cubic type, no continuity promised beyond position, and three-dimensional data.
    WritePiece("112,3,0,3,");
    WriteInt(n, ',');
    const CKnotenvektor& knots = copy.GetKnots();
    // One more breakpoint than segments. A uniform knot vector is written as 0, 1, 2 and so on,
    // which is why the last segment's width below is taken as 1 in that case.
    for (std::int32_t i = 0; i <= n; ++i)
        WriteReal(knots.IsUniform() ? static_cast<double>(i) : knots.SpanKnot(i), ',');
    // The coefficients of the segments lie in one flat array, degree + 1 for each. With degrees 2
    // and 3 the segments start at 0 and 3, and the array ends at 7.
    const std::vector<CVertex>& cells = copy.GetControlPoints().Cells();
    std::size_t start = 0;
    double last[4][3] = {};
    for (std::int32_t i = 0; i < n; ++i) {
        const int degree = copy.GetSegmentDegree(i);
        // The powers run fastest within one coordinate: four values for x, then y, then z. Missing
        // powers are filled with zeros, so a segment always takes twelve values, whatever its
        // degree.
        for (int d = 0; d < 3; ++d)
            for (int k = 0; k <= kMaxPowerDegree; ++k) {
                if (k <= degree)
                    WriteReal(cells.at(start + static_cast<std::size_t>(k))[d], ',');
                else
                    WritePiece("0.0,");
            }
        // The last segment's coefficients are kept, padded the same way, for the terminal data
        // after the loop.
        if (i + 1 == n) {
            for (int k = 0; k <= kMaxPowerDegree; ++k)
                for (int d = 0; d < 3; ++d)
                    last[k][d] = k <= degree ? cells.at(start + static_cast<std::size_t>(k))[d] : 0.0;
        }
        start += static_cast<std::size_t>(degree) + 1;
    }
    // Terminal data at the end of the last segment: the point and the Taylor coefficients of
    // the derivatives (first, second / 2, third / 6), as the format stores them.
    const double h = knots.IsUniform() ? 1.0 : knots.SpanKnot(n) - knots.SpanKnot(n - 1);
    for (int d = 0; d < 3; ++d) {
        const double a0 = last[0][d], a1 = last[1][d], a2 = last[2][d], a3 = last[3][d];
        // For coefficients 1, 2, 3, 4 and a width of 1, this gives the point 10, the first
        // derivative 20, half the second 15, and 4.
        const double v[] = {a0 + h * (a1 + h * (a2 + h * a3)), a1 + h * (2.0 * a2 + 3.0 * h * a3), a2 + 3.0 * h * a3, a3};
        WriteReals(v, 4, d == 2 ? ';' : ',');
    }
    WriteDirEntry();
    return 1;
}

// Writes the curve as a 126. A curve without points or order writes nothing and returns 1, which
// WriteGeometry then counts as left out.
int CIgesWriter::WriteCnurb(const CCnurb& curve)
{
    const std::int32_t k = curve.GetPointCount() - 1;
    const std::int32_t m = curve.GetOrder() - 1;
    if (k < 0 || m < 0)
        return 1;
    BeginDirEntry(126);
    // The upper point index comes first, then the degree: a cubic with 7 points gives 6 and 3. The
    // flags say not planar, closed or not, and 1 for polynomial as opposed to rational; the 0
    // written next says not periodic.
    Header(*this, "126,", {k, m, 0, curve.IsClosed(kClosedCurve) ? 1 : 0, curve.IsRational() ? 0 : 1});
    WritePiece("0,", true);
    const CKnotenvektor& knots = curve.GetKnots();
    // The format wants repeated knots written out one by one. A cubic with 7 points needs 11 of
    // them, the points plus the order.
    const std::vector<double> expanded = knots.GetExpandedKnots();
    WriteReals(expanded.data(), expanded.size(), ',');
    NewRecord();
    for (std::int32_t i = 0; i <= k; ++i)
        WriteReal(curve.GetWeight(i), ',');
    NewRecord();
    const std::vector<CVertex>& points = curve.GetControlPoints().Cells();
    for (std::int32_t i = 0; i <= k; ++i)
        Point(*this, points.at(static_cast<std::size_t>(i)), ',');
    NewRecord();
    const int order = curve.GetOrder();
    // The curve is defined between the knots at order - 1 and count - order. For 0, 0, 0, 0, 1, 2,
    // 3, 4, 4, 4, 4 and order 4 these are the indices 3 and 7, so 0 to 4. The last three values
    // fill the plane normal, which has no meaning for a curve flagged as not planar.
    const double v[] = {knots.GetKnot(order - 1), knots.GetKnot(knots.GetCount() - order), 0.0, 0.0, 1.0};
    WriteReals(v, 5, ';');
    WriteDirEntry();
    return 1;
}

// An untrimmed surface is written alone; a trimmed one is followed by one 142 per usable loop and
// a 144 that ties them together. Kinds other than Bezier and NURBS return 0.
int CIgesWriter::WriteSurface(const CSurface& surface)
{
    const bool trimmed = m_options.export3dBoundary || ExportNeedsLoops(surface);
    const bool bezier = surface.IsBezSurf();
    if (!bezier && !surface.IsNurbsSurf())
        return 0;
    // A surface whose net is collapsed one way has no area: a reader deletes it. It is left out
    // here and counted, so the export log says so, not only the next import.
    if (!bezier && CollapsedOneWay(surface.GetControlGrid()))
        return 1;
    {
        // The base surface becomes dependent only when a 144 will own it.
        CIgesDepth physical(m_status.physical, trimmed);
        const int ok = bezier ? WriteBezSurf(static_cast<const CBezSurf&>(surface))
                              : WriteNurbsSurf(static_cast<const CNurbsSurf&>(surface));
        if (!ok || !trimmed)
            return ok;
    }
    // Taken now because the loop curves below move `m_lastEntry` on, while both the 142 and the
    // 144 have to point to the base.
    const std::int32_t base = m_lastEntry;
    const std::int32_t loops = surface.GetTrimLoopCount();
    std::vector<std::int32_t> bounds;
    // Runs at least once, so `bounds[0]` exists even for a surface without loops. Loop 0 is the
    // outer one.
    for (std::int32_t i = 0; i < std::max<std::int32_t>(loops, 1); ++i) {
        std::int32_t b = 0, c = 0;
        {
            CIgesDepth physical(m_status.physical);
            CIgesDepth logical(m_status.logical);
            const CVertexArray* loop = surface.GetTrimLoop(i);
            if (loop)
                b = WriteCopiousData(1, 11, *loop);
            if (m_options.export3dBoundary && loop && bezier)
                if (std::unique_ptr<CCseg> curve = surface.GetLoopCurve(i, kFormatLoopCurveTolerance)) {
                    const std::int32_t before = m_entities;
                    if (!WriteCseg(*curve))
                        return 0;
                    if (m_entities != before)
                        c = m_lastEntry;
                }
        }
        if (b == 0 && c == 0) {
            // The empty place keeps the positions in step with the loop numbers. Without it an
            // inner loop could slide to the front and be written as the outer boundary.
            bounds.push_back(0);
            continue;
        }
        CIgesScopedValue use(m_status.entityUse, 5);
        BeginDirEntry(142);
        Header(*this, "142,", {0, base, b, c});
        // Tells the reader to prefer the curve in parameter space over the one in space.
        WritePiece("1;", true);
        bounds.push_back(WriteDirEntry());
    }
    std::int64_t inner = 0;
    for (std::size_t i = 1; i < bounds.size(); ++i)
        inner += bounds[i] != 0 ? 1 : 0;
    BeginDirEntry(144);
    // The 0 in the second place means that the surface's own edge is the outer boundary.
    Header(*this, "144,", {base, bounds[0] != 0 ? 1 : 0, inner});
    // The outer place is always written, even as 0, while missing inner loops are dropped. Bounds
    // of 41, 0 and 57 give the flag 1, one inner loop, then 41 and 57.
    std::vector<std::int32_t> listed{bounds[0]};
    for (std::size_t i = 1; i < bounds.size(); ++i)
        if (bounds[i] != 0)
            listed.push_back(bounds[i]);
    for (std::size_t i = 0; i < listed.size(); ++i)
        WriteInt(listed[i], i + 1 < listed.size() ? ',' : ';');
    WriteDirEntry();
    return 1;
}

// A 114 holds at most cubic patches, so one patch of higher degree in either direction sends the
// whole surface to a 128. The same happens when the options ask for NURBS.
int CIgesWriter::WriteBezSurf(const CBezSurf& surface)
{
    if (m_options.exportNurbs || surface.GetMaxDegreeU() > kMaxPowerDegree || surface.GetMaxDegreeV() > kMaxPowerDegree) {
        std::unique_ptr<CGeo> nurbs = surface.ToNurbs();
        if (!nurbs || !nurbs->IsNurbsSurf())
            return 0;
        return WriteNurbsSurf(static_cast<const CNurbsSurf&>(*nurbs));
    }
    // The 114 stores power coefficients instead of control points, so a converted copy is written
    // and the surface itself stays untouched.
    std::unique_ptr<CBezSurf> power = surface.CopyToPowerBasis();
    power->ScalePatchesBySpans();
    const CPatchGrid& patches = power->GetPatches();
    const std::uint32_t m = patches.GetColumns(), n = patches.GetRows();
    if (m == 0 || n == 0)
        return 1;
    BeginDirEntry(114);
    WritePiece("114,3,1,");
    WriteInt(m, ',');
    WriteInt(n, ',');
    NewRecord();
    const CKnotenvektor& ku = power->GetKnotsU();
    const CKnotenvektor& kv = power->GetKnotsV();
    for (std::uint32_t i = 0; i <= m; ++i)
        WriteReal(ku.IsUniform() ? static_cast<double>(i) : ku.SpanKnot(static_cast<int>(i)), ',');
    NewRecord();
    for (std::uint32_t j = 0; j <= n; ++j)
        WriteReal(kv.IsUniform() ? static_cast<double>(j) : kv.SpanKnot(static_cast<int>(j)), ',');
    NewRecord();
    for (std::uint32_t i = 0; i < m; ++i) {
        for (std::uint32_t j = 0; j < n; ++j) {
            // Patches advance along v inside u. Within a patch the coordinate changes slowest and
            // the power of u fastest, padded to four by four. A bilinear patch with its 2 by 2
            // coefficients therefore still takes 16 values per coordinate, 12 of them zero.
            const CPointGrid& net = patches(i, j).GetNet();
            const std::uint32_t cols = net.GetColumns(), rows = net.GetRows();
            for (int d = 0; d < 3; ++d)
                for (std::uint32_t b = 0; b <= kMaxPowerDegree; ++b)
                    for (std::uint32_t a = 0; a <= kMaxPowerDegree; ++a)
                        WriteReal(a < cols && b < rows ? net(a, b)[d] : 0.0, ',');
        }
        for (int z = 0; z < 48; ++z)
            WriteReal(0.0, i + 1 == m && z == 47 ? ';' : ',');
    }
    WriteDirEntry();
    return 1;
}

// Writes the surface as a 128. An empty net or an order below 1 writes nothing and returns 1.
int CIgesWriter::WriteNurbsSurf(const CNurbsSurf& surface)
{
    const CPointGrid net = surface.GetControlGrid();
    const std::int32_t ku = surface.GetOrderU(), kv = surface.GetOrderV();
    const std::int32_t k1 = static_cast<std::int32_t>(net.GetColumns()) - 1;
    const std::int32_t k2 = static_cast<std::int32_t>(net.GetRows()) - 1;
    if (k1 < 0 || k2 < 0 || ku < 1 || kv < 1)
        return 1;
    BeginDirEntry(128);
    const CGrid2D& weights = surface.GetWeights();
    // The weights count only if their grid matches the net; otherwise the loops below would read
    // outside it. The surface then goes out as polynomial with weights of 1.
    const bool rational = surface.IsRational() && weights.GetColumns() == net.GetColumns() && weights.GetRows() == net.GetRows();
    // Upper indices and degrees, not counts and orders: a bicubic net of 4 columns and 5 rows
    // gives 3, 4, 3, 3. The closed flags, the polynomial flag and the periodic flags follow.
    Header(*this, "128,", {k1, k2, ku - 1, kv - 1, surface.IsClosedU() ? 1 : 0, surface.IsClosedV() ? 1 : 0,
                           rational ? 0 : 1, surface.IsPeriodicU() ? 1 : 0, surface.IsPeriodicV() ? 1 : 0});
    NewRecord();
    const CKnotenvektor& knotsU = surface.GetKnotsU();
    const CKnotenvektor& knotsV = surface.GetKnotsV();
    const std::vector<double> u = knotsU.GetExpandedKnots();
    const std::vector<double> v = knotsV.GetExpandedKnots();
    WriteReals(u.data(), u.size(), ',');
    NewRecord();
    WriteReals(v.data(), v.size(), ',');
    NewRecord();
    // Weights and points must run in the same order, with the column along u changing fastest,
    // because the reader pairs them by position.
    for (std::int32_t r = 0; r <= k2; ++r)
        for (std::int32_t c = 0; c <= k1; ++c)
            WriteReal(rational ? weights(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)) : 1.0, ',');
    NewRecord();
    for (std::int32_t r = 0; r <= k2; ++r)
        for (std::int32_t c = 0; c <= k1; ++c)
            Point(*this, net(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)), ',');
    NewRecord();
    // The valid range of each direction, found the same way as for a curve in WriteCnurb: the
    // knots at order - 1 and at count - order.
    const double range[] = {knotsU.GetKnot(ku - 1), knotsU.GetKnot(knotsU.GetCount() - ku), knotsV.GetKnot(kv - 1),
                            knotsV.GetKnot(knotsV.GetCount() - kv)};
    WriteReals(range, 4, ';');
    WriteDirEntry();
    return 1;
}

// Returns 0 without writing for an empty array, and callers use that 0 as a null pointer. With
// `ip` 1 the first point's z serves for the whole list and the other depths are dropped: (1, 2, 5)
// and (3, 4, 5) become 5, 1, 2, 3, 4. With 2 the points are full triples, and otherwise each is
// followed by a zero vector.
std::int32_t CIgesWriter::WriteCopiousData(std::int32_t ip, std::int32_t form, const CVertexArray& points)
{
    const std::int64_t n = points.GetSize();
    if (n == 0)
        return 0;
    BeginDirEntry(106, form);
    WritePiece("106,");
    WriteInt(ip, ',');
    WriteInt(n, ',');
    if (ip == 1) {
        WriteReal(points.GetAt(0).z, ',');
        for (std::int64_t i = 0; i < n; ++i) {
            const CVertex& p = points.GetAt(i);
            WriteReal(p.x, ',');
            WriteReal(p.y, i + 1 < n ? ',' : ';');
        }
    } else {
        for (std::int64_t i = 0; i < n; ++i) {
            const CVertex& p = points.GetAt(i);
            const bool last = i + 1 == n;
            if (ip == 2) {
                Point(*this, p, last ? ';' : ',');
            } else {
                Point(*this, p, ',');
                const double zeros[] = {0.0, 0.0, 0.0};
                WriteReals(zeros, 3, last ? ';' : ',');
            }
        }
    }
    return WriteDirEntry();
}

// Merges coplanar neighbours so that a flat region becomes one surface instead of many triangles.
// The surfaces go straight to WriteSurface, not through WriteGeometry, so the mesh is counted once
// as a whole.
int CIgesWriter::WriteTrirep(const CTrirep& mesh)
{
    // Grouping marks the triangles with their region, so it works on a copy. The two spans below
    // look into this copy and depend on it staying alive.
    CTrirep work(mesh);
    const std::int32_t regions = work.GroupCoplanarTriangles(m_options.coplanarTolerance);
    const std::span<const CTripel> triangles = work.GetTriangles();
    const std::span<const CVertex> points = work.GetPoints();
    const auto corner = [&](const CTripel& t, int k) { return points[static_cast<std::size_t>(t.point[k])]; };
    // Point indices are checked here once, which is what lets `corner` index the points without a
    // test of its own.
    const auto valid = [&](const CTripel& t) {
        for (int k = 0; k < 3; ++k)
            if (t.point[k] < 0 || static_cast<std::size_t>(t.point[k]) >= points.size())
                return false;
        return t.IsActive();
    };
    // Triangles by region, in array order.
    std::vector<std::vector<std::int32_t>> members(static_cast<std::size_t>(std::max(regions, 0)) + 1);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const std::int32_t r = triangles[i].work[0];
        if (valid(triangles[i]) && r >= 1 && r <= regions)
            members[static_cast<std::size_t>(r)].push_back(static_cast<std::int32_t>(i));
    }
    int ok = 1;
    const auto writeTriangle = [&](const CVertex& a, const CVertex& b, const CVertex& c) {
        const CBezSurf tri(a, b, c, CString("Tri"));
        ok = WriteSurface(tri);
    };
    for (std::int32_t r = 1; r <= regions; ++r) {
        const std::vector<std::int32_t>& list = members[static_cast<std::size_t>(r)];
        if (list.empty())
            continue;
        std::unique_ptr<CVertexArray> boundary;
        if (list.size() > 1)
            boundary = work.GetRegionBoundary(r);
        // The limits fit an outline that repeats its first point at the end: a triangle then
        // counts four points and a quadrilateral five. With three or four points the first three
        // give the triangle.
        if (boundary && boundary->GetSize() >= 5) {
            const CBezSurf plane(*boundary, CString("Plane3D"));
            ok = WriteSurface(plane);
        } else if (boundary && boundary->GetSize() >= 3) {
            writeTriangle(boundary->GetAt(0), boundary->GetAt(1), boundary->GetAt(2));
        } else {
            // A single triangle, or a region without a usable outline: its triangles one by one.
            for (std::int32_t t : list) {
                const CTripel& tri = triangles[static_cast<std::size_t>(t)];
                writeTriangle(corner(tri, 0), corner(tri, 1), corner(tri, 2));
                if (!ok)
                    return 0;
            }
        }
        if (!ok)
            return 0;
    }
    return ok;
}

// Writes the parts in the order in which they refer to each other: vertex list, edge curves, list
// of end points, edge list, faces, and the shell last. WriteGeometry relies on the shell being the
// last entry.
int CIgesWriter::WriteShell(const CMSBO& solid)
{
    // Vertex members: one 502 of their points.
    std::vector<std::int32_t> vertexIndex(static_cast<std::size_t>(solid.GetMemberCount()), 0);
    // Both tables are indexed by member and hold places counted from 1, as the lists in the file
    // count them; 0 means that the member is of the other kind or missing.
    std::vector<std::int32_t> edgeIndex(static_cast<std::size_t>(solid.GetMemberCount()), 0);
    CVertexArray vertices;
    std::int32_t edges = 0;
    for (std::int32_t i = 0; i < solid.GetMemberCount(); ++i) {
        const CGeo* member = solid.GetMember(i);
        if (member && member->IsVertex()) {
            vertices.Add(member->GetStartPoint());
            vertexIndex[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(vertices.GetSize());
        } else if (member) {
            // This count must follow the same order and skip the same members as the curve loop
            // below, because the position in the 504 is all that links a face's loop to its edge.
            edgeIndex[static_cast<std::size_t>(i)] = ++edges;
        }
    }
    // Expects at least one point, since the terminator is written with the last one. Both calls
    // are guarded by a count above zero.
    const auto vertexList = [&](const CVertexArray& list) {
        BeginDirEntry(502, 1);
        WritePiece("502,");
        WriteInt(list.GetSize(), ',');
        for (std::int64_t i = 0; i < list.GetSize(); ++i)
            Point(*this, list.GetAt(i), i + 1 < list.GetSize() ? ',' : ';');
        return WriteDirEntry();
    };
    std::int32_t firstList = 0;
    if (vertices.GetSize() > 0)
        firstList = vertexList(vertices);

    // Edge members: their curves, a 502 of their merged end points and the 504.
    std::int32_t edgeList = 0;
    if (edges > 0) {
        std::vector<std::int32_t> curves;
        std::vector<std::int32_t> ends;
        CVertexArray endPoints;
        // Points within the tolerance share one entry, so edges that meet refer to the same
        // vertex. Edges from A to B and from B to C give the end indices 1, 2, 2, 3. The search is
        // linear, so the cost grows with the square of the number of end points.
        const auto indexOf = [&](const CVertex& p) {
            for (std::int64_t i = 0; i < endPoints.GetSize(); ++i)
                if ((endPoints.GetAt(i) - p).Length() <= kSamePoint)
                    return static_cast<std::int32_t>(i + 1);
            endPoints.Add(p);
            return static_cast<std::int32_t>(endPoints.GetSize());
        };
        for (std::int32_t i = 0; i < solid.GetMemberCount(); ++i) {
            const CGeo* member = solid.GetMember(i);
            if (!member || member->IsVertex())
                continue;
            {
                CIgesScopedValue hierarchy(m_status.hierarchy, 1);
                const std::int32_t before = m_entities;
                if (!WriteGeometry(member))
                    return 0;
                // An edge that wrote no curve still takes its place, with a null pointer; leaving
                // it out would shift the later edges against `edgeIndex`.
                curves.push_back(m_entities != before ? m_lastEntry : 0);
            }
            ends.push_back(indexOf(member->GetStartPoint()));
            ends.push_back(indexOf(member->GetEndPoint()));
        }
        const std::int32_t points = vertexList(endPoints);
        CIgesScopedValue use(m_status.entityUse, 5);
        CIgesScopedValue hierarchy(m_status.hierarchy, 1);
        BeginDirEntry(504, 1);
        WritePiece("504,");
        WriteInt(static_cast<std::int64_t>(curves.size()), ',');
        for (std::size_t e = 0; e < curves.size(); ++e) {
            WriteInt(curves[e], ',');
            WriteInt(points, ',');
            // The ends lie in pairs, start then end, so the second edge reads the places 2 and 3.
            WriteInt(ends[2 * e], ',');
            WriteInt(points, ',');
            WriteInt(ends[2 * e + 1], e + 1 < curves.size() ? ',' : ';');
        }
        edgeList = WriteDirEntry();
    }

    std::vector<std::int32_t> faces;
    // The face's position is passed on because the solid's loop uses name their face by it. A face
    // that is not a surface, or that fails, ends the whole shell with 0.
    for (std::int32_t i = 0; i < solid.GetFaceCount(); ++i) {
        const auto* face = dynamic_cast<const CSurface*>(solid.GetFace(i));
        if (!face)
            return 0;
        const std::int32_t number = WriteFace(*face, i, solid, vertexIndex, edgeIndex, firstList, edgeList);
        if (number == 0)
            return 0;
        faces.push_back(number);
    }
    CIgesScopedValue hierarchy(m_status.hierarchy, 1);
    // Form 2 is an open shell and form 1 a closed one.
    BeginDirEntry(514, solid.GetShellFlag() == 1 ? 2 : 1);
    WritePiece("514,");
    WriteInt(static_cast<std::int64_t>(faces.size()), ',');
    for (std::size_t f = 0; f < faces.size(); ++f) {
        WriteInt(faces[f], ',');
        // A 1 after the face number says that the face is used in its own orientation.
        WriteInt(1, f + 1 < faces.size() ? ',' : ';');
    }
    WriteDirEntry();
    return 1;
}

// Writes the surface, one 508 per loop and the 510 that joins them, and returns its number, or 0
// when the surface could not be written. The surface goes directly to the Bezier or NURBS writer,
// without the 142 and 144 of WriteSurface, because the loops carry the boundary here.
std::int32_t CIgesWriter::WriteFace(const CSurface& face, std::int32_t index, const CMSBO& solid,
                                    const std::vector<std::int32_t>& vertexIndex,
                                    const std::vector<std::int32_t>& edgeIndex, std::int32_t vertexList,
                                    std::int32_t edgeList)
{
    std::int32_t surface = 0;
    {
        CIgesDepth physical(m_status.physical);
        const int ok = face.IsBezSurf() ? WriteBezSurf(static_cast<const CBezSurf&>(face))
                       : face.IsNurbsSurf() ? WriteNurbsSurf(static_cast<const CNurbsSurf&>(face))
                                            : 0;
        if (!ok)
            return 0;
        surface = m_lastEntry;
    }
    const std::vector<SMsboLoopUse>& uses = solid.GetLoopUses();
    // The loop uses can name more loops than the face has trim loops, so the larger count wins.
    // One trim loop and a use in loop 2 make three loops.
    std::int32_t loopCount = face.GetTrimLoopCount();
    for (const SMsboLoopUse& u : uses)
        if (u.face == index)
            loopCount = std::max(loopCount, u.loop + 1);
    std::vector<std::int32_t> loops;
    for (std::int32_t j = 0; j < loopCount; ++j) {
        struct SEdgeUse {
            std::int32_t type, list, index, orientation, curve;
        };
        std::vector<SEdgeUse> edgeUses;
        {
            CIgesDepth physical(m_status.physical);
            CIgesDepth logical(m_status.logical);
            // Starts afresh for each loop. Consecutive uses of the same member are taken as one,
            // so the member is listed once; the same member later in the loop, after another one,
            // is listed again.
            std::int32_t previous = -1;
            for (const SMsboLoopUse& u : uses) {
                if (u.face != index || u.loop != j || !u.edgeUse || u.member == previous)
                    continue;
                previous = u.member;
                if (u.member < 0 || u.member >= solid.GetMemberCount())
                    continue;
                // Stays 0, a null pointer, when the use has no parameter curve.
                std::int32_t curve = 0;
                if (u.curve >= 0 && u.curve < solid.GetParamCurveCount() && solid.GetParamCurve(u.curve)) {
                    CIgesScopedValue use(m_status.entityUse, 5);
                    curve = WriteCopiousData(1, 11, *solid.GetParamCurve(u.curve));
                }
                const auto m = static_cast<std::size_t>(u.member);
                // The table built by WriteShell tells the kind: a non-zero place means a vertex,
                // and it also selects which of the two lists the index refers to.
                const bool vertex = vertexIndex[m] != 0;
                edgeUses.push_back({vertex ? 1 : 0, vertex ? vertexList : edgeList, vertex ? vertexIndex[m] : edgeIndex[m],
                                    u.reversed ? 1 : 0, curve});
            }
        }
        CIgesScopedValue hierarchy(m_status.hierarchy, 1);
        BeginDirEntry(508);
        WritePiece("508,");
        // A loop without uses ends at its count of 0 but is still written, so the 510 lists one
        // entry for every loop counted above.
        WriteInt(static_cast<std::int64_t>(edgeUses.size()), edgeUses.empty() ? ';' : ',');
        for (std::size_t e = 0; e < edgeUses.size(); ++e) {
            const SEdgeUse& u = edgeUses[e];
            const std::int64_t v[] = {u.type, u.list, u.index, u.orientation, 1, 1, u.curve};
            for (int k = 0; k < 7; ++k)
                WriteInt(v[k], k == 6 && e + 1 == edgeUses.size() ? ';' : ',');
        }
        loops.push_back(WriteDirEntry());
    }
    CIgesScopedValue hierarchy(m_status.hierarchy, 1);
    BeginDirEntry(510);
    WritePiece("510,");
    WriteInt(surface, ',');
    WriteInt(static_cast<std::int64_t>(loops.size()), ',');
    // The 1 declares the first loop listed to be the outer one, so the loops have to stay in the
    // solid's order with the outer loop at 0.
    WriteInt(1, loops.empty() ? ';' : ',');
    for (std::size_t l = 0; l < loops.size(); ++l)
        WriteInt(loops[l], l + 1 < loops.size() ? ',' : ';');
    return WriteDirEntry();
}
