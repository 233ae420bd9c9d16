#include "app/core/CommandLine.h"

#include "app/core/AppStrings.h"
#include "foundation/StringHelpers.h"

#include <filesystem>
#include <system_error>

SCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    SCommandLine result;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (!options || arg.size() < 2 || arg[0] != '-') {
            result.files.push_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // The first option that ends the program decides what it does.
            if (result.action == ECommandLineAction::run)
                result.action = ECommandLineAction::help;
        } else if (arg == "--version") {
            if (result.action == ECommandLineAction::run)
                result.action = ECommandLineAction::version;
        } else if (result.action == ECommandLineAction::run) {
            result.action = ECommandLineAction::refused;
            result.error = "unknown option '" + arg + "'";
        }
    }
    return result;
}

std::string CommandLineUsage()
{
    return "Usage: tolmir [options] [project files...]\n"
           "Designs reducer-rolling processes.\n"
           "\n"
           "Options:\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the version and exit\n"
           "  --           end of the options: the names after it are files\n";
}

int CommandLineExitCode(ECommandLineAction action)
{
    return action == ECommandLineAction::refused ? 2 : 0;
}

std::string CommandLineFileNote(const std::string& path)
{
    // In the interface's language: the note goes to the output pane.
    RegisterAppStrings();
    std::error_code ec;
    const std::uint32_t id =
        std::filesystem::exists(path, ec) ? IDS_COMMAND_LINE_FILE_NOT_OPENED : IDS_COMMAND_LINE_FILE_MISSING;
    return FillPattern(LoadResString(id), CString::FromUtf8(path)).ToUtf8();
}
