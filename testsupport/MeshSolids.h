#pragma once
// Solids as triangle meshes for the mass-distribution tests and benchmarks: a closed box, a box
// whose six faces are meshed apart (doubled borders, cracks and T-junctions as imported faces
// give them), a cylinder and a generated forging. Built from free triangles, as a reader of
// separate faces builds them.

#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace testsupport {

// The quad p00 p10 p11 p01 split into n x m cells of two triangles each.
inline void AddGridQuad(CTrirep& mesh, const CVertex& p00, const CVertex& p10, const CVertex& p11, const CVertex& p01,
                        int n = 1, int m = 1)
{
    const auto at = [&](double s, double t) {
        const CVertex a = p00 + (p10 - p00) * s;
        const CVertex b = p01 + (p11 - p01) * s;
        return a + (b - a) * t;
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            const double s0 = double(i) / n, s1 = double(i + 1) / n, t0 = double(j) / m, t1 = double(j + 1) / m;
            mesh.AddTriangle(at(s0, t0), at(s1, t0), at(s1, t1), CVektor());
            mesh.AddTriangle(at(s0, t0), at(s1, t1), at(s0, t1), CVektor());
        }
}

// Face k of the box lo..hi: 0/1 x = lo/hi, 2/3 y = lo/hi, 4/5 z = lo/hi; `shrink` pulls its
// border in, n the cells per side.
inline std::unique_ptr<CTrirep> BoxFace(const CVertex& lo, const CVertex& hi, int k, double shrink = 0.0, int n = 1)
{
    auto mesh = std::make_unique<CTrirep>();
    const double s = shrink;
    const double x0 = lo.x + s, x1 = hi.x - s, y0 = lo.y + s, y1 = hi.y - s, z0 = lo.z + s, z1 = hi.z - s;
    switch (k) {
    case 0: AddGridQuad(*mesh, {lo.x, y0, z0}, {lo.x, y0, z1}, {lo.x, y1, z1}, {lo.x, y1, z0}, n, n); break;
    case 1: AddGridQuad(*mesh, {hi.x, y0, z0}, {hi.x, y1, z0}, {hi.x, y1, z1}, {hi.x, y0, z1}, n, n); break;
    case 2: AddGridQuad(*mesh, {x0, lo.y, z0}, {x1, lo.y, z0}, {x1, lo.y, z1}, {x0, lo.y, z1}, n, n); break;
    case 3: AddGridQuad(*mesh, {x0, hi.y, z0}, {x0, hi.y, z1}, {x1, hi.y, z1}, {x1, hi.y, z0}, n, n); break;
    case 4: AddGridQuad(*mesh, {x0, y0, lo.z}, {x0, y1, lo.z}, {x1, y1, lo.z}, {x1, y0, lo.z}, n, n); break;
    default: AddGridQuad(*mesh, {x0, y0, hi.z}, {x1, y0, hi.z}, {x1, y1, hi.z}, {x0, y1, hi.z}, n, n); break;
    }
    return mesh;
}

// A closed box as one mesh (its faces share their border points exactly).
inline std::unique_ptr<CTrirep> BoxMesh(const CVertex& lo, const CVertex& hi)
{
    auto mesh = std::make_unique<CTrirep>(CString("box"));
    for (int k = 0; k < 6; ++k)
        mesh->Append(BoxFace(lo, hi, k).get());
    return mesh;
}

// The six faces meshed apart, one mesh each: the x and y faces full size (their shared edges
// doubled), the z faces pulled in by `gap` (cracks along their borders) and every face on its
// own grid (T-junctions where grids meet). Face `skip` (0..5) is left out; -1 keeps all.
inline std::unique_ptr<CGroupArray> BoxFacesApart(const CVertex& lo, const CVertex& hi, double gap, int skip = -1)
{
    auto group = std::make_unique<CGroupArray>(CString("faces"));
    for (int k = 0; k < 6; ++k)
        if (k != skip)
            group->Add(BoxFace(lo, hi, k, k >= 4 ? gap : 0.0, 2 + k % 3));
    return group;
}

// A cylinder of `segments` sides standing on the xy plane at the origin.
inline std::unique_ptr<CTrirep> CylinderMesh(double radius, double height, int segments)
{
    auto mesh = std::make_unique<CTrirep>(CString("cylinder"));
    const CVertex bottom(0, 0, 0), top(0, 0, height);
    for (int k = 0; k < segments; ++k) {
        const double a0 = 2.0 * std::numbers::pi * k / segments, a1 = 2.0 * std::numbers::pi * (k + 1) / segments;
        const CVertex p0(radius * std::cos(a0), radius * std::sin(a0), 0.0), p1(radius * std::cos(a1), radius * std::sin(a1), 0.0);
        const CVertex q0(p0.x, p0.y, height), q1(p1.x, p1.y, height);
        mesh->AddTriangle(p0, p1, q1, CVektor());
        mesh->AddTriangle(p0, q1, q0, CVektor());
        mesh->AddTriangle(bottom, p1, p0, CVektor());
        mesh->AddTriangle(top, q0, q1, CVektor());
    }
    return mesh;
}

// A forging along x: a turned shaft of varying radius with a flange, as `pieces` meshes
// (faces meshed apart, meeting at shared rings), about `triangles` triangles in all.
inline std::unique_ptr<CGroupArray> GeneratedForging(int triangles, int pieces = 8)
{
    const double length = 400.0;
    const auto radius = [&](double x) {
        const double flange = std::exp(-std::pow((x - 150.0) / 12.0, 2.0)) * 35.0;
        return 30.0 + 12.0 * std::sin(x / length * 3.0 * std::numbers::pi) + flange;
    };
    const int around = 64;
    const int along = std::max(2, triangles / (2 * around));
    auto group = std::make_unique<CGroupArray>(CString("forging"));
    const int perPiece = (along + pieces - 1) / pieces;
    for (int p = 0; p < pieces; ++p) {
        auto mesh = std::make_unique<CTrirep>();
        for (int i = p * perPiece; i < std::min(along, (p + 1) * perPiece); ++i) {
            const double x0 = length * i / along, x1 = length * (i + 1) / along;
            const double r0 = radius(x0), r1 = radius(x1);
            for (int k = 0; k < around; ++k) {
                const double a0 = 2.0 * std::numbers::pi * k / around, a1 = 2.0 * std::numbers::pi * (k + 1) / around;
                const CVertex p00(x0, r0 * std::cos(a0), r0 * std::sin(a0)), p01(x0, r0 * std::cos(a1), r0 * std::sin(a1));
                const CVertex p10(x1, r1 * std::cos(a0), r1 * std::sin(a0)), p11(x1, r1 * std::cos(a1), r1 * std::sin(a1));
                mesh->AddTriangle(p00, p10, p11, CVektor());
                mesh->AddTriangle(p00, p11, p01, CVektor());
            }
        }
        group->Add(std::move(mesh));
    }
    // End caps as faces of their own.
    for (double x : {0.0, length}) {
        auto cap = std::make_unique<CTrirep>();
        const double r = radius(x);
        for (int k = 0; k < around; ++k) {
            const double a0 = 2.0 * std::numbers::pi * k / around, a1 = 2.0 * std::numbers::pi * (k + 1) / around;
            cap->AddTriangle(CVertex(x, 0, 0), CVertex(x, r * std::cos(a0), r * std::sin(a0)),
                             CVertex(x, r * std::cos(a1), r * std::sin(a1)), CVektor());
        }
        group->Add(std::move(cap));
    }
    return group;
}

} // namespace testsupport
