#pragma once
// The area a surface's trim loops bound in space (the whole parameter range without loops),
// sampled on a grid over the loops' box in parameter space: each cell's flat area in space
// weighted by the share of the cell the loops cover along a few scan lines a row. Cheap enough
// to check every face of a file after it is written. Each loop's extent across the scan lines
// is found to within one line's spacing, so a face's area comes out within a percent or so
// when it spans many lines and is curved gently across a cell.

#include "geometry/surfaces/Surface.h"

// cells: cells along each parameter (2..1024); scans: scan lines a row of cells (1..64).
// 0 for a surface without area or an argument out of range.
double TrimmedArea(const CSurface& surface, int cells = 32, int scans = 4);

// The area of the surface's mesh as every view and export places it: the active triangles with
// their corners evaluated on the surface from their parameters. 0 without a mesh.
double MeshedArea(const CSurface& surface);
