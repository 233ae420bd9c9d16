#pragma once
// What a writer wrote, read back as an import reads it: the STEP, IGES and VDA-FS exports read
// their file again once it is committed and compare each face written with the face built from the
// file, so a face the file cannot keep is named at export, not first at the next import.
//
//   faces not built again: counted on the job as "faces read back", met and left out (one
//     code-26 warning at the job's ReportDropped);
//   every face built again: the two paired, each written face whose read-back area is more than
//     kReadBackAreaShare off is named (code 34, CADMSG_FACE_AREA_READ_BACK: the face's name and
//     the percent of its meshed area read back, rounded, at most 1e6).
//
// The loops' area (TrimmedArea) is the quick sieve for every pair; a pair it flags is meshed,
// written and read back alike, and named only when the meshes' areas differ as well.

#include <cstdint>
#include <vector>

class CCadJob;
class CGroupArray;
class CSurface;

// A face read back with an area this share off the area written is named in the log.
inline constexpr double kReadBackAreaShare = 0.05;

// How the faces written pair with the faces read back.
enum class EReadBackPairing {
    // By name, for a writer that writes each face's name and a reader that gives it back: a
    // face whose name is empty or not its own alone is not compared.
    kByName,
    // Position by position, for a writer whose faces come back in the order written (IGES,
    // VDA-FS: the reader builds what no other item uses in file order, a group's members in
    // the group's).
    kInOrder,
};

// The surfaces of the group in order, groups walked depth first.
void CollectFaces(const CGroupArray& group, std::vector<const CSurface*>& out);

// Counts the faces the file holds but the reader did not build (none when `readBack` is not
// below `written`).
void CountFacesNotReadBack(CCadJob& job, std::int64_t written, std::int64_t readBack);

// Compares the faces written with the faces read back: counts those not built again, and when
// every one came back names each whose area is off. `written` holds the faces the file holds,
// none left out; a stop requested ends the comparison without a word.
void CheckFacesReadBack(CCadJob& job, const std::vector<const CSurface*>& written,
                        const std::vector<const CSurface*>& readBack, EReadBackPairing pairing);

// Names each pair's written face whose read-back area is off (see the top).
void NameFacesReadBackOff(CCadJob& job, const std::vector<const CSurface*>& written,
                          const std::vector<const CSurface*>& readBack, EReadBackPairing pairing);
