#pragma once
// Stereolithography files, text or binary, read into one triangle mesh and written from one.
//
// Reading (the whole file in memory):
// - Detection: the first 1,024 bytes holding "vertex" or "VERTEX" are text; else the first byte
//   >= 0x80 or a control character means binary; without one, fewer than 1,024 bytes are text.
// - Binary: 80 header bytes, a u32 count n, n records of 50 bytes (normal, three corners as
//   little-endian floats, a u16 attribute). n = 0 or above 100,000,000 is code 19; a count the
//   file cannot hold (84 + 50 n > size) is code 6; both without a mesh; whole records beyond
//   the count are not read and are reported (code 32). A header that names its unit
//   ("UNITS=mm", "cm", "m", "in") is scaled to millimetres by it; without one, a model that fits
//   into a box of extent below 10 is taken to be in metres and scaled by 1000.
// - Text: "solid", "facet normal", "outer loop" and three "vertex" lines, "endloop",
//   "endfacet", "endsolid", in any letter case; only columns 1 to 80 of a line are read. A bad
//   token or number ends reading with code 18 (a warning: the facets before it stay), and so
//   does a file that ends inside a solid or a facet (a facet whose three corners were read is
//   kept); a line starting with a zero byte is code 6; more than
//   100,000,000 facets is code 19. 'D' exponents read as 'E'. Text files are never scaled.
// - Facets with a non-finite number are left out and reported once (code 26, "facets").
// - Two stages (STLParse.h): the bytes are parsed (text: into flat facet arrays, and the file's
//   bytes go; binary: checked and boxed, the records staying in the bytes), then the mesh is
//   built in chunks of 10,000 facets (welded and cleaned side by side on the platform's threads,
//   appended in file order: the same mesh at every thread count), then welded at 0.1, cleaned,
//   linked and edge-marked; it is named after the file.
// - The job's stop request is honoured at every chunk and every whole percent: code 8, no mesh.
//
// Writing (STLWrite.cpp): binary (84 + 50 n bytes, attribute word 10, the header "<file>,
// V<version>, <date>, UNITS=mm" in UTF-8, the file name cut to fit 80 bytes) or text (lines
// ending CR LF, numbers by exchange/text/NumberFormat.h). A facet is an active triangle whose
// corners exist; its normal is the unit (P1 - P0) x (P2 - P1), (0, 0, 1) for none. One pass
// over the triangles, nothing allocated per facet. The target is replaced through
// platform::CSafeFile: a failed or stopped write leaves the old file as it was.

#include "exchange/text/NumberFormat.h"
#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CCadJob;
class CCadMessageLog;
class CGeo;
class CTrirep;

enum class EStlFormat { None, Text, Binary };

// The format of a file that starts with `head` (at most its first 1,024 bytes are looked at).
EStlFormat DetectStlFormat(std::string_view head);

// Reads the job's file; null on failure (the reason is in the job's log).
std::unique_ptr<CTrirep> ReadStlFile(CCadJob& job);
// The same from bytes in memory; the job's path only names the mesh and the messages.
std::unique_ptr<CTrirep> ReadStlBytes(CCadJob& job, std::string_view bytes);
// Reads a file with a job of its own, for callers outside the import driver (a mesh the initial
// contact takes from a file); safe beside any import. The job's entries go to `log` when given.
std::unique_ptr<CTrirep> ReadStlMesh(const CString& path, CCadMessageLog* log = nullptr);

// Writes the meshes in the geometry (a mesh, the meshes of surfaces, the members of groups in
// order) as one file. Nothing to write is code 14 and no file.
void WriteStlFile(CCadJob& job, const CGeo& geometry, bool ascii, const SWriterNumbers& numbers);
