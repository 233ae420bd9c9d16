#pragma once
// The automatic pass design's search space. A rule grid has one column per position of the
// finished product and at most kRuleGridRows rows (the stock product and up to seven passes);
// each cell is the section type word (shape code, 0x10 round edges) of that position in that
// pass. Sequences are spelt in the shape alphabet below; the passes of the first tool segment
// are oval (8) and rectangle with round edges (21).

#include <array>
#include <cstdint>

inline constexpr int kRuleGridRows = 8;
inline constexpr int kMaxDesignedPasses = kRuleGridRows - 1;

// Round, oval, lens, square, flat square, rhomb, rectangle: the order the search counts in.
inline constexpr std::array<std::int32_t, 7> kRuleAlphabet = {1, 8, 3, 2, 4, 6, 5};
inline constexpr std::int32_t kFirstSegmentOval = 8;
inline constexpr std::int32_t kFirstSegmentRectangle = 21;

// The pass counts tried, first..last. Options come from files, so they are brought into the
// grid: a pre-pass count other than 0, 2 or 3 designs as 0, the fixed count counts as 1..5.
struct SPassCountRange {
    int first;
    int last;
};
SPassCountRange RulePassCountRange(std::uint8_t fixedFlag, std::int32_t fixedCount, std::uint16_t prePasses);

// The pre-pass count the design uses for the stored one.
int RulePrePasses(std::uint16_t prePasses);
