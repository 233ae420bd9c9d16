#pragma once
// Internals of the first-intersection search (CTrirep::FindFirstIntersection), open to its
// tests and benchmark: the worker count, the contact-point rule, a run that counts its work,
// and a limit on thread starts that lets tests see a refused thread.

#include "geometry/core/Vertex.h"

#include <cstdint>

class CTrirep;

namespace trisweep {

// The processors the system reports, asked once per process; 1 when it reports none.
int ProcessorCount();
// Workers of the searches that start from now on: n > 0 that many, n <= 0 one per processor
// (the start value).
void SetWorkerCount(int n);
int WorkerCount();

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

// Test seam: at most n further thread starts succeed (n < 0: no limit, the start value); a
// start beyond the limit fails with std::system_error as a refusal of the system would.
void SetThreadStartLimit(int n);
// Threads of searches that are running now (0 whenever no search runs).
int RunningThreads();

} // namespace trisweep
