#pragma once
// The circle constant under the short name the tests write it by.

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
