#pragma once
// The distance of points from a triangle soup (millimetres), for tests that compare two meshes of
// the same part. The triangles are kept in a tree of axis-aligned boxes (split at the median
// centre along the longest side, leaves of a few triangles) and searched nearest box first with
// the best distance so far as the bound, so a query costs about the logarithm of the triangle
// count wherever the point lies. The distance is to the triangle itself (its closest point);
// a triangle whose corners lie on one line measures as its three edges; one with a corner that
// is not a finite point is left out.

#include "geometry/core/Box.h"
#include "geometry/core/Vertex.h"

#include <array>
#include <cstdint>
#include <vector>

class CTriangleDistance {
public:
    using STriangle = std::array<CVertex, 3>;

    // Throws std::length_error for more triangles than an index of 32 bits counts.
    explicit CTriangleDistance(const std::vector<STriangle>& triangles);

    // The distance of p from the nearest triangle; +infinity when there is none.
    double Distance(const CVertex& p) const
    {
        std::uint32_t hint = 0;
        return Distance(p, hint);
    }
    // The same, starting from the triangle `hint` (any number: one out of range is ignored) and
    // leaving there the nearest triangle found, and stopping at the first triangle within
    // `enough`: the answer is exact when it is above `enough`, and no more than `enough`
    // otherwise. Points asked in a row along a mesh find their answer at once when each starts
    // where the one before ended; the largest distance of many points is exact when each point
    // is asked with the largest distance so far as `enough`.
    double Distance(const CVertex& p, std::uint32_t& hint, double enough = 0.0) const;

private:
    struct SNode {
        SBox3D box;
        std::uint32_t first = 0; // leaf: first triangle; inner node: index of the second child
        std::uint32_t count = 0; // triangles of a leaf, 0 for an inner node (first child follows)
    };
    std::uint32_t Build(std::vector<std::uint32_t>& order, std::uint32_t begin, std::uint32_t end,
                        const std::vector<STriangle>& source, const std::vector<CVertex>& centres);

    std::vector<STriangle> m_triangles; // in leaf order
    std::vector<SNode> m_nodes;         // depth first, the root at 0
};

// The squared distance of p from the triangle t.
double SquaredTriangleDistance(const CVertex& p, const CTriangleDistance::STriangle& t);
