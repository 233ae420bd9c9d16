// The shell as a newcomer meets it: what a command can do is visible before it is clicked,
// closed panes come back, every tool has an icon and help, broken surroundings are told
// plainly, and the program's own command line and display check (in a child process).
#include "ChildProgram.h"
#include "GuiFixture.h"

#include "app/core/AppStrings.h"
#include "app/core/CommandIcons.h"
#include "app/core/CommandLine.h"
#include "app/wx/OutputWnd.h"
#include "app/wx/WxText.h"
#include "foundation/Output.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/SettingsStrings.h"

#include <gmock/gmock.h>

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/filehistory.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

using ShellGui = GuiTest;

// Dereferences the frame pointer unchecked. After Close() MainFrame() is null, so this and the
// helpers built on it may run only while the application is started, that is between Start() and
// Close().
CMainFrame& ShellFrame()
{
    return *wxGetApp().MainFrame();
}

// Toolkit calls such as FindItem, FindTool and GetToolEnabled take the id returned here, while
// SendCommand and the Commands() table take the plain command number. CommandFromToolkitId goes
// the other way.
int W(std::int32_t command)
{
    return ToolkitCommandId(command);
}

// Walks depth first. An item that opens a submenu is not passed to `visit` itself, since it stands
// for the menu below it and not for a command.
void ForEachCommandItem(wxMenu* menu, const std::function<void(wxMenuItem*)>& visit)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu())
            ForEachCommandItem(item->GetSubMenu(), visit);
        else
            visit(item);
    }
}

// Gives null when the menu bar has no item for the command, so tests assert on the result before
// they use it where an item might be absent.
wxMenuItem* MenuItem(std::int32_t command)
{
    return ShellFrame().GetMenuBar()->FindItem(W(command));
}

// Copies the lines into a vector so that gmock's container matchers can search them. Contains()
// then compares whole lines, not parts of them.
std::vector<CString> ApplicationLines()
{
    const COutputLines& lines = ShellFrame().OutputPane()->List(OUTPUT_APPLICATION)->Lines();
    std::vector<CString> all;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        all.push_back(lines.Line(i));
    return all;
}

// Checks the menu bar from both sides: an enabled item needs an entry in the command table, and a
// disabled item needs a command the table reports as disabled. Has() and IsEnabled() differ,
// because a command may have a handler and still be off for the moment.
TEST_F(ShellGui, EveryMenuItemHasAHandlerOrIsDisabled)
{
    // With a file in the history the menu has an item for wxID_FILE1, which the second list below
    // expects to find enabled.
    App().Workspace().RecentFiles().AddFileToHistory("/projects/plan.prj");
    // Brings the item states up to date now. Without it the loop could read states from before the
    // history entry was added.
    ShellFrame().GetMenuBar()->UpdateMenus();
    int enabled = 0;
    int disabled = 0;
    for (size_t i = 0; i < ShellFrame().GetMenuBar()->GetMenuCount(); ++i)
        ForEachCommandItem(ShellFrame().GetMenuBar()->GetMenu(i), [&](wxMenuItem* item) {
            // Menu items carry toolkit ids, so the id is turned back before the command table is
            // asked.
            const std::int32_t command = CommandFromToolkitId(item->GetId());
            if (item->IsEnabled()) {
                ++enabled;
                EXPECT_TRUE(ShellFrame().Commands().Has(command)) << item->GetItemLabelText() << " " << command;
            } else {
                ++disabled;
                EXPECT_FALSE(ShellFrame().Commands().IsEnabled(command)) << item->GetItemLabelText();
            }
        });
    // Both counts must be above zero, or the loop would pass without having tested one of its two
    // branches.
    EXPECT_GT(enabled, 0);
    EXPECT_GT(disabled, 0);

    // What waits for the document, the views and the settings pages.
    // Save, Undo and Redo wait for an open project.
    for (std::int32_t command : {ID_FILE_SAVE, ID_FILE_PRINT, ID_FILE_PRINT_SETUP, ID_EDIT_UNDO,
                                 ID_EDIT_REDO, ID_EDIT_COPY, ID_EDIT_PASTE}) {
        wxMenuItem* item = MenuItem(command);
        ASSERT_NE(item, nullptr) << command;
        EXPECT_FALSE(item->IsEnabled()) << item->GetItemLabelText();
    }
    // The braces around wxID_FILE1 convert the toolkit's enumerator, because a braced list in a
    // range-for needs elements of one type. The first toolbar and the first window size stand for
    // their groups.
    for (std::int32_t command : {ID_FILE_NEW, ID_FILE_OPEN, std::int32_t{wxID_FILE1}, ID_APP_EXIT, ID_APP_ABOUT, ID_RESET_WORKSPACE, ID_VIEW_EXPLORER, ID_VIEW_OUTPUT,
                                 ID_VIEW_EDITOR, MainFrameToolbars()[0].viewCommand, WindowSizePresets()[0].command,
                                 ID_CHECK_UPDATES, ID_VIEW_CAPTION_BAR, ID_SETTINGS}) {
        wxMenuItem* item = MenuItem(command);
        ASSERT_NE(item, nullptr) << command;
        EXPECT_TRUE(item->IsEnabled()) << item->GetItemLabelText();
    }

    // A disabled command that arrives anyway (a shortcut) does nothing: no page setup dialog.
    const size_t windows = wxTopLevelWindows.GetCount();
    // Sent directly, past the greyed menu item. A dialog would be one more top-level window, hence
    // the count before and after.
    SendCommand(ID_FILE_PRINT_SETUP);
    Pump(50);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
}

// ID_FILE_NEW already has a handler in a started shell. The test expects the added one to run once
// per command, and expects a single Remove() to leave the command with no handler at all.
TEST_F(ShellGui, AHandlerAddedLaterEnablesItsCommand)
{
    int runs = 0;
    ShellFrame().Commands().Add(ID_FILE_NEW, [&runs](std::int32_t) { ++runs; });
    ShellFrame().GetMenuBar()->UpdateMenus();
    EXPECT_TRUE(MenuItem(ID_FILE_NEW)->IsEnabled());
    SendCommand(ID_FILE_NEW);
    EXPECT_EQ(runs, 1);
    // UpdateMenus() refreshes the menu bar at once, but a toolbar takes its state in idle time, so
    // the button has to be waited for.
    ASSERT_TRUE(PumpUntil([] { return ShellFrame().Toolbar(129)->GetToolEnabled(W(ID_FILE_NEW)); }));

    // The handler refers to the local `runs`, so it has to leave the table before this test
    // returns.
    ShellFrame().Commands().Remove(ID_FILE_NEW);
    ShellFrame().GetMenuBar()->UpdateMenus();
    EXPECT_FALSE(MenuItem(ID_FILE_NEW)->IsEnabled());
}

// Builds the list's popup menu without showing it. UpdateUI(list) sends the update events to the
// list first; one it left unhandled would travel up through its parent windows, where the item
// could be switched off.
TEST_F(ShellGui, OutputContextMenuKeepsItsOwnCommands)
{
    COutputList* list = ShellFrame().OutputPane()->List(OUTPUT_APPLICATION);
    wxMenu menu;
    list->BuildContextMenu(menu);
    menu.UpdateUI(list);
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (!item->IsSeparator()) {
            EXPECT_TRUE(item->IsEnabled()) << item->GetItemLabelText();
        }
    }
}

TEST_F(ShellGui, EveryToolHasAnIconAHelpTextAndTheStateOfItsCommand)
{
    // The toolbars take their state in idle time.
    Pump(200);
    // Buttons that do nothing but open a drop-down menu. They may have no enabled command of their
    // own and still have to be clickable, which the last check of the loop allows for.
    std::set<std::int32_t> menuOnly;
    for (const SDropDownDesc& d : MainFrameDropDowns())
        if (d.kind == EDropDownKind::menuOnly)
            menuOnly.insert(d.button);
    for (const SToolbarDesc& desc : MainFrameToolbars()) {
        wxAuiToolBar* bar = ShellFrame().Toolbar(desc.windowId);
        // Starts empty for each toolbar, so icons have to differ within one bar, while two bars
        // may share an icon.
        std::vector<std::pair<std::int32_t, wxImage>> images;
        for (std::int32_t button : desc.buttons) {
            SCOPED_TRACE(button);
            // The lookup is by toolkit id. A missing tool ends the test here, because the lines
            // below dereference the pointer.
            wxAuiToolBarItem* tool = bar->FindTool(W(button));
            ASSERT_NE(tool, nullptr);
            const SCommandIcon* icon = FindCommandIcon(button);
            ASSERT_NE(icon, nullptr);
            // A null themeIcon means the icon has no counterpart in the icon theme, so there is
            // nothing to look up.
            if (icon->themeIcon) { // the icon theme is installed and has it
                EXPECT_TRUE(wxArtProvider::GetBitmapBundle(icon->themeIcon, wxART_TOOLBAR, wxSize(16, 16)).IsOk())
                    << icon->themeIcon;
            }
            const wxBitmap bitmap = tool->GetBitmapBundle().GetBitmap(wxSize(16, 16));
            ASSERT_TRUE(bitmap.IsOk());
            EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16));
            // Drawn at twice the size for a HiDPI screen, not scaled up from 16 pixels.
            EXPECT_EQ(tool->GetBitmapBundle().GetBitmap(wxSize(32, 32)).GetSize(), wxSize(32, 32));
            wxImage image = bitmap.ConvertToImage();
            // Collects the distinct colours of the visible pixels, each packed into one number:
            // red 255, green 128, blue 0 gives 0xFF8000. Fully transparent pixels are left out, as
            // their stored colour is not seen.
            std::set<unsigned> colours;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x)
                    if (!image.HasAlpha() || image.GetAlpha(x, y) > 0)
                        colours.insert(image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y));
            // One colour is not enough, so an icon whose shape lies in its transparency alone
            // counts as blank too.
            EXPECT_GT(colours.size(), 1u) << "a blank icon";
            for (const auto& [other, seen] : images) {
                // Compares 16 * 16 * 3 = 768 bytes, three per pixel. The size test comes first and
                // keeps std::equal inside both buffers. Transparency is not part of the
                // comparison.
                EXPECT_FALSE(seen.IsOk() && image.GetSize() == seen.GetSize() &&
                             std::equal(image.GetData(), image.GetData() + 16 * 16 * 3, seen.GetData()))
                    << "the same icon as " << other;
            }
            // Added after the comparison, so that an icon is not compared with itself.
            images.emplace_back(button, image);

            // The toolkit shows the short help as the tooltip and the long help in the status bar.
            EXPECT_FALSE(tool->GetShortHelp().empty());
            EXPECT_FALSE(tool->GetLongHelp().empty());
            // The tool must be enabled exactly when its command is, or when it is one of the
            // drop-down buttons gathered above.
            EXPECT_EQ(bar->GetToolEnabled(W(button)), ShellFrame().Commands().IsEnabled(button) || menuOnly.count(button) == 1);
        }
    }
}

TEST_F(ShellGui, ClosedPanesAndToolbarsComeBackThroughTheViewMenu)
{
    // Panes and toolbars sit in the same AUI manager, each with a View command, so one loop can
    // treat them alike.
    std::vector<std::pair<wxWindow*, std::int32_t>> windows;
    for (const SPaneDesc& desc : MainFramePanes())
        windows.emplace_back(ShellFrame().Pane(desc.windowId), desc.viewCommand);
    for (const SToolbarDesc& desc : MainFrameToolbars())
        windows.emplace_back(ShellFrame().Toolbar(desc.windowId), desc.viewCommand);
    for (const auto& [window, command] : windows) {
        SCOPED_TRACE(command);
        wxMenuItem* item = MenuItem(command);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->IsCheckable());
        // Closed by its close button (or, for the editor, hidden from the start).
        ShellFrame().Manager().GetPane(window).Hide();
        // Hide() only marks the pane as hidden; Update() applies the mark to the layout.
        ShellFrame().Manager().Update();
        ShellFrame().GetMenuBar()->UpdateMenus();
        EXPECT_FALSE(item->IsChecked());

        SendCommand(command);
        EXPECT_TRUE(ShellFrame().Manager().GetPane(window).IsShown());
        // The check mark is refreshed by hand again, since the item still holds the state read
        // while the pane was hidden.
        ShellFrame().GetMenuBar()->UpdateMenus();
        EXPECT_TRUE(item->IsChecked());
    }
    // The output pane's own "Hide" is undone the same way.
    ShellFrame().OutputPane()->List(OUTPUT_PROJECT)->OnHide();
    // Hiding one list has to hide the whole output pane. This is asserted because the command
    // below would prove nothing about bringing back a pane that was still visible.
    ASSERT_FALSE(ShellFrame().Manager().GetPane(ShellFrame().Pane(ID_OUTPUT_PANE)).IsShown());
    SendCommand(ID_VIEW_OUTPUT);
    EXPECT_TRUE(ShellFrame().Manager().GetPane(ShellFrame().Pane(ID_OUTPUT_PANE)).IsShown());
}

// The hook answers yes in place of the question box and records the id of each question asked.
TEST_F(ShellGui, ResetWorkspaceSaysWhatItResetsAndWhen)
{
    std::vector<std::uint32_t> asked;
    App().SetConfirmHook([&asked](std::uint32_t id) {
        asked.push_back(id);
        return true;
    });
    SendCommand(ID_RESET_WORKSPACE);
    // Comparing the whole vector also proves that the question came once and that no other was
    // asked.
    ASSERT_EQ(asked, std::vector<std::uint32_t>{IDS_RESET_WORKSPACE_QUESTION});
    const std::string question = LoadResString(IDS_RESET_WORKSPACE_QUESTION).ToUtf8();
    // These words are looked for in the loaded text, so the test relies on the English strings and
    // has to follow a change of their wording.
    EXPECT_THAT(question, ::testing::HasSubstr("panes"));
    EXPECT_THAT(question, ::testing::HasSubstr("next start"));
    EXPECT_THAT(ApplicationLines(), ::testing::Contains(LoadResString(IDS_RESET_WORKSPACE_DONE)));
}

TEST_F(ShellGui, FilesOfTheCommandLineAreNamedInTheOutput)
{
    // The files are taken up during Start(), so the shell started by the fixture is closed and a
    // second start made with the files in place.
    Close();
    const std::filesystem::path existing = m_folders->Root() / "plan.prj";
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the program reads it.
    std::ofstream(existing) << "x";
    const std::filesystem::path missing = m_folders->Root() / "no such plan.prj";
    App().SetCommandLineFiles({wxString::FromUTF8(existing.string()), wxString::FromUTF8(missing.string())});
    ResetSettingsToStartValues();
    ASSERT_TRUE(App().Start());
    // Cleared so that a later Start() in this process does not receive the same files again.
    App().SetCommandLineFiles({});
    Pump();
    // The note is checked in two steps: its wording here, then its presence in the output as a
    // complete line.
    const std::string missingNote = CommandLineFileNote(missing.string());
    EXPECT_THAT(missingNote, ::testing::HasSubstr("\"" + missing.string() + "\" named on the command line does not exist"));
    EXPECT_THAT(ApplicationLines(), ::testing::Contains(CString::FromUtf8(missingNote)));
    // The existing file is opened; it is no project, so the open fails with a message naming it.
    bool named = false;
    // Searches all recorded messages, so the test does not depend on how many there are or in what
    // order they come.
    for (const wxString& text : m_messageTexts)
        named |= text.Contains(wxString::FromUTF8(existing.string()));
    EXPECT_TRUE(named);
    EXPECT_EQ(ShellFrame().GetActiveDocument(), nullptr);
}

// Toolkit errors and warnings of a stretch of the run.
class CRecordingLog : public wxLog {
public:
    // SetActiveTarget returns the target it replaces, which the destructor puts back. The object
    // must therefore outlive the stretch it records, and recorders must end in reverse order of
    // their start.
    CRecordingLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CRecordingLog() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<wxString> lines;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        // In wxLog a lower level is more severe: errors are 1, warnings 2, plain messages 3.
        // Messages and debug lines are dropped, and nothing is passed on to the previous target.
        if (level <= wxLOG_Warning)
            lines.push_back(text);
    }

private:
    wxLog* m_previous;
};

// Every file below `folder`, with its size.
std::map<std::string, std::uintmax_t> Listing(const std::filesystem::path& folder)
{
    // Sorted by path, so two listings can be compared with == whatever order the file system
    // returns.
    std::map<std::string, std::uintmax_t> files;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder end the walk instead of
    // throwing. Folders are entered with size 0, so a newly made empty folder changes the listing
    // as well.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec))
        files[it->path().string()] = it->is_regular_file() ? it->file_size() : 0;
    return files;
}

// Runs the same start and exit twice, first with a plain file where the settings folder should be,
// then with a home in which no folder can be made.
TEST_F(ShellGui, UnusableSettingsFolderIsToldOnceWithItsReasonAndTheRunEndsCleanly)
{
    Close();
    for (const bool readOnlyHome : {false, true}) {
        SCOPED_TRACE(readOnlyHome ? "read-only home" : "settings folder is a file");
        std::filesystem::path folder;
        std::filesystem::path watched;
        // Optional because only the second pass changes the environment. Both objects end with the
        // pass that filled them.
        std::optional<ScopedEnvironmentVariable> config;
        std::optional<ScopedEnvironmentVariable> home;
        if (readOnlyHome) {
            watched = m_folders->Root() / "home";
            std::filesystem::create_directories(watched);
            ::chmod(watched.c_str(), 0555);
            // The superuser writes into any folder of a writable file system: it gets one below
            // /proc, where no one can make a folder.
            const std::filesystem::path homeFolder = ::geteuid() == 0 ? std::filesystem::path("/proc/self/fdinfo") : watched;
            // With XDG_CONFIG_HOME out of the way the settings folder follows from HOME, as the
            // path put together below shows.
            config.emplace("XDG_CONFIG_HOME", nullptr);
            home.emplace("HOME", homeFolder.c_str());
            folder = homeFolder / ".config" / "Tolmir";
        } else {
            folder = m_folders->ConfigFolder();
            // The parent is watched, so that the blocking file itself and anything written beside
            // it are covered.
            watched = folder.parent_path();
            std::filesystem::remove_all(folder); // made by the start of the fixture
            std::ofstream(folder) << "in the way";
        }
        // Taken after the obstacle is in place, so the comparison at the end shows only what the
        // run itself did.
        const auto before = Listing(watched);
        // Drops what earlier starts and closes reported. The count of one below then belongs to
        // this start alone.
        m_messages.clear();
        m_messageTexts.clear();
        // In place before the start and until the end of the pass, so that it also catches toolkit
        // messages from closing.
        CRecordingLog log;
        ResetSettingsToStartValues();
        // An unusable folder must not keep the program from starting; the user gets a message
        // instead.
        ASSERT_TRUE(App().Start());
        Pump();

        ASSERT_EQ(m_messageTexts.size(), 1u);
        const std::string text(m_messageTexts[0].utf8_str());
        EXPECT_THAT(text, ::testing::HasSubstr(folder.string()));
        EXPECT_THAT(text, ::testing::HasSubstr("will not be kept"));
        // Only this case has a fixed reason. In the other pass the system's error depends on the
        // user running the test, as the home folder differs for the superuser.
        if (!readOnlyHome) {
            EXPECT_THAT(text, ::testing::HasSubstr("Not a directory"));
        }
        EXPECT_THAT(ApplicationLines(), ::testing::Contains(CString::FromUtf8(text)));

        // Settings changes and the workspace go nowhere, and nothing stops the exit.
        SendCommand(20607);
        Close();
        EXPECT_EQ(App().MainFrame(), nullptr);
        // Replaced before the two checks below, so that whatever the old workspace logs or writes
        // as it goes is still noticed.
        App().OpenWorkspace(); // the run's workspace goes as at the exit

        EXPECT_THAT(log.lines, ::testing::IsEmpty());
        EXPECT_EQ(Listing(watched), before);
        ::chmod(watched.c_str(), 0700);
    }
}

// The file must be written between Close() and Start(): the settings are read during the start,
// and the folder exists because the fixture's first start made it.
TEST_F(ShellGui, DamagedSettingsFileGivesAMessageWithItsText)
{
    Close();
    std::ofstream(m_folders->ConfigFolder() / "settings.dat") << "this is no settings file";
    m_messages.clear();
    m_messageTexts.clear();
    ResetSettingsToStartValues();
    ASSERT_TRUE(App().Start());
    // Exactly one message is asserted, which also makes the index in the next line valid.
    ASSERT_EQ(m_messages, std::vector<std::uint32_t>{IDS_ERROR_READ_SETTINGS});
    EXPECT_EQ(m_messageTexts[0], "Error while reading application settings.");
}

// The program's command line and display check, in a child process (RunProgram).
TEST(ShellCommandLine, ExitCodesAndWhereTheTextGoes)
{
    // Arguments in the style of the env command: -u removes a variable, NAME=value sets one.
    // Removals come first, because env takes its options before the assignments.
    const std::string noDisplay = "-u DISPLAY -u WAYLAND_DISPLAY";
    const struct {
        const char* environment;
        const char* args;
        int code;
        const char* out; // the start of standard output
        const char* err; // a part of the error output ("" for none at all)
    } kCases[] = {
        // The parser's own cases are in test_app; these are the program's answers.
        {"", "--help", 0, "Usage: tolmir", ""}, // help needs no display
        {"", "--version", 0, "Tolmir ", ""},
        {"", "--no-such-option", 2, "", "tolmir: unknown option '--no-such-option'\nUsage: tolmir"},
        {"", "plan.prj", 1, "", "tolmir: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const SRun run = RunProgram(TOLMIR_EXECUTABLE, noDisplay + " " + c.environment, c.args);
        EXPECT_EQ(run.code, c.code);
        // An empty `out` matches whatever was printed, so such a row says nothing about standard
        // output. An empty `err` is stricter and demands that the error output is empty.
        EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
        if (*c.err) {
            EXPECT_THAT(run.err, ::testing::HasSubstr(c.err));
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
}

// This process saves a settings file with the row's language, then starts the program on the same
// folders, so the language reaches the child through the file alone.
TEST(ShellCommandLine, AnswersBeforeTheWindowComeInTheSavedLanguage)
{
    const std::string noDisplay = "-u DISPLAY -u WAYLAND_DISPLAY";
    const struct {
        std::int32_t language;
        const char* args;
        const char* out; // the start of standard output
        const char* err; // all of the error output
    } kCases[] = {
        {2, "--help", "Aufruf: tolmir [Optionen] [Projektdateien...]\nEntwirft Reckwalzprozesse.\n", ""},
        {2, "--bogus", "", "tolmir: unbekannte Option '--bogus'\nAufruf: tolmir"},
        {2, "plan.prj", "",
         "tolmir: keine Anzeige, auf der sich das Fenster öffnen lässt (weder DISPLAY noch WAYLAND_DISPLAY ist "
         "gesetzt).\n"},
        // French has no catalog of texts: English, as in the window.
        {4, "--help", "Usage: tolmir [options]", ""},
        {4, "--bogus", "", "tolmir: unknown option '--bogus'\nUsage: tolmir"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.args);
        // Fresh folders for each row, so no row finds the settings saved by the one before.
        ScopedUserFolders folders;
        std::filesystem::create_directories(folders.ConfigFolder());
        ResetSettingsToStartValues();
        UpdateGlobalSettings([&c](SGlobalSettings& s) { s.language = c.language; });
        SaveGlobalSettings();
        // Puts this process back to its start values after saving, so the row's language does not
        // leak into the tests that follow.
        ResetSettingsToStartValues();
        // Without the file the child would answer in English, and the rows that expect English
        // would pass for the wrong reason.
        ASSERT_TRUE(std::filesystem::exists(folders.ConfigFolder() / "settings.dat"));
        // The path stands in single quotes so that blanks in it do not split the argument.
        const SRun run = RunProgram(TOLMIR_EXECUTABLE,
                                    noDisplay + " XDG_CONFIG_HOME='" + (folders.Root() / "config").string() + "'", c.args);
        EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
        // Compared from the start only, because the usage text goes on after the quoted part.
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        if (!*c.err) {
            EXPECT_EQ(run.err, "");
        }
    }
}

// Each row removes one display variable and sets the other to a name where nothing answers, so the
// X and Wayland messages are tested separately.
TEST(ShellCommandLine, UnreachableDisplayEndsWithTheClearLineAndExitCode1)
{
    const struct {
        const char* environment;
        const char* err; // all of it: no toolkit message before or after
    } kCases[] = {
        {"-u WAYLAND_DISPLAY DISPLAY=:987",
         "tolmir: no display to open the window on (the X display \":987\" cannot be opened).\n"},
        {"-u DISPLAY WAYLAND_DISPLAY=tolmir-no-compositor",
         "tolmir: no display to open the window on (no Wayland compositor answers at \"tolmir-no-compositor\").\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.environment);
        const SRun run = RunProgram(TOLMIR_EXECUTABLE, c.environment, "");
        EXPECT_EQ(run.code, 1);
        // Compared as a whole, so one extra toolkit line on the error output fails the test.
        EXPECT_EQ(run.err, c.err);
    }
}

// Opens every menu of the menu bar and every submenu in it, as a user touring the menus does.
// The toolkit's own functions, looked up in the running process (no toolkit headers here).
TEST_F(ShellGui, MenuTourOpensEveryMenu)
{
    using SelectItem = void (*)(void* shell, void* item);
    using Widget = void* (*)(void* widget);
    using Deactivate = void (*)(void* shell);
    using IsMapped = int (*)(void* widget);
    // RTLD_DEFAULT searches the libraries already loaded into the process. The function types
    // above use void* for the toolkit's pointers and int for its boolean, which must match the
    // real signatures, as no compiler checks them here.
    const auto select = reinterpret_cast<SelectItem>(::dlsym(RTLD_DEFAULT, "gtk_menu_shell_select_item"));
    const auto parentOf = reinterpret_cast<Widget>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_parent"));
    const auto deactivate = reinterpret_cast<Deactivate>(::dlsym(RTLD_DEFAULT, "gtk_menu_shell_deactivate"));
    const auto mapped = reinterpret_cast<IsMapped>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    // dlsym gives null for an unknown name, and calling through such a pointer would crash, so all
    // four are checked before the first call.
    ASSERT_TRUE(select && parentOf && deactivate && mapped);
    App().Workspace().RecentFiles().AddFileToHistory("/projects/plan.prj");

    wxMenuBar* bar = ShellFrame().GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        wxMenu* menu = bar->GetMenu(i);
        SCOPED_TRACE(bar->GetMenuLabelText(i));
        // m_owner is the widget of the menu's entry in the bar, and its parent is the bar itself,
        // the shell that selects and deactivates entries.
        void* shell = parentOf(menu->m_owner);
        ASSERT_NE(shell, nullptr);
        select(shell, menu->m_owner);
        // Selecting an entry only asks for the menu to open. It is mapped later, from the event
        // loop, so the test pumps events until it is.
        EXPECT_TRUE(PumpUntil([&] { return mapped(menu->m_menu) != 0; }, 2000));
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (!item->IsSubMenu())
                continue;
            // Here the open menu is the shell, not the bar, because the submenu's entry belongs to
            // it.
            select(menu->m_menu, item->GetMenuItem());
            EXPECT_TRUE(PumpUntil([&] { return mapped(item->GetSubMenu()->m_menu) != 0; }, 2000))
                << item->GetItemLabelText();
        }
        // Deactivating the bar closes the open menu with its submenus, and the pump lets that
        // finish before the next menu is opened.
        deactivate(shell);
        Pump(50);
    }
}

// Toolkit warnings go to the error output of the process, so the tour runs in a second copy of
// this test program whose output can be read afterwards.
TEST(ShellToolkitMessages, StartUpAndMenuTourWriteNoCriticalLine)
{
    // The filter holds the tour's name as text, so renaming that test means changing it here too.
    const SRun run = RunThisProgram("", "--gtest_filter=ShellGui.MenuTourOpensEveryMenu");
    EXPECT_EQ(run.code, 0) << run.out;
    // A filter that matches nothing still ends with exit code 0. Asking for one passed test makes
    // sure that the tour really ran.
    EXPECT_THAT(run.out, ::testing::HasSubstr("[  PASSED  ] 1 test"));
    EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("CRITICAL"))) << run.err;
}

} // namespace
