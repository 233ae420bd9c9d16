/*
 * Checks the parts of the command handling that need no window: the argument parser, the table
 * that maps command ids to handlers, the toolbar icons and the notes about files named at start.
 * The parser and the table are fed values made up in the tests. The icon test walks the real
 * toolbars, so a button added there without an icon fails here. The note test needs a writable
 * temporary folder.
 */
#include "app/core/CommandIcons.h"
#include "app/core/CommandLine.h"
#include "app/core/CommandTable.h"
#include "app/core/MainFrameLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using Files = std::vector<std::string>;

// The first deciding option fixes the action: "--help --bogus" stays help. File names after it are
// still collected, as "-h a.prj" shows.
TEST(CommandLine, OptionsAndFiles)
{
    const struct {
        Files args;
        ECommandLineAction action;
        Files files;
        int exitCode;
        const char* why;
    } kCases[] = {
        {{}, ECommandLineAction::run, {}, 0, "no arguments open the window"},
        {{"a.prj", "b.prj"}, ECommandLineAction::run, {"a.prj", "b.prj"}, 0, "files in their order"},
        {{"--help"}, ECommandLineAction::help, {}, 0, "help"},
        {{"-h", "a.prj"}, ECommandLineAction::help, {"a.prj"}, 0, "short help"},
        {{"--version"}, ECommandLineAction::version, {}, 0, "version"},
        {{"--help", "--bogus"}, ECommandLineAction::help, {}, 0, "the first option that ends the program decides"},
        {{"--bogus", "--help"}, ECommandLineAction::refused, {}, 2, "an unknown option before help is refused"},
        {{"-x"}, ECommandLineAction::refused, {}, 2, "unknown short option"},
        {{"--", "--help", "-"}, ECommandLineAction::run, {"--help", "-"}, 0, "after -- every name is a file"},
        {{"-"}, ECommandLineAction::run, {"-"}, 0, "a lone dash is a file name"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const SCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
        // An error text must be there exactly when the arguments are refused.
        EXPECT_EQ(line.error.empty(), c.action != ECommandLineAction::refused);
        // The exit code counts just for actions that end the program, so the 0 in the run rows is
        // not compared.
        if (c.action != ECommandLineAction::run) {
            EXPECT_EQ(CommandLineExitCode(c.action), c.exitCode);
        }
    }
    EXPECT_EQ(ParseCommandLine({"--bogus"}).error, "unknown option '--bogus'");
}

TEST(CommandTable, AvailableExactlyWithAHandler)
{
    CCommandTable table;
    std::vector<std::int32_t> runs;
    bool enabled = false;
    bool checked = true;
    table.Add(1, [&runs](std::int32_t id) { runs.push_back(id); });
    // The two conditions capture the flags by reference, so the test can switch the command on
    // later without adding it again.
    table.Add(2, [&runs](std::int32_t id) { runs.push_back(id); }, [&enabled] { return enabled; }, [&checked] { return checked; });

    EXPECT_FALSE(table.Has(3));
    EXPECT_FALSE(table.IsEnabled(3));
    EXPECT_FALSE(table.Run(3));
    EXPECT_TRUE(table.IsEnabled(1));
    // Without a check condition the answer is nullopt, which is different from "not checked".
    EXPECT_EQ(table.IsChecked(1), std::nullopt);
    EXPECT_FALSE(table.IsEnabled(2));
    EXPECT_FALSE(table.Run(2)); // a disabled command does not run even when it arrives
    EXPECT_EQ(table.IsChecked(2), std::optional<bool>(true));
    enabled = true;
    EXPECT_TRUE(table.Run(2));
    EXPECT_TRUE(table.Run(1));
    // The refused run of command 2 left no entry, so the list starts with the run made after
    // enabling it.
    EXPECT_EQ(runs, (std::vector<std::int32_t>{2, 1}));

    // A handler may take its own command away while it runs.
    table.Add(4, [&table](std::int32_t id) { table.Remove(id); });
    // Run reports success although the entry is already gone when the handler returns.
    EXPECT_TRUE(table.Run(4));
    EXPECT_FALSE(table.Has(4));
}

TEST(CommandIcons, EveryToolbarButtonHasExactlyOneIconThatExists)
{
    // Declared outside both loops, so an own icon used twice is found across toolbars too.
    std::set<std::string> own;
    for (const SToolbarDesc& bar : MainFrameToolbars()) {
        for (std::int32_t button : bar.buttons) {
            SCOPED_TRACE(button);
            const SCommandIcon* icon = FindCommandIcon(button);
            ASSERT_NE(icon, nullptr);
            // Comparing the two null tests for inequality demands that exactly one of the pointers
            // is set.
            EXPECT_NE(icon->themeIcon == nullptr, icon->ownIcon == nullptr);
            if (icon->ownIcon) {
                EXPECT_TRUE(own.insert(icon->ownIcon).second) << icon->ownIcon << " drawn for two commands";
                const std::string_view svg = OwnIconSvg(icon->ownIcon);
                EXPECT_TRUE(svg.starts_with("<svg ") && svg.find("viewBox=\"0 0 16 16\"") != std::string_view::npos)
                    << icon->ownIcon;
            }
        }
    }
    EXPECT_TRUE(OwnIconSvg("no-such-icon").empty());
}

TEST(CommandLine, FileNotesNameTheFile)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::filesystem::path existing = folder / "tolmir-command-line-note.prj";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // note is asked for.
    std::ofstream(existing) << "x";
    EXPECT_EQ(CommandLineFileNote(existing.string()),
              "Project files cannot be opened from the command line yet: \"" + existing.string() + "\" was not opened.");
    // The same path is asked about again after the delete, so the two notes differ just by whether
    // the file exists.
    std::filesystem::remove(existing);
    EXPECT_EQ(CommandLineFileNote(existing.string()),
              "The file \"" + existing.string() + "\" named on the command line does not exist.");
}

} // namespace
