#pragma once
// Internals of the first-intersection search (CTrirep::FindFirstIntersection), open to its
// tests and benchmark: the contact-point rule and a run that counts its work. The search runs
// on platform::ParallelThreadCount() workers; of all crossing pairs it takes the one whose
// triangle of the first mesh comes first in the sweep order (then the first of the second
// mesh's), so the answer and the contact point do not depend on the worker count.

#include "geometry/core/Vertex.h"

#include <cstdint>

class CTrirep;

namespace trisweep {

// The contact point on the segment where two triangles meet: its start when that lies within
// 0.1 of the plane z = 0, else its end when that does, else its midpoint.
CVertex ContactPoint(const CVertex& start, const CVertex& end);

// What one search did, summed over its workers.
struct SSearchStats {
    std::int32_t workers = 0;
    std::int64_t windowSteps = 0; // triangles of the second mesh looked at in the x windows
    std::int64_t pairTests = 0;   // pairs in the windows, tested (bounds, then the triangles)
    std::int64_t triangleTests = 0; // of those, pairs whose bounds overlap
    double sortSeconds = 0.0;     // wall time of the two sorts
};
// CTrirep::FindFirstIntersection, filling stats when it is not null.
bool FindFirstIntersection(CTrirep& a, CTrirep& b, CVertex* contact, SSearchStats* stats);

} // namespace trisweep
