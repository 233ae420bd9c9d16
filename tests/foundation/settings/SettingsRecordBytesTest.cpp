// The stored bytes of each settings record, built by hand from the key lists: every key with its
// type and value, whatever the code that writes them looks like. Reading the same bytes gives
// the record back, up to what the file cannot hold.
#include "ArchiveBytes.h"
#include "SettingsFixture.h"

#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/Tridesign.h"
#include "foundation/settings/ViewSetups.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One value of a node: its key, type code and payload.
struct SKeyBytes {
    std::string key;
    std::uint32_t type;
    Bytes payload;
};

// The value is widened as a signed number before it becomes eight bytes, so a negative one fills
// the upper half with ones: -20 is stored as 0xFFFFFFFFFFFFFFEC.
SKeyBytes Int(std::string key, std::int32_t v)
{
    return {std::move(key), 1, ArchiveBytes().u64(static_cast<std::uint64_t>(std::int64_t{v})).bytes};
}
// The payload is the bit pattern of the double, so no rounding takes place and the tests can
// compare values with EXPECT_EQ.
SKeyBytes Double(std::string key, double v)
{
    return {std::move(key), 2, ArchiveBytes().u64(std::bit_cast<std::uint64_t>(v)).bytes};
}
// A flag takes a single byte, while the number types take eight, so a key written as Int instead
// of Bool changes the length of the node too.
SKeyBytes Bool(std::string key, bool v)
{
    return {std::move(key), 3, Bytes{static_cast<std::uint8_t>(v ? 1 : 0)}};
}
// The payload starts with its own length: "Draw" gives the count 4 and then the four characters.
SKeyBytes Text(std::string key, std::string_view v)
{
    return {std::move(key), 4, ArchiveBytes().u32(static_cast<std::uint32_t>(v.size())).ascii(v).bytes};
}
// The argument is unsigned, so widening adds zeros: 0xFFFFFFFF is stored as 0x00000000FFFFFFFF,
// whereas Int of -1 gives eight bytes of 0xFF. The same 32 bits thus differ in payload as well as
// in type code.
SKeyBytes DWord(std::string key, std::uint32_t v)
{
    return {std::move(key), 6, ArchiveBytes().u64(v).bytes};
}

// A node of these values (stored in byte order of their keys) and children.
Bytes NodeBytes(std::vector<SKeyBytes> values, const std::vector<std::pair<std::string, Bytes>>& children = {})
{
    // Sorting here lets a test list its keys in any order. std::string compares byte by byte, so
    // "margin-bottom" goes before "margin-left" and an underscore counts like any other character.
    std::sort(values.begin(), values.end(), [](const SKeyBytes& a, const SKeyBytes& b) { return a.key < b.key; });
    ArchiveBytes out;
    out.u32(static_cast<std::uint32_t>(values.size()));
    for (const SKeyBytes& v : values) {
        out.u32(static_cast<std::uint32_t>(v.key.size())).ascii(v.key).u32(v.type);
        out.bytes.insert(out.bytes.end(), v.payload.begin(), v.payload.end());
    }
    // The child count is written even when it is zero. Children are not sorted as the values are:
    // they go out in the order given, so a caller has to list them in the order the writer stores
    // them, as "image_export", "language", "tridesign" below.
    out.u32(static_cast<std::uint32_t>(children.size()));
    for (const auto& [key, child] : children) {
        out.u32(static_cast<std::uint32_t>(key.size())).ascii(key);
        out.bytes.insert(out.bytes.end(), child.begin(), child.end());
    }
    return out.bytes;
}

// Gives the bytes of the bare node; the two words that start a settings file are not part of it,
// see PrintSettingsFile.
Bytes Encode(const CArchive2Node& node)
{
    Bytes out;
    CArchive2::WriteNode(out, node);
    return out;
}

// Reads hand-built bytes through the real reader, so a test can check reading without relying on
// the writer.
CArchive2Node Decode(const Bytes& bytes)
{
    CArchive2Node node;
    // ReadNode returns how many bytes it used. Requiring the full size catches a node that ends
    // early and leaves bytes over. EXPECT is needed because an ASSERT macro cannot be used in a
    // function that returns a value.
    EXPECT_EQ(CArchive2::ReadNode(bytes, node), bytes.size());
    return node;
}

// The node without one of its children.
CArchive2Node Without(const CArchive2Node& node, const std::string& child)
{
    // Builds a copy, so the node passed in keeps the child and a test can still look into it
    // afterwards. Only direct children are compared with the name; a deeper one of the same name
    // stays.
    CArchive2Node out;
    for (const auto& [key, value] : node.Values())
        out.GetOrAddValue(key) = value;
    for (const auto& [key, c] : node.Children())
        if (key != child)
            out.GetOrAddChild(key) = c;
    return out;
}

using RecordBytesTest = SettingsFolderTest;

TEST_F(RecordBytesTest, ViewSetup)
{
    SViewSetup v;
    v.name = u"Mine";
    v.identifier = 3;
    v.extra_angle = 0.5;
    v.ref_dist = 25.0;
    v.show_ref = false;
    // Above 127 on purpose: held in a signed byte this would come back as -56.
    v.ref_number = 200;
    v.tool_solid = true;
    v.tool_wire = false;
    v.tool_flat = true;
    // A negative value stored under a DWord key: the file holds 0xFFFFFFFF, and reading has to
    // turn that into -1 again.
    v.tool_symmetry = -1;
    v.show_product = true;
    v.product_solid = false;
    v.product_wire = true;
    v.product_symmetry = 6;
    v.show_ic = false;
    v.ic_same_pos = true;
    v.ic_extra_angle = 2;
    // The name has no key in this node, which is why the record read back below is given its name
    // beforehand.
    const Bytes golden = NodeBytes({
        Int("identifier", 3),
        Double("extra_angle", 0.5),
        Double("ref_dist", 25.0),
        Bool("show_ref", false),
        Int("ref_number", 200),
        Bool("tool_solid", true),
        Bool("tool_wire", false),
        Bool("tool_flat", true),
        DWord("tool_symmetry", 0xFFFFFFFFu),
        Bool("show_product", true),
        Bool("product_solid", false),
        Bool("product_wire", true),
        DWord("product_symmetry", 6),
        Bool("show_ic", false),
        Bool("ic_same_pos", true),
        DWord("ic_extra_angle", 2),
    });
    CArchive2Node node;
    WriteViewSetup(node, v);
    EXPECT_EQ(Encode(node), golden);

    SViewSetup back;
    back.name = u"Mine";
    ReadViewSetup(Decode(golden), back);
    EXPECT_EQ(back, v);
}

TEST_F(RecordBytesTest, CadExportProfile)
{
    S3DExportSettingsTolmir p;
    p.export_nurbs = false;
    p.export_3d_boundary = true;
    p.precision = 3;
    p.decimal_point = false;
    p.use_data_reduce = true;
    p.stl_export_ascii = true;
    p.stl_sektol = 0.25;
    p.stl_trisize = 500.0;
    p.name = u"P";
    p.new_file = true;
    p.delete_flash_area = false;
    p.delete_front_face = true;
    p.rotation_axis = true;
    p.rotate_contact = false;
    p.translate_contact = true;
    p.minus_d2 = false;
    p.flat_tool = true;
    // Bit 32 is set so that the record holds more than the file can: 4294967302 is written as 6.
    p.elements = (std::int64_t{1} << 32) + 6;
    p.export_solid = 1;
    p.symmetry = 9;
    p.segment_displacement = 2;
    p.displacement = 12.5;
    const Bytes golden = NodeBytes({
        Bool("export_nurbs", false),
        Bool("export_3d_boundary", true),
        Int("precision", 3),
        Bool("decimal_point", false),
        Bool("use_data_reduce", true),
        Bool("stl_export_ascii", true),
        Double("stl_sektol", 0.25),
        Double("stl_trisize", 500.0),
        Bool("new_file", true),
        Bool("delete_flash_area", false),
        Bool("delete_front_face", true),
        Int("rotation_axis", 1),
        Bool("rotate_contact", false),
        Bool("translate_contact", true),
        Bool("minus_d2", false),
        Bool("flat_tool", true),
        Int("elements", 6), // the low 32 bits
        Int("export_solid", 1),
        Int("symmetry", 9),
        Int("segment_displacement", 2),
        Double("displacement", 12.5),
    });
    CArchive2Node node;
    WriteCadExportProfile(node, p);
    EXPECT_EQ(Encode(node), golden);

    S3DExportSettingsTolmir back;
    back.name = u"P";
    ReadCadExportProfile(Decode(golden), back);
    // The bytes are already compared, so p can now be turned into what reading should give: the
    // upper half of elements is lost, and the stored 3 in precision comes back as 1.
    p.elements = 6;
    p.precision = 1; // read as a flag
    EXPECT_EQ(back, p);
}

TEST_F(RecordBytesTest, DrawingExportProfile)
{
    // The values follow the order of the record's fields. The second one, true, has no key in the
    // bytes below, so the fresh record must already hold it for the last comparison to pass. The
    // flags are numbers in the record but Bool in the file.
    const S2DexportSettings p{u"Draw", true, 3, 1, 0, 0, 1, 0, 1, 0, 1, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const Bytes golden = NodeBytes({
        Text("name", "Draw"),
        Int("iges_font", 3),
        Int("degreesign", 1),
        Int("entity_230", 0),
        Int("splineconvert", 0),
        Bool("use_drawing", true),
        Bool("bem_in_part", false),
        Bool("arcpoint", true),
        Bool("show_previous_contour", false),
        Bool("show_product_contour", true),
        Int("color_contour", 11),
        Int("color_helpline", 12),
        Int("color_dashed", 13),
        Int("color_centerline", 14),
        Int("color_annotation", 15),
        Int("color_dimtext", 16),
        Int("color_text", 17),
        Int("color_hatch", 18),
        Int("color_arcpoint", 19),
    });
    CArchive2Node node;
    Write2DExportSettings(node, p);
    EXPECT_EQ(Encode(node), golden);

    S2DexportSettings back;
    Read2DExportSettings(Decode(golden), back);
    EXPECT_EQ(back, p);
}

TEST_F(RecordBytesTest, GlobalSettings)
{
    // 0.75 is exact in a float, so widening it for the Double key gives 0.75 again; a value such
    // as 0.3f would not equal the double 0.3.
    SetGlobalSettings(SGlobalSettings{0.75f, 1, false, 3});
    SetGlobalTridesign(CTridesign(0.05, 200.0, 0.5, 3, TRIDESIGN_DEFAULT));
    SetImageExportSettings(SImageExportSettings{800, 600, 1024, 1});
    const Bytes golden = NodeBytes(
        {Double("light_intensity", 0.75), Int("cpecid_orientation", 1), Bool("update_check", false)},
        {{"image_export", NodeBytes({Int("width", 800), Int("height", 600), Int("fitcontent", 1), Int("maxsize", 1024)})},
         {"language", NodeBytes({Text("interface", "tr-TR")})},
         {"tridesign", NodeBytes({Double("sektol", 0.05), Double("trisize", 200.0), Double("tanangle", 0.5),
                                  Int("submin", 3)})}});
    // The root also gets an "iso_color" child. It is taken out here because IsoColourSettings
    // checks those bytes.
    CArchive2Node root;
    WriteGlobalSettings(root);
    EXPECT_EQ(Encode(Without(root, "iso_color")), golden);

    // Puts other values in place first, so that the checks below see what was read and not what
    // was set above.
    ResetGlobalSettings();
    ReadGlobalSettings(Decode(golden));
    EXPECT_EQ(GetGlobalSettings().light_intensity, 0.75f);
    EXPECT_EQ(GetGlobalSettings().editor_orientation, 1);
    EXPECT_FALSE(GetGlobalSettings().update_check);
    EXPECT_EQ(GetGlobalSettings().language, 3);
    const CTridesign design = GetGlobalTridesign();
    EXPECT_EQ(design.sektol, 0.05);
    EXPECT_EQ(design.trisize, 200.0);
    EXPECT_EQ(design.tanangle, 0.5);
    EXPECT_EQ(design.submin, 3);
    const SImageExportSettings image = GetImageExportSettings();
    EXPECT_EQ((std::vector<std::int32_t>{image.width, image.height, image.maxsize, image.fitcontent}),
              (std::vector<std::int32_t>{800, 600, 1024, 1}));
}

TEST_F(RecordBytesTest, IsoColourSettings)
{
    UpdateIsoColorSettings([](SIsoColorSettings& iso) {
        iso.line_mode = 9;
        iso.color_limit = 1;
        iso.gradient = 1;
        iso.color_map = 2;
        iso.show_convex = 0;
        iso.placement = 1;
        iso.color_level = 64;
    });
    // Mode 9 is the one stored under "height"; its limits and its top_down flag come from separate
    // setters but share one child node.
    SetIsoLimits(-2.5, 40.0, 9);
    SetIsoModeSetting(true, 9);
    const Bytes golden = NodeBytes({Int("line_mode", 9), Int("color_limit", 1), Int("gradient", 1), Int("color_map", 2),
                                    Int("show_convex", 0), Int("placement", 1), Int("color_level", 64)});
    const Bytes height = NodeBytes({Double("min_value", -2.5), Double("max_value", 40.0), Bool("top_down", true)});
    CArchive2Node node;
    WriteIsoColorSettings(node);
    // "per_mode" holds a child for each quantity, so it is cut off here and only the "height"
    // child is compared byte by byte.
    EXPECT_EQ(Encode(Without(node, "per_mode")), golden);
    const CArchive2Node* perMode = node.GetChild("per_mode");
    ASSERT_NE(perMode, nullptr);
    ASSERT_NE(perMode->GetChild("height"), nullptr);
    EXPECT_EQ(Encode(*perMode->GetChild("height")), height);

    ResetGlobalSettings();
    // The golden bytes have no children, so the height node is put in by hand at the place where
    // the reader looks for it.
    CArchive2Node back = Decode(golden);
    back.GetOrAddChild("per_mode").GetOrAddChild("height") = Decode(height);
    ReadIsoColorSettings(back);
    const SIsoColorSettings iso = GetIsoColorSettings();
    EXPECT_EQ((std::vector<std::int32_t>{iso.line_mode, iso.color_limit, iso.gradient, iso.color_map, iso.show_convex,
                                         iso.placement, iso.color_level}),
              (std::vector<std::int32_t>{9, 1, 1, 2, 0, 1, 64}));
    EXPECT_EQ(GetIsoMin(9), -2.5);
    EXPECT_EQ(GetIsoMax(9), 40.0);
    EXPECT_TRUE(GetIsoModeSetting(9));
}

TEST_F(RecordBytesTest, FontOfAColourSetup)
{
    const SFontDesc font{-20, 700, true, false, true, u"Sans"};
    const Bytes golden = NodeBytes({Int("height", -20), Int("weight", 700), Bool("italic", true),
                                    Bool("underline", false), Bool("strikeout", true), Text("face", "Sans")});
    CArchive2Node node;
    WriteFontSettings(node, font);
    EXPECT_EQ(Encode(node), golden);
    EXPECT_EQ(ReadFontSettings(Decode(golden)), font);
}

TEST_F(RecordBytesTest, PrintSettingsFile)
{
    // Made beforehand so that the save does not depend on the folder being there already.
    std::filesystem::create_directories(Folder());
    SetPrintSettings(SPrintSettings{1, 2, 3, -4});
    SavePrintSettings();
    const Bytes golden =
        ArchiveBytes()
            .u32(0x0020A1E4)
            .u32(0x00010000)
            .bytes;
    // A file is two 32-bit words followed directly by the root node, with no length between them.
    Bytes expected = golden;
    const Bytes root = NodeBytes({Int("margin-left", 1), Int("margin-right", 2), Int("margin-top", 3),
                                  Int("margin-bottom", -4)});
    expected.insert(expected.end(), root.begin(), root.end());
    // Binary mode keeps the bytes as they are on disk. If the file cannot be opened the range is
    // empty and the comparison fails.
    std::ifstream in(File("print_settings"), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), expected);

    // Clears the margins held in memory, so the values 1, 2, 3, -4 can only come from the file.
    SetPrintSettings(SPrintSettings{});
    LoadPrintSettings();
    const SPrintSettings back = GetPrintSettings();
    EXPECT_EQ((std::vector<std::int32_t>{back.left, back.right, back.top, back.bottom}),
              (std::vector<std::int32_t>{1, 2, 3, -4}));
}

} // namespace
