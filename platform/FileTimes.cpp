/*
 * Asks statx for both times in one call, then takes the better one it got.
 */
#include "platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

std::int64_t FileCreationTime(const std::string& path)
{
    if (path.empty())
        return 0;
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0)
        return 0;
    // The call can succeed without a birth time; stx_mask tells which fields were filled.
    if (st.stx_mask & STATX_BTIME)
        return st.stx_btime.tv_sec;
    if (st.stx_mask & STATX_MTIME)
        return st.stx_mtime.tv_sec;
    return 0;
}
