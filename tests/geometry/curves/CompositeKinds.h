#pragma once
// The kinds of a composite's members as one letter each, for the composite tests: E edge,
// A arc, V marker, ? anything else.

#include "geometry/curves/Composite.h"

#include <cstdint>
#include <string>

inline std::string Kinds(const CComposite& c)
{
    std::string s;
    for (std::int32_t i = 0; i < c.GetSize(); ++i) {
        const CGeo* g = c.GetAt(i);
        s += g->IsEdge() ? 'E' : g->IsCircle() ? 'A' : g->IsVertex() ? 'V' : '?';
    }
    return s;
}
