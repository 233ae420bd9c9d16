#pragma once
// Meshing all surfaces below a group in parallel, and merging the meshes below a group into
// one (the STL export writes that one). Free functions of the mesh layer, since a group lives
// below the meshes it gathers.

#include "geometry/core/Tolerances.h"

#include <cstdint>
#include <memory>

class CGroupArray;
class CTridesign;
class CTrirep;

// Every surface below the group whose mesh is not sufficient for the clamped copy of the
// settings gets GenTrirep with the caller's settings and then its normals, in one parallel loop
// (one surface at a time to the next free thread). A run that meshed something bumps the
// process-wide run count and writes "GenTrirepMT done: %d" to output channel 11.
void GenTrirepMT(CGroupArray& group, const CTridesign& design);
// The number of GenTrirepMT runs that started a loop (never reset).
std::int32_t GenTrirepMTRuns();

// The distance at which MergeTrireps welds the points of the meshes it merges, mm.
inline constexpr double kMergeWeld = tol::kMeshWeld;

// One new mesh of the surfaces' meshes below the group (meshed first), or, without surfaces, of
// the meshes below it; null when there is neither. The parts are prepared and appended, then
// welded at kMergeWeld, cleaned of degenerate triangles, linked, zipped and edge-marked, so that closed
// bodies come out without open edges. A single part that is welded and linked as it stands
// (CTrirep::IsWeldedAndLinked at kMergeWeld) skips the weld, the cleaning and the link.
std::unique_ptr<CTrirep> MergeTrireps(CGroupArray& group, const CTridesign& design);
