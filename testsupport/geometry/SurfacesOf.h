#pragma once
// The faces of an imported part or a scene: every surface below a geometry, depth-first in the
// groups' order, as the renderer meets them.

#include "geometry/core/GroupArray.h"

#include <cstdint>
#include <vector>

namespace testsupport {

inline void CollectSurfaces(CGeo& geo, std::vector<CGeo*>& out)
{
    if (geo.IsGroupArray()) {
        auto& group = static_cast<CGroupArray&>(geo);
        for (std::int32_t i = 0, n = group.GetSize(); i < n; ++i)
            if (CGeo* member = group.GetAt(i))
                CollectSurfaces(*member, out);
    } else if (geo.IsSurface()) {
        out.push_back(&geo);
    }
}

} // namespace testsupport
