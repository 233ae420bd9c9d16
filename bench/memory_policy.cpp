// Every benchmark runs under the allocator policy the application sets at its start.
#include "platform/MemoryPolicy.h"

namespace {

const bool g_retained = platform::RetainFreedMemory();

} // namespace
