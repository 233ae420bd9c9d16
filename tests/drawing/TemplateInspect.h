#pragma once
// What the template tests read back from a built template: its dimensions of one class and
// the drawing state of its elements.

#include "drawing/templates/Schablone.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/Geo.h"

#include <vector>

namespace template_test {

// The template's dimensions that are of class T, in order.
template <class T>
std::vector<const T*> DimensionsOf(const CSchablone& t)
{
    std::vector<const T*> out;
    for (const auto& bem : t.GetDimensions())
        if (const auto* d = dynamic_cast<const T*>(bem.get()))
            out.push_back(d);
    return out;
}

// The drawing state of a built element (none: the default one).
inline const CDrawAttachment& Draw(const CGeo* g)
{
    static const CDrawAttachment kNone;
    const auto* d = g ? g->FindAttachment<CDrawAttachment>() : nullptr;
    return d ? *d : kNone;
}

} // namespace template_test
