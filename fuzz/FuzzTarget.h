#pragma once
// Every fuzz target lives in one executable, tolmir_fuzz, which links the layers once. Each
// target's source registers its entry under its own name; the executable runs the target named
// by how it was started: as fuzz_<name>, a link to it that the build lays beside it.

#include <cstddef>
#include <cstdint>

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// Adds a target; called by TOLMIR_FUZZ_TARGET before main. Returns true.
bool RegisterFuzzTarget(const char* name, FuzzEntry entry);

// Defines the entry of the target `name`: the body takes `data` and `size` and returns 0.
#define TOLMIR_FUZZ_TARGET(name)                                                                   \
    static int FuzzEntry_##name(const std::uint8_t* data, std::size_t size);                     \
    [[maybe_unused]] static const bool fuzzTargetRegistered_##name =                              \
        RegisterFuzzTarget(#name, &FuzzEntry_##name);                                             \
    static int FuzzEntry_##name(const std::uint8_t* data, std::size_t size)
