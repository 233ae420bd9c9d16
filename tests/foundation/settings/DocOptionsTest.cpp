/*
 * Checks the fixed block that CDocOptions stores in a project file. The first test encodes a
 * hand-filled profile and compares offsets, so a moved field shows up at once. The second stores
 * the object through CArchive, finds the selected profile's block at the end of the stream, and
 * reads it back without any change to the profiles.
 */
#include "SettingsFixture.h"

#include "foundation/settings/DocOptions.h"
#include "platform/Archive.h"

#include <cstring>

namespace {

using DocOptionsTest = SettingsFolderTest;

// Copies the bytes because offsets such as 100 and 116 are not multiples of 8, so the block cannot
// be read through a double pointer. At least eight bytes must follow the offset.
double DoubleAt(const CDocOptions::Payload& block, std::size_t at)
{
    double d;
    std::memcpy(&d, block.data() + at, sizeof d); // the test runs little-endian
    return d;
}

TEST_F(DocOptionsTest, PayloadLayout)
{
    S3DExportSettingsTolmir p;
    // 0x104 is stored as 4. The symmetry value 0x10C below is cut in the same way to 0x0C, and
    // offset 10 stays 0.
    p.elements = 0x104; // only the low byte is kept
    p.precision = 3;
    p.delete_flash_area = true;
    p.delete_front_face = false;
    p.segment_displacement = 2;
    p.decimal_point = true;
    p.new_file = true;
    p.export_nurbs = false;
    p.export_solid = 1;
    p.symmetry = 0x10C;
    p.rotation_axis = true;
    p.rotate_contact = true;
    p.translate_contact = false;
    p.export_3d_boundary = true;
    p.minus_d2 = true;
    p.stl_export_ascii = true;
    p.flat_tool = false;
    p.use_data_reduce = true;
    p.displacement = 12.5;
    p.stl_sektol = 0.25;
    p.stl_trisize = 500.0;

    const CDocOptions::Payload block = CDocOptions::Encode(p);
    const std::vector<std::pair<std::size_t, std::uint8_t>> bytes = {
        {0, 4}, {1, 3}, {2, 1},  {3, 0},  {4, 2},  {5, 1},  {6, 1},  {7, 0},  {8, 1},  {9, 0x0C},
        {10, 0}, {11, 0}, {12, 1}, {13, 1}, {14, 0}, {15, 1}, {16, 1}, {17, 1}, {18, 0}, {19, 1}};
    for (const auto& [at, value] : bytes)
        EXPECT_EQ(block[at], value) << "offset " << at;
    // The gaps are part of the layout and must be zero. The three doubles fill 100 to 123, and the
    // rest of the block is zero again.
    for (std::size_t at = 20; at < 100; ++at)
        EXPECT_EQ(block[at], 0) << "offset " << at;
    EXPECT_EQ(DoubleAt(block, 100), 12.5);
    EXPECT_EQ(DoubleAt(block, 108), 0.25);
    EXPECT_EQ(DoubleAt(block, 116), 500.0);
    for (std::size_t at = 124; at < block.size(); ++at)
        EXPECT_EQ(block[at], 0) << "offset " << at;
}

TEST_F(DocOptionsTest, ProjectFileCarriesTheCurrentProfileAndReadingChangesNothing)
{
    CCadExportProfiles& profiles = GetCadExportProfiles();
    profiles.Add().symmetry = 6;
    // Selects the profile with symmetry 6, so a block taken from the first profile would not
    // match.
    profiles.Select(1);
    CEventManager::ProcessEvents();

    CArchive out(CArchive::store);
    CDocOptions options;
    out.WriteObject(&options);
    const std::vector<std::uint8_t> stored = out.Detach();
    ASSERT_GE(stored.size(), CDocOptions::kPayloadSize);
    const CDocOptions::Payload expected = CDocOptions::Encode(profiles.Profiles()[1]);
    // Compared from the end, because the archive may write its own object data ahead of the
    // payload.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored.end() - CDocOptions::kPayloadSize));

    // A copy, since auto drops a reference; comparing a reference with itself after reading would
    // prove nothing.
    const auto before = profiles.Profiles();
    CArchive in(std::span<const std::uint8_t>(stored.data(), stored.size()));
    const auto read = in.ReadOwnedObjectAs<CDocOptions>();
    EXPECT_NE(read, nullptr);
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_EQ(profiles.Profiles(), before);
}

} // namespace
