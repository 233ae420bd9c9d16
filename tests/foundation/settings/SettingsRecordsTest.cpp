// What each record reads from a stored node, above all the defaults of a key that is missing or
// stored with another type: they differ from the record's own defaults in places.
#include "SettingsFixture.h"

#include "foundation/StringTable.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/settings/Tridesign.h"
#include "foundation/settings/ViewSetups.h"

namespace {

class RecordsTest : public SettingsFolderTest {
protected:
    void SetUp() override
    {
        // This has to come first: Folder() goes through m_folders, which is null until the base
        // SetUp has made it.
        SettingsFolderTest::SetUp();
        std::filesystem::create_directories(Folder());
    }
};

// A node holding each key as a string, the type no reader of these records expects.
CArchive2Node WrongTypes(std::initializer_list<const char*> keys)
{
    // The text "1" would pass as a number or a flag if a reader converted strings. Defaults such
    // as 0 for the orientation show that it does not.
    CArchive2Node node;
    for (const char* key : keys)
        node.SetString(key, "1");
    return node;
}

TEST_F(RecordsTest, GlobalSettingsMissingKeys)
{
    // The values held before reading differ from the defaults expected below. That is how the test
    // tells a key that falls back to a fixed value (0.9 becomes 0.3) from one that keeps what is
    // held (sektol stays 0.5).
    SetGlobalSettings(SGlobalSettings{0.9f, 1, false, 3});
    SetGlobalTridesign(CTridesign(0.5, 50.0, 1.0, 4));
    SetImageExportSettings(SImageExportSettings{10, 20, 30, 1});

    CArchive2Node root = WrongTypes({"light_intensity", "cpecid_orientation", "update_check"});
    root.GetOrAddChild("tridesign") = WrongTypes({"sektol", "trisize", "tanangle", "submin"});
    root.GetOrAddChild("image_export") = WrongTypes({"width", "height", "fitcontent", "maxsize"});
    root.GetOrAddChild("iso_color") = WrongTypes({"line_mode", "color_limit", "gradient", "color_map",
                                                  "show_convex", "placement", "color_level"});
    // 99 is neither the stored text nor the start value 10, so the check on color_level shows that
    // a held iso-colour value is not kept.
    UpdateIsoColorSettings([](SIsoColorSettings& iso) { iso.color_level = 99; });
    ReadGlobalSettings(root);
    const SGlobalSettings g = GetGlobalSettings();

    // Plain keys fall back to fixed defaults ...
    EXPECT_EQ(g.light_intensity, 0.3f);
    EXPECT_EQ(g.editor_orientation, 0);
    EXPECT_TRUE(g.update_check);
    // ... the tessellation and image keys keep the values held ...
    EXPECT_EQ(GetGlobalTridesign().sektol, 0.5);
    EXPECT_EQ(GetGlobalTridesign().trisize, 50.0);
    EXPECT_EQ(GetGlobalTridesign().submin, 4);
    EXPECT_EQ(GetImageExportSettings().maxsize, 30);
    // ... a missing "language" child keeps the language ...
    EXPECT_EQ(g.language, 3);
    // ... and the iso-colour keys fall back to the start values.
    const SIsoColorSettings iso = GetIsoColorSettings();
    // A line_mode of the wrong type gives the start value 5. A number outside the range gives 4
    // instead, see IsoColourModeAndLimits.
    EXPECT_EQ((std::vector<std::int32_t>{iso.line_mode, iso.color_limit, iso.gradient, iso.color_map, iso.show_convex,
                                         iso.placement, iso.color_level}),
              (std::vector<std::int32_t>{5, 2, 0, 0, 2, 3, 10}));

    // Stored tessellation values are held to their lower bounds, NaN included.
    CArchive2Node tri;
    // NaN compares false with everything, so a check of the form "value below minimum" would let
    // it through; the reader has to end at 0.001 all the same. GetOrAddChild returns the same
    // child on each of these calls, so the three values land in one node.
    tri.GetOrAddChild("tridesign").SetDouble("sektol", std::numeric_limits<double>::quiet_NaN());
    tri.GetOrAddChild("tridesign").SetDouble("tanangle", 0.1);
    tri.GetOrAddChild("tridesign").SetInt("submin", 0);
    ReadGlobalSettings(tri);
    EXPECT_EQ(GetGlobalTridesign().sektol, 0.001);
    EXPECT_EQ(GetGlobalTridesign().tanangle, CTridesign::kMinTanangle);
    EXPECT_EQ(GetGlobalTridesign().submin, 1);
}

TEST_F(RecordsTest, LanguageByLocaleName)
{
    // Names must match exactly, case included: "de-DE" gives 2 but "de-de" gives 0. An unknown
    // name also gives 0, which differs from a missing "language" child, where the held language
    // stays.
    const std::vector<std::pair<const char*, std::int32_t>> cases = {
        {"de-DE", 2}, {"de-de", 0}, {"zh-CN", 7}, {"es-ES_tradnl", 5}, {"!x-sys-default-locale", 0}, {"xx", 0}};
    for (const auto& [name, language] : cases) {
        SCOPED_TRACE(name);
        // Set again for each case, so that a result of 0 shows the language was replaced and not
        // merely left alone.
        UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 4; });
        CArchive2Node root;
        root.GetOrAddChild("language").SetString("interface", name);
        ReadGlobalSettings(root);
        EXPECT_EQ(GetGlobalSettings().language, language);
    }
    // The opposite direction: the number 4 is written as its locale name.
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 4; });
    CArchive2Node written;
    WriteGlobalSettings(written);
    EXPECT_EQ(written.GetChild("language")->GetString("interface", ""), "fr-FR");
}

TEST_F(RecordsTest, IsoColourModeAndLimits)
{
    // Accepted modes run from 1 to 24, both ends included. 0 and 25 lie just outside and read as
    // 4, not as the nearest bound.
    for (const auto& [stored, read] : std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 4}, {25, 4}, {24, 24}, {1, 1}}) {
        CArchive2Node root;
        root.GetOrAddChild("iso_color").SetInt("line_mode", stored);
        ReadGlobalSettings(root);
        EXPECT_EQ(GetIsoColorSettings().line_mode, read) << stored;
    }

    // The children cover three cases: "height" (mode 9) with only a lower limit, "Height" with a
    // capital, and "reduction" (mode 8) with only its flag.
    CArchive2Node root;
    CArchive2Node& perMode = root.GetOrAddChild("iso_color").GetOrAddChild("per_mode");
    perMode.GetOrAddChild("height").SetDouble("min_value", 20.0); // no max_value, no top_down
    perMode.GetOrAddChild("Height").SetDouble("min_value", 99.0); // not a quantity key
    perMode.GetOrAddChild("reduction").SetBool("top_down", true);
    const auto before = GetIsoColorSettings().limits;
    ReadGlobalSettings(root);
    // 20 and not 99, since the key with the capital is not matched. The upper limit has no stored
    // value and is 200, so each limit is read on its own.
    EXPECT_EQ(GetIsoMin(9), 20.0);
    EXPECT_EQ(GetIsoMax(9), 200.0);
    EXPECT_TRUE(GetIsoModeSetting(8));
    EXPECT_EQ(GetIsoMin(8), 0.0);
    // The unknown key "Height" must not add an entry to the limits either.
    EXPECT_EQ(GetIsoColorSettings().limits.size(), before.size());

    // Written back: one child per quantity, the limits held.
    CArchive2Node written;
    WriteGlobalSettings(written);
    const CArchive2Node* out = written.GetChild("iso_color")->GetChild("per_mode");
    // 24 children, although only two quantities had anything stored: writing covers the quantities
    // whose values were never changed as well.
    EXPECT_EQ(out->Children().size(), 24u);
    EXPECT_EQ(out->GetChild("height")->GetDouble("min_value", 0), 20.0);
    EXPECT_TRUE(out->GetChild("reduction")->GetBool("top_down", false));
}

TEST_F(RecordsTest, PrintMarginsAreStoredUnderTheirNames)
{
    // Four different margins, so that two keys swapped in the writer would show up.
    SetPrintSettings(SPrintSettings{1, 2, 3, 4});
    SavePrintSettings();
    const CArchive2Node root = ReadFile("print_settings");
    EXPECT_EQ(root.GetInt("margin-left", 0), 1);
    EXPECT_EQ(root.GetInt("margin-right", 0), 2);
    EXPECT_EQ(root.GetInt("margin-top", 0), 3);
    EXPECT_EQ(root.GetInt("margin-bottom", 0), 4);

    // Left and top have the wrong type, right and bottom are missing. The margins 1 to 4 from
    // above are still held at this point, so the zeros below show that print margins do not keep
    // the held values as the image sizes do.
    WriteFile("print_settings", WrongTypes({"margin-left", "margin-top"}));
    LoadPrintSettings();
    EXPECT_EQ(GetPrintSettings().left, 0);
    EXPECT_EQ(GetPrintSettings().top, 0);
    EXPECT_EQ(GetPrintSettings().right, 0); // missing
}

TEST_F(RecordsTest, ColourSetupMissingKeys)
{
    CArchive2Node root;
    CArchive2Node& stored = root.GetOrAddChild("Mine");
    // Table entries without a key are not stored in the file, hence the test for null before
    // SetInt.
    for (const SColorDefault& d : ColorDefaults())
        if (d.key)
            stored.SetInt(d.key, 7); // an int is not a colour
    // The name given for the screen matches no stored setup, so loading gives the usage to nobody
    // and "Mine" is left with usage 0.
    root.SetString("screen", "Not there");
    ReadColorSetups(root);

    ASSERT_EQ(GetColorSetups().size(), 1u);
    const CColorSetup& setup = *GetColorSetups()[0];
    for (const SColorDefault& d : ColorDefaults()) {
        SCOPED_TRACE(d.id);
        // An entry with a key whose stored value cannot be used takes the table's "missing"
        // colour; an entry without a key takes its "screen" colour.
        EXPECT_EQ(setup.GetColor(d.id), d.key ? d.missing : d.screen);
    }
    EXPECT_EQ(setup.GetColor(1), 0x801010u);  // not the table's 0xF0F0F0
    EXPECT_EQ(setup.GetColor(30), 0xFF4010u);
    EXPECT_EQ(setup.GetColor(16), 0xFFFFFFu); // not an id of the table
    EXPECT_EQ(setup.GetFont(), MessageFontDesc());
    EXPECT_EQ(setup.GetUsage(), 0);
    EXPECT_EQ(&GetColorSetup(COLORSETUP_USAGE_SCREEN), &setup); // the first setup takes the usage

    // An empty font node gives zeros, not the message font. The setup above gets MessageFontDesc
    // because it has no font stored at all.
    const SFontDesc font = ReadFontSettings(CArchive2Node());
    EXPECT_EQ(font, (SFontDesc{0, 0, false, false, false, CString()}));
}

TEST_F(RecordsTest, ColourSetupList)
{
    // With an empty list, asking for the printer setup brings back both standard setups, not only
    // the one asked for.
    GetColorSetups().clear();
    EXPECT_EQ(GetColorSetup(COLORSETUP_USAGE_PRINTER).GetName(), CString(u"Printer"));
    EXPECT_EQ(GetColorSetups().size(), 2u);

    const CString unnamed = LoadResString(IDS_UNNAMED_COLOR_SETUP);
    // Equal names get a counter that starts at 1, so the second new setup is the one with " (1)".
    // The list is now Screen, Printer, the two unnamed setups and, after the next call, the copy
    // at index 4.
    EXPECT_EQ(AddColorSetup().GetName(), unnamed);
    EXPECT_EQ(AddColorSetup().GetName(), unnamed + u" (1)");
    // A copy takes over the contents under a new name but not the usage or the id, which belong to
    // one setup each.
    CColorSetup& copy = AddColorSetup(&GetColorSetup(COLORSETUP_USAGE_SCREEN));
    EXPECT_EQ(copy.GetName(), CString(u"Copy of Screen"));
    EXPECT_EQ(copy.GetUsage(), 0);
    EXPECT_NE(copy.GetId(), GetColorSetup(COLORSETUP_USAGE_SCREEN).GetId());

    // One setup holds a usage at a time: giving it to the copy takes it from the setup at index 0.
    SetColorSetupUsage(copy, COLORSETUP_USAGE_SCREEN);
    EXPECT_EQ(&GetColorSetup(COLORSETUP_USAGE_SCREEN), &copy);
    EXPECT_EQ(GetColorSetups()[0]->GetUsage(), 0);

    const std::int64_t id = copy.GetId();
    // Index 2 is the first unnamed setup, which stands before the copy, so the copy moves up in
    // the list. The list holds pointers, so the object itself does not move and the reference and
    // the id stay good. Index 10 is past the end and is refused.
    ASSERT_TRUE(RemoveColorSetup(2));
    EXPECT_EQ(CEntity::FromId(id), &copy); // setups stay where they are while others go
    EXPECT_FALSE(RemoveColorSetup(10));
}

TEST_F(RecordsTest, ViewSetupMissingKeys)
{
    SViewSetup read;
    read.name = u"Mine";
    ReadViewSetup(WrongTypes({"identifier", "extra_angle", "ref_dist", "show_ref", "ref_number", "tool_solid",
                              "tool_wire", "tool_flat", "tool_symmetry", "show_product", "product_solid",
                              "product_wire", "product_symmetry", "show_ic", "ic_same_pos", "ic_extra_angle"}),
                  read);
    // Fields not set here are expected to equal those of a fresh record. The name is not read from
    // the node, so it stays "Mine".
    SViewSetup expected;
    expected.name = u"Mine";
    expected.ref_dist = 50.0;
    expected.show_product = true;
    expected.product_wire = true;
    EXPECT_EQ(read, expected);

    // Without "identifier" a standard name gives the standard identifier.
    const std::vector<std::pair<std::uint32_t, std::int32_t>> names = {
        {IDS_VIEW_STANDARD, 1}, {IDS_VIEW_CLASSIC, 2}, {IDS_VIEW_PRODUCT, 3}, {IDS_VIEW_FLAT, 4}, {IDS_VIEW_SETUP, 0}};
    for (const auto& [nameId, identifier] : names) {
        SViewSetup v;
        // The name has to be set before reading, because the reader derives the identifier from
        // it. IDS_VIEW_SETUP is not one of the four standard names and gives 0.
        v.name = LoadResString(nameId);
        ReadViewSetup(CArchive2Node(), v);
        EXPECT_EQ(v.identifier, identifier);
    }

    // Both fields keep the low byte of what is stored: 257 is 0x101 and reads as 1, 258 is 0x102
    // and reads as 2.
    CArchive2Node wide;
    wide.SetInt("ref_number", 257);
    wide.SetDWord("ic_extra_angle", 258);
    ReadViewSetup(wide, read);
    EXPECT_EQ(read.ref_number, 1);
    EXPECT_EQ(read.ic_extra_angle, 2);
}

TEST_F(RecordsTest, ViewSetupsFileWithOneStandardNamedSetup)
{
    CArchive2Node root;
    root.GetOrAddChild(LoadResString(IDS_VIEW_STANDARD).ToUtf8()).SetBool("show_ref", false);
    root.SetInt("current_view_idx", 7);
    WriteFile("view_setups", root);
    // Loading comes before the defaults are added. The stored setup then counts as the standard
    // one with identifier 1, so only three more are added and its show_ref stays false.
    LoadViewSetups();
    CreateDefaultViewSetups();
    const auto& list = GetViewSetups();
    ASSERT_EQ(list.setups.size(), 4u);
    EXPECT_EQ(list.setups[0].identifier, 1);
    EXPECT_FALSE(list.setups[0].show_ref);
    // The stored index 7 is outside the list, so the first setup becomes current.
    EXPECT_EQ(list.current, 0u);
}

TEST_F(RecordsTest, CadExportProfileMissingKeys)
{
    CArchive2Node node = WrongTypes({"export_nurbs", "export_3d_boundary", "precision", "decimal_point",
                                     "use_data_reduce", "stl_export_ascii", "stl_sektol", "stl_trisize",
                                     "new_file", "delete_flash_area", "delete_front_face", "rotation_axis",
                                     "rotate_contact", "translate_contact", "minus_d2", "flat_tool", "elements",
                                     "export_solid", "segment_displacement", "displacement"});
    // Left out of the wrong-type keys above and stored properly, so one good value is seen to be
    // read among the bad ones.
    node.SetInt("symmetry", 3);
    S3DExportSettingsTolmir read;
    read.stl_sektol = 0.2; // the doubles keep the record's value
    ReadCadExportProfile(node, read);

    // Both flags set to false here are true neither by default of the reader nor through the
    // stored text "1". The other fields, apart from the two with values of their own, equal those
    // of a fresh record.
    S3DExportSettingsTolmir expected;
    expected.export_nurbs = false;
    expected.decimal_point = false;
    expected.stl_sektol = 0.2;
    expected.symmetry = 3;
    EXPECT_EQ(read, expected);

    // Ints that stand for flags or bytes.
    const std::vector<std::tuple<const char*, std::int32_t, std::function<std::int64_t(const S3DExportSettingsTolmir&)>>> cases = {
        {"rotation_axis", 256, [](const auto& p) { return p.rotation_axis; }},
        {"rotation_axis", 1, [](const auto& p) { return p.rotation_axis; }},
        {"precision", 5, [](const auto& p) { return p.precision; }},
        {"export_solid", 257, [](const auto& p) { return p.export_solid; }},
        {"elements", 7, [](const auto& p) { return p.elements; }},
    };
    // Matched to the cases by position, so a new case needs its value at the same place. 256 for
    // rotation_axis gives 0, where a plain test for nonzero would give 1, while 5 for precision
    // gives 1.
    const std::vector<std::int64_t> expectedValues = {0, 1, 1, 1, 7};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [key, stored, field] = cases[i];
        SCOPED_TRACE(key);
        // A new node and a new record for each case, since "rotation_axis" appears twice and must
        // not see the earlier value.
        CArchive2Node one;
        one.SetInt(key, stored);
        S3DExportSettingsTolmir p;
        ReadCadExportProfile(one, p);
        EXPECT_EQ(field(p), expectedValues[i]);
    }
}

TEST_F(RecordsTest, DrawingExportProfileMissingKeys)
{
    CArchive2Node node = WrongTypes({"iges_font", "degreesign", "entity_230", "splineconvert", "color_contour",
                                     "color_helpline", "color_dashed", "color_centerline", "color_annotation",
                                     "color_dimtext", "color_text", "color_hatch", "color_arcpoint"});
    for (const char* flag : {"use_drawing", "bem_in_part", "arcpoint", "show_previous_contour", "show_product_contour"})
        node.SetInt(flag, 1); // flags are bools in the file
    node.SetInt("name", 5);
    S2DexportSettings read;
    // These two held values are lost on reading, whereas current, set just below, survives because
    // it is not read from the profile's node.
    read.iges_font = 3;
    read.use_drawing = 1;
    read.current = false;
    Read2DExportSettings(node, read);

    S2DexportSettings expected;
    expected.name = LoadResString(IDS_UNNAMED_2D_EXPORT);
    expected.current = false;
    EXPECT_EQ(read, expected);

    // A stored profile is named by its child, whatever its "name" says.
    CArchive2Node root;
    root.GetOrAddChild("profiles").GetOrAddChild("B").SetString("name", "A");
    // Only one profile is stored, so index 3 is out of range and the current index becomes 0.
    root.SetInt("current", 3);
    LoadDrawingExportSettings(root);
    ASSERT_EQ(GetDrawingExportProfiles().GetCount(), 1u);
    EXPECT_EQ(GetDrawingExportProfiles().Profiles()[0].name, CString(u"B"));
    EXPECT_EQ(GetCurrentDrawingExportSettingsIndex(), 0u);
}

TEST_F(RecordsTest, OlderSettingsFileReplacesTheCurrentDrawingProfile)
{
    CArchive2Node root;
    CArchive2Node& old = root.GetOrAddChild("drawing_export");
    old.SetString("name", "Old");
    old.SetInt("color_text", 1);
    WriteFile("settings", root);
    // Adds a second profile that is not current, so the test can show that only the current one is
    // replaced: its color_text is still 5 below.
    AddDrawingExportProfile();
    LoadGlobalSettings();
    const auto& list = GetDrawingExportProfiles().Profiles();
    EXPECT_EQ(list[0].name, CString(u"Old"));
    EXPECT_EQ(list[0].color_text, 1);
    EXPECT_TRUE(list[0].current);
    EXPECT_EQ(list[1].color_text, 5);

    // Saving writes the file without the old child, so a later load does not replace the current
    // profile again.
    SaveGlobalSettings();
    EXPECT_EQ(ReadFile("settings").GetChild("drawing_export"), nullptr);
    EXPECT_NE(ReadFile("settings").GetChild("iso_color"), nullptr);
}

TEST_F(RecordsTest, ProfileListNamesAndSelection)
{
    CCadExportProfiles& list = GetCadExportProfiles();
    std::vector<std::pair<std::int32_t, std::uint64_t>> events;
    // The handler writes into events, which is declared before the token and so outlives it at the
    // end of the test.
    CEventHandlerToken token(CEventManager::AddHandler<CExportSettingsChangedEvent>(
        [&events](CExportSettingsChangedEvent* e) { events.emplace_back(e->m_nKind, e->m_nIndex); }));

    const CString copyName = u"Copy of Export Settings";
    EXPECT_EQ(AddCadExportProfile(&list.Profiles()[0]).name, copyName);
    EXPECT_EQ(AddCadExportProfile(&list.Profiles()[0]).name, copyName + u" (1)");
    // A copy of the current profile does not become current itself; that takes a call of
    // SelectExportSettings.
    EXPECT_FALSE(list.Profiles()[2].current);
    EXPECT_FALSE(list.Remove(0)); // the current profile stays
    // Profile 0 already has this name, so the renamed one gets " (1)". In the second rename the
    // profile's own entry is left out of the search, otherwise it would collide with itself.
    list.Rename(1, u"Export Settings");
    EXPECT_EQ(list.Profiles()[1].name, CString(u"Export Settings (1)"));
    list.Rename(1, u"Export Settings (1)"); // its own name: kept, not "... (1) (1)"
    EXPECT_EQ(list.Profiles()[1].name, CString(u"Export Settings (1)"));
    SelectExportSettings(2);
    SelectExportSettings(2); // already current: nothing
    SelectExportSettings(9); // outside: nothing
    // Possible now because profile 2 is current. With profile 0 gone the current one moves to
    // index 1.
    EXPECT_TRUE(list.Remove(0));
    CEventManager::ProcessEvents();
    EXPECT_EQ(GetCurrentExportSettingsIndex(), 1u);
    // Pairs of kind and index in call order: two adds (0), two renames (2), one selection (3), one
    // removal (1). The refused removal and the two selections without effect send nothing, while
    // renaming to the same name still does. Each index is the one at the time of the call, so the
    // selection reports 2 although that profile is at 1 by now.
    EXPECT_EQ(events, (std::vector<std::pair<std::int32_t, std::uint64_t>>{{0, 1}, {0, 2}, {2, 1}, {2, 1}, {3, 2}, {1, 0}}));

    // An emptied list does not stay empty: after asking for the current index it holds the default
    // profile again.
    list.Profiles().clear();
    EXPECT_EQ(GetCurrentExportSettingsIndex(), 0u);
    EXPECT_EQ(list.Profiles()[0].name, CString(u"Export Settings"));
}

} // namespace

namespace {

// The one-pass search of a profile list against the plain candidate-by-candidate one.
TEST_F(RecordsTest, UniqueNameAgreesWithThePlainSearch)
{
    // The names are pushed straight into the list, since adding or renaming through it would
    // change the ones that clash.
    CCadExportProfiles& list = GetCadExportProfiles();
    list.Profiles().clear();
    // Several names only look like a numbered "A": a leading zero, a letter after the digit, two
    // spaces, a minus sign. None of them may count as "A (2)" being taken. The last number is
    // larger than 64 bits can hold, so reading it must not wrap round to a small one.
    for (const char16_t* name : {u"A", u"A (1)", u"A (3)", u"A (02)", u"A (2x)", u"A  (2)", u"A (1) (1)", u"A (-2)",
                                 u"B", u"", u" (1)", u"A (99999999999999999999)"}) {
        S3DExportSettingsTolmir p;
        p.name = name;
        list.Profiles().push_back(p);
    }
    // kNoProfile matches no index, so every name counts. Leaving out index 0 frees "A", and
    // leaving out index 1 frees "A (1)", as when a profile is renamed to the name it has.
    for (std::size_t except : {CCadExportProfiles::kNoProfile, std::size_t{0}, std::size_t{1}})
        for (const char16_t* query : {u"A", u"A (1)", u"B", u"C", u"", u"A (2)", u"A (3)"}) {
            SCOPED_TRACE(CString(query).ToUtf8() + " except " + std::to_string(except));
            // For "A" with nothing left out, "A" and "A (1)" are taken and "A (2)" is the first
            // free name, although "A (3)" exists: the gap has to be filled and not skipped by
            // counting on from the highest number.
            const CString plain = MakeUniqueName(query, [&list, except](const CString& candidate) {
                for (std::size_t i = 0; i < list.GetCount(); ++i)
                    if (i != except && list.Profiles()[i].name == candidate)
                        return true;
                return false;
            });
            EXPECT_EQ(list.UniqueName(query, except), plain);
        }
}

} // namespace
