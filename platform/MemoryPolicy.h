#pragma once
// How the process's allocator treats memory it got back. A background rebuild frees the old
// products' meshes and builds new ones of the same size (hundreds of MB) again and again; by
// default the allocator hands large freed blocks back to the system and the next pass takes
// every page again, one fault and one cleared page per 4 KB. The program keeps freed memory
// for reuse instead: its resident size stays at the largest it reached. Figures and results
// never depend on the policy, only the time.

#include <cstdint>

namespace platform {

// The machine's physical memory in bytes; 0 when the system does not tell.
std::uint64_t PhysicalMemoryBytes();

// Blocks up to 32 MB (the most the allocator allows) come from its own heaps, and the free top
// of a heap is handed back only beyond 1 GB. Called once, at the start of main, before any
// thread starts. Returns false when the allocator refused a setting (it then stays as it was).
bool RetainFreedMemory();

} // namespace platform
