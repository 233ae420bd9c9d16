#pragma once
// Patches built from their control points, shared by the patch tests.

#include "geometry/surfaces/Patch.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace patch_test {

// The patch of a columns x rows net, points row by row.
inline CPatch PatchNet(std::uint32_t columns, std::uint32_t rows, std::vector<CVertex> points)
{
    CPointGrid net(columns, rows);
    net.Cells() = std::move(points);
    return CPatch(std::move(net));
}

} // namespace patch_test
