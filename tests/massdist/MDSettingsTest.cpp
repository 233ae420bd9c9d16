// The settings profiles against a private settings folder.

#include "MassDistFixtures.h"
#include "ScopedUserFolders.h"

#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/settings/Archive2.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsStartup.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace mdtest;

namespace {

// Gives each test a settings folder of its own and a way to imitate program starts. The pointer
// lets SetUp create the folders and TearDown remove them at a fixed place in the order.
class MDProfiles : public MassDist {
protected:
    void SetUp() override
    {
        // The private folders come first, so that the resets and loads after them already work
        // with these and not with the user's own.
        m_folders = std::make_unique<ScopedUserFolders>();
        // Messages from loading are swallowed. TearDown takes the callback out again, as it is
        // shared with the tests that follow.
        SetOutputCallback([](std::int32_t, const CString&) {});
        ResetSettingsToStartValues();
        MassDist::SetUp();
    }
    void TearDown() override
    {
        // The base class handles the events still queued, so it runs while the private folder
        // exists. The folder goes last.
        MassDist::TearDown();
        ResetSettingsToStartValues();
        SetOutputCallback(nullptr);
        m_folders.reset();
    }

    // A start of the program with the mass-distribution file as the last one read.
    void Start()
    {
        // Events left from earlier steps are handled before the save handler is registered, so
        // they cannot cause a save. Resetting the profiles then imitates a new process, in which
        // only the file carries anything over. The final ProcessEvents delivers what the load
        // itself queued, now with the handler in place.
        CEventManager::ProcessEvents();
        GetMDProfiles().Reset();
        const SSettingsFileLoader more[] = {MassDisSettingsLoader()};
        LoadSettingsFiles([](std::uint32_t) {}, more);
        CEventHandlerToken save = AddMassDisSaveHandler();
        CEventManager::ProcessEvents();
    }

    // The stem must agree with the name given to SaveSettingsFile and LoadSettingsFile, which take
    // it without the extension.
    std::filesystem::path File() const { return m_folders->ConfigFolder() / "massdis_settings.dat"; }

    void WriteFile(const CArchive2Node& root)
    {
        std::filesystem::create_directories(m_folders->ConfigFolder());
        SaveSettingsFile(CString("massdis_settings"), root);
    }

    // Builds a stored profile whose name is the key of its node. Identifier 0 marks a user
    // profile, and the built-ins carry numbers from 1 upwards. The node is returned so that a test
    // can add further keys.
    static CArchive2Node& AddProfile(CArchive2Node& root, const char* name, std::int32_t identifier = 0)
    {
        CArchive2Node& node = root.GetOrAddChild("profiles").GetOrAddChild(name);
        node.SetInt("identifier", identifier);
        return node;
    }

    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const SMDdesc& p : GetMDProfiles().Profiles())
            names.push_back(p.name.ToUtf8());
        return names;
    }

    static std::string CurrentName() { return GetCurrentMDSettings().name.ToUtf8(); }

    std::unique_ptr<ScopedUserFolders> m_folders;
};

// The names in the order in which a first start lists them. "Rotational Symmetric", number 7, can
// be filled in by InitMassDisProfile but is not among those added at a start.
const std::vector<std::string> kBuiltIns = {"Long Part Auto Mode",  "Spineline Perpendicular",
                                            "Spineline Shortest Flow Line", "Scan Projects < 50mm",
                                            "Scan Projects > 50mm", "FEM Simulation"};

} // namespace

TEST_F(MDProfiles, FirstStartGivesTheSixBuiltInsWithTheFirstCurrentAndWritesThem)
{
    ASSERT_FALSE(std::filesystem::exists(File()));
    // The file as the start leaves it, before any change event is handled: it already names
    // profile 1 current, and the start-up default is gone from it.
    const SSettingsFileLoader more[] = {MassDisSettingsLoader()};
    // The loader is called directly instead of through Start, because Start would also process
    // events and could hide a file that was incomplete after the load.
    LoadSettingsFiles([](std::uint32_t) {}, more);
    EXPECT_EQ(Names(), kBuiltIns);
    EXPECT_EQ(GetCurrentMDSettingsIndex(), 0u);
    CArchive2Node written;
    ASSERT_TRUE(LoadSettingsFile(CString("massdis_settings"), written));
    const auto& stored = written.GetChild("profiles")->Children();
    ASSERT_EQ(stored.size(), 6u);
    auto current = stored.begin();
    // The stored index counts in the file's order, which is by name. "FEM Simulation" comes before
    // "Long Part Auto Mode", so the current profile has index 1 in the file although it has index
    // 0 in memory.
    std::advance(current, written.GetInt("current", -1));
    EXPECT_EQ(current->first, "Long Part Auto Mode");
    // A second start finds the same profile current (the file lists profiles by name).
    Start();
    EXPECT_EQ(Names().size(), 6u);
    EXPECT_EQ(CurrentName(), "Long Part Auto Mode");
    std::vector<std::int32_t> ids;
    for (const SMDdesc& p : GetMDProfiles().Profiles())
        ids.push_back(p.identifier);
    // After the second start the list follows the file's order by name, so the numbers are sorted
    // before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MDProfiles, UserProfilesGetTheBuiltInsAppendedAndKeepTheirCurrentIndex)
{
    CArchive2Node root;
    AddProfile(root, "A").SetInt("mode", 2);
    AddProfile(root, "B").SetDouble("first_radius", 7.5);
    root.SetInt("current", 1);
    WriteFile(root);
    Start();
    // User profiles stay in front and the built-ins go behind them, so the stored index 1 still
    // means B.
    std::vector<std::string> expected = {"A", "B"};
    expected.insert(expected.end(), kBuiltIns.begin(), kBuiltIns.end());
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(CurrentName(), "B");
    EXPECT_EQ(GetMDProfiles().Profiles()[0].mode, 2);
    EXPECT_EQ(GetMDProfiles().Profiles()[1].first_radius, 7.5);
    CArchive2Node saved;
    ASSERT_TRUE(LoadSettingsFile(CString("massdis_settings"), saved));
    // The two user profiles and the six built-ins are all in the file.
    EXPECT_EQ(saved.GetChild("profiles")->Children().size(), 8u);
}

TEST_F(MDProfiles, StoredValuesOfTheWrongKindOrIndexFallBack)
{
    CArchive2Node root;
    CArchive2Node& a = AddProfile(root, "A");
    a.SetDouble("mode", 2.0); // a double where an int belongs reads as the default
    a.SetInt("symmetry", 3);
    AddProfile(root, "B");
    AddProfile(root, "C");
    // The index is too large even for the nine profiles present once the six built-ins are added,
    // so the first profile becomes current.
    root.SetInt("current", 10);
    WriteFile(root);
    Start();
    EXPECT_EQ(CurrentName(), "A");
    EXPECT_EQ(GetMDProfiles().Profiles()[0].mode, 0);
    // The wrong kind of "mode" costs only that value. Other keys of the same node are still read.
    EXPECT_EQ(GetMDProfiles().Profiles()[0].symmetry, 3);
}

TEST_F(MDProfiles, ABuiltInNeverTakesTheNameOfAUserProfile)
{
    CArchive2Node root;
    // Mode 3 serves as a mark by which this profile can be found again when names and positions
    // have changed.
    AddProfile(root, "Long Part Auto Mode").SetInt("mode", 3); // a user profile, identifier 0
    root.SetInt("current", 0);
    WriteFile(root);
    Start();
    ASSERT_EQ(Names().size(), 7u);
    EXPECT_EQ(Names()[0], "Long Part Auto Mode");
    // The user's profile keeps its name and the built-in with number 1 gets another. Names are the
    // keys in the file, so two equal ones could not both be stored.
    EXPECT_NE(Names()[1], "Long Part Auto Mode");
    EXPECT_EQ(GetMDProfiles().Profiles()[1].identifier, 1);
    // Both survive a save and a start.
    Start();
    ASSERT_EQ(Names().size(), 7u);
    const auto& p = GetMDProfiles().Profiles();
    // Positions may differ after the second start, so both profiles are counted by their marks and
    // not looked up by index.
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const SMDdesc& d) { return d.mode == 3; }), 1);
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const SMDdesc& d) { return d.identifier == 1; }), 1);
}

TEST_F(MDProfiles, BuiltInRowsAndDefaults)
{
    SMDdesc d;
    EXPECT_EQ(d.name, CString("Unnamed mass distribution settings"));
    // These numbers lie on either side of the valid 1 to 7. For them the profile must stay as it
    // was, here with mode 2.
    for (std::int32_t id : {0, 8}) {
        SMDdesc same = d;
        same.mode = 2;
        InitMassDisProfile(same, id);
        EXPECT_EQ(same.mode, 2) << id;
    }
    SMDdesc p;
    p.current = 1;
    InitMassDisProfile(p, 6);
    EXPECT_EQ(p.current, 0);
    EXPECT_TRUE(p.filter_4 && p.shift_zero && p.auto_color);
    // The same object is filled again, so filter_4 from number 6 must be cleared explicitly.
    // Filling in a profile replaces earlier values and does not merge with them.
    InitMassDisProfile(p, 7);
    EXPECT_EQ(p.name, CString("Rotational Symmetric"));
    EXPECT_EQ(p.mode, 3);
    EXPECT_FALSE(p.filter_4);
    InitMassDisProfile(p, 4);
    EXPECT_EQ(p.scan_smax, 50.0);
    // Keys round trip through a node, identifier last.
    p.cs_type = 6;
    p.scan_convert = 2;
    CArchive2Node node;
    WriteMassDisProfile(node, p);
    SMDdesc back;
    ReadMassDisProfile(node, back);
    // The name is not among the keys of the node, because it is the node's own key in its parent.
    // It is set by hand so that the comparison covers the other fields.
    back.name = p.name;
    EXPECT_EQ(back, p);
}

TEST_F(MDProfiles, AddDeleteAndSelectPostTheirEvents)
{
    std::vector<std::pair<int, std::uint64_t>> events;
    CEventHandlerToken token(CEventManager::AddHandler<CMDSettingsChangedEvent>(
        [&events](CMDSettingsChangedEvent* e) { events.emplace_back(e->m_nKind, e->m_nIndex); }));
    SMDdesc& unnamed = AddMDSettingsProfile();
    EXPECT_EQ(unnamed.name, CString("Unnamed mass distribution setup"));
    EXPECT_EQ(unnamed.current, 0);
    // A copy is taken, since the profile it comes from lies in the list that the next call
    // extends.
    const SMDdesc source = GetMDProfiles().Profiles()[0];
    // The pattern is the foundation's string 30083 ("Copy of %s").
    const CString copyName = GetMDProfiles().UniqueName(FillPattern(LoadResString(IDS_COPY_OF), source.name));
    EXPECT_EQ(AddMDSettingsProfile(&source).name, copyName);
    EXPECT_FALSE(DeleteMDSettingsProfile(0)); // current
    EXPECT_FALSE(DeleteMDSettingsProfile(9));
    SelectMDSettings(2);
    SelectMDSettings(2); // already current: nothing
    EXPECT_TRUE(DeleteMDSettingsProfile(0));
    CEventManager::ProcessEvents();
    // Each pair is kind and index. The additions give (0, 1) and (0, 2), the selection (3, 2) and
    // the deletion (1, 0). The refused deletions and the repeated selection leave no entry.
    EXPECT_EQ(events, (std::vector<std::pair<int, std::uint64_t>>{{0, 1}, {0, 2}, {3, 2}, {1, 0}}));
    // The current profile was at 2, and deleting the one at 0 moved it down to 1.
    EXPECT_EQ(GetCurrentMDSettingsIndex(), 1u);
}

TEST_F(MDProfiles, PaletteGoesRoundAfterNineColours)
{
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < 11; ++i)
        colours.push_back(TakePaletteColor());
    EXPECT_EQ(colours[1], 0x0000FFu);
    EXPECT_EQ(colours[9], 0x000000u); // the 10th
    // Ten calls earlier the palette stood at its start, so this is entry 10 - 9 = 1 again, the
    // same as colours[1].
    EXPECT_EQ(colours[10], 0x0000FFu); // the 11th
}

TEST_F(MDProfiles, ApplyingAProfilePostProcessesANewCurve)
{
    CMassenverteilung md;
    md.InsertCurve(0, Curve(MDTYPE_USER, {{120, 1}, {200, 1}}, 120.0));
    // The reference is to the list's own profile, the current one here, so the flags set through
    // it take effect at the next ApplyProfileToCurve.
    SMDdesc& p = GetMDProfiles().Profiles()[0];
    p.filter_2 = true;
    p.shift_zero = true;
    md.ApplyProfileToCurve(0);
    const CMasListItem& c = md.Curves()[0];
    ASSERT_EQ(c.GetFilters().m_filters.size(), 1u);
    EXPECT_EQ(c.GetFilters().m_filters[0], CFilter(2.0, 0.0));
    // The curve began at 120, and shift_zero moves that start to 0.
    EXPECT_EQ(c.GetProperties().dStart, 0.0);
    EXPECT_EQ(c.GetProperties().nColor, 0u);
    p.filter_4 = true;
    p.auto_color = true;
    // Uses up the first colour. The curve then takes the second, 0x0000FF, which cannot be
    // mistaken for the 0 it already has.
    TakePaletteColor();
    md.ApplyProfileToCurve(0);
    EXPECT_EQ(c.GetFilters().m_filters.size(), 3u); // both flags: factor 8 in all
    EXPECT_EQ(c.GetProperties().nColor, 0x0000FFu);
}

TEST_F(MDProfiles, TheRecordCarriesTheCurrentProfilesValues)
{
    SMDdesc& p = GetMDProfiles().Profiles()[0];
    p.other_radius = 12.5;
    p.cs_type = 8;
    CMassenverteilung md;
    CArchive ar(CArchive::store);
    ar.WriteObject(&md);
    const auto& bytes = ar.GetData();
    ASSERT_GT(bytes.size(), 30u);
    // The tag is three 16-bit values and the 17 letters of the class name, so the record begins at
    // byte 23. Its first byte is checked as 1, the radius fills bytes 24 to 31, and the cs_type
    // follows at 32.
    const std::size_t at = 2 + 2 + 2 + std::string_view("CMassenverteilung").size(); // after the class tag
    EXPECT_EQ(bytes[at], 1);
    double radius = 0;
    std::memcpy(&radius, &bytes[at + 1], sizeof radius);
    EXPECT_EQ(radius, 12.5);
    EXPECT_EQ(bytes[at + 9], 8);
}

TEST(MDProfileNames, BuiltInProfilesAreShownInTheInterfaceLanguageUntilRenamed)
{
    SMDdesc builtIn;
    InitMassDisProfile(builtIn, 1);
    ASSERT_EQ(builtIn.name.ToUtf8(), "Long Part Auto Mode");
    // Replaces the text under the same id, which is how another interface language reaches the
    // table. The profile keeps its stored English name, and only the shown name changes.
    const SResString german[] = {{IDS_MD_PROFILE_LONG_AUTO, "Langteil Automatik"}};
    AddResStrings(german);
    EXPECT_EQ(MDProfileShownName(builtIn).ToUtf8(), "Langteil Automatik");
    // The identifier is still 1, so only the differing name tells that the user has renamed it.
    SMDdesc renamed = builtIn;
    renamed.name = CString("Long Part Auto Mode 2");
    EXPECT_EQ(MDProfileShownName(renamed).ToUtf8(), "Long Part Auto Mode 2");
    SMDdesc user; // a user profile may carry a built-in's name: it is the user's text
    user.identifier = 0;
    user.name = CString("Long Part Auto Mode");
    EXPECT_EQ(MDProfileShownName(user).ToUtf8(), "Long Part Auto Mode");
    // The string table is shared by the whole process, so the English text is put back. Otherwise
    // tests running later would see the German one.
    const SResString english[] = {{IDS_MD_PROFILE_LONG_AUTO, MassDisEnglishText(IDS_MD_PROFILE_LONG_AUTO)}};
    AddResStrings(english);
    EXPECT_EQ(MDProfileShownName(builtIn).ToUtf8(), "Long Part Auto Mode");
}
