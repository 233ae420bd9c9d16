#pragma once
// What a CAD writer met and could not write. Curves (splines, circles, conics) and surfaces are
// counted on the job under "curves" and "surfaces", met and left out; the writer logs them once
// at the end with CCadJob::ReportDropped: one code-26 warning per kind with something left out,
// holding that number and the total met. Groups and composites are not counted (their members
// are), nor points, lines, solids and meshes.

class CCadJob;
class CGeo;

// The kind `geo` is counted under: "curves", "surfaces", or null for geometry not counted.
const char* ExportCountKind(const CGeo& geo);

// Counts `geo` as met, and as left out unless `written`; nothing for geometry not counted.
void CountExported(CCadJob& job, const CGeo& geo, bool written);
