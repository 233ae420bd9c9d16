#pragma once
// Axis-aligned boxes. A default box is empty (minima +DBL_MAX, maxima -DBL_MAX), so growing
// it by a first point gives that point's box. Containment counts the boundary as inside.

#include "geometry/core/Vertex.h"

#include <cfloat>
#include <span>
#include <vector>

class CMatrix;

struct SBox3D {
    double xmin = DBL_MAX;
    double xmax = -DBL_MAX;
    double ymin = DBL_MAX;
    double ymax = -DBL_MAX;
    double zmin = DBL_MAX;
    double zmax = -DBL_MAX;

    static SBox3D Unbounded() { return {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX}; }
    static SBox3D FromTwoPoints(const CVertex& a, const CVertex& b);
    static SBox3D OfPoints(std::span<const CVertex> points); // empty box for none
    // Unbounded except on the dominant axis of the normal: origin -/+ half-width there.
    static SBox3D Slab(const CVertex& origin, const CVektor& normal, double halfWidth);

    bool IsEmpty() const { return xmin > xmax || ymin > ymax || zmin > zmax; }
    void Add(const CVertex& p);
    void Add(const SBox3D& box);
    bool Contains(const CVertex& p) const;
    // Outcode bits: 1 x < xmin, 2 x > xmax, 4 y < ymin, 8 y > ymax, 16 z < zmin, 32 z > zmax.
    int OutCode(const CVertex& p) const;

    // Box of the eight transformed corners (only meaningful for a non-empty box).
    void Transform(const CMatrix& m);

    // Whether the segment a-b has any point in the box (Cohen-Sutherland).
    bool IntersectsChord(const CVertex& a, const CVertex& b) const;
    // The chord of a curve, from its start point to its end point.
    template <class Geo>
        requires requires(const Geo& g) { g.GetStartPoint(); g.GetEndPoint(); }
    bool IntersectsChord(const Geo& geo) const
    {
        return IntersectsChord(geo.GetStartPoint(), geo.GetEndPoint());
    }

    bool operator==(const SBox3D&) const = default;
};

struct SBox2D {
    double xmin = DBL_MAX;
    double xmax = -DBL_MAX;
    double ymin = DBL_MAX;
    double ymax = -DBL_MAX;

    static SBox2D Unbounded() { return {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX}; }
    static SBox2D OfPoints(std::span<const CVertex> points); // x and y only; empty box for none

    bool IsEmpty() const { return xmin > xmax || ymin > ymax; }
    void Add(double x, double y);
    void Add(const CVertex& p) { Add(p.x, p.y); }
    void Add(const SBox2D& box);
    bool Contains(double x, double y) const;
    bool Contains(const CVertex& p) const { return Contains(p.x, p.y); }
    // Outcode bits 1, 2, 4, 8 as for SBox3D.
    int OutCode(const CVertex& p) const;

    // x and y range of the four transformed corners (z = 0).
    void Transform(const CMatrix& m);

    // As SBox3D::IntersectsChord in x and y; z is carried along untested.
    bool IntersectsChord(const CVertex& a, const CVertex& b) const;
    template <class Geo>
        requires requires(const Geo& g) { g.GetStartPoint(); g.GetEndPoint(); }
    bool IntersectsChord(const Geo& geo) const
    {
        return IntersectsChord(geo.GetStartPoint(), geo.GetEndPoint());
    }

    // Clips the polyline to the box as a polygon (CRectClipper). Returns true when the
    // polyline was cut and replaced by its clipped form; a closed input (last point within
    // tol::kConfusion of the first) comes back closed. A polyline wholly inside is left untouched (false);
    // one wholly outside comes back empty (true).
    bool ClipPolyline(std::vector<CVertex>& polyline) const;
    // The same, writing the clipped form to `clipped` (left untouched when false is returned).
    bool ClipPolyline(std::span<const CVertex> polyline, std::vector<CVertex>& clipped) const;

    bool operator==(const SBox2D&) const = default;
};
