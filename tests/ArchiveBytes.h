#pragma once
// Builds expected archive bytes by hand, field by field, for golden comparisons.

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

struct ArchiveBytes {
    std::vector<std::uint8_t> bytes;

    ArchiveBytes& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ArchiveBytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    ArchiveBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ArchiveBytes& u64(std::uint64_t v) { return u32(v & 0xFFFFFFFFu).u32(static_cast<std::uint32_t>(v >> 32)); }
    ArchiveBytes& ascii(std::string_view s)
    {
        for (char c : s)
            u8(static_cast<std::uint8_t>(c));
        return *this;
    }
    // The record that announces a class on its first use.
    ArchiveBytes& newClass(std::string_view name, std::uint16_t schema = 0)
    {
        return u16(0xFFFF).u16(schema).u16(static_cast<std::uint16_t>(name.size())).ascii(name);
    }
    ArchiveBytes& classRef(std::uint16_t index) { return u16(0x8000 | index); }
    ArchiveBytes& objectRef(std::uint16_t index) { return u16(index); }
    ArchiveBytes& nullObject() { return u16(0); }
    // A UTF-16 string shorter than 255 units (ASCII text).
    ArchiveBytes& wideString(std::string_view s)
    {
        u8(0xFF).u16(0xFFFE).u8(static_cast<std::uint8_t>(s.size()));
        for (char c : s)
            u16(static_cast<std::uint8_t>(c));
        return *this;
    }
};

// A double as the archive stores it: its IEEE bits, little-endian.
inline ArchiveBytes& F64(ArchiveBytes& b, double v)
{
    return b.u64(std::bit_cast<std::uint64_t>(v));
}
