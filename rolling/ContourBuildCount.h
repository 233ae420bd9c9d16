#pragma once
// How many product and groove contours were built since the program started, for
// measurements (a benchmark reports the rebuilds one edit causes). Relaxed atomic counters:
// any thread holding the document lock may build, and counting must cost next to nothing.

#include <cstdint>

struct SContourBuildCount {
    std::uint64_t product = 0; // product contours built (both halves attempted)
    std::uint64_t groove = 0;  // groove contours built
};

SContourBuildCount ContourBuildCount();
void NoteProductContourBuild();
void NoteGrooveContourBuild();

// Whether a section may take back the product contour it built last from the same inputs
// instead of building it again (on by default). Off, every request builds: the tests compare
// the two, the results must be the same bit for bit.
bool ProductContourReuse();
void SetProductContourReuse(bool on);
