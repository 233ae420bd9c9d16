/*
 * Holds a triangle mesh in flat arrays and keeps its bookkeeping consistent. Elements enter
 * through append helpers that refuse to grow past int32 indices, and each triangle added gets its
 * mesh pointer and position set. Changes to derived data are reported to Note, which updates the
 * state flags from one table. Iso tiles and texture coordinates sit in arrays beside the
 * triangles, so a reordering has to move them too. For large meshes, room is reserved first and
 * its pages are then backed ahead of the fill.
 */
#include "geometry/mesh/Trirep.h"

#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"
#include "platform/LargePages.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

IMPLEMENT_SERIAL(CTrirep, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CTrirep)

namespace {

// Below this total area the weighted sums are not divided.
constexpr double kTinyArea = tol::kNoDirection;

struct SFlagRow {
    ETrirepEvent event;
    STrirepFlagChange change;
};

// With every bit cleared before the new one is set, Built leaves no older flag standing.
constexpr std::int32_t kAllFlags = ~0;

// Which derived data each event makes current and which it invalidates.
constexpr SFlagRow kFlagTable[] = {
    {ETrirepEvent::Built, {TRIREP_BUILT, kAllFlags}},
    {ETrirepEvent::Merged, {TRIREP_BUILT | TRIREP_EVALUATED | TRIREP_NORMALS_VALID, 0}},
    {ETrirepEvent::Evaluated, {TRIREP_EVALUATED, TRIREP_BOX_VALID}},
    {ETrirepEvent::BoxComputed, {TRIREP_BOX_VALID, 0}},
    {ETrirepEvent::NormalsComputed, {TRIREP_NORMALS_VALID, TRIREP_EDGES_MARKED}},
    {ETrirepEvent::FromSurface, {TRIREP_FROM_SURFACE, 0}},
    {ETrirepEvent::EdgesMarked, {TRIREP_EDGES_MARKED, 0}},
    {ETrirepEvent::RegionsClassified, {TRIREP_REGIONS_CLASSIFIED, 0}},
    {ETrirepEvent::VisitInit, {TRIREP_VISIT_INIT, 0}},
    {ETrirepEvent::VisitUsed, {0, TRIREP_VISIT_INIT}},
    {ETrirepEvent::IsoAssigned, {TRIREP_ISO_ASSIGNED, TRIREP_DRAW_BUFFERS}},
    {ETrirepEvent::IsoReleased, {0, TRIREP_ISO_ASSIGNED | TRIREP_DRAW_BUFFERS}},
    {ETrirepEvent::DrawBuffersUploaded, {TRIREP_DRAW_BUFFERS, 0}},
    {ETrirepEvent::Transformed, {0, TRIREP_BOX_VALID | TRIREP_DRAW_BUFFERS}},
    {ETrirepEvent::PointInserted,
     {0, TRIREP_EVALUATED | TRIREP_BOX_VALID | TRIREP_NORMALS_VALID | TRIREP_ISO_ASSIGNED | TRIREP_DRAW_BUFFERS}},
    {ETrirepEvent::Smoothed,
     {0, TRIREP_EVALUATED | TRIREP_BOX_VALID | TRIREP_NORMALS_VALID | TRIREP_ISO_ASSIGNED | TRIREP_DRAW_BUFFERS}},
    {ETrirepEvent::TrimmedByLoop,
     {0, TRIREP_EDGES_MARKED | TRIREP_REGIONS_CLASSIFIED | TRIREP_VISIT_INIT | TRIREP_DRAW_BUFFERS}},
    {ETrirepEvent::Copied, {0, TRIREP_ISO_ASSIGNED}},
};

// The cast is unchecked; the append helpers below keep the sizes within int32.
std::int32_t Index(std::size_t size)
{
    return static_cast<std::int32_t>(size);
}

// Appends while the array's indices still fit the int32 corners.
template <class T, class A>
std::int32_t Append(std::vector<T, A>& v, const T& value)
{
    // Checked before the push, so a throw leaves the array as it was.
    if (v.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("mesh array beyond int32 indices");
    v.push_back(value);
    return Index(v.size() - 1);
}

// Appends count default elements in one block while the indices still fit the int32 corners.
template <class T, class A>
std::span<T> AppendBlock(std::vector<T, A>& v, std::int32_t count)
{
    // Returning early also keeps a negative count from turning into a huge size_t below.
    if (count <= 0)
        return {};
    const std::size_t first = v.size();
    if (first + std::size_t(count) > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("mesh array beyond int32 indices");
    v.resize(first + std::size_t(count));
    return {v.data() + first, std::size_t(count)};
}

// T is deduced from the vector as well, so an lvalue cannot bind here and goes to the const
// overload; the move therefore only takes from rvalues.
template <class T, class A>
std::int32_t Append(std::vector<T, A>& v, T&& value)
{
    if (v.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("mesh array beyond int32 indices");
    v.push_back(std::move(value));
    return Index(v.size() - 1);
}

// The room beyond the end of an array about to be filled, backed in one request. Fresh
// memory (the first build of a process takes all of it from the system) otherwise costs a page
// fault per 4 KB as the fill reaches it, and each fault a trip into the kernel, on virtual
// machines many times the cost of clearing the page; memory the allocator had already backed
// (every later build) is only looked up.
template <class T, class A>
void BackRoom(std::vector<T, A>& v)
{
    // Call it after reserve and before the fill: without spare capacity the length is 0.
    platform::PopulatePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

} // namespace

STrirepFlagChange TrirepFlagChange(ETrirepEvent event)
{
    for (const SFlagRow& row : kFlagTable)
        if (row.event == event)
            return row.change;
    // An event without a row leaves the state unchanged, so a new event needs its own row to have
    // any effect.
    return {0, 0};
}

CTrirep::CTrirep() = default;

CTrirep::CTrirep(const CString& name) : m_name(name) {}

CTrirep::CTrirep(const CTridesign& design, std::int32_t triangles, std::int32_t points, std::int32_t normals)
{
    m_design = design;
    Reserve(triangles, 0, points, normals);
}

// The weld note is not taken over either: m_weldedAt keeps its default -1, so the copy counts as
// not noted.
CTrirep::CTrirep(const CTrirep& other) : CGeo(other), m_owner(other.m_owner), m_design(other.m_design)
{
    // Each triangle written once, already re-pointed (the iso tiles stay with the original).
    m_triangles.reserve(other.m_triangles.size());
    BackRoom(m_triangles);
    // The arrays are copied in the same order, so an index means the same element in the copy;
    // only the mesh pointer has to change.
    for (const CTripel& t : other.m_triangles)
        m_triangles.emplace_back(t).mesh = this;
    m_box = other.m_box;
    m_name = other.m_name;
    m_params.reserve(other.m_params.size());
    BackRoom(m_params);
    m_params.assign(other.m_params.begin(), other.m_params.end());
    m_points.reserve(other.m_points.size());
    BackRoom(m_points);
    m_points.assign(other.m_points.begin(), other.m_points.end());
    m_normals.reserve(other.m_normals.size());
    BackRoom(m_normals);
    m_normals.assign(other.m_normals.begin(), other.m_normals.end());
    m_state = other.m_state;
    // Must follow the state assignment, which would otherwise bring back the flag for iso tiles
    // that the copy does not have.
    Note(ETrirepEvent::Copied);
}

CTrirep::~CTrirep()
{
    // The tiles belong to the tile store, so they go back while the list of them still exists.
    ReleaseIsoTiles();
}

void CTrirep::Serialize(CArchive& ar)
{
    CGeo::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t(1);
        return;
    }
    std::int32_t ignored = 0;
    // The value has to be read although it is unused, since whatever follows in the archive starts
    // behind it.
    ar >> ignored;
    Clear();
}

std::int32_t CTrirep::GetElementCount() const
{
    return Index(m_triangles.size());
}

std::int32_t CTrirep::GetTriangleCount() const
{
    std::int32_t n = 0;
    for (const CTripel& t : m_triangles)
        n += t.active ? 1 : 0;
    return n;
}

bool CTrirep::IsDesignSufficient(const CTridesign& design) const
{
    return m_design.IsSufficientFor(design);
}

// Each centroid is weighted by its triangle's area: areas 1 and 3 with centroids at x = 0 and x =
// 4 give 12 / 4 = 3.
CVertex CTrirep::GetCentroid() const
{
    CVektor sum;
    double area = 0.0;
    for (const CTripel& t : m_triangles) {
        if (!t.active)
            continue;
        const double a = t.SpaceArea();
        sum += (t.SpaceCentroid() - CVertex()) * a;
        area += a;
    }
    // Written as a negation so that a NaN area also ends here.
    if (!(area > 0.0))
        return {};
    if (area <= kTinyArea)
        return CVertex() + sum;
    return CVertex() + sum / area;
}

void CTrirep::Clear()
{
    // Comes first, because the tile numbers to give back are lost once m_isoTiles is cleared.
    // Name, owner, design and box stay, and the vectors keep their capacity for a refill.
    ReleaseIsoTiles();
    m_triangles.clear();
    m_isoTexCoords.clear();
    m_isoTiles.clear();
    m_params.clear();
    m_points.clear();
    m_normals.clear();
    m_state = 0;
}

void CTrirep::Note(ETrirepEvent event)
{
    const STrirepFlagChange c = TrirepFlagChange(event);
    // Example: state 74 (2 + 8 + 64) on Evaluated loses the 8 and gains the 4, giving 70.
    m_state = (m_state & ~c.cleared) | c.set;
}

std::int32_t CTrirep::AddParamPoint(const CVertex& p)
{
    return ::Append(m_params, p);
}

std::int32_t CTrirep::AddPoint(const CVertex& p)
{
    return ::Append(m_points, p);
}

std::int32_t CTrirep::AddNormal(const CVektor& n)
{
    return ::Append(m_normals, n);
}

std::int32_t CTrirep::AddTriangle(const CTripel& t)
{
    const std::int32_t i = ::Append(m_triangles, t);
    // Overwrites whatever mesh and index came with the copy, which may stem from another mesh or
    // position.
    m_triangles[std::size_t(i)].mesh = this;
    m_triangles[std::size_t(i)].index = i;
    return i;
}

std::int32_t CTrirep::AddTriangle(CTripel&& t)
{
    const std::int32_t i = ::Append(m_triangles, std::move(t));
    m_triangles[std::size_t(i)].mesh = this;
    m_triangles[std::size_t(i)].index = i;
    return i;
}

std::span<CTripel> CTrirep::AppendTriangles(std::int32_t count)
{
    const std::span<CTripel> added = AppendBlock(m_triangles, count);
    // The first new position is the old size: 3 triangles added to 10 get 10, 11 and 12.
    std::int32_t index = Index(m_triangles.size() - added.size());
    for (CTripel& t : added) {
        t.mesh = this;
        t.index = index++;
    }
    return added;
}

void CTrirep::SetIsoTile(std::int32_t triangle, std::int32_t tile)
{
    if (triangle < 0 || std::size_t(triangle) >= m_triangles.size())
        return;
    // Grows to the whole triangle list at once, filled with 0 for no tile, so setting tiles one
    // after another resizes only once.
    if (std::size_t(triangle) >= m_isoTiles.size())
        m_isoTiles.resize(m_triangles.size(), 0);
    m_isoTiles[std::size_t(triangle)] = tile;
}

namespace {

// The entries of `entries` (one per triangle up to its size) at their triangles' new positions.
template <class T, class A>
void MoveBeside(std::vector<T, A>& entries, std::span<const std::int32_t> newPosition)
{
    if (entries.empty())
        return;
    // Built apart, so no entry is overwritten before it has moved. Entries {7, 8} with positions
    // {2, 0, 1} become {8, 0, 7}; the triangle that had no entry gets the default. Duplicate
    // positions are not detected: the later one wins.
    std::vector<T> moved(newPosition.size());
    for (std::size_t i = 0; i < entries.size() && i < newPosition.size(); ++i) {
        const std::int32_t to = newPosition[i];
        if (to < 0 || std::size_t(to) >= moved.size())
            throw std::invalid_argument("triangle position outside the list");
        moved[std::size_t(to)] = entries[i];
    }
    entries = std::move(moved);
}

} // namespace

void CTrirep::MoveIsoTexCoords(std::span<const std::int32_t> newPosition)
{
    if (m_isoTexCoords.empty() && m_isoTiles.empty())
        return;
    // Positions refer to the present list, so one is needed per triangle, even when the iso arrays
    // are shorter.
    if (newPosition.size() != m_triangles.size())
        throw std::invalid_argument("triangle order of another size");
    MoveBeside(m_isoTexCoords, newPosition);
    MoveBeside(m_isoTiles, newPosition);
}

std::span<CVertex> CTrirep::AppendParamPoints(std::int32_t count)
{
    return AppendBlock(m_params, count);
}

// Counts are totals, not additions to the present size. Zero or negative ones are skipped, as a
// negative count would convert to an enormous size.
void CTrirep::Reserve(std::int32_t triangles, std::int32_t params, std::int32_t points, std::int32_t normals)
{
    if (triangles > 0)
        m_triangles.reserve(std::size_t(triangles)); // in memory advised for large pages (LargeArrays.h)
    if (params > 0)
        m_params.reserve(std::size_t(params));
    if (points > 0)
        m_points.reserve(std::size_t(points));
    if (normals > 0)
        m_normals.reserve(std::size_t(normals));
}

namespace {

// Room populated in slices of this size: a slice costs about a millisecond of page zeroing.
constexpr std::size_t kPopulateSlice = std::size_t(8) << 20;
constexpr std::int64_t kPopulateSliceNanos = 1'000'000;

template <class T, class A>
void PopulateBeyondEnd(std::vector<T, A>& v)
{
    auto* begin = reinterpret_cast<char*>(v.data() + v.size());
    const std::size_t bytes = (v.capacity() - v.size()) * sizeof(T);
    // Rounded up so that a remainder gets its own slice: 20 MiB of room makes three slices, the
    // last of 4 MiB. The array must not grow during the loop, because begin points into its
    // storage.
    const std::size_t slices = (bytes + kPopulateSlice - 1) / kPopulateSlice;
    if (slices == 0)
        return;
    platform::ParallelFor(std::int64_t(slices), platform::ParallelSchedule::kDynamic,
                          platform::ParallelCost{kPopulateSliceNanos}, [&](std::int64_t i, int) {
                              const std::size_t from = std::size_t(i) * kPopulateSlice;
                              platform::PopulatePages(begin + from, std::min(kPopulateSlice, bytes - from));
                          });
}

} // namespace

// Has an effect only where capacity exceeds size, so it belongs after Reserve. The arrays are
// taken one after another, each with its own parallel loop.
void CTrirep::PopulateRoom()
{
    PopulateBeyondEnd(m_triangles);
    PopulateBeyondEnd(m_params);
    PopulateBeyondEnd(m_points);
    PopulateBeyondEnd(m_normals);
}

void CTrirep::AppendActiveFacets(std::vector<STrirepFacet>& out) const
{
    // The active count is an upper bound, since ForEachActiveFacet also skips triangles with a
    // corner outside the point array. Facets already in out stay in front.
    out.reserve(out.size() + std::size_t(GetTriangleCount()));
    ForEachActiveFacet([&out](const STrirepFacet& f) { out.push_back(f); });
}
