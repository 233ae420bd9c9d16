/*
 * The release store pairs with the acquire load, so a thread that sees the pointer also sees the
 * constructed object.
 */
#include "foundation/IsoTextureMap.h"

#include <atomic>

namespace {

std::atomic<CIsoTextureMap*> g_store{nullptr};

} // namespace

CIsoTextureMap* GetIsoTextureMap()
{
    return g_store.load(std::memory_order_acquire);
}

void SetIsoTextureMap(CIsoTextureMap* store)
{
    g_store.store(store, std::memory_order_release);
}
