#pragma once
// VDA-FS 2.0 files: read into a group of curves, surfaces, trimmed faces and groups, and
// written from one.

#include "exchange/text/NumberFormat.h"

#include <memory>
#include <string_view>

class CCadJob;
class CGeo;
class CGroupArray;

// Reads the job's file; null on failure (the reason is in the job's log).
std::unique_ptr<CGroupArray> ReadVdaFile(CCadJob& job);
std::unique_ptr<CGroupArray> ReadVdaBytes(CCadJob& job, std::string_view bytes);

// Writes `geometry` to the job's file: circles as CIRCLE, other curves (conics through their
// rational form) as CURVE of polynomial segments, surfaces as SURF and FACE. A NURBS curve or
// surface without a Bezier form is left out and logged (code 26, ExportLeftOut.h); an element
// of a class the format has no statement for fails the export (code 10) and the old file stays.
// The file committed is read back: a surface not built again is counted as a face read back
// left out, one built with another area is named (exchange/ExportReadBack.h).
void WriteVdaFile(CCadJob& job, const CGeo& geometry, const SWriterNumbers& numbers);
