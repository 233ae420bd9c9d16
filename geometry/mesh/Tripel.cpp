// The triangle record: construction, the runtime class, and the geometry of one triangle.
#include "geometry/mesh/Tripel.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/TripelAccess.h"
#include "geometry/mesh/Trirep.h"

#include <cfloat>
#include <cmath>

namespace {

// Triangles are never stored; an archive that names the class "CTripel" gets an empty
// record that reads and writes nothing.
class CTripelRecord : public CObject {
public:
    const CRuntimeClass* GetRuntimeClass() const override;
    CTripel value;
};

CObject* CreateTripelRecord()
{
    // A fresh heap object for each call, holding a default CTripel: inactive, with no mesh and no
    // neighbours.
    return new CTripelRecord;
}

const CRuntimeClass kTripelClass{"CTripel", VERSIONABLE_SCHEMA | 0, &CreateTripelRecord, RUNTIME_CLASS(CObject)};

const CRuntimeClass* CTripelRecord::GetRuntimeClass() const
{
    return &kTripelClass;
}

// The comma expression makes the call part of a constant's initialisation, so the class is
// registered during static initialisation without anyone calling in. It must stay below
// kTripelClass, since objects of one source file are initialised in order of definition.
const bool tripelRegistered = (CRuntimeClass::Register(&kTripelClass), true);

} // namespace

// ---- geometry

CVertex CTripel::ParamCentroid() const
{
    return tripel::ParamCentroid(*this);
}

CVertex CTripel::SpaceCentroid() const
{
    CVertex p[3];
    if (!tripel::SpaceCorners(*this, p))
        return {};
    return {(p[0].x + p[1].x + p[2].x) / 3.0, (p[0].y + p[1].y + p[2].y) / 3.0, (p[0].z + p[1].z + p[2].z) / 3.0};
}

double CTripel::ParamArea() const
{
    CVertex p[3];
    if (!tripel::ParamCorners(*this, p))
        return 0.0;
    return tripel::SignedArea(p[0], p[1], p[2]);
}

double CTripel::SpaceArea() const
{
    CVertex p[3];
    if (!tripel::SpaceCorners(*this, p))
        return 0.0;
    // The cross product of two sides from corner 0 is as long as the parallelogram they span; half
    // of it is the triangle. Unlike ParamArea the result carries no sign.
    return 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Length();
}

CVektor CTripel::Normal() const
{
    CVertex p[3];
    if (!tripel::SpaceCorners(*this, p))
        return {0.0, 0.0, 1.0};
    return tripel::UnitNormal(p[0], p[1], p[2]);
}

double CTripel::MinProjection() const
{
    CVertex p[3];
    if (!tripel::SpaceCorners(*this, p))
        return DBL_MAX;
    double m = DBL_MAX;
    for (const CVertex& c : p)
        m = c.x < m ? c.x : m;
    return m;
}

SBox3D CTripel::Bounds() const
{
    CVertex p[3];
    return tripel::SpaceCorners(*this, p) ? tripel::BoxOf(p) : SBox3D();
}

CVertex CTripel::MapToParam(const CVertex& x) const
{
    CVertex p[3], s[3];
    if (!tripel::ParamCorners(*this, p))
        return {};
    // Equal weights give the centroid and stay in force when the 3D corners cannot be read.
    double a = 1.0 / 3.0, b = a, c = a;
    if (tripel::SpaceCorners(*this, s)) {
        // Solves a * c0 + b * c1 + c * c2 = r with the corners taken as vectors from the origin.
        // With corners (1,0,0), (0,1,0), (0,0,1) and x = (0.2, 0.3, 0.5), det is 1 and the weights
        // are 0.2, 0.3, 0.5. They sum to 1 only for x in the triangle's plane: doubling x doubles
        // them.
        const CVektor c0 = s[0] - CVertex(), c1 = s[1] - CVertex(), c2 = s[2] - CVertex(), r = x - CVertex();
        const double det = c0.Dot(c1.Cross(c2));
        // Corners dependent as vectors (one at the origin, all on a line through it) have no
        // unique weights: the centroid stands in.
        if (std::fabs(det) > tol::kRoundOff) {
            a = r.Dot(c1.Cross(c2)) / det;
            b = c0.Dot(r.Cross(c2)) / det;
            c = c0.Dot(c1.Cross(r)) / det;
        }
    }
    return {a * p[0].x + b * p[1].x + c * p[2].x, a * p[0].y + b * p[1].y + c * p[2].y,
            a * p[0].z + b * p[1].z + c * p[2].z};
}

CVertex CTripel::EdgePoint(const CVertex& s, const CVertex& t, int k) const
{
    CVertex p[3];
    // Tested before edgeFlags[k] is read, so a bad k never indexes the array.
    if (k < 0 || k > 2 || !tripel::ParamCorners(*this, p))
        return s;
    const CVertex& from = p[(k + 1) % 3];
    const CVertex& to = p[(k + 2) % 3];
    // The edge's constant v is copied into the result rather than computed, so the point lies on
    // it without rounding. For s = (0, 0), t = (4, 2) and v = 1, u is 0 + 1 * 4 / 2 = 2. The
    // crossing is not clamped to the segment and may lie beyond s or t.
    if (edgeFlags[k] & EDGE_U_DIRECTION) {
        const double v = to.y;
        // A segment running along the edge has no single crossing: its start stands in.
        const double u = t.y != s.y ? s.x + (v - s.y) * (t.x - s.x) / (t.y - s.y) : s.x;
        return {u, v, s.z};
    }
    if (edgeFlags[k] & EDGE_V_DIRECTION) {
        const double u = to.x;
        const double v = t.x != s.x ? s.y + (u - s.x) * (t.y - s.y) / (t.x - s.x) : s.y;
        return {u, v, s.z};
    }
    // Starting from s gives r a defined value even if the call leaves it unwritten.
    CVertex r = s;
    IntersectLines2D(s, t, from, to, r);
    return r;
}

STrianglePlane CTripel::Plane() const
{
    CVertex p[3];
    if (!tripel::SpaceCorners(*this, p))
        return {};
    return {p[0], Normal().UnitNormalOrZero()};
}

CPlane PlaneOfTriangle(const CTripel& triangle)
{
    const STrianglePlane p = triangle.Plane();
    return CPlane(p.origin, p.normal);
}
