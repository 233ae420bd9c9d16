/*
 * Supplies the table that ties each stored key of a 3D export profile to its record field and to
 * the default for a missing key.
 */
#include "foundation/settings/CadExportSettings.h"

namespace {

using P = S3DExportSettingsTolmir;

// Defaults here can differ from a new record: without its key, decimal_point becomes false though
// a new record has true, while stl_sektol keeps the record's value, 0.1 in a new one. The fields
// name, current and iges_tolerance have no row.
const SSettingsKey<P> kKeys[] = {
    BoolKey("export_nurbs", &P::export_nurbs, false),
    BoolKey("export_3d_boundary", &P::export_3d_boundary, true),
    FlagKey("precision", &P::precision),
    BoolKey("decimal_point", &P::decimal_point, false),
    BoolKey("use_data_reduce", &P::use_data_reduce, false),
    BoolKey("stl_export_ascii", &P::stl_export_ascii, false),
    DoubleKey("stl_sektol", &P::stl_sektol, Keep()),
    DoubleKey("stl_trisize", &P::stl_trisize, Keep()),
    BoolKey("new_file", &P::new_file, false),
    BoolKey("delete_flash_area", &P::delete_flash_area, false),
    BoolKey("delete_front_face", &P::delete_front_face, false),
    IntKey("rotation_axis", &P::rotation_axis, 0),
    BoolKey("rotate_contact", &P::rotate_contact, false),
    BoolKey("translate_contact", &P::translate_contact, false),
    BoolKey("minus_d2", &P::minus_d2, false),
    BoolKey("flat_tool", &P::flat_tool, false),
    IntKey("elements", &P::elements, 1),
    IntKey("export_solid", &P::export_solid, 0),
    IntKey("symmetry", &P::symmetry, 15),
    IntKey("segment_displacement", &P::segment_displacement, 0),
    DoubleKey("displacement", &P::displacement, Keep()),
};

} // namespace

std::span<const SSettingsKey<S3DExportSettingsTolmir>> tolmir::SExportSettingsTraits::Keys()
{
    return kKeys;
}
