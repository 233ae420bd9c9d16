/*
 * Packs the current 3D export profile into a block of fixed size and layout for a project file.
 * Storing fetches the profile from the shared list and encodes it; loading only steps over the
 * block.
 */
#include "foundation/settings/DocOptions.h"

#include "platform/Archive.h"

#include <cstring>

IMPLEMENT_SERIAL(CDocOptions, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

void PutDouble(CDocOptions::Payload& block, std::size_t at, double v)
{
    // The shifts put the lowest byte first whatever the byte order of the machine: 1.0
    // (0x3FF0000000000000) ends with 0xF0 at `at` + 6 and 0x3F at `at` + 7.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}

} // namespace

CDocOptions::Payload CDocOptions::Encode(const S3DExportSettingsTolmir& p)
{
    // The braces zero the block, so the gaps (10, 11, 20 to 99 and 124 onwards) are written as
    // zeros.
    Payload block{};
    block[0] = static_cast<std::uint8_t>(p.elements);
    block[1] = p.precision;
    block[2] = p.delete_flash_area;
    block[3] = p.delete_front_face;
    block[4] = p.segment_displacement;
    block[5] = p.decimal_point;
    block[6] = p.new_file;
    block[7] = p.export_nurbs;
    block[8] = p.export_solid;
    block[9] = static_cast<std::uint8_t>(p.symmetry);
    block[12] = p.rotation_axis;
    block[13] = p.rotate_contact;
    block[14] = p.translate_contact;
    block[15] = p.export_3d_boundary;
    block[16] = p.minus_d2;
    block[17] = p.stl_export_ascii;
    block[18] = p.flat_tool;
    block[19] = p.use_data_reduce;
    PutDouble(block, 100, p.displacement);
    PutDouble(block, 108, p.stl_sektol);
    PutDouble(block, 116, p.stl_trisize);
    return block;
}

void CDocOptions::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CCadExportProfiles& profiles = GetCadExportProfiles();
        const Payload block = Encode(profiles.Profiles()[profiles.GetCurrentIndex()]);
        ar.Write(block.data(), block.size());
    } else {
        // All 500 bytes must be consumed, or whatever follows in the archive would be read from
        // the wrong place.
        Payload ignored;
        ar.ReadExact(ignored.data(), ignored.size());
    }
}
