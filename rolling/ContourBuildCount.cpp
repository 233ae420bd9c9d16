/*
 * Three process-wide atomics stand behind plain functions, so builders can count and switch
 * without a lock; each increment is exact, but relaxed order ties none of the values to another.
 */
#include "rolling/ContourBuildCount.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> g_productBuilds{0};
std::atomic<std::uint64_t> g_grooveBuilds{0};
std::atomic<bool> g_productReuse{true};

} // namespace

SContourBuildCount ContourBuildCount()
{
    // Two separate loads: a build between them can show in one count only.
    return {g_productBuilds.load(std::memory_order_relaxed), g_grooveBuilds.load(std::memory_order_relaxed)};
}

void NoteProductContourBuild() { g_productBuilds.fetch_add(1, std::memory_order_relaxed); }

void NoteGrooveContourBuild() { g_grooveBuilds.fetch_add(1, std::memory_order_relaxed); }

bool ProductContourReuse() { return g_productReuse.load(std::memory_order_relaxed); }

void SetProductContourReuse(bool on) { g_productReuse.store(on, std::memory_order_relaxed); }
