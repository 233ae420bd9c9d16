#pragma once
// Area curves from CAD geometry: the solid is sampled into a CBrickMatrix by two half-passes of
// plane sections (planes across u rasterized along v, planes across v rasterized along u; each
// adds half of its interval, so every cell holds the mean of both samplings), and the curve is
// read from the matrix along the main axis (mode 0), by rotation along the forging axis (mode 3)
// or along a spine line (modes 1 and 2, Spine.cpp).
//
// Faces are cut one by one: every visible surface and every visible mesh member of the
// geometry, so a solid imported as separate faces (open pieces, cracks, T-junctions, doubled
// borders) derives like a closed one. The heavy loops run through platform::ParallelFor;
// results are the same on any thread count (every section writes its own cells, sums are
// taken in section order). Progress is reported from the calling thread only.
//
// Failures: no visible surface or mesh -> string 30741 on the project channel and
// CMassDisException kind 1; an invalid cutting direction -> 30739, the same exception. A box
// that is flat on an axis or not finite gives no points.

#include "geometry/core/Tolerances.h"
#include "massdist/BrickMatrix.h"
#include "massdist/MDSettings.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGeo;
class CGroupArray;
class CVertexMatrix;
struct SFlatRows;

// Clean-up of a derived curve and of the spine line (mm): duplicate and collinear points nearer
// than this go.
inline constexpr double kCurveCleanup = tol::kCurveCleanup;

inline constexpr std::uint32_t IDS_MD_DERIVED = 30713;            // "Mass Distribution derived for: %s done."
inline constexpr std::uint32_t IDS_MD_INVALID_DIRECTION = 30739;  // "Invalid cutting direction: abort."
inline constexpr std::uint32_t IDS_MD_EMPTY_GEOMETRY = 30741;     // "Empty geometry for mass distribution: abort."
inline constexpr std::uint32_t IDS_MD_NO_SPINE_IN_FILE = 30756;   // "File %s has no valid spineline."
inline constexpr std::uint32_t IDS_MD_NO_SPINE = 30757;           // "Active spineline option, but spineline not found: abort."
inline constexpr std::uint32_t IDS_MD_FINISHING = 30894;          // "Finishing calculation"

// The members a derivation cuts and their sections. The members stay owned by the geometry.
class CDerivationCuts {
public:
    explicit CDerivationCuts(CGeo& geometry);
    ~CDerivationCuts();
    CDerivationCuts(const CDerivationCuts&) = delete;
    CDerivationCuts& operator=(const CDerivationCuts&) = delete;

    std::int32_t MemberCount() const { return static_cast<std::int32_t>(m_members.size()); }
    // 0 done, 2 nothing to cut, 3 the family's direction is not a unit axis.
    std::int32_t Compute(const CSectionParams& family);
    // What Compute would return, without cutting.
    std::int32_t Check(const CSectionParams& family) const;
    // The sections of planes [first, first + count) of a family that Check accepts, for a team
    // of `threads`: meshes trace each of those planes when it is read (no polylines held); the
    // other members are cut for the whole family on its first block. Sections of other planes
    // are not to be read.
    void ComputeBlock(const CSectionParams& family, std::int32_t first, std::int32_t count, int threads);
    // All members' polylines of plane s in member order, as Compute stored them; null when none
    // has one.
    std::unique_ptr<CVertexMatrix> Section(std::int32_t s) const;
    // The rows of all members' polylines of plane s in member order, written into the caller's
    // buffer (emptied first); false when it has none. After ComputeBlock the planes of the
    // block may be read at the same time by its team, each thread passing its own index (an
    // index outside the team: std::out_of_range).
    bool Section(std::int32_t s, SFlatRows& out, int thread = 0) const;
    // Drops the members' sections.
    void Free();

    // One thread's buffers for the sections of a half-pass (Derivation.cpp), kept from pass to
    // pass: once grown to the largest section no section allocates.
    struct SThreadScratch;
    std::vector<SThreadScratch>& Scratch(int threads) const;

private:
    std::vector<CGeo*> m_members;
    std::unique_ptr<CGroupArray> m_selection;
    std::unique_ptr<CSectionParams> m_blockFamily; // the family ComputeBlock cuts, null before
    mutable std::unique_ptr<std::vector<SThreadScratch>> m_scratch;
};

// The three axes of a derivation (codes 1..3): main M, forging F and the third T.
struct SDeriveAxes {
    std::int32_t main = 1;
    std::int32_t forge = 2;
    std::int32_t third = 3;
};
// Extents along X, Y, Z and the profile give the axes (the profile's mode decides the rules).
SDeriveAxes DeriveAxes(const SMDdesc& profile, const CVektor& extents);

// The family of `count` planes across axis code `direction` at the centres of `count` equal
// cells over the box's extent along it; shift flag set.
CSectionParams MakeDeriveFamily(const SBox3D& box, std::int32_t direction, std::int32_t secondAxis,
                                std::int32_t count = CBrickMatrix::kCells);

// Where a half-pass puts its intervals: half of each into the matrix cells, and/or into per-column
// sums along u (mode 0 keeps no cells); `open` is increased by the sections left open after
// joining (a closed solid's sections close up).
struct SHalfPassTarget {
    bool cells = true;
    std::vector<double>* columns = nullptr;
    std::int32_t* open = nullptr;
};

// One half-pass: section s of `cuts` rasterized along `raster`. Returns its volume (half
// intervals times the cell area, added in section order). Sums across sections are taken in
// section order, so the result does not depend on the thread count.
double GenBrickMatParallel(const CSectionParams& raster, const CDerivationCuts& cuts, CBrickMatrix& matrix,
                           std::int32_t symmetry, const SHalfPassTarget& target);

// Fills the matrix; false when the box is flat or not finite (no points). Throws
// CMassDisException as described above. Counts the sections left open on channel 11.
// With `columns` the matrix gets its frame only and the column sums along u are written there.
// `cells` per axis is 2048 in the program; the tests sample coarser grids.
bool GenBrickMatCPU(const SMDdesc& profile, CBrickMatrix& matrix, CGeo& geometry,
                    std::vector<double>* columns = nullptr, std::int32_t cells = CBrickMatrix::kCells);

// (position, area, 0) points; null when the derivation gives none.
std::unique_ptr<CVertexArray> GenMassDataXAxis(const SMDdesc& profile, CGeo& geometry,
                                               std::int32_t cells = CBrickMatrix::kCells);
std::unique_ptr<CVertexArray> GenMassDataRot(const SMDdesc& profile, CGeo& geometry,
                                             std::int32_t cells = CBrickMatrix::kCells);

// The spine derivation (modes 1 and 2) along a spine polyline (its points are the stations):
// (arc length, area, 0) points. Fewer than 2 spine points raise CMassDisException kind 0.
std::unique_ptr<CVertexArray> GenMassDataSpine(const SMDdesc& profile, const CVertexArray& spine, CGeo& geometry,
                                               std::int32_t cells = CBrickMatrix::kCells);
