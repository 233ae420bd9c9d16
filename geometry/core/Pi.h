#pragma once
// The circle constant under the short names the kernel, the drawings, the rolling formulas and
// the tests write it by: one definition, the double nearest to pi.

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
