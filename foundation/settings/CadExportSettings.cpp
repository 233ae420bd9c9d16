#include "foundation/settings/CadExportSettings.h"

namespace {

// Bool-like keys stored as ints: any non-zero low byte reads as set.
bool LowByteSet(const CArchive2Node& node, const char* key)
{
    return (node.GetInt(key, 0) & 0xFF) != 0;
}

std::uint8_t LowByte(const CArchive2Node& node, const char* key, std::int32_t def)
{
    return static_cast<std::uint8_t>(node.GetInt(key, def));
}

} // namespace

void ReadCadExportProfile(const CArchive2Node& node, S3DExportSettingsTolmir& p)
{
    p.export_nurbs = node.GetBool("export_nurbs", false);
    p.export_3d_boundary = node.GetBool("export_3d_boundary", true);
    p.precision = LowByteSet(node, "precision") ? 1 : 0;
    p.decimal_point = node.GetBool("decimal_point", false);
    p.use_data_reduce = node.GetBool("use_data_reduce", false);
    p.stl_export_ascii = node.GetBool("stl_export_ascii", false);
    p.stl_sektol = node.GetDouble("stl_sektol", p.stl_sektol);
    p.stl_trisize = node.GetDouble("stl_trisize", p.stl_trisize);
    p.new_file = node.GetBool("new_file", false);
    p.delete_flash_area = node.GetBool("delete_flash_area", false);
    p.delete_front_face = node.GetBool("delete_front_face", false);
    p.rotation_axis = LowByteSet(node, "rotation_axis");
    p.rotate_contact = node.GetBool("rotate_contact", false);
    p.translate_contact = node.GetBool("translate_contact", false);
    p.minus_d2 = node.GetBool("minus_d2", false);
    p.flat_tool = node.GetBool("flat_tool", false);
    p.elements = node.GetInt("elements", 1);
    p.export_solid = LowByte(node, "export_solid", 0);
    p.symmetry = node.GetInt("symmetry", 15);
    p.segment_displacement = LowByte(node, "segment_displacement", 0);
    p.displacement = node.GetDouble("displacement", p.displacement);
}

void WriteCadExportProfile(CArchive2Node& node, const S3DExportSettingsTolmir& p)
{
    node.SetBool("export_nurbs", p.export_nurbs);
    node.SetBool("export_3d_boundary", p.export_3d_boundary);
    node.SetInt("precision", p.precision);
    node.SetBool("decimal_point", p.decimal_point);
    node.SetBool("use_data_reduce", p.use_data_reduce);
    node.SetBool("stl_export_ascii", p.stl_export_ascii);
    node.SetDouble("stl_sektol", p.stl_sektol);
    node.SetDouble("stl_trisize", p.stl_trisize);
    node.SetBool("new_file", p.new_file);
    node.SetBool("delete_flash_area", p.delete_flash_area);
    node.SetBool("delete_front_face", p.delete_front_face);
    node.SetInt("rotation_axis", p.rotation_axis ? 1 : 0);
    node.SetBool("rotate_contact", p.rotate_contact);
    node.SetBool("translate_contact", p.translate_contact);
    node.SetBool("minus_d2", p.minus_d2);
    node.SetBool("flat_tool", p.flat_tool);
    node.SetInt("elements", static_cast<std::int32_t>(p.elements));
    node.SetInt("export_solid", p.export_solid);
    node.SetInt("symmetry", p.symmetry);
    node.SetInt("segment_displacement", p.segment_displacement);
    node.SetDouble("displacement", p.displacement);
}

CCadExportProfiles& GetCadExportProfiles()
{
    static CCadExportProfiles profiles;
    return profiles;
}

std::size_t GetCurrentExportSettingsIndex()
{
    return GetCadExportProfiles().GetCurrentIndex();
}

void LoadCadExportSettings(const CArchive2Node& root)
{
    GetCadExportProfiles().Load(root);
}

void SaveCadExportSettings()
{
    GetCadExportProfiles().SaveReporting(u"Error while attempting to store 3D export settings: %s");
}

S3DExportSettingsTolmir& AddCadExportProfile(const S3DExportSettingsTolmir* source)
{
    return GetCadExportProfiles().Add(source);
}

void SelectExportSettings(std::size_t index)
{
    GetCadExportProfiles().Select(index);
}
