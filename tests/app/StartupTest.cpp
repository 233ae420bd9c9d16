/*
 * Drives the application's start-up against a fake toolkit and checks what it leaves behind: the
 * log lines, the recorded toolkit calls and the output text. The start-up tests prepare the
 * settings files or the fake first and then call Start(), because the start acts on both. Tests
 * that loop over several cases call Reset(), install a new fake and drop the run at the end, so
 * that no case sees the calls of the one before. The remaining tests need no running application:
 * they check language names, the string tables and message catalogs, for which a small writer
 * builds the binary file contents in memory.
 */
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
#include <unistd.h>
#include <unordered_map>

namespace {

using Strings = std::vector<std::string>;

// The block of lines logged while the configuration is read. The order counts, because the whole
// log is compared as one vector.
const Strings kSettingsLines = {
    "Reading color setups.", "Reading view setups.", "Reading settings.", "Reading printer settings.",
    "Reading 3d export settings.", "Reading drawing export settings.", "Reading mass distribution settings.",
    "Done reading configuration.",
};

// Builds the full log of a successful start in three parts: the lines before the settings are
// read, kSettingsLines, and the lines after them. The closing line about the new version is added
// only when a check really ran, so callers pass the fake's updateCheckRuns and not the setting.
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
    // The setting and the check are separate columns because they show in different places. The
    // setting decides whether the toolkit is asked to check at all, and checkRuns decides whether
    // the log says that it was done. The second case has the call without the log line.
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
        // The fake is replaced as well as the application state, since its list of calls grows
        // during a start and would otherwise still hold the previous case's calls.
        Reset();
        m_toolkit = CFakeToolkit();
        m_toolkit.updateCheckRuns = c.checkRuns;
        UpdateGlobalSettings([&c](SGlobalSettings& s) { s.update_check = c.setting; });
        // Take() is called for its side effect here: lines logged while the case was prepared must
        // not appear in the comparison with ExpectedLog.
        CRecordingLogSink::Get().Take();

        ASSERT_TRUE(Start());
        EXPECT_EQ(CRecordingLogSink::Get().Take(), ExpectedLog(c.checkRuns));
        Strings calls = {"workspace", "frame", "command line", "show", "progress", "timer"};
        if (c.setting)
            calls.emplace_back("update check"); // and no network at all without it
        // Comparing the whole vector also checks the order, and that no message box or language
        // call slipped in between.
        EXPECT_EQ(m_toolkit.calls, calls);
        const std::string welcome = FillPattern(u"Welcome to Tolmir %s.", GetProductVersion()).ToUtf8();
        EXPECT_EQ(m_toolkit.output, Strings{"12 " + welcome});
        EXPECT_EQ(GetScreenScale(), 1.25);
        // Ends this run before the next round resets the state and replaces the fake toolkit.
        m_run.reset();
    }
}

TEST_F(AppTest, FailingMainFrameEndsTheStartUpThere)
{
    m_toolkit.frameWorks = false;
    EXPECT_FALSE(Start());
    // Taken into a variable because the log is looked at three times, and a second Take() would
    // not return the same lines.
    const Strings log = CRecordingLogSink::Get().Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Creating MainFrame failed.");
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("MainFrame created.")));
    // The list stops at the frame: nothing after it, such as the command line, the timer or the
    // update check, may be reached once the frame has failed.
    EXPECT_EQ(m_toolkit.calls, (Strings{"workspace", "frame"}));
    EXPECT_TRUE(m_toolkit.output.empty());
}

TEST_F(AppTest, DamagedSettingsFileIsReportedOnceAndTheOthersAreRead)
{
    std::filesystem::create_directories(m_folders->ConfigFolder());
    {
        // Language 2 is saved to disk and then wiped from memory. When the start asks for German
        // later, the value can only have come from the file, which proves that reading went on
        // past the damaged one.
        UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 2; });
        SaveGlobalSettings();
        ResetSettingsToStartValues();
        // Written after SaveGlobalSettings(), so that saving cannot replace the damaged text.
        std::ofstream(m_folders->ConfigFolder() / "view_setups.dat") << "this is no settings file";
    }
    ASSERT_TRUE(Start());
    // Matches on the prefix, so message boxes given by id and those given by text are both
    // counted.
    EXPECT_EQ(std::count_if(m_toolkit.calls.begin(), m_toolkit.calls.end(),
                            [](const std::string& c) { return c.starts_with("message"); }),
              1);
    EXPECT_THAT(m_toolkit.calls, ::testing::Contains("message 30049"));
    EXPECT_TRUE(std::filesystem::exists(m_folders->ConfigFolder() / "view_setups.dat.bak"));
    // The settings after the damaged file were still read: the language came from them.
    EXPECT_THAT(m_toolkit.calls, ::testing::Contains("languages de-DE,en-US,!x-sys-default-locale"));
    // The same count as in the test with an unusable settings folder, where the defaults are in
    // use: a damaged file leads to the default setups, not to an empty list.
    EXPECT_EQ(GetViewSetups().setups.size(), 4u);
}

TEST_F(AppTest, SettingsFolderThatIsAFileIsToldWithItsReasonAfterTheWelcomeAndDefaultsAreUsed)
{
    // Only the parent is created. The path of the settings folder itself must stay free, because
    // the next line puts a plain file there, and that is what makes the system report "Not a
    // directory".
    std::filesystem::create_directories(m_folders->ConfigFolder().parent_path());
    std::ofstream(m_folders->ConfigFolder()) << "in the way";
    ASSERT_TRUE(Start());
    const std::string text = "The settings folder " + m_folders->ConfigFolder().string() +
                             " cannot be used: Not a directory. Tolmir runs with the default settings, and settings "
                             "changed in this run will not be kept.";
    // Ties the helper to the start-up: the same text is expected from SettingsFolderMessage() here
    // and from the recorded toolkit calls below.
    EXPECT_EQ(SettingsFolderMessage(m_folders->ConfigFolder().string(), "Not a directory").ToUtf8(), text);
    // Once, as a message with its text (no empty box, no bare string id) and on the output.
    EXPECT_EQ(std::count_if(m_toolkit.calls.begin(), m_toolkit.calls.end(),
                            [](const std::string& c) { return c.starts_with("message"); }),
              1);
    EXPECT_THAT(m_toolkit.calls, ::testing::Contains("message text warning: " + text));
    // The first entry is the welcome line, so the warning has to be the second.
    ASSERT_EQ(m_toolkit.output.size(), 2u);
    EXPECT_EQ(m_toolkit.output[1], "12 " + text);
    EXPECT_EQ(GetViewSetups().setups.size(), 4u);
}

TEST(SettingsFolderMessage, APercentSignInTheFolderStaysAsItIs)
{
    // No start-up runs in this test, so the strings are registered here before the message is
    // built.
    RegisterAppStrings();
    EXPECT_EQ(SettingsFolderMessage("/home/a%sb/.config/Tolmir", "Permission denied").ToUtf8(),
              "The settings folder /home/a%sb/.config/Tolmir cannot be used: Permission denied. Tolmir runs with the "
              "default settings, and settings changed in this run will not be kept.");
}

TEST_F(AppTest, InterfaceLanguageListFollowsTheSetting)
{
    // Except for English itself, the expected lists name the chosen language first, then en-US as
    // a fallback, then the marked system default. Setting 0 must make no such call at all, which
    // is why its entry is null and not an empty list.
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
        // The recorded calls stay available after the run has ended, because they belong to the
        // fake toolkit and not to the run.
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
    // The result is still true: a refused language costs a message, not the start.
    ASSERT_TRUE(Start());
    EXPECT_THAT(m_toolkit.calls, ::testing::Contains("message 30491"));
}

TEST(UILanguages, CatalogNames)
{
    EXPECT_EQ(CatalogLanguageName("de-DE"), "de_DE");
    // The sort suffix after the second part is dropped, and the hyphen becomes an underscore.
    EXPECT_EQ(CatalogLanguageName("es-ES_tradnl"), "es_ES");
    EXPECT_EQ(CatalogLanguageName("zh-CN"), "zh_CN");
    // Numbers on either side of the known languages give an empty list, which
    // ChooseCatalogLanguage() below answers with English.
    EXPECT_TRUE(PreferredUILanguages(8).empty());
    EXPECT_TRUE(PreferredUILanguages(-1).empty());
}

// A compiled catalog as msgfmt writes it: the header entry, then the texts sorted.
std::string CatalogBytes(const std::vector<std::pair<std::string, std::string>>& texts)
{
    // Appends a number as four bytes, lowest first, whatever the byte order of the machine: 28
    // becomes 1C 00 00 00.
    const auto u32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
    };
    const std::uint32_t n = static_cast<std::uint32_t>(texts.size());
    std::string head, tables, strings;
    u32(head, 0x950412DEu);
    u32(head, 0);
    u32(head, n);
    u32(head, 28);
    u32(head, 28 + 8 * n);
    u32(head, 0);
    u32(head, 0);
    // File position of the first string: the 28-byte header plus two tables of n entries with 8
    // bytes each. For the four entries used below this is 28 + 64 = 92.
    std::uint32_t at = 28 + 16 * n;
    std::string originals, translations;
    for (const auto& [english, shown] : texts) {
        // The stored length leaves out the closing zero byte, though that byte is written and
        // moves the next offset. With four entries, the empty first text sits at 92 and "Open" at
        // 93.
        u32(originals, static_cast<std::uint32_t>(english.size()));
        u32(originals, at + static_cast<std::uint32_t>(strings.size()));
        strings += english + '\0';
    }
    // A second pass, because all the English texts come before the translations. The offsets
    // continue from the size that strings has reached by now.
    for (const auto& [english, shown] : texts) {
        u32(translations, static_cast<std::uint32_t>(shown.size()));
        u32(translations, at + static_cast<std::uint32_t>(strings.size()));
        strings += shown + '\0';
    }
    return head + originals + translations + strings;
}

TEST(UILanguages, CatalogsAreReadWithinTheirBoundsAndChooseTheLanguage)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tolmir-catalogs-" + std::to_string(::getpid()));
    const std::filesystem::path de = folder / "de" / "LC_MESSAGES" / "tolmir.mo";
    std::filesystem::create_directories(de.parent_path());
    // The texts are in byte order: empty, then capital O, then f, then m. The plural entry has
    // zero bytes inside, so its lengths are given explicitly (4 + 1 + 5 = 10 and 5 + 1 + 7 = 13);
    // without them the strings would end at the first zero.
    const std::string bytes = CatalogBytes({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                            {"Open", "Öffnen"},
                                            {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)},
                                            {"menu\x04Open", "Öffnen…"}});
    std::ofstream(de, std::ios::binary) << bytes;
    const auto texts = ReadCatalog(de.string());
    // Of the four entries only the plain one is returned. The header, the plural forms and the
    // entry with a menu context are left out.
    EXPECT_EQ(texts, (std::unordered_map<std::string, std::string>{{"Open", "Öffnen"}}));

    // German has a catalog; French has none and English needs none: both are English.
    EXPECT_EQ(ChooseCatalogLanguage(PreferredUILanguages(2), folder.string(), "tolmir"), "de");
    EXPECT_EQ(ChooseCatalogLanguage(PreferredUILanguages(4), folder.string(), "tolmir"), "en");
    EXPECT_EQ(ChooseCatalogLanguage(PreferredUILanguages(1), folder.string(), "tolmir"), "en");
    EXPECT_EQ(ChooseCatalogLanguage({}, folder.string(), "tolmir"), "en");

    // Cut anywhere, or with offsets beyond its end, a catalog gives what lies within it.
    for (std::size_t size = 0; size < bytes.size(); size += 3) {
        // The lengths go up in steps of three. The limit is one text because a whole catalog gives
        // only "Open"; a cut one may give that or nothing.
        std::ofstream(de, std::ios::binary | std::ios::trunc) << bytes.substr(0, size);
        EXPECT_LE(ReadCatalog(de.string()).size(), 1u) << size;
    }
    std::string far = bytes;
    // The translation table starts at 28 + 32 = 60, its entry for "Open" at 68, and the offset
    // takes that entry's last four bytes. Index 75 is the highest of them, so the offset grows
    // beyond two thousand million.
    far[28 + 8 * 4 + 8 + 7] = '\x7F'; // the offset of "Open"'s translation, far beyond the end
    std::ofstream(de, std::ios::binary | std::ios::trunc) << far;
    EXPECT_TRUE(ReadCatalog(de.string()).empty());
    EXPECT_TRUE(ReadCatalog((folder / "missing.mo").string()).empty());
    std::filesystem::remove_all(folder);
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
