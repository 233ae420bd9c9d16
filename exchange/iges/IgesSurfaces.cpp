// IGES surfaces (types 108-198). Analytic surfaces become NURBS surfaces of revolution placed
// by their location and axis; a cylinder or cone is 100 mm long until a face cuts it to its
// loops (BuildBoundedSurface). The offset surface is imported as its base surface.

#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesItem.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/FaceBuilders.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Patch.h"
#include "geometry/surfaces/PatchGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace igesbuild;

// Analytic surfaces have no extent of their own: this long until a face cuts them.
constexpr double kAnalyticHeight = 100.0;
// A sphere's poles stay open by this angle.
constexpr double kPoleGap = tol::kConfusion;
// A parameter rectangle that differs from the surface's range by more than this trims it.
constexpr double kRangeTolerance = tol::kParamConfusion;
// Below this length a normal is not divided by its length, and the plane is put through the
// origin.
constexpr double kPlaneNormalMin = tol::kNoDirection;

// Snaps components that are almost whole numbers after normalizing, so an axis that is nearly +z
// can pass the exact comparisons with 0 in Placement. The rounding can leave the length minutely
// off 1. The detour over CVertex is there for RoundNearIntegers.
CVektor RoundedUnit(const CVektor& v)
{
    const CVektor n = v.Normalized();
    CVertex p{n.x, n.y, n.z};
    p.RoundNearIntegers();
    return CVektor{p.x, p.y, p.z};
}

// A geometry made from its references in a pass; the own status a/2 and the references a/2.
class CIgesPassSurface : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    // A negative entry stands for no reference and is left out.
    void GetReferences(std::vector<std::int32_t>& out) const override
    {
        for (std::int32_t r : refs)
            if (r >= 0)
                out.push_back(r);
    }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        for (std::int32_t r : refs)
            if (r >= 0)
                out.emplace_back(r, a != 0 ? a : 2);
    }
    // The readers fill this in a fixed order that BuildGeometry of the derived classes relies on,
    // as with refs[0] and refs[1] in CIgesT118. CIgesAnalytic builds from its named fields and
    // uses the list for reporting alone.
    std::vector<std::int32_t> refs;
};

// The geometry is complete once read, so scaling acts on it directly and there is nothing to
// build. Read114 uses this class too, as its surfaces need the same treatment.
class CIgesT128 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void Scale(double f) override
    {
        if (ModelSpace())
            ScaleGeometry(geometry.get(), f);
    }
};

// The reader already stores the unbounded plane, and BuildGeometry may swap it for a bounded
// surface. The item is not marked built when read, so that this step can still follow.
class CIgesT108 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void GetReferences(std::vector<std::int32_t>& out) const override
    {
        if (boundary >= 0)
            out.push_back(boundary);
    }
    // Form 0 reports its boundary as a reference but does not wait for it; the other forms wait.
    void GetAwaited(std::vector<std::int32_t>& out) const override
    {
        if (File().Entry(Index())->form != 0)
            GetReferences(out);
    }
    void Scale(double f) override
    {
        if (ModelSpace())
            ScaleGeometry(geometry.get(), f);
    }
    // Each early return, and a bounded surface that comes back null, leaves the unbounded plane in
    // place.
    void BuildGeometry() override
    {
        // The boundary only where it is awaited (form 1): else another thread may be building it.
        if (File().Entry(Index())->form != 1 || !geometry || !geometry->IsPlane())
            return;
        const CGeo* curve = File().GeometryOf(boundary);
        if (!curve)
            return;
        CFaceLoops loops;
        loops.loopSpace = LOOPS_IN_MODEL_SPACE;
        loops.trimKind = 8;
        // The curve belongs to its own entity, so the loops are given a clone.
        loops.SetOuterLoop(CGeo::Clone(curve));
        loops.loopCount = 1;
        std::unique_ptr<CGeo> bounded = BuildBoundedSurface(loops);
        // Must follow the call above, which still reads the outer loop.
        loops.Destroy();
        if (bounded)
            geometry = std::move(bounded);
    }
    // Serves both this item's own boundary and loops handed in by a caller. Without a plane or an
    // outer loop it returns null. The zero vector stands where CIgesAnalytic passes its reference
    // direction, as this type carries none.
    std::unique_ptr<CGeo> BuildBoundedSurface(const CFaceLoops& loops) override
    {
        const auto* plane = dynamic_cast<const CPlane*>(geometry.get());
        if (!plane || !loops.outerLoop)
            return nullptr;
        return std::make_unique<CBezSurf>(*plane, loops, CVektor{0.0, 0.0, 0.0}, CString("Plane3D"));
    }
    std::int32_t boundary = -1;
};

// 190-198: location, axis, reference direction; the form is the directory entry's.
class CIgesAnalytic : public CIgesPassSurface {
public:
    using CIgesPassSurface::CIgesPassSurface;
    int OwnStatus(int a) const override { return a != 0 ? a : 2; }
    // The radii are the lengths this item holds itself: the location is a separate entity and
    // semiAngle is an angle. It must run before BuildGeometry, which turns the radii into
    // geometry.
    void Scale(double f) override
    {
        if (!ModelSpace())
            return;
        radius *= f;
        minor *= f;
    }
    // Start point of the location, start tangent of a direction (unit, rounded).
    bool Frame(CVertex& location, CVektor& axis, CVektor& reference) const
    {
        const CGeo* loc = File().GeometryOf(locationRef);
        if (!loc || !loc->IsVertex())
            return false;
        location = loc->GetStartPoint();
        // The default serves type 196 outside form 1, the one case that does without an axis
        // entity.
        axis = CVektor{0.0, 0.0, 1.0};
        reference = CVektor{0.0, 0.0, 0.0};
        // The axis is looked up unless a type 196 item outside form 1 has none. If the lookup
        // gives no direction, the frame fails, except for that same case, which keeps +z.
        if (axisRef >= 0 || type != 196 || form == 1) {
            const CGeo* a = File().GeometryOf(axisRef);
            if (a && a->IsVektor())
                axis = RoundedUnit(a->GetStartTangent());
            else if (type != 196 || form == 1)
                return false;
        }
        // Form 1 requires a reference direction; in other forms it stays zero, and Placement does
        // not look at it.
        if (form == 1) {
            const CGeo* r = File().GeometryOf(referenceRef);
            if (!r || !r->IsVektor())
                return false;
            reference = RoundedUnit(r->GetStartTangent());
        }
        // A zero axis gives no direction to turn to, so the caller builds nothing.
        return axis.Length() > 0.0;
    }
    // For surfaces built about +z at the origin: the result turns them onto the axis first and
    // then moves them to the location.
    CMatrix Placement(const CVertex& location, const CVektor& axis, const CVektor& reference) const
    {
        CMatrix frame = CMatrix::Identity4();
        if (form == 1) {
            // Makes the reference direction perpendicular to the axis. Axis (0, 0, 1) and
            // reference (1, 0, 1) give y = (0, 1, 0) and x = (1, 0, 0), so the reference need not
            // be square to the axis.
            const CVektor y = axis.Cross(reference).Normalized();
            const CVektor x = y.Cross(axis);
            const CVektor cols[3] = {x, y, axis};
            // The directions go in as columns, so local x, y and z are carried to x, y and the
            // axis.
            for (int c = 0; c < 3; ++c) {
                frame(0, c) = cols[c].x;
                frame(1, c) = cols[c].y;
                frame(2, c) = cols[c].z;
            }
        } else if (!(axis.x == 0.0 && axis.y == 0.0 && axis.z > 0.0)) {
            // The frame turning +z onto the axis: the inverse of the one turning the axis onto +z.
            CMatrix toZ;
            toZ.SetZAxisFrame(axis);
            // The inverse of a rotation is its transpose, hence the swapped indices. An axis
            // exactly along +z skips this branch and keeps the identity.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    frame(r, c) = toZ(c, r);
        }
        CMatrix place = CMatrix::Identity4();
        // A location this close to the origin adds no translation.
        if (CVektor{location.x, location.y, location.z}.Length() >= tol::kNoLength) {
            place(0, 3) = location.x;
            place(1, 3) = location.y;
            place(2, 3) = location.z;
        }
        // The rotation has to act first; in the other order the location itself would be swung
        // about the origin.
        return CMatrix::Product4(place, frame);
    }
    // Planes and cones take the location and axis directly. The other types are profiles revolved
    // about z at the origin and placed afterwards. Frame writes axisUnit and referenceUnit, which
    // BuildBoundedSurface reads later, so this must have run before a face is cut.
    void BuildGeometry() override
    {
        CVertex location;
        if (!Frame(location, axisUnit, referenceUnit))
            return;
        const double pi = std::numbers::pi;
        const CString name = IgesText(File().Entry(Index())->label);
        std::unique_ptr<CGeo> surface;
        if (type == 190) {
            geometry = std::make_unique<CPlane>(location, axisUnit);
            return;
        }
        if (type == 194) {
            // The sign of the radius is dropped. semiAngle is already in radians, converted by
            // ReadAnalytic.
            const CConical cone(location, axisUnit, std::fabs(radius), semiAngle, referenceUnit);
            geometry = CNurbsSurf::MakeCone(cone, kAnalyticHeight);
            return;
        }
        SRevolution rev;
        rev.axisPoint = CVertex{0.0, 0.0, 0.0};
        rev.axisDirection = CVektor{0.0, 0.0, 1.0};
        rev.startAngle = 0.0;
        rev.endAngle = 2.0 * pi;
        rev.orientation = 1;
        if (type == 192) {
            const double r = std::fabs(radius);
            // A line parallel to the z axis at distance r sweeps out the cylinder: radius 5 gives
            // the line from (5, 0, 0) to (5, 0, 100).
            const CCnurb line(CVertex{r, 0.0, 0.0}, CVertex{r, 0.0, kAnalyticHeight});
            surface = CNurbsSurf::Revolve(line, rev, name);
        } else {
            const double half = pi / 2.0 - kPoleGap;
            // The sphere's profile is an arc about the origin from just above -90 to just below 90
            // degrees. The torus uses a circle of the minor radius whose centre lies at distance
            // radius from the axis.
            CCnurb profile = type == 196 ? CCnurb(CCircle(CVertex{0.0, 0.0, 0.0}, std::fabs(radius), -half, half))
                                         : CCnurb(CCircle(CVertex{radius, 0.0, 0.0}, std::fabs(minor)));
            // A quarter turn about x carries (0, r, 0) to (0, 0, r). It stands the profile up in a
            // plane through the z axis; revolved while lying flat, it would stay in the xy plane.
            profile.Rotate(CVertex{0.0, 0.0, 0.0}, CVektor{1.0, 0.0, 0.0}, pi / 2.0);
            surface = CNurbsSurf::Revolve(profile, rev, name);
        }
        if (!surface)
            return;
        surface->SetName(name);
        // The revolution was made about z at the origin, so the placement comes last.
        surface->Transform(Placement(location, axisUnit, referenceUnit));
        geometry = std::move(surface);
    }
    // Planes are bounded directly, while cylinders and cones are cut as faces extruded along the
    // axis. Spheres and tori return null, as does a call without an outer loop or before
    // BuildGeometry has produced a surface.
    std::unique_ptr<CGeo> BuildBoundedSurface(const CFaceLoops& loops) override
    {
        if (type == 190) {
            const auto* plane = dynamic_cast<const CPlane*>(geometry.get());
            if (!plane || !loops.outerLoop)
                return nullptr;
            return std::make_unique<CBezSurf>(*plane, loops, referenceUnit, CString("Plane3D"));
        }
        if ((type == 192 || type == 194) && loops.outerLoop)
            if (const auto* surface = dynamic_cast<const CSurface*>(geometry.get()))
                return surface->CreateExtrudedFace(axisUnit, loops);
        return nullptr;
    }
    std::int32_t type = 0;
    std::int32_t form = 0;
    // -1 means no such reference. The reader sets axisRef for type 196 in form 1 only, and
    // referenceRef in form 1 only.
    std::int32_t locationRef = -1, axisRef = -1, referenceRef = -1;
    // radius is the major radius for type 198, which alone uses minor; semiAngle belongs to type
    // 194 and is in radians.
    double radius = 0.0, minor = 0.0, semiAngle = 0.0;
    CVektor axisUnit, referenceUnit;
};

// Joins two curves by a ruled surface. Both are prepared as separate objects, so reversing or
// reparametrizing them does not touch the curves of the referenced entities.
class CIgesT118 : public CIgesPassSurface {
public:
    using CIgesPassSurface::CIgesPassSurface;
    void BuildGeometry() override
    {
        const CGeo* a = File().GeometryOf(refs[0]);
        const CGeo* b = File().GeometryOf(refs[1]);
        if (!a || !b)
            return;
        // Lines and circles are turned into segments, other curves are cloned. A null result ends
        // the build.
        auto prepare = [](const CGeo& g) -> std::unique_ptr<CGeo> {
            if (g.IsEdge())
                return std::make_unique<CCseg>(g.GetStartPoint(), g.GetEndPoint());
            if (g.IsCircle())
                return std::make_unique<CCseg>(static_cast<const CCircle&>(g));
            return CGeo::Clone(&g);
        };
        std::unique_ptr<CGeo> ca = prepare(*a), cb = prepare(*b);
        if (!ca || !cb)
            return;
        // Turning one curve alone changes the pairing: the start of the first then meets the
        // former end of the second.
        if (dirflg == 1)
            cb->Reverse();
        // Ruling joins points of equal parameter, so both splines are brought to 0..1. With knots
        // 0..5 and 0..20 the values 2.5 and 10 both become 0.5 and face each other.
        for (CGeo* c : {ca.get(), cb.get()})
            if (auto* s = dynamic_cast<CSpline*>(c))
                s->GetKnots().Reparametrize(0.0, 1.0);
        geometry = CreateRuled(*ca, *cb, CString("T118"));
    }
    std::int32_t dirflg = 0;
};

class CIgesT120 : public CIgesPassSurface {
public:
    using CIgesPassSurface::CIgesPassSurface;
    // The incoming status is ignored here, unlike in the other classes.
    int OwnStatus(int) const override { return -1; }
    void BuildGeometry() override
    {
        const CGeo* axis = File().GeometryOf(refs[0]);
        const CGeo* generatrix = File().GeometryOf(refs[1]);
        // The axis must be a line, type 110, since its start point and start tangent supply the
        // origin and direction. Another type leaves geometry null.
        if (!axis || !generatrix || File().TypeOf(refs[0]) != 110)
            return;
        SRevolutionAxis rev;
        rev.origin = axis->GetStartPoint();
        rev.direction = RoundedUnit(axis->GetStartTangent());
        // The angles go on as they were read, without conversion from degrees.
        rev.startAngle = sa;
        rev.endAngle = ta;
        rev.orientation = 2;
        geometry = Revolve(*generatrix, rev, IgesText(File().Entry(Index())->label));
    }
    double sa = 0.0, ta = 0.0;
};

class CIgesT122 : public CIgesPassSurface {
public:
    using CIgesPassSurface::CIgesPassSurface;
    // end is a point in file lengths and must be scaled before BuildGeometry subtracts the
    // directrix's start point from it; mixed units would bend the direction.
    void Scale(double f) override
    {
        if (ModelSpace())
            end = CVertex{end.x * f, end.y * f, end.z * f};
    }
    void BuildGeometry() override
    {
        const CGeo* directrix = File().GeometryOf(refs[0]);
        if (!directrix)
            return;
        const CVertex s = directrix->GetStartPoint();
        // The sweep runs from the directrix's start to end: start (1, 0, 0) and end (1, 0, 20)
        // give (0, 0, 20).
        const CVektor v{end.x - s.x, end.y - s.y, end.z - s.z};
        // Too short a sweep has no usable direction, so geometry stays null.
        if (v.Length() < tol::kNoLength)
            return;
        // Kept for BuildBoundedSurface, which extrudes the face along it.
        direction = v.Normalized();
        // The knots are changed below, so the work is done on a clone and the directrix entity
        // keeps its own parameters.
        std::unique_ptr<CGeo> copy = CGeo::Clone(directrix);
        if (auto* spline = dynamic_cast<CSpline*>(copy.get()))
            spline->GetKnots().Reparametrize(0.0, 1.0);
        geometry = CreateExtrusion(*copy, v, CString("T122"));
    }
    // Depends on the geometry and direction left by BuildGeometry; if that produced no surface,
    // the cast gives null and so does this.
    std::unique_ptr<CGeo> BuildBoundedSurface(const CFaceLoops& loops) override
    {
        if (!loops.outerLoop)
            return nullptr;
        if (const auto* surface = dynamic_cast<const CSurface*>(geometry.get()))
            return surface->CreateExtrudedFace(direction, loops);
        return nullptr;
    }
    CVertex end;
    CVektor direction;
};

class CIgesT140 : public CIgesPassSurface {
public:
    using CIgesPassSurface::CIgesPassSurface;
    void BuildGeometry() override
    {
        // A surface that names itself as its base has nothing to copy and stays without geometry.
        // Otherwise the clone gives both entities a surface of their own.
        if (refs[0] != Index())
            if (const CGeo* base = File().GeometryOf(refs[0]))
                geometry = CGeo::Clone(base);
    }
};

// Reads counts, flags, knots, weights, points and the parameter rectangle in that order. The item
// is created last, so a failed read returns null and leaves nothing half made. It refers to no
// other entity and is marked built at once.
std::unique_ptr<CIgesItem> Read128(CIGSFile& file, std::int32_t index)
{
    std::int32_t k1 = 0, k2 = 0, m1 = 0, m2 = 0, prop = 0;
    if (!ReadIgesCount(file, k1, 1) || !ReadIgesCount(file, k2, 1) || !ReadIgesCount(file, m1, 1) ||
        !ReadIgesCount(file, m2, 1))
        return nullptr;
    // The order is the degree plus 1, computed in 64 bits so that the largest degree cannot
    // overflow. This failure is reported to the job; the others here just return null.
    if (std::int64_t(m1) + 1 > CKnotenvektor::kMaxOrder || std::int64_t(m2) + 1 > CKnotenvektor::kMaxOrder) {
        file.Job().ReportAs(file.MakeName(index), CADMSG_MAX_DEGREE, file.SequenceNumber());
        return nullptr;
    }
    // The flags are stepped past: closure and rationality are worked out from the surface itself
    // further down.
    for (int i = 0; i < 5; ++i)
        if (!file.ReadInt(prop))
            return nullptr;
    // k is the highest point index, not the number of points. k1 = 3 and m1 = 3 mean 4 columns and
    // 3 + 3 + 2 = 8 knots.
    const std::int64_t n1 = std::int64_t(k1) + m1 + 2, n2 = std::int64_t(k2) + m2 + 2;
    const std::int64_t cells = (std::int64_t(k1) + 1) * (std::int64_t(k2) + 1);
    // A point takes four numbers, its weight and three coordinates, and the rectangle adds four.
    // With k and m equal to 3 in both directions that is 8 + 8 + 64 + 4 = 84. The check comes
    // before the vectors are allocated, so a false count cannot claim the memory.
    if (!file.CountFits(n1 + n2 + 4 * cells + 4))
        return nullptr;
    std::vector<double> s(static_cast<std::size_t>(n1)), t(static_cast<std::size_t>(n2)),
        w(static_cast<std::size_t>(cells));
    if (!ReadIgesReals(file, s.data(), static_cast<int>(n1)) || !ReadIgesReals(file, t.data(), static_cast<int>(n2)) ||
        !ReadIgesReals(file, w.data(), static_cast<int>(cells)))
        return nullptr;
    const auto columns = static_cast<std::uint32_t>(k1 + 1), rows = static_cast<std::uint32_t>(k2 + 1);
    CPointGrid net(columns, rows);
    CGrid2D weights(columns, rows);
    // The u index runs fastest in the file. With 4 columns, point (1, 2) has weight number 2 * 4 +
    // 1 = 9.
    for (std::uint32_t j = 0; j < rows; ++j)
        for (std::uint32_t i = 0; i < columns; ++i) {
            if (!ReadIgesPoint(file, net(i, j)))
                return nullptr;
            weights(i, j) = w[j * columns + i];
        }
    double range[4];
    if (!ReadIgesReals(file, range, 4))
        return nullptr;
    // Knots must not fall. Equal neighbours pass, as repeated knots are legal.
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i] < s[i - 1])
            return nullptr;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] < t[i - 1])
            return nullptr;
    CKnotenvektor ku, kv;
    // SetKnots takes the order, hence the degree plus 1.
    ku.SetKnots(m1 + 1, s);
    ku.SortAndMerge();
    ku.CheckUniform();
    kv.SetKnots(m2 + 1, t);
    kv.SortAndMerge();
    kv.CheckUniform();
    CFaceLoops untrimmed;
    untrimmed.loopSpace = 48;
    untrimmed.trimKind = 1;
    auto surface = std::make_unique<CNurbsSurf>(m1 + 1, m2 + 1, ku, kv, net, untrimmed, CString("Nurbssurf"));
    surface->SetWeights(weights);
    surface->UpdateRational();
    surface->CheckClosedU();
    surface->CheckClosedV();
    // The parameter rectangle, inside the knot ranges, trims when it is smaller.
    const SParamRange full = surface->GetParameterRange();
    // With knots from 0 to 1, a given range of -0.5 to 0.8 becomes 0 to 0.8.
    double u0 = std::clamp(range[0], full.umin, full.umax), u1 = std::clamp(range[1], full.umin, full.umax);
    double v0 = std::clamp(range[2], full.vmin, full.vmax), v1 = std::clamp(range[3], full.vmin, full.vmax);
    // A reversed range is put in order, so the loop below keeps the same sense of turning.
    if (u0 > u1)
        std::swap(u0, u1);
    if (v0 > v1)
        std::swap(v0, v1);
    // Two conditions: the rectangle has real extent in both directions, and at least one side lies
    // off the full range. A degenerate or complete rectangle leaves the surface untrimmed.
    if (u1 - u0 > kRangeTolerance && v1 - v0 > kRangeTolerance &&
        (std::fabs(u0 - full.umin) > kRangeTolerance || std::fabs(u1 - full.umax) > kRangeTolerance ||
         std::fabs(v0 - full.vmin) > kRangeTolerance || std::fabs(v1 - full.vmax) > kRangeTolerance)) {
        // Runs counter-clockwise in (u, v) with z unused, and repeats the first corner to close.
        CVertexArray loop;
        loop.Add(CVertex{u0, v0, 0.0});
        loop.Add(CVertex{u1, v0, 0.0});
        loop.Add(CVertex{u1, v1, 0.0});
        loop.Add(CVertex{u0, v1, 0.0});
        loop.Add(CVertex{u0, v0, 0.0});
        surface->SetOuterTrimLoop(&loop);
    }
    auto item = std::make_unique<CIgesT128>(file, index);
    item->geometry = std::move(surface);
    item->built = true;
    return item;
}

// 114: power-basis patches, cubic at most. After the patches of every u span but the last the
// file lists 48 more values, which are read and dropped.
std::unique_ptr<CIgesItem> Read114(CIGSFile& file, std::int32_t index)
{
    // Three coordinates with 4 x 4 coefficients each.
    constexpr int kValues = 48;
    std::int32_t ctype = 0, ptype = 0, m = 0, n = 0;
    if (!ReadIgesCount(file, ctype, 1) || !file.ReadInt(ptype) || !ReadIgesCount(file, m, 1) || !ReadIgesCount(file, n, 1))
        return nullptr;
    // Break points in both directions, the patches, and the extra block after each u span but the
    // last. m = 2 and n = 3 give 3 + 4 + 288 + 48 = 343.
    const std::int64_t values = std::int64_t(m) + 1 + std::int64_t(n) + 1 + kValues * std::int64_t(m) * n + kValues * (std::int64_t(m) - 1);
    if (std::int64_t(m) * n > CBezSurf::kMaxPatches || !file.CountFits(values))
        return nullptr;
    std::vector<double> tu(static_cast<std::size_t>(m) + 1), tv(static_cast<std::size_t>(n) + 1);
    if (!ReadIgesReals(file, tu.data(), m + 1) || !ReadIgesReals(file, tv.data(), n + 1))
        return nullptr;
    // Coefficients kept per direction: ctype 1 gives 2, ctype 3 gives 4. The cap is what a block
    // of 48 holds; the block is read in full either way.
    const int o = std::min(ctype + 1, 4);
    CPatchGrid patches;
    patches.SetSize(static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(n));
    double c[kValues];
    for (std::int32_t i = 0; i < m; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            if (!ReadIgesReals(file, c, kValues))
                return nullptr;
            CPointGrid net(static_cast<std::uint32_t>(o), static_cast<std::uint32_t>(o));
            // Index a runs fastest, and x, y and z follow one another in blocks of 16. For a = 1,
            // b = 2 the point is c[9], c[25], c[41].
            for (int a = 0; a < o; ++a)
                for (int b = 0; b < o; ++b)
                    net(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)) =
                        CVertex{c[a + 4 * b], c[16 + a + 4 * b], c[32 + a + 4 * b]};
            CPatch patch(std::move(net));
            // The conversion needs the width of the patch's span in each direction: break points 2
            // and 5 give 3.
            patch.FromPowerBasis(tu[static_cast<std::size_t>(i) + 1] - tu[static_cast<std::size_t>(i)],
                                 tv[static_cast<std::size_t>(j) + 1] - tv[static_cast<std::size_t>(j)]);
            patches(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)) = std::move(patch);
        }
        // Without this read the next u span would start 48 values too early. c can be reused, as
        // its patches are already converted.
        if (i + 1 < m && !ReadIgesReals(file, c, kValues))
            return nullptr;
    }
    CKnotenvektor ku, kv;
    ku.SetKnots(0, tu);
    ku.SortAndMerge();
    ku.CheckUniform();
    kv.SetKnots(0, tv);
    kv.SortAndMerge();
    kv.CheckUniform();
    auto surface = std::make_unique<CBezSurf>(patches, ku, kv, CString("T114"));
    surface->SetTrimLoops(nullptr);
    surface->CheckClosedU();
    surface->CheckClosedV();
    surface->CleanUp();
    auto item = std::make_unique<CIgesT128>(file, index);
    item->geometry = std::move(surface);
    item->built = true;
    return item;
}

// Type 196 has its axis after the radius and in form 1 only, so it is read apart from the others.
// Returns null on a failed read or a zero size.
std::unique_ptr<CIgesItem> ReadAnalytic(CIGSFile& file, std::int32_t index, std::int32_t type)
{
    auto item = std::make_unique<CIgesAnalytic>(file, index);
    item->type = type;
    item->form = file.Entry(index)->form;
    const bool form1 = item->form == 1;
    if (!ReadIgesPointer(file, item->locationRef, 1))
        return nullptr;
    if (type != 196 && !ReadIgesPointer(file, item->axisRef, 1))
        return nullptr;
    if (type == 190) {
        // LOC, NORMAL (the axis); form 1: REFDIR.
    } else if (type == 198) {
        // Both radii must differ from zero; negative values pass.
        if (!file.ReadReal(item->radius) || !file.ReadReal(item->minor) || item->radius == 0.0 || item->minor == 0.0)
            return nullptr;
    } else {
        if (!file.ReadReal(item->radius) || item->radius == 0.0)
            return nullptr;
        if (type == 194) {
            double degrees = 0.0;
            // Given in degrees and kept in radians: 30 becomes about 0.5236. Zero is refused.
            if (!file.ReadReal(degrees) || degrees == 0.0)
                return nullptr;
            item->semiAngle = degrees * std::numbers::pi / 180.0;
        }
    }
    if (type == 196 && form1 && !ReadIgesPointer(file, item->axisRef, 1))
        return nullptr;
    if (form1 && !ReadIgesPointer(file, item->referenceRef, 1))
        return nullptr;
    // The location comes first; the axis and reference direction are added only where they were
    // read, so the list holds one to three entries.
    item->refs = {item->locationRef};
    if (item->axisRef >= 0)
        item->refs.push_back(item->axisRef);
    if (item->referenceRef >= 0)
        item->refs.push_back(item->referenceRef);
    return item;
}

} // namespace

// Returns null for an unsupported type or a failed read. Types 128 and 114 come back finished. The
// others record references, and their geometry is made or completed in BuildGeometry once those
// entities have theirs.
std::unique_ptr<CIgesItem> ReadIgesSurface(CIGSFile& file, std::int32_t index)
{
    if (!BeginIgesEntity(file, index))
        return nullptr;
    const std::int32_t type = file.TypeOf(index);
    switch (type) {
    case 128:
        return Read128(file, index);
    case 108: {
        double v[4], rest[4];
        std::int32_t ptr = -1;
        // The last four values are read to complete the parameters and are not kept.
        if (!ReadIgesReals(file, v, 4) || !ReadIgesPointer(file, ptr, 0) || !ReadIgesReals(file, rest, 4))
            return nullptr;
        const CVektor n{v[0], v[1], v[2]};
        const double length = n.Length();
        // Normal and distance are both divided by the normal's length, which leaves the plane the
        // same. (0, 0, 2) with distance 10 becomes (0, 0, 1) with distance 5, and the plane is
        // placed at (0, 0, 5), its point nearest the origin.
        const CVektor unit = length < kPlaneNormalMin ? n : CVektor{n.x / length, n.y / length, n.z / length};
        const double d = length < kPlaneNormalMin ? 0.0 : v[3] / length;
        auto item = std::make_unique<CIgesT108>(file, index);
        item->boundary = ptr;
        item->geometry = std::make_unique<CPlane>(CVertex{d * unit.x, d * unit.y, d * unit.z}, unit.Normalized());
        return item;
    }
    case 118: {
        auto item = std::make_unique<CIgesT118>(file, index);
        std::int32_t a = -1, b = -1, devflg = 0;
        if (!ReadIgesPointer(file, a, 1) || !ReadIgesPointer(file, b, 1) || !file.ReadInt(item->dirflg) ||
            !file.ReadInt(devflg))
            return nullptr;
        // The order matters: dirflg reverses the second curve.
        item->refs = {a, b};
        return item;
    }
    case 120: {
        auto item = std::make_unique<CIgesT120>(file, index);
        std::int32_t l = -1, c = -1;
        if (!ReadIgesPointer(file, l, 1) || !ReadIgesPointer(file, c, 1) || !file.ReadReal(item->sa) ||
            !file.ReadReal(item->ta))
            return nullptr;
        // Axis first, then the curve to revolve, as BuildGeometry expects them.
        item->refs = {l, c};
        return item;
    }
    case 122: {
        auto item = std::make_unique<CIgesT122>(file, index);
        std::int32_t de = -1;
        if (!ReadIgesPointer(file, de, 1) || !ReadIgesPoint(file, item->end))
            return nullptr;
        item->refs = {de};
        return item;
    }
    case 140: {
        auto item = std::make_unique<CIgesT140>(file, index);
        double v[4];
        std::int32_t base = -1;
        // The four values ahead of the base pointer have to be read to reach it; they are not
        // kept.
        if (!ReadIgesReals(file, v, 4) || !ReadIgesPointer(file, base, 1))
            return nullptr;
        item->refs = {base};
        return item;
    }
    case 190: case 192: case 194: case 196: case 198:
        return ReadAnalytic(file, index, type);
    case 114:
        return Read114(file, index);
    default:
        return nullptr;
    }
}
