#pragma once
// A gently curved grid mesh for the view benchmarks: 1,000 triangles over a 1-unit square.

#include "geometry/mesh/Trirep.h"

#include <array>
#include <memory>

namespace testsupport {

// 25 x 20 cells, two triangles each: 1,000 triangles over a 1-unit square at (x, y).
inline std::unique_ptr<CTrirep> GridMesh(double x, double y)
{
    auto mesh = std::make_unique<CTrirep>();
    constexpr int nu = 25, nv = 20;
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            const CVertex p(x + double(i) / nu, y + double(j) / nv, 0.02 * i * j / (nu * nv));
            mesh->AddParamPoint(p);
            mesh->AddPoint(p);
        }
    const auto at = [](int i, int j) { return j * (nu + 1) + i; };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            for (const auto& c : {std::array{at(i, j), at(i + 1, j), at(i + 1, j + 1)},
                                  std::array{at(i, j), at(i + 1, j + 1), at(i, j + 1)}}) {
                CTripel t;
                t.active = 1;
                for (int k = 0; k < 3; ++k)
                    t.param[k] = t.point[k] = c[std::size_t(k)];
                mesh->AddTriangle(t);
            }
        }
    return mesh;
}

} // namespace testsupport
