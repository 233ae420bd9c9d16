/*
 * Supplies the table of keys through which the generic profile storage reads and writes a 2D
 * export profile.
 */
#include "foundation/settings/DrawingExportSettings.h"

namespace {

using P = S2DexportSettings;

// Apart from the name, the defaults repeat the initial values in S2DexportSettings, so a missing
// key gives what a new profile has; change both together. `current` has no key here because the
// storage keeps the current profile as one index beside the profiles.
const SSettingsKey<P> kKeys[] = {
    TextKey("name", &P::name, StringId(IDS_UNNAMED_2D_EXPORT)),
    IntKey("iges_font", &P::iges_font, 8),
    IntKey("degreesign", &P::degreesign, 0),
    IntKey("entity_230", &P::entity_230, 1),
    IntKey("splineconvert", &P::splineconvert, 1),
    BoolKey("use_drawing", &P::use_drawing, false),
    BoolKey("bem_in_part", &P::bem_in_part, true),
    BoolKey("arcpoint", &P::arcpoint, false),
    BoolKey("show_previous_contour", &P::show_previous_contour, true),
    BoolKey("show_product_contour", &P::show_product_contour, true),
    IntKey("color_contour", &P::color_contour, 8),
    IntKey("color_helpline", &P::color_helpline, 5),
    IntKey("color_dashed", &P::color_dashed, 7),
    IntKey("color_centerline", &P::color_centerline, 4),
    IntKey("color_annotation", &P::color_annotation, 7),
    IntKey("color_dimtext", &P::color_dimtext, 7),
    IntKey("color_text", &P::color_text, 5),
    IntKey("color_hatch", &P::color_hatch, 2),
    IntKey("color_arcpoint", &P::color_arcpoint, 6),
};

} // namespace

std::span<const SSettingsKey<S2DexportSettings>> sarvo::S2DExportSettingsTraits::Keys()
{
    return kKeys;
}
