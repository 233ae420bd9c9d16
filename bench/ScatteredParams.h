#pragma once
// Parameters scattered over [0, end), drawn by a xorshift generator as they are needed: the
// same sequence on every run, no table to allocate or to keep in cache.

#include <cstdint>

struct Scattered {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double Next(double end)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * (end / 9007199254740992.0);
    }
};
