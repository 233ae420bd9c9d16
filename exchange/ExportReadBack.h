#pragma once
// What a writer wrote, read back as an import reads it: the STEP, IGES, VDA-FS and EDX exports
// read their file again once it is committed and compare each face written with the face built
// from the file, so a face the file cannot keep is named at export, not first at the next import.
//
//   faces not built again: counted on the job as "faces read back", met and left out (one
//     code-26 warning at the job's ReportDropped);
//   faces built beyond those written: one code-36 warning with their count;
//   every face paired with a face read back (see EReadBackPairing): each written face whose
//     read-back area is more than kReadBackAreaShare off is named (code 34, the face's name and
//     the percent of its meshed area read back, rounded, at most 1e6), and each whose read-back
//     box's middle lies more than kReadBackAreaShare of its size away (code 35, the face's name
//     and that distance in percent of its size); a written face that pairs with none while faces read back
//     are left over pairs with the one of them whose mesh is most like its own (by box and
//     area; the first of them where neither meshes), and is named as its meshes say.
//
// The loops' area (TrimmedArea) is the quick sieve for every pair; a pair it flags is meshed,
// written and read back alike, and named only when the meshes' areas differ as well.

#include <cstdint>
#include <memory>
#include <vector>

class CCadJob;
class CGroupArray;
class CSurface;

// A face read back with an area this share off the area written, or a box this share of its
// size away, is named in the log.
inline constexpr double kReadBackAreaShare = 0.05; // a share of the area or the size
// A face read back at the written face's position is its pair when their boxes and areas differ
// by at most this (in the sum above); faces elsewhere pair within kReadBackPairLimit.
inline constexpr double kReadBackPairShare = 0.01; // a share of the size and the area
inline constexpr double kReadBackPairLimit = 1.0;  // a share of the size and the area

// How the faces written pair with the faces read back: by what they are, each written face
// with the face read back at its position when the two agree (box and area within
// kReadBackPairShare), else with the unpaired face read back that is most like it (the least sum
// of the box distance over the box's size and the area difference over the area), when that sum
// is at most kReadBackPairLimit. Names play no part: a file may name many faces alike, or none.

// The surfaces of the group in order, groups walked depth first.
void CollectFaces(const CGroupArray& group, std::vector<const CSurface*>& out);

// Counts the faces the file holds but the reader did not build (none when `readBack` is not
// below `written`).
void CountFacesNotReadBack(CCadJob& job, std::int64_t written, std::int64_t readBack);

// Reads the job's file again with `read` (on a job of its own: the same file and stop) and
// compares the faces written with those it builds (CheckFacesReadBack); nothing when no face was
// written or a stop was asked.
void ReadBackAndCheck(CCadJob& job, const std::vector<const CSurface*>& written,
                      std::unique_ptr<CGroupArray> (*read)(CCadJob&));

// Compares the faces written with the faces read back (see the top). `written` holds the faces
// the file holds, none left out; a stop requested ends the comparison without a word.
void CheckFacesReadBack(CCadJob& job, const std::vector<const CSurface*>& written,
                        const std::vector<const CSurface*>& readBack);
