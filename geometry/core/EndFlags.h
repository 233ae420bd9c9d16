#pragma once
// End flags of a polyline: how its two end segments meet and which actions close it
// (CVertexArray::ClassifyEnds and ApplyEndActions). The trim loops of the surfaces test
// these bits, so the values are fixed.

#include <cstdint>

inline constexpr std::int32_t ENDS_DROP_FIRST = 0x0001;         // remove the first point
inline constexpr std::int32_t ENDS_DROP_LAST = 0x0002;          // remove the last point
inline constexpr std::int32_t ENDS_MOVE_FIRST = 0x0004;         // first point := end point m
inline constexpr std::int32_t ENDS_MOVE_LAST = 0x0008;          // last point := end point m
inline constexpr std::int32_t ENDS_COPY_LAST_TO_FIRST = 0x0010; // first point := last point
inline constexpr std::int32_t ENDS_COPY_FIRST_TO_LAST = 0x0020; // last point := first point
inline constexpr std::int32_t ENDS_CLOSE = 0x0040;              // append the first point, or merge ends within tol::kCoarse
inline constexpr std::int32_t ENDS_CLOSED = 0x0080;             // ends within tol::kConfusion: merge them
inline constexpr std::int32_t ENDS_PARALLEL = 0x0100;           // end segments (anti)parallel
inline constexpr std::int32_t ENDS_CROSSING = 0x0200;           // the end segments' lines intersect
// C: parameter along the first segment (0 at the first point, 1 at the second).
inline constexpr std::int32_t ENDS_FIRST_T_LOW = 0x0400;  // C <= 0
inline constexpr std::int32_t ENDS_FIRST_T_MID = 0x0800;  // 0 < C < 1
inline constexpr std::int32_t ENDS_FIRST_T_HIGH = 0x1000; // C >= 1
// D: parameter along the last segment (0 at the last point, 1 at the second-to-last).
inline constexpr std::int32_t ENDS_LAST_T_LOW = 0x2000;  // D <= 0
inline constexpr std::int32_t ENDS_LAST_T_MID = 0x4000;  // 0 < D < 1
inline constexpr std::int32_t ENDS_LAST_T_HIGH = 0x8000; // D >= 1
