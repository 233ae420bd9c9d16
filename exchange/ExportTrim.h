#pragma once
// What the CAD writers make of a surface's trim loops.

class CSurface;

// Whether the writers must write the surface's loops: always, except without loops and where the
// only loop runs round the whole parameter domain. The trim classification counts a single loop
// as the domain when its points all lie on the domain's border and reach all four sides, which
// a triangle over half the domain also does; such a loop is only the domain when it passes
// through all four corners.
bool ExportNeedsLoops(const CSurface& surface);
