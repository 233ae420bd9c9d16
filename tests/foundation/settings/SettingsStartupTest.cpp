#include "SettingsFixture.h"

#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/settings/ViewSetups.h"

#include <fstream>
#include <iterator>

namespace {

using StartupTest = SettingsFolderTest;

std::vector<std::string> ChildKeys(const CArchive2Node& node)
{
    std::vector<std::string> keys;
    for (const auto& [key, child] : node.Children())
        keys.push_back(key);
    return keys;
}

TEST_F(StartupTest, FirstStartWritesColorsAndViewSetupsOnly)
{
    EXPECT_TRUE(Restart().empty());
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"colors.dat", "view_setups.dat"}));

    const CArchive2Node colors = ReadFile("colors");
    EXPECT_EQ(ChildKeys(colors), (std::vector<std::string>{"Printer", "Screen"}));
    EXPECT_EQ(colors.GetString("screen", ""), "Screen");
    EXPECT_EQ(colors.GetString("printer", ""), "Printer");
    EXPECT_EQ(colors.GetChild("Screen")->GetDWord("background", 0), 0xF0F0F0u);
    EXPECT_EQ(colors.GetChild("Screen")->Values().size(), 22u);

    const CArchive2Node views = ReadFile("view_setups");
    EXPECT_EQ(ChildKeys(views),
              (std::vector<std::string>{"Classic view", "Flat view", "Product view", "Standard view"}));
    // The current setup is "Standard view": its place in the file's name order is stored.
    EXPECT_EQ(views.GetInt("current_view_idx", -1), 3);
    EXPECT_EQ(GetViewSetups().setups.size(), 4u);
    EXPECT_EQ(GetViewSetups().setups[GetViewSetups().current].identifier, 1);

    // The 2D export list holds its default profile: empty name, current.
    ASSERT_EQ(GetDrawingExportProfiles().GetCount(), 1u);
    EXPECT_TRUE(GetDrawingExportProfiles().Profiles()[0].name.IsEmpty());
    EXPECT_TRUE(GetDrawingExportProfiles().Profiles()[0].current);
}

TEST_F(StartupTest, CurrentEntryIsTheSameAfterRestart)
{
    Restart();
    // In memory the current entry comes last; by name it comes first.
    CCadExportProfiles& cad = GetCadExportProfiles();
    cad.Add();
    cad.Rename(1, u"Aaa");
    cad.Select(1);
    CDrawingExportProfiles& drawing = GetDrawingExportProfiles();
    drawing.Profiles()[0].name = u"Zzz";
    drawing.Add();
    drawing.Rename(1, u"Mmm");
    drawing.Select(1);
    SViewSetup mine;
    mine.SetDefaults();
    mine.name = u"A user view";
    SelectViewSetup(AddViewSetup(mine));
    {
        CSettingsSaveHandlers handlers;
        CEventManager::ProcessEvents();
    }

    Restart();
    EXPECT_EQ(cad.Profiles()[cad.GetCurrentIndex()].name, CString(u"Aaa"));
    EXPECT_EQ(drawing.Profiles()[drawing.GetCurrentIndex()].name, CString(u"Mmm"));
    EXPECT_EQ(GetViewSetups().setups[GetViewSetups().current].name, CString(u"A user view"));

    // Twice over: the standard setups added at start-up moved the in-memory order again.
    Restart();
    EXPECT_EQ(GetViewSetups().setups[GetViewSetups().current].name, CString(u"A user view"));
}

TEST_F(StartupTest, ColourEditsSurviveRestart)
{
    Restart();
    CColorSetup& screen = GetColorSetup(COLORSETUP_USAGE_SCREEN);
    screen.SetColor(1, 0x123456);
    SFontDesc font = screen.GetFont();
    font.face = u"Serif";
    font.height = -20;
    screen.SetFont(font);
    SaveColorSettingsFile(); // the colour page saves after each colour or font edit

    CColorSetup& mine = AddColorSetup(&screen);
    const std::int64_t mineId = mine.GetId();
    mine.SetName(u"B\u00fcro");
    mine.SetColor(30, 0x00FF00);
    SetColorSetupUsage(mine, COLORSETUP_USAGE_PRINTER);
    {
        CSettingsSaveHandlers handlers;
        CEventManager::PostEvent(std::make_unique<CColorSetupsChangedEvent>(mineId, CString(), CColorSetupsChangedEvent::KIND_USAGE));
        CEventManager::ProcessEvents();
    }

    Restart();
    ASSERT_EQ(GetColorSetups().size(), 3u);
    const CColorSetup& screenAgain = GetColorSetup(COLORSETUP_USAGE_SCREEN);
    EXPECT_EQ(screenAgain.GetName(), CString(u"Screen"));
    EXPECT_EQ(screenAgain.GetColor(1), 0x123456u);
    EXPECT_EQ(screenAgain.GetFont(), font);
    const CColorSetup& printer = GetColorSetup(COLORSETUP_USAGE_PRINTER);
    EXPECT_EQ(printer.GetName(), CString(u"B\u00fcro"));
    EXPECT_EQ(printer.GetColor(30), 0x00FF00u);
    EXPECT_EQ(printer.GetColor(11), 0x0000FFu); // colours without a key keep their defaults
}

TEST_F(StartupTest, DamagedFileIsKeptAndTheOthersStillLoad)
{
    Restart();
    SetPrintSettings(SPrintSettings{12, 0, 0, 0});
    SavePrintSettings();
    UpdateGlobalSettings([](SGlobalSettings& s) { s.editor_orientation = 1; });
    SaveGlobalSettings();
    GetCadExportProfiles().Profiles()[0].symmetry = 3;
    SaveCadExportSettings();

    const std::string garbage = "not a settings file";
    { std::ofstream(File("settings"), std::ios::binary) << garbage; }
    // The colours file comes first: damage it too, the rest must still be read.
    { std::ofstream(File("colors"), std::ios::binary) << "xx"; }

    EXPECT_EQ(Restart(), std::vector<std::uint32_t>{IDS_ERROR_READ_SETTINGS});
    EXPECT_EQ(GetPrintSettings().left, 12);
    EXPECT_EQ(GetCadExportProfiles().Profiles()[0].symmetry, 3);
    EXPECT_EQ(GetGlobalSettings().editor_orientation, 0);
    EXPECT_EQ(GetViewSetups().setups.size(), 4u);

    std::ifstream backup(Folder() / "settings.dat.bak", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), garbage);
    EXPECT_TRUE(std::filesystem::exists(Folder() / "colors.dat.bak"));
    // The damaged files were replaced by the values held, so the next start is quiet.
    EXPECT_EQ(ReadFile("settings").GetInt("cpecid_orientation", -1), 0);
    EXPECT_TRUE(Restart().empty());
    EXPECT_EQ(GetColorSetups().size(), 2u);
}

TEST_F(StartupTest, UnusableSettingsFolderIsReportedAndNothingIsRead)
{
    std::filesystem::create_directories(Folder().parent_path());
    { std::ofstream(Folder()) << "a file where the folder belongs"; }
    EXPECT_EQ(Restart(), std::vector<std::uint32_t>{IDS_ERROR_USER_FOLDER});
    EXPECT_EQ(GetViewSetups().setups.size(), 4u); // the standard setups exist all the same
    // The folder and the system's reason, for the message the user gets.
    const std::optional<SSettingsFolderProblem> problem = SettingsFolderProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->folder, Folder().string());
    EXPECT_EQ(problem->reason, std::make_error_code(std::errc::not_a_directory).message());

    std::filesystem::remove(Folder());
    EXPECT_TRUE(Restart().empty());
    EXPECT_FALSE(SettingsFolderProblem().has_value());
}

TEST_F(StartupTest, ProfileFileSelectsStoredCurrentAndAnnouncesEachProfile)
{
    CArchive2Node root;
    CArchive2Node& profiles = root.GetOrAddChild("profiles");
    profiles.GetOrAddChild("B").SetInt("symmetry", 6);
    profiles.GetOrAddChild("A");
    root.SetInt("current", 1);
    WriteFile("cad_export_settings", root);

    std::vector<std::pair<std::int32_t, std::uint64_t>> events;
    CEventHandlerToken token(CEventManager::AddHandler<CExportSettingsChangedEvent>(
        [&events](CExportSettingsChangedEvent* e) { events.emplace_back(e->m_nKind, e->m_nIndex); }));
    Restart();
    const auto& list = GetCadExportProfiles().Profiles();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, CString(u"A"));
    EXPECT_EQ(list[1].name, CString(u"B"));
    EXPECT_EQ(GetCurrentExportSettingsIndex(), 1u);
    EXPECT_EQ(events, (std::vector<std::pair<std::int32_t, std::uint64_t>>{{0, 0}, {0, 1}, {3, 1}}));
    // The handler wrote the file once per event; it still says B.
    EXPECT_EQ(ReadFile("cad_export_settings").GetInt("current", -1), 1);
}

TEST_F(StartupTest, RemovingAnEarlierViewSetupKeepsTheCurrentOne)
{
    Restart();
    SViewSetup extra;
    extra.SetDefaults();
    AddViewSetup(extra);
    SelectViewSetup(4);
    CSettingsSaveHandlers handlers;
    CEventManager::ProcessEvents();
    const CString current = GetViewSetups().setups[4].name;

    EXPECT_FALSE(RemoveViewSetup(4)); // never the current one
    EXPECT_TRUE(RemoveViewSetup(2));
    CEventManager::ProcessEvents();
    EXPECT_EQ(GetViewSetups().current, 3u);
    EXPECT_EQ(GetViewSetups().setups[3].name, current);
}

// Removals before the idle pass: the current index names the same setup at every moment, and
// the current setup cannot be removed in that window either.
TEST_F(StartupTest, ViewSetupRemovalsBeforeTheIdlePass)
{
    Restart();
    SViewSetup extra;
    extra.SetDefaults();
    AddViewSetup(extra);
    SelectViewSetup(4);
    CSettingsSaveHandlers handlers;
    CEventManager::ProcessEvents();
    const CString current = GetViewSetups().setups[4].name;

    EXPECT_TRUE(RemoveViewSetup(2));
    EXPECT_EQ(GetViewSetups().current, 3u);
    EXPECT_FALSE(RemoveViewSetup(3)); // the current setup, now one place forward
    EXPECT_TRUE(RemoveViewSetup(0));
    EXPECT_EQ(GetCurrentViewSetup()->name, current);
    CEventManager::ProcessEvents();
    ASSERT_EQ(GetViewSetups().setups.size(), 3u);
    EXPECT_EQ(GetViewSetups().current, 2u);
    EXPECT_EQ(GetCurrentViewSetup()->name, current);
    EXPECT_EQ(ReadFile("view_setups").GetInt("current_view_idx", -1), 2);

    // A removal that only posts its event (the list erased by hand) is followed by the handler.
    GetViewSetups().setups.erase(GetViewSetups().setups.begin());
    CEventManager::PostEvent(std::make_unique<CViewSetupsChangedEvent>(0, CViewSetupsChangedEvent::KIND_DELETED));
    EXPECT_EQ(GetCurrentViewSetupIndex(), 1u); // clamped into the list until then
    CEventManager::ProcessEvents();
    EXPECT_EQ(GetViewSetups().current, 1u);
    EXPECT_EQ(GetCurrentViewSetup()->name, current);

    GetViewSetups().setups.clear();
    EXPECT_EQ(GetCurrentViewSetup(), nullptr);
    EXPECT_EQ(GetCurrentViewSetupIndex(), 0u);
}

TEST_F(StartupTest, SaveFailuresAreReportedAndKeepTheValues)
{
    Restart();
    std::filesystem::remove_all(Folder());
    { std::ofstream(Folder()) << "the folder is gone"; }
    UpdateGlobalSettings([](SGlobalSettings& s) { s.update_check = false; });
    SaveGlobalSettings();
    SaveColorSettingsFile();
    SaveViewSetups();
    SaveCadExportSettings();
    SaveDrawingExportSettings();
    SavePrintSettings();
    ASSERT_EQ(m_output.size(), 6u);
    EXPECT_EQ(m_output[0], "Error while attempting to store project settings: An input/output error occured.");
    EXPECT_EQ(m_output[1], "Error while attempting to store color settings: An input/output error occured.");
    EXPECT_EQ(m_output[2], "Error while attempting to store view setups: An input/output error occured.");
    EXPECT_FALSE(GetGlobalSettings().update_check);
}

} // namespace
