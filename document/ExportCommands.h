#pragma once
// The geometry of the project's 3D export and the pieces of the export commands that need no
// document: export names, the quarter map and the tool segments' displacement along the roll
// axis. The commands themselves are members of CTolmirDoc (ExportCommands.cpp).
//
// What is exported, by the profile's "elements": 1 tool segments of passes 1..P; 2 products
// 0..P, each brought back cold by 1 / (1 + e - i s / P) of the stock (the term i s / P is 0
// for P = 0); 3 products 0..P; 4 products placed at the following pass and tool segments;
// 5 the finished product cold by 1 / (1 + e - s); 6 the finished product as it is. P is the
// plan's pass count. Products have the colour word 0xFFFF66, tool segments 0xC9C99C.
//
// Each piece is transformed by one matrix. Products: turn about x by the turn angle, uniform
// scale, shift by (F, y offset, t), turn about x by A (90 degrees with "rotation_axis").
// Side A of a tool segment (built in its roll's frame: roll axis z through the origin, the
// product's centre line at y = v): turn about -z by the contact angle, shift by (0, w, t),
// turn about x by A. Side B: the same turn and shift, the mirror at the plane y = w + v, the turn by A,
// then its u direction reversed so that the mirror leaves its normals outwards. v is half the
// outer roll diameter, w is -v with "minus_d2" (else 0), t the segment displacement (only when
// all passes go into one file). Shifts shorter than tol::kNoLength are left out.

#include "platform/CString.h"

#include <cstdint>
#include <memory>

class CGroupArray;
class CKaliberplan;
struct S3DExportSettingsTolmir;

namespace exportcmd {
// The name of the output group.
inline constexpr const char* kOutputGroupName = "Tolmir_3D_Output";
inline constexpr std::uint32_t kToolColour = 0xC9C99C;
} // namespace exportcmd

// "_" and the suffix put before the extension of the path's last component (the text behind
// its last '/' or '\'); appended when that component has no '.'. A '.' in a folder never
// counts.
CString InsertBeforeExtension(const CString& path, const CString& suffix);

// The symmetry set of a product turned by a quarter about its axis: 2 to 1, 1 to 8, 8 to 4,
// 4 to 2, 3 to 9, 9 to 12, 12 to 6, 6 to 3; every other set unchanged.
std::int32_t TurnQuarterSet(std::int32_t set);

// The place of pass i's tool segment along the roll axis when all passes go into one file:
// mode 2 (i - 1) x "displacement"; mode 1 0; mode 0 from the roll dimensions' segment widths
// b(j) (j above min(P - 1, 4) reads that one, below 0 reads 0): -b(0) for pass 0, 0 for
// pass 1, the sum over j = 1 .. i - 1 of (b(j) + b(j - 1)) / 2 from pass 2 on. 0 without roll
// dimensions.
double GetSegmentDisplacement(const CKaliberplan& plan, const S3DExportSettingsTolmir& settings, int pass);

// A new group "Tolmir_3D_Output" with what the profile exports of pass k (-1: of every pass).
// Builds surfaces the plan has not cached yet: the caller holds the document lock. The
// finished product (elements 5, 6) belongs to pass P. Never null; empty when nothing could be
// built.
std::unique_ptr<CGroupArray> BuildExportGeometry(CKaliberplan& plan, const S3DExportSettingsTolmir& settings, int pass);
