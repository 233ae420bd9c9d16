#pragma once
// Display values of iso-colour quantities and the 32 x 32 value texture of one patch.
//
// ConvertIsoValue by the settings' quantity (line_mode): 1 to 3, 7, 14 and 20 in degrees
// (x 57.29577951308232), 12 in degrees as an absolute value; 4, 5 and 13 as a radius q = 1/value
// (an infinite value gives 0, a zero one the limit 1000) by the radius mode (show_convex):
// 0 concave, -q for q < 0 and at most 1000, else 1000; 1 convex, q for q > 0 and at most 1000,
// else 1000; 2 both, min(1000, |q|); any other min(1000, q). 6 keeps the first curvature where
// both are negative and takes the second where both are positive, else the second for mode 1,
// the one of larger magnitude for mode 2 (the second on a tie) and the first otherwise, then
// as 4; 8, 18 and 21 x 100; any other the first value unchanged.
//
// The texture: texel (i, j), index j x 32 + i, samples the patch at
// (us + i (ue - us) / 31, vs + j (ve - vs) / 31) over its knot spans moved inward by 1/64 of
// their widths, except along the kink direction (u for quantity 1, v for 2, neither for 3), so
// kinks on the patch borders reach the edge columns and rows. It only reads the surface: any
// number of patches may be computed at once.

#include "foundation/settings/IsoColorSettings.h"
#include "geometry/core/Vertex.h"

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

class CSurface;

using IsoValuePair = std::pair<double, double>;
// The value of a quantity above 7 (technology quantities) at a parameter point (u, v, 0).
using IsoValueFunction = std::function<IsoValuePair(const CSurface&, const CVertex&, const SIsoColorSettings&)>;

inline constexpr std::int32_t kIsoTextureSide = 32;

// The value function a settings record carries (null when none or empty). The record holds
// it type-erased because it lies below the surfaces; these two are its only typed door. The
// patches of a mesh call it from several threads at once: it must only read what it captures.
void SetIsoValueFunction(SIsoColorSettings& settings, IsoValueFunction function);
const IsoValueFunction* GetIsoValueFunction(const SIsoColorSettings& settings);

double ConvertIsoValue(const SIsoColorSettings& settings, const IsoValuePair& value);

// Fills the 1024 display values of patch (spanU, spanV); quantities above 7 come from the
// value function, or (0, 0) without one.
void ComputeIsoColorTexture(const CSurface& surface, std::int32_t spanU, std::int32_t spanV,
                            const SIsoColorSettings& settings, const IsoValueFunction* valueFunction,
                            std::span<float, kIsoTextureSide * kIsoTextureSide> texels);
