#include "geometry/surfaces/IsoColour.h"

#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr double kRadiusLimit = 1000.0;

// Radii are shown as magnitudes below the limit: the display mode says which sign counts.
// A flat point (curvature 0, either sign of zero) has no radius and shows at the limit.
double Radius(double curvature, std::int32_t mode)
{
    if (std::isinf(curvature))
        return 0.0;
    if (std::isnan(curvature))
        return curvature;
    const double q = curvature == 0.0 ? std::numeric_limits<double>::infinity() : 1.0 / curvature;
    switch (mode) {
    case 0: // concave: the negative radii, by magnitude
        return q > 0.0 || -q > kRadiusLimit ? kRadiusLimit : -q;
    case 1: // convex: the positive radii
        return q < 0.0 ? kRadiusLimit : std::min(kRadiusLimit, q);
    case 2: // both, by magnitude
        return std::min(kRadiusLimit, std::fabs(q));
    default:
        return std::min(kRadiusLimit, q);
    }
}

// The curvature shown for both directions: where both bend the same way the display mode does
// not matter; where they differ it picks the side to show.
double PickCurvature(const IsoValuePair& value, std::int32_t mode)
{
    const auto [a, b] = value;
    if (a < 0.0 && b < 0.0)
        return a;
    if (a > 0.0 && b > 0.0)
        return b;
    if (mode == 1)
        return b;
    if (mode == 2)
        return std::fabs(a) > std::fabs(b) ? a : b;
    return a;
}

} // namespace

void SetIsoValueFunction(SIsoColorSettings& settings, IsoValueFunction function)
{
    if (function)
        settings.value_function = std::move(function);
    else
        settings.value_function.reset();
}

const IsoValueFunction* GetIsoValueFunction(const SIsoColorSettings& settings)
{
    const IsoValueFunction* function = std::any_cast<IsoValueFunction>(&settings.value_function);
    return function && *function ? function : nullptr;
}

double ConvertIsoValue(const SIsoColorSettings& settings, const IsoValuePair& value)
{
    const std::int32_t mode = settings.show_convex;
    switch (settings.line_mode) {
    case 1:
    case 2:
    case 3:
    case 7:
    case 14:
    case 20:
        return value.first * kDegrees;
    case 12:
        return std::fabs(value.first * kDegrees);
    case 4:
    case 5:
    case 13:
        return Radius(value.first, mode);
    case 6:
        return Radius(PickCurvature(value, mode), mode);
    case 8:
    case 18:
    case 21:
        return value.first * 100.0;
    default:
        return value.first;
    }
}

void ComputeIsoColorTexture(const CSurface& surface, std::int32_t spanU, std::int32_t spanV,
                            const SIsoColorSettings& settings, const IsoValueFunction* valueFunction,
                            std::span<float, kIsoTextureSide * kIsoTextureSide> texels)
{
    const std::int32_t kind = settings.line_mode;
    double us = CSurface::DomainKnot(surface.GetKnotsU(), spanU);
    double ue = CSurface::DomainKnot(surface.GetKnotsU(), spanU + 1);
    double vs = CSurface::DomainKnot(surface.GetKnotsV(), spanV);
    double ve = CSurface::DomainKnot(surface.GetKnotsV(), spanV + 1);
    // Kinks lie on the borders: those are sampled where they are.
    if (kind != 1 && kind != 3) {
        const double d = (ue - us) / 64.0;
        us += d;
        ue -= d;
    }
    if (kind != 2 && kind != 3) {
        const double d = (ve - vs) / 64.0;
        vs += d;
        ve -= d;
    }
    // The frame's centre belongs to the surface, not to the point: taken once for the patch.
    const CVertex centre = surface.GetIsoFrameCentre();
    constexpr int n = kIsoTextureSide;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const CVertex point(us + i * (ue - us) / (n - 1), vs + j * (ve - vs) / (n - 1), 0.0);
            IsoValuePair value{0.0, 0.0};
            if (kind <= 7)
                value = surface.GetIsoColorValue(kind, point.x, point.y, centre);
            else if (valueFunction && *valueFunction)
                value = (*valueFunction)(surface, point, settings);
            texels[static_cast<std::size_t>(j * n + i)] = static_cast<float>(ConvertIsoValue(settings, value));
        }
}
