/*
 * A relaxed atomic holds the process-wide version: concurrent access never tears, but orders no
 * other data.
 */
#include "platform/DocumentVersion.h"

#include <atomic>

namespace {
std::atomic<std::uint16_t> g_documentVersion{0};
}

std::uint16_t GetDocumentVersion()
{
    return g_documentVersion.load(std::memory_order_relaxed);
}

void SetDocumentVersion(std::uint16_t version)
{
    g_documentVersion.store(version, std::memory_order_relaxed);
}
