#pragma once
// The resident memory of the benchmark process as the kernel counts it (/proc/self/status), for
// benchmarks that give the peak beside what they built: the allocation counter misses memory
// mapped directly (file maps, large pages) and what the allocator keeps after a free.

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench_rss {

// A figure of /proc/self/status ("VmHWM" the peak, "VmRSS" now), in bytes; 0 when unknown.
inline double StatusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::strtod(line.c_str() + key.size() + 1, nullptr) * 1024.0; // kB
    return 0.0;
}

// The peak starts again from what is resident now.
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace bench_rss
