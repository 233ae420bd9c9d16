#pragma once
// The structured tessellation of a surface: every knot cell meshed in strips between rows of
// points, the counts of each knot-grid edge shared by the two cells along it, so that the
// cells meet without gaps. The mesh lies in the parameter plane (state exactly TRIREP_BUILT);
// its points are evaluated when a caller needs them.

#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"

#include <memory>
#include <vector>


// Sweeps over the cells (rows bottom to top, each left to right) until none changes a count:
// the halving rule on the v pair, then the u pair (the smaller raised to half the larger
// when the larger exceeds twice the smaller plus 1); then, when both pairs still differ, the
// pair chosen by the cross products and the tie-break cascade is set to its maximum.
void BalanceEdgeSubdivisions(CSubdivisionGrid& counts);

// Point and triangle counts of the structured mesh of a subdivision grid, exact.
struct SStructuredCounts {
    std::int64_t points = 0;
    std::int64_t triangles = 0;
};
SStructuredCounts CountStructuredMesh(const CSubdivisionGrid& counts);

// The design automatic meshing picks for an object of size d (a box diagonal): sektol
// max(0.001 d, 0.001), trisize max(0.55 d, 0.01), 35 degrees, submin 1, TRIDESIGN_DEFAULT.
CTridesign AutoTridesign(double d);

// Marks every face-boundary edge the mesh has so far (EDGE_PARFACE) as an outer-loop edge:
// called right after the outer loop's cuts, before any hole is cut.
void MarkFaceEdgesAsOuterLoop(CTrirep& mesh);

// The mesh of the surface for the design (owner the surface, its colour); empty (state
// TRIREP_BUILT, no triangles) when the surface has no knot grid. Owned by the caller. Room for
// `extra` more triangles and parameter points is held from the start: a mesh that is cut and
// refined afterwards then grows in place instead of being copied into fresh memory.
struct SMeshRoom {
    std::int64_t triangles = 0;
    std::int64_t points = 0;
};
std::unique_ptr<CTrirep> MakeStructuredTrirep(const CTridesign& design, CSurface& surface, SMeshRoom extra = {});

// Splits the active triangles whose edge midpoints or centroid lie farther than the tolerance
// from the surface (edges at their parameter midpoints, shared edges on both sides at once, so
// the mesh stays closed and a trim line keeps its course; else the triangle at its centroid),
// until none does or a growth bound stops it. A mesh already within the tolerance stays as it
// is. Returns the points inserted; with any, the mesh's points are to be evaluated again.
std::int32_t RefineToChordTolerance(CTrirep& mesh, const CSurface& surface, double tolerance);
// The same, measuring first only the triangles of `start` (any order, repeats and indices
// outside the mesh ignored): the others are split only where a split across a shared edge
// reaches them, and their halves are then measured like the rest. With a `lean` (radians,
// below a right angle) a triangle whose plane leans from the surface's normal at its centroid
// by more than that is split as well, at the edge whose image bows farthest from it.
std::int32_t RefineToChordTolerance(CTrirep& mesh, const CSurface& surface, double tolerance,
                                    std::vector<std::int32_t> start, double lean = 0.0);
