#pragma once
// What the CAD writers make of a surface's trim loops.

class CSurface;

// Whether the writers must write the surface's loops: always, except without loops and where the
// only loop runs round the whole parameter domain (through all four corners).
bool ExportNeedsLoops(const CSurface& surface);
