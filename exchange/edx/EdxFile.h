#pragma once
// EDX files: a brace-structured text exchange format, read into a group of groups, Bezier
// curves (CCseg) and trimmed Bezier surfaces, and written from a geometry tree.
//
// Stored form (8-bit text, lines of at most 80 bytes, CR LF; a line break may stand between
// any two tokens, and a quoted name may be closed at a line's end and reopened on the next):
//   group    {0:"name",<members, no separator>}
//   curve    {0:UT1024,{0:<points>},{<degrees>}}             points = sum of degrees + 1
//   surface  {0:UT1042,{0:{0:<row>},{0:<row>}...},{<u degrees>},{<v degrees>},
//             {{0:UT1034,<loop>,0,<loop>...},6:},{"name",3:}[,8:{1:4:<colour index>}]}
//   point    .(x,y,z) with trailing zero coordinates left out; "'(" is read as ".("
// A degree list entry 19 in a curve is a circular arc over four points (start, centre, a point
// whose z is minus the signed radius, end); an entry 1 next to it is a straight edge.
// Colour indices 1..15 select the 16-entry palette (EdxPaletteColour); above 15 reads as 15.
//
// Guarantees of the reader: whatever the bytes, it ends without a crash, a hang or an
// allocation the bytes cannot back. Braces nest at most kMaxDepth deep (code 16 and the read
// ends there); a record whose degrees lie outside 1..15 (19 allowed in curves) or whose arcs run
// past their points is dropped and counted (code 26 per tag); names are Windows-1252 unless
// they are valid UTF-8. Malformed grids, degree lists and surface records give code 16, a
// surface the kernel refuses code 12; what was read before stays.
//
// The writer writes names in Windows-1252, as the format's other readers expect (a character
// the code page lacks becomes '?'), cut to kMaxNameBytes, with '"', '}' and line breaks as
// blanks, so that its own reader reads back what it wrote. The target
// is replaced through platform::CSafeFile: a failed or stopped export keeps the old file.
// Visible surfaces and curves the format cannot hold (a NURBS surface or curve without a Bezier
// copy, curves of other classes) are left out and logged, code 26 per kind ("surfaces",
// "curves") with the count left out and the total met.

#include "exchange/text/NumberFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CCadJob;
class CGeo;
class CGroupArray;

namespace edx {
inline constexpr int kMaxDepth = 256;
inline constexpr std::size_t kMaxNameBytes = 254;
} // namespace edx

// The palette entry of an index 0..15 as a colour word (red | green << 8 | blue << 16);
// indices above 15 give entry 15, below 0 entry 0.
std::uint32_t EdxPaletteColour(int index);
// The palette index nearest to a colour word (squared RGB distance, the lower index on ties);
// 0 for a default colour (bit 24 set).
int EdxPaletteIndex(std::uint32_t colour);

// Reads the job's file; null on failure (the reason is in the job's log). The root group is
// named after the file; every object below it gets a unique name.
std::unique_ptr<CGroupArray> ReadEdxFile(CCadJob& job);
std::unique_ptr<CGroupArray> ReadEdxBytes(CCadJob& job, std::string_view bytes);

// The text of the geometry as written, without a file (false, with the reason in the job's log,
// when the element count is 0 or the job was stopped). Digits and integer tolerance from numbers.
// The room `text` already holds is reused.
bool WriteEdxText(CCadJob& job, const CGeo& geometry, const SWriterNumbers& numbers, std::string& text);
// Writes the job's file.
void WriteEdxFile(CCadJob& job, const CGeo& geometry, const SWriterNumbers& numbers);
