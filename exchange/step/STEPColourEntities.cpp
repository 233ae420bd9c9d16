// Style and colour entities: the presentation chain from a styled item down to its RGB colour,
// reduced to one surface fill colour that is set on the item's shared geometry object. Curve
// styles, rendering properties and the negative side give no colour.

#include "exchange/step/STEPEntities.h"
#include "geometry/core/Geo.h"

#include <algorithm>
#include <cmath>

namespace step_ap242 {

namespace {

constexpr std::uint32_t kColourSet = 1;
constexpr std::int32_t kNegativeSide = 5;

// A component in [0, 1] as 0 .. 255, truncated; values outside are clamped, so 1.01 stays 255.
std::uint32_t Component(const SP21Result& value)
{
    const double scaled = value.GetReal() * 255.0;
    if (!(scaled > 0.0))
        return 0;
    return static_cast<std::uint32_t>(std::min(scaled, 255.0));
}

// The first element of the list that is a coloured style, else a style without colour.
SP21Result FirstColouredStyle(const SP21Result& list)
{
    for (const SP21Result& element : list.GetList()) {
        if (!element.HasValue())
            continue;
        const SP21Style& style = element.GetStyle();
        if (style.flags & kColourSet)
            return SP21Result::FromStyle(kColourSet, style.colour);
    }
    return SP21Result::FromStyle(0, 0);
}

SP21Result SideOrFillStyle(const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || !attributes[1].HasValue())
        return {};
    return FirstColouredStyle(attributes[1]);
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_COLOUR_RGB&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 4 || !attributes[1].HasValue() || !attributes[2].HasValue() || !attributes[3].HasValue())
        return {};
    const std::uint32_t red = Component(attributes[1]);
    const std::uint32_t green = Component(attributes[2]);
    const std::uint32_t blue = Component(attributes[3]);
    return SP21Result::FromColour(red | green << 8 | blue << 16);
}

SP21Result StepEvaluate(const CSTEPEntity_FILL_AREA_STYLE_COLOUR&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || !attributes[1].HasValue())
        return {};
    return SP21Result::FromStyle(kColourSet, attributes[1].GetColour());
}

SP21Result StepEvaluate(const CSTEPEntity_FILL_AREA_STYLE&, const std::vector<SP21Result>& attributes)
{
    return SideOrFillStyle(attributes);
}

SP21Result StepEvaluate(const CSTEPEntity_SURFACE_SIDE_STYLE&, const std::vector<SP21Result>& attributes)
{
    return SideOrFillStyle(attributes);
}

SP21Result StepEvaluate(const CSTEPEntity_PRESENTATION_STYLE_ASSIGNMENT&, const std::vector<SP21Result>& attributes)
{
    if (attributes.empty() || !attributes[0].HasValue())
        return {};
    return FirstColouredStyle(attributes[0]);
}

SP21Result StepEvaluate(const CSTEPEntity_SURFACE_STYLE_FILL_AREA&, const std::vector<SP21Result>& attributes)
{
    if (attributes.empty() || !attributes[0].HasValue())
        return {};
    const SP21Style& style = attributes[0].GetStyle();
    return SP21Result::FromStyle(style.flags, style.colour);
}

SP21Result StepEvaluate(const CSTEPEntity_SURFACE_STYLE_USAGE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || !attributes[0].HasValue() || !attributes[1].HasValue())
        return {};
    const std::int32_t side = attributes[0].GetEnum();
    const SP21Style& style = attributes[1].GetStyle();
    if (side == kNegativeSide)
        return {};
    return SP21Result::FromStyle(style.flags, style.colour);
}

SP21Result StepEvaluate(const CSTEPEntity_STYLED_ITEM&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3 || !attributes[1].HasValue() || attributes[2].Index() != SP21Result::GEOMETRY)
        return {};
    // The item's own object: every value that shares it takes the colour.
    CGeo* item = attributes[2].GetGeometry().get();
    if (!item)
        return {};
    for (const SP21Result& element : attributes[1].GetList()) {
        if (!element.HasValue())
            continue;
        const SP21Style& style = element.GetStyle();
        if (style.flags & kColourSet)
            item->SetColor(style.colour);
    }
    return {};
}

} // namespace step_ap242
