#pragma once
// A closed box of 12 outward-facing triangles, written as ASCII STL: the smallest solid the
// STL import turns into one closed mesh. Corner (0, 0, 0), edges along the axes.

#include <filesystem>
#include <fstream>

namespace testsupport {

inline std::filesystem::path WriteStlBox(const std::filesystem::path& path, int dx, int dy, int dz)
{
    std::ofstream out(path);
    const int v[8][3] = {{0, 0, 0},   {dx, 0, 0},   {dx, dy, 0},  {0, dy, 0},
                         {0, 0, dz},  {dx, 0, dz},  {dx, dy, dz}, {0, dy, dz}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    out << "solid box\n";
    for (const auto& t : f) {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int k : t)
            out << "   vertex " << v[k][0] << ' ' << v[k][1] << ' ' << v[k][2] << '\n';
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid box\n";
    return path;
}

} // namespace testsupport
