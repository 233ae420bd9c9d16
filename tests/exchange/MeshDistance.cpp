// The nearest-triangle search of the round-trip comparisons; see MeshDistance.h.
#include "tests/exchange/MeshDistance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Most triangles in a leaf of the tree.
constexpr std::uint32_t kLeafSize = 4;
// Longest pending list a search needs: median splits halve the count at every level, so a tree
// of at most 2^31 triangles is at most 32 levels deep, and a search holds one sibling a level
// besides the node it goes on with.
constexpr std::size_t kStackDepth = 64;
// Triangles either side of the hint tried before the search (two leaves' worth).
constexpr std::uint32_t kNearHint = 2 * kLeafSize;

double SquaredSegmentDistance(const CVertex& p, const CVertex& a, const CVertex& b)
{
    const CVektor d = b - a;
    const double l2 = d.SquaredLength();
    const double t = l2 > 0.0 ? std::clamp((p - a).Dot(d) / l2, 0.0, 1.0) : 0.0;
    return p.SquaredDistanceTo(a + d * t);
}

// How far v lies outside [lo, hi]. (Plain comparisons: the search runs this most, and the
// sanitizer builds do not optimise library calls away.)
double Outside(double v, double lo, double hi)
{
    return v < lo ? lo - v : v > hi ? v - hi : 0.0;
}

double SquaredBoxDistance(const CVertex& p, const SBox3D& b)
{
    const double dx = Outside(p.x, b.xmin, b.xmax), dy = Outside(p.y, b.ymin, b.ymax), dz = Outside(p.z, b.zmin, b.zmax);
    return dx * dx + dy * dy + dz * dz;
}

CVertex Centre(const CTriangleDistance::STriangle& t)
{
    return {(t[0].x + t[1].x + t[2].x) / 3.0, (t[0].y + t[1].y + t[2].y) / 3.0, (t[0].z + t[1].z + t[2].z) / 3.0};
}

} // namespace

double SquaredTriangleDistance(const CVertex& p, const CTriangleDistance::STriangle& t)
{
    // Written out in coordinates: the search runs this most, and the sanitizer builds do not
    // inline the vector operators.
    const double ax = t[0].x, ay = t[0].y, az = t[0].z;
    const double abx = t[1].x - ax, aby = t[1].y - ay, abz = t[1].z - az;
    const double acx = t[2].x - ax, acy = t[2].y - ay, acz = t[2].z - az;
    const double nx = aby * acz - abz * acy, ny = abz * acx - abx * acz, nz = abx * acy - aby * acx;
    // Corners on one line: no face region, the nearest point lies on an edge.
    if (!(nx * nx + ny * ny + nz * nz > 0.0))
        return std::min({SquaredSegmentDistance(p, t[0], t[1]), SquaredSegmentDistance(p, t[1], t[2]),
                         SquaredSegmentDistance(p, t[2], t[0])});
    const auto squared = [&p](double x, double y, double z) {
        return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) + (p.z - z) * (p.z - z);
    };
    // The Voronoi regions of the corners, the edges and the face in turn; p - a, p - b and
    // p - c measured along ab and ac.
    const double apx = p.x - ax, apy = p.y - ay, apz = p.z - az;
    const double d1 = abx * apx + aby * apy + abz * apz, d2 = acx * apx + acy * apy + acz * apz;
    if (d1 <= 0.0 && d2 <= 0.0)
        return squared(ax, ay, az);
    const double d3 = d1 - (abx * abx + aby * aby + abz * abz), d4 = d2 - (acx * abx + acy * aby + acz * abz);
    if (d3 >= 0.0 && d4 <= d3)
        return squared(t[1].x, t[1].y, t[1].z);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        return squared(ax + abx * v, ay + aby * v, az + abz * v);
    }
    const double d5 = d1 - (abx * acx + aby * acy + abz * acz), d6 = d2 - (acx * acx + acy * acy + acz * acz);
    if (d6 >= 0.0 && d5 <= d6)
        return squared(t[2].x, t[2].y, t[2].z);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        return squared(ax + acx * w, ay + acy * w, az + acz * w);
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        const double bx = t[1].x, by = t[1].y, bz = t[1].z;
        return squared(bx + (t[2].x - bx) * w, by + (t[2].y - by) * w, bz + (t[2].z - bz) * w);
    }
    const double denom = va + vb + vc; // the squared length of ab x ac, positive here
    const double v = vb / denom, w = vc / denom;
    return squared(ax + abx * v + acx * w, ay + aby * v + acy * w, az + abz * v + acz * w);
}

CTriangleDistance::CTriangleDistance(const std::vector<STriangle>& triangles)
{
    if (triangles.size() > std::numeric_limits<std::uint32_t>::max() / 2)
        throw std::length_error("too many triangles for the distance tree");
    std::vector<std::uint32_t> order;
    order.reserve(triangles.size());
    for (std::uint32_t i = 0; i < triangles.size(); ++i)
        if (std::all_of(triangles[i].begin(), triangles[i].end(), [](const CVertex& c) {
                return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
            }))
            order.push_back(i);
    if (order.empty())
        return;
    m_triangles.reserve(triangles.size());
    m_nodes.reserve(2 * (triangles.size() / (kLeafSize / 2) + 1));
    std::vector<CVertex> centres(triangles.size());
    for (std::uint32_t i : order)
        centres[i] = Centre(triangles[i]);
    Build(order, 0, static_cast<std::uint32_t>(order.size()), triangles, centres);
}

std::uint32_t CTriangleDistance::Build(std::vector<std::uint32_t>& order, std::uint32_t begin, std::uint32_t end,
                                       const std::vector<STriangle>& source, const std::vector<CVertex>& centres)
{
    const auto self = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.emplace_back();
    if (end - begin <= kLeafSize) {
        SBox3D box;
        for (std::uint32_t i = begin; i < end; ++i)
            for (const CVertex& c : source[order[i]])
                box.Add(c);
        m_nodes[self].box = box;
        m_nodes[self].first = static_cast<std::uint32_t>(m_triangles.size());
        m_nodes[self].count = end - begin;
        for (std::uint32_t i = begin; i < end; ++i)
            m_triangles.push_back(source[order[i]]);
        return self;
    }
    SBox3D spread;
    for (std::uint32_t i = begin; i < end; ++i)
        spread.Add(centres[order[i]]);
    const double sx = spread.xmax - spread.xmin, sy = spread.ymax - spread.ymin, sz = spread.zmax - spread.zmin;
    const int axis = sx >= sy && sx >= sz ? 0 : sy >= sz ? 1 : 2;
    const std::uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                     [c = centres.data(), axis](std::uint32_t l, std::uint32_t r) {
                         const double cl = c[l][axis], cr = c[r][axis];
                         return cl < cr || (cl == cr && l < r);
                     });
    const std::uint32_t first = Build(order, begin, mid, source, centres);
    const std::uint32_t second = Build(order, mid, end, source, centres);
    SBox3D box = m_nodes[first].box;
    box.Add(m_nodes[second].box);
    m_nodes[self].box = box;
    m_nodes[self].first = second;
    return self;
}

double CTriangleDistance::Distance(const CVertex& p, std::uint32_t& hint, double enough) const
{
    double best = std::numeric_limits<double>::infinity();
    if (m_nodes.empty())
        return best;
    const double enoughSquared = enough * enough;
    // The hint and the triangles filed beside it (its leaf and the leaves next to it, which lie
    // near it in space) first: the answer is often among them, and else they bound the search.
    if (hint < m_triangles.size()) {
        const std::uint32_t around = hint;
        best = SquaredTriangleDistance(p, m_triangles[around]);
        if (best <= enoughSquared)
            return std::sqrt(best);
        const std::uint32_t from = around - std::min(around, kNearHint);
        const std::uint32_t to = std::min<std::size_t>(m_triangles.size() - 1, std::size_t(around) + kNearHint);
        for (std::uint32_t i = from; i <= to; ++i)
            if (const double d = i == around ? best : SquaredTriangleDistance(p, m_triangles[i]); d < best) {
                best = d;
                hint = i;
                if (best <= enoughSquared)
                    return std::sqrt(best);
            }
    }
    std::array<std::uint32_t, kStackDepth> pending;
    std::size_t top = 0;
    pending[top++] = 0;
    while (top > 0) {
        const SNode& node = m_nodes[pending[--top]];
        if (SquaredBoxDistance(p, node.box) >= best)
            continue;
        if (node.count > 0) {
            for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
                if (const double d = SquaredTriangleDistance(p, m_triangles[i]); d < best) {
                    best = d;
                    hint = i;
                    if (best <= enoughSquared)
                        return std::sqrt(best);
                }
            continue;
        }
        // The nearer child goes on top, so that it is searched first and tightens the bound.
        const std::uint32_t firstChild = static_cast<std::uint32_t>(&node - m_nodes.data()) + 1;
        const std::uint32_t secondChild = node.first;
        const double d1 = SquaredBoxDistance(p, m_nodes[firstChild].box);
        const double d2 = SquaredBoxDistance(p, m_nodes[secondChild].box);
        const auto [nearer, farther] = d1 <= d2 ? std::pair(firstChild, secondChild) : std::pair(secondChild, firstChild);
        if (std::max(d1, d2) < best)
            pending[top++] = farther;
        if (std::min(d1, d2) < best)
            pending[top++] = nearer;
    }
    return std::sqrt(best);
}
