#pragma once
// The process values of a rolling position: sixteen doubles and four flag bytes, copied whole
// (the plan's snapshot keeps one per position) and changed only through
// CWalzposition::SetParams. Lengths in mm, angles in radians, volumes in mm³. Values marked
// computed are overwritten by the plan's calculations.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct SRPParams {
    double length = 1.0;             // from the previous cross-section to this one; 0 at position 0
    double relative_motion = 0.0;    // fraction; positive shortens the section on the impression
    double length_correction = 0.0;  // lengthens (positive) the section on the impression
    double impression_length = 0.0;  // computed
    double roll_angle = 0.0;         // computed: impression_position / roll radius
    double fillet_radius = 0.0;      // transition from the previous section; never negative
    double height_fillet_radius = 0.0; // computed: effective fillet of the height profile
    double width_fillet_radius = 0.0;  // computed: effective fillet of the width profile
    double volume = 0.0;               // computed
    double effective_roll_radius = 0.0; // computed
    double radius_ratio = 0.0;          // computed
    double product_position = 0.0;      // computed: along the product
    double impression_position = 0.0;   // computed: along the impression
    double height_fillet_tangent = 0.0; // computed
    double width_fillet_tangent = 0.0;  // computed
    double attack_angle = 0.0;          // computed
    std::uint8_t reduction_linked = 0;     // 0/1: the reduction follows the previous pass
    std::uint8_t spread_table = 0;         // spread table index
    std::uint8_t fillet_radius_limited = 0; // 0/1: no pass rounds more than the finished product
    std::uint8_t reserved = 0;
};

static_assert(std::is_trivially_copyable_v<SRPParams> && std::is_standard_layout_v<SRPParams>);
static_assert(offsetof(SRPParams, attack_angle) == 15 * 8 && offsetof(SRPParams, reduction_linked) == 128);

// Whether two records hold the same bytes in every field; the tail padding after the flag
// bytes is left out.
inline bool SameParams(const SRPParams& a, const SRPParams& b)
{
    return std::memcmp(&a, &b, offsetof(SRPParams, reserved) + 1) == 0;
}
