#include "AppFixture.h"

#include "app/core/AppStrings.h"
#include "app/core/UILanguages.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionInfo.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/settings/ViewSetups.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

using Strings = std::vector<std::string>;

const Strings kSettingsLines = {
    "Reading color setups.", "Reading view setups.", "Reading settings.", "Reading printer settings.",
    "Reading 3d export settings.", "Reading drawing export settings.", "Done reading configuration.",
};

Strings ExpectedLog(bool updateCheck)
{
    Strings lines = {"Tolmir started.", "AFX OLE initialized.", "Isoline Mode Parameter loaded."};
    lines.insert(lines.end(), kSettingsLines.begin(), kSettingsLines.end());
    for (const char* line : {"Archive data read.", "Language loaded.", "OnInitInstance() finished.",
                             "SetRegistryKey:Brunok finished.", "Document template initialized.", "MainFrame created.",
                             "MainFrame initialized."})
        lines.emplace_back(line);
    if (updateCheck)
        lines.emplace_back("Checked for new version.");
    return lines;
}

TEST_F(AppTest, StartUpRunsItsStepsInOrderAndEndsWithTheWelcomeLine)
{
    const struct {
        bool setting;
        bool checkRuns;
        const char* why;
    } kCases[] = {
        {true, true, "update check on"},
        {true, false, "update check on, but no check ran: nothing is logged as checked"},
        {false, false, "update check off"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        Reset();
        m_toolkit = CFakeToolkit();
        m_toolkit.updateCheckRuns = c.checkRuns;
        UpdateGlobalSettings([&c](SGlobalSettings& s) { s.update_check = c.setting; });
        CRecordingLogSink::Get().Take();

        ASSERT_TRUE(Start());
        EXPECT_EQ(CRecordingLogSink::Get().Take(), ExpectedLog(c.checkRuns));
        Strings calls = {"workspace", "frame", "command line", "show", "progress", "timer"};
        if (c.setting)
            calls.emplace_back("update check"); // and no network at all without it
        EXPECT_EQ(m_toolkit.calls, calls);
        const std::string welcome = FillPattern(u"Welcome to Tolmir %s.", GetProductVersion()).ToUtf8();
        EXPECT_EQ(m_toolkit.output, Strings{"12 " + welcome});
        EXPECT_EQ(GetScreenScale(), 1.25);
        m_run.reset();
    }
}

TEST_F(AppTest, FailingMainFrameEndsTheStartUpThere)
{
    m_toolkit.frameWorks = false;
    EXPECT_FALSE(Start());
    const Strings log = CRecordingLogSink::Get().Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Creating MainFrame failed.");
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("MainFrame created.")));
    EXPECT_EQ(m_toolkit.calls, (Strings{"workspace", "frame"}));
    EXPECT_TRUE(m_toolkit.output.empty());
}

TEST_F(AppTest, DamagedSettingsFileIsReportedOnceAndTheOthersAreRead)
{
    std::filesystem::create_directories(m_folders->ConfigFolder());
    {
        UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 2; });
        SaveGlobalSettings();
        ResetSettingsToStartValues();
        std::ofstream(m_folders->ConfigFolder() / "view_setups.dat") << "this is no settings file";
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(std::count_if(m_toolkit.calls.begin(), m_toolkit.calls.end(),
                            [](const std::string& c) { return c.starts_with("message"); }),
              1);
    EXPECT_THAT(m_toolkit.calls, ::testing::Contains("message 30049"));
    EXPECT_TRUE(std::filesystem::exists(m_folders->ConfigFolder() / "view_setups.dat.bak"));
    // The settings after the damaged file were still read: the language came from them.
    EXPECT_THAT(m_toolkit.calls, ::testing::Contains("languages de-DE,en-US,!x-sys-default-locale"));
    EXPECT_EQ(GetViewSetups().setups.size(), 4u);
}

TEST_F(AppTest, SettingsFolderThatIsAFileIsToldWithItsReasonAfterTheWelcomeAndDefaultsAreUsed)
{
    std::filesystem::create_directories(m_folders->ConfigFolder().parent_path());
    std::ofstream(m_folders->ConfigFolder()) << "in the way";
    ASSERT_TRUE(Start());
    const std::string text = "The settings folder " + m_folders->ConfigFolder().string() +
                             " cannot be used: Not a directory. Tolmir runs with the default settings, and settings "
                             "changed in this run will not be kept.";
    EXPECT_EQ(SettingsFolderMessage(m_folders->ConfigFolder().string(), "Not a directory").ToUtf8(), text);
    // Once, as a message with its text (no empty box, no bare string id) and on the output.
    EXPECT_EQ(std::count_if(m_toolkit.calls.begin(), m_toolkit.calls.end(),
                            [](const std::string& c) { return c.starts_with("message"); }),
              1);
    EXPECT_THAT(m_toolkit.calls, ::testing::Contains("message text warning: " + text));
    ASSERT_EQ(m_toolkit.output.size(), 2u);
    EXPECT_EQ(m_toolkit.output[1], "12 " + text);
    EXPECT_EQ(GetViewSetups().setups.size(), 4u);
}

TEST(SettingsFolderMessage, APercentSignInTheFolderStaysAsItIs)
{
    RegisterAppStrings();
    EXPECT_EQ(SettingsFolderMessage("/home/a%sb/.config/Tolmir", "Permission denied").ToUtf8(),
              "The settings folder /home/a%sb/.config/Tolmir cannot be used: Permission denied. Tolmir runs with the "
              "default settings, and settings changed in this run will not be kept.");
}

TEST_F(AppTest, InterfaceLanguageListFollowsTheSetting)
{
    const struct {
        std::int32_t language;
        const char* expected; // null: the system's languages stay
    } kCases[] = {
        {0, nullptr},
        {1, "languages en-US,!x-sys-default-locale"},
        {2, "languages de-DE,en-US,!x-sys-default-locale"},
        {7, "languages zh-CN,en-US,!x-sys-default-locale"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.language);
        Reset();
        m_toolkit = CFakeToolkit();
        UpdateGlobalSettings([&c](SGlobalSettings& s) { s.language = c.language; });
        ASSERT_TRUE(Start());
        m_run.reset();
        if (c.expected)
            EXPECT_THAT(m_toolkit.calls, ::testing::Contains(c.expected));
        else
            EXPECT_THAT(m_toolkit.calls, ::testing::Not(::testing::Contains(::testing::StartsWith("languages"))));
    }
}

TEST_F(AppTest, LanguageThatCannotBeSetIsReportedAndTheStartGoesOn)
{
    m_toolkit.languagesWork = false;
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 4; });
    ASSERT_TRUE(Start());
    EXPECT_THAT(m_toolkit.calls, ::testing::Contains("message 30491"));
}

TEST(UILanguages, CatalogNames)
{
    EXPECT_EQ(CatalogLanguageName("de-DE"), "de_DE");
    EXPECT_EQ(CatalogLanguageName("es-ES_tradnl"), "es_ES");
    EXPECT_EQ(CatalogLanguageName("zh-CN"), "zh_CN");
    EXPECT_TRUE(PreferredUILanguages(8).empty());
    EXPECT_TRUE(PreferredUILanguages(-1).empty());
}

} // namespace

namespace {

// Layers register their string tables from static initialisers; a program that links a layer
// without them shows empty message boxes.
TEST(StringTables, TheLayersTablesArePartOfTheProgram)
{
    for (std::uint32_t id : {IDS_ERROR_USER_FOLDER, IDS_ERROR_READ_SETTINGS, IDS_VIEW_CLASSIC}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(LoadResString(id).IsEmpty());
    }
}

} // namespace
