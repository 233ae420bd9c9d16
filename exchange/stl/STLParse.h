#pragma once
// The first stage of reading an STL file: its bytes into flat facet arrays, in one pass and
// without an allocation per facet (binary: room for the checked count, once; text: the array
// grows geometrically; numbers by std::from_chars). Building the mesh from the arrays is the
// second stage (STLFile.cpp), so each can be measured alone.
//
// A facet holds 12 numbers: the normal, then the three corners (x, y, z each); binary facets
// keep the file's floats. Facets with a non-finite number are counted and left out. The mesh
// is built in chunks; chunkEnds holds the facet count at the end of each chunk, where the file's
// form puts them (binary: every 10,000 records of the file; text: every 10,000 facets kept and
// at each "endsolid").
//
// Messages are the reader's (STLFile.h): a binary count of 0 or above 100,000,000 is code 19
// and one the file cannot hold code 6, both false; text faults end the parse as described
// there (code 18 keeps the facets before it). A stop request is seen every chunk and every
// whole percent: code 8, false. The arrays of `out` are emptied first and keep their room, so
// a caller parsing again reuses it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CCadJob;

template <class T>
struct SStlFacets {
    std::vector<std::array<T, 12>> facets;
    std::vector<std::size_t> chunkEnds;
    std::int64_t read = 0;    // facets in the file up to where the parse ended
    std::int64_t dropped = 0; // of those, facets with a non-finite number or without area
    // Box of the corners of the facets kept (binary only; empty: lo above hi).
    T lo[3] = {};
    T hi[3] = {};
    // Millimetres per unit of the coordinates as the binary header names it; 0: it names none.
    double unitScale = 0.0;
};

// The unit mark of a binary header: the text, then "mm", "cm", "m", "in" or "inch" (any case).
inline constexpr const char* kStlUnitMark = "UNITS=";
// Millimetres per unit of the first unit mark in the header bytes; 0 when there is none or
// it names an unknown unit.
double StlHeaderUnitScale(std::string_view header);

// The first 84 bytes of a binary file against the file's size: code 6 when either is shorter
// than the header and count, code 19 for a count of 0 or above 100,000,000, code 6 for a count
// whose records the file cannot hold (84 + 50 * count bytes; more is allowed, the parse names
// the records beyond the count); false after any of them. The reader asks this before it reads
// the file, so a header that promises more than the file holds costs nothing.
bool CheckStlBinaryCount(CCadJob& job, std::string_view head, std::uint64_t fileSize);

// Binary STL after detection. On success the job has counted the facets read and dropped.
// Without `store` the facets are checked, counted and boxed but not kept (out.facets stays
// empty): StlRecordChunks reads them again from the bytes; the chunks are then checked side by
// side on the platform's threads (the same counts and box at every thread count).
bool ParseStlBinary(CCadJob& job, std::string_view bytes, SStlFacets<float>& out, bool store = true);

// Whether the facet's corners span an area: a facet whose corners coincide or lie on one line
// has none, and is dropped as it is read (counted with the facets dropped), so a file of such
// facets costs no mesh.
template <class T>
bool StlFacetHasArea(const std::array<T, 12>& f)
{
    const double a[3] = {double(f[6]) - f[3], double(f[7]) - f[4], double(f[8]) - f[5]};
    const double b[3] = {double(f[9]) - f[3], double(f[10]) - f[4], double(f[11]) - f[5]};
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    return x * x + y * y + z * z > 0.0;
}

// What a mesh holds per facet at most (its triangle, normal, corners and links: 10.5 GB were
// resident for 43 million facets), and whether a mesh of `facets` fits in `memory` bytes: a
// mesh that cannot is refused before it is built (code 19), not built until the machine swaps.
inline constexpr std::uint64_t kStlMeshBytesPerFacet = 256;
inline bool StlMeshFitsIn(std::uint64_t facets, std::uint64_t memory)
{
    return memory == 0 || facets <= memory / kStlMeshBytesPerFacet;
}

// The 12 little-endian floats of the binary record at p.
void LoadStlRecord(const char* p, std::array<float, 12>& f);
// The facets of a binary file parsed without storing them, chunk by chunk: the returned
// callable, called (c, add), calls add(facet) for every finite record with area of chunk c (records
// c * 10,000 up to the next chunk or the count), in order: the facets the stored parse keeps
// between chunkEnds[c - 1] and chunkEnds[c]. The bytes and `parsed` must outlive it.
inline constexpr std::size_t kStlChunkRecords = 10000;
inline constexpr std::size_t kStlHeaderBytes = 80;
inline constexpr std::size_t kStlRecordsAt = kStlHeaderBytes + 4; // header and count
inline constexpr std::size_t kStlRecordBytes = 50;
inline auto StlRecordChunks(std::string_view bytes, const SStlFacets<float>& parsed)
{
    return [bytes, &parsed](std::size_t c, const auto& add) {
        const auto n = static_cast<std::size_t>(parsed.read);
        const std::size_t end = std::min(n, (c + 1) * kStlChunkRecords);
        std::array<float, 12> f;
        for (std::size_t i = c * kStlChunkRecords; i < end; ++i) {
            LoadStlRecord(bytes.data() + kStlRecordsAt + kStlRecordBytes * i, f);
            bool finite = true;
            for (const float v : f)
                finite = finite && std::isfinite(v);
            if (finite && StlFacetHasArea(f))
                add(f);
        }
    };
}
// Text STL after detection. True also when a warning ended the parse; an error (code 6, 19) is
// in the job's log.
bool ParseStlText(CCadJob& job, std::string_view bytes, SStlFacets<double>& out);

// ---- the second stage (STLFile.cpp): the mesh of the parsed facets, chunk by chunk (welded,
// cleaned, appended), then welded at 0.1, cleaned, linked and edge-marked; null on a stop
// (code 8). Binary facets are scaled by
// 1000 when their box is below 10 in every direction (a model in metres).
class CTrirep;
std::unique_ptr<CTrirep> BuildStlMesh(CCadJob& job, const SStlFacets<float>& facets);
std::unique_ptr<CTrirep> BuildStlMesh(CCadJob& job, const SStlFacets<double>& facets);
