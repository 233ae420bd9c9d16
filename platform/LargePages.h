#pragma once
// Memory that a large array is about to fill, first touched page by page, costs one page fault
// per 4 KB; on virtual machines each fault is expensive. The advice asks the system to back the
// range with large pages where it can. Advice only: contents and results never change.

#include <cstddef>

namespace platform {

// Advises large pages for the whole 2 MB blocks inside [data, data + bytes); smaller ranges
// and systems without the advice are left alone.
void AdviseLargePages(void* data, std::size_t bytes);

// Backs the whole pages inside [data, data + bytes) now, writable, as a first write would,
// without changing a byte: a caller about to fill a large fresh array from several threads can
// take its page faults on all of them, each populating its own part. Systems without the
// request leave the faults to the first write.
void PopulatePages(void* data, std::size_t bytes);

} // namespace platform
