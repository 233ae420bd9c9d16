#pragma once
// The empirical spread data: six piecewise-linear spread tables of rows (x, a, y) -- x a
// relative reduction, y the width-to-height ratio it produces, a the second reduction measure
// the inverse lookup returns -- and the 48 coefficients of the round-to-oval spread, a Bezier
// form of degrees 3 (reduction), 2 (roll diameter / height) and 3 (contact length / height).
// All of it is constexpr data: no lock and no start-up order.

#include <cstddef>
#include <cstdint>
#include <span>

struct SSpreadRow {
    double x; // relative reduction
    double a; // second reduction measure
    double y; // spread ratio
};

inline constexpr int kSpreadTableCount = 6;

// The rows of table n (0 .. 5); an empty span for any other n.
std::span<const SSpreadRow> SpreadTableRows(int table);

// y of table n at x: the segment that ends at the first row with an x strictly greater than the
// argument (so a repeated x uses the later row); below the first row the first segment extended
// and floored at 1.0; beyond the last row the last segment extended without a bound.
// 1.0 for a table number out of range.
double LookupSpreadTable(double x, int table);

// The round-to-oval spread ratio for a reduction, the roll diameter over the incoming height (b)
// and the contact length over that height (c). The reduction axis is not bounded above (the
// form is evaluated beyond its patch); b and c are clamped to the patch. A result within 0.001
// of 1 is exactly 1.
double InterpolateSpreadCoefficient(double reduction, double b, double c);

// Lens, rectangle, rhomb and oval (shape codes 3, 5, 6, 8 in the low four bits of the type
// word) spread sideways when rolled; round and square shapes do not.
constexpr bool IsOvalLikeType(std::uint32_t type)
{
    const std::uint32_t shape = type & 0xF;
    return shape == 3 || shape == 5 || shape == 6 || shape == 8;
}
