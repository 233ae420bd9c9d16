// Iso colours of a surface mesh: one texture tile per patch that holds active triangles, and
// the values of the requested quantity computed into those tiles patch by patch.
#include "geometry/mesh/Trirep.h"

#include "foundation/IsoTextureMap.h"
#include "foundation/settings/IsoColorSettings.h"
#include "platform/ParallelFor.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// One int32 per patch of the owner, (i, j) at i + nu j, -1 where no tile is entered; empty
// when the owner has no patches.
std::vector<std::int32_t> MakePatchTable(const CMeshSurface& owner, std::int32_t& nu)
{
    nu = owner.PatchCountU();
    const std::int32_t nv = owner.PatchCountV();
    if (nu <= 0 || nv <= 0)
        return {};
    // The surface holds that many patches (or control points) already: the count is backed.
    return std::vector<std::int32_t>(std::size_t(nu) * std::size_t(nv), -1);
}

// The table index of a triangle's patch, from its parameter centroid; -1 outside the table
// (a knot vector whose span count differs from the patch count).
std::int64_t PatchOf(const CTripel& t, const CMeshSurface& owner, std::int32_t nu, std::size_t cells)
{
    const CVertex c = t.ParamCentroid();
    const std::int64_t i = owner.SpanOfU(c.x);
    const std::int64_t j = owner.SpanOfV(c.y);
    if (i < 0 || i >= nu || j < 0)
        return -1;
    const std::int64_t k = i + std::int64_t(nu) * j;
    return std::size_t(k) < cells ? k : -1;
}

} // namespace

void CTrirep::AssignIsoTextureTiles()
{
    if (Has(TRIREP_ISO_ASSIGNED) || !m_owner || m_triangles.empty())
        return;
    CIsoTextureMap* store = GetIsoTextureMap();
    if (!store)
        return;
    std::int32_t nu = 0;
    std::vector<std::int32_t> table = MakePatchTable(*m_owner, nu);
    m_isoTiles.assign(m_triangles.size(), 0);
    try {
        for (std::size_t i = 0; i < m_triangles.size(); ++i) {
            const CTripel& t = m_triangles[i];
            if (!t.active)
                continue;
            const std::int64_t k = PatchOf(t, *m_owner, nu, table.size());
            if (k < 0)
                continue;
            std::int32_t& entry = table[std::size_t(k)];
            if (entry < 0)
                entry = store->AllocPatch();
            m_isoTiles[i] = entry;
        }
    } catch (...) {
        // The store ran out: give back what this call took, so that no tile is lost (the
        // release frees only the tiles of an assigned mesh).
        Note(ETrirepEvent::IsoAssigned);
        ReleaseIsoTiles();
        throw;
    }
    AssignIsoTexCoords();
    Note(ETrirepEvent::IsoAssigned);
}

void CTrirep::CalcIsoColors(const SIsoColorSettings& request)
{
    const std::int32_t quantity = request.line_mode;
    if (quantity == 0 || quantity == m_isoStamp || !m_owner || m_triangles.empty())
        return;
    AssignIsoTextureTiles();
    if (!Has(TRIREP_ISO_ASSIGNED))
        return;

    std::int32_t nu = 0;
    std::vector<std::int32_t> table = MakePatchTable(*m_owner, nu);
    const CMeshSurface& owner = *m_owner;
    const std::span<const CTripel> triangles = m_triangles;
    const std::span<const std::int32_t> tiles = m_isoTiles;
    // Several threads may enter the same patch: they all store the one tile of that patch, but
    // as relaxed atomic stores, not plain racing writes. The loop's end orders them before
    // the second loop reads.
    // A few nanoseconds a triangle: small meshes stay on the caller.
    constexpr platform::ParallelCost kPerTriangle {20};
    platform::ParallelFor(std::int64_t(triangles.size()), platform::ParallelSchedule::kStatic, kPerTriangle,
                          [&](std::int64_t index, int) {
                              const CTripel& t = triangles[std::size_t(index)];
                              const std::int32_t tile = std::size_t(index) < tiles.size() ? tiles[std::size_t(index)] : 0;
                              if (!t.active || tile <= 0)
                                  return;
                              const std::int64_t k = PatchOf(t, owner, nu, table.size());
                              if (k < 0)
                                  return;
                              std::atomic_ref<std::int32_t> entry(table[std::size_t(k)]);
                              if (entry.load(std::memory_order_relaxed) < 0)
                                  entry.store(tile, std::memory_order_relaxed);
                          });
    // Each patch computes its own tile; the store serialises the writes. Patches go one at a
    // time to the next free thread: tiles of unused patches cost nothing, and on a busy machine
    // a thread held back must not keep a fixed block of patches waiting.
    platform::ParallelFor(std::int64_t(table.size()), platform::ParallelSchedule::kDynamic,
                          [&](std::int64_t k, int) {
                              const std::int32_t tile = table[std::size_t(k)];
                              if (tile > 0)
                                  owner.CalcIsoColorTexture(std::int32_t(k % nu), std::int32_t(k / nu), tile, request);
                          });
    m_isoStamp = quantity;
}
