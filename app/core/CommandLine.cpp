/*
 * Turns the arguments into an action, a file list and a refusal text, and supplies the texts that
 * go with them. These functions need no running toolkit; UseSavedLanguageBeforeToolkit has to come
 * first if the texts are to appear in the saved language, as ParseCommandLine already builds the
 * refusal text.
 */
#include "app/core/CommandLine.h"

#include "app/core/AppStrings.h"
#include "app/core/UILanguages.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/GlobalSettings.h"

#include <filesystem>
#include <memory>
#include <system_error>

void UseSavedLanguageBeforeToolkit(const std::string& catalogFolder)
{
    RegisterAppStrings();
    const std::string language =
        ChooseCatalogLanguage(PreferredUILanguages(ReadSavedLanguage()), catalogFolder, "tolmir");
    // The built-in texts are English, so no catalog is read.
    if (language == "en") {
        SetResStringTranslator(nullptr);
        return;
    }
    // Shared, because the translator outlives this function and its copies then use one map.
    auto texts = std::make_shared<const std::unordered_map<std::string, std::string>>(
        ReadCatalog(catalogFolder + "/" + language + "/LC_MESSAGES/tolmir.mo"));
    SetResStringTranslator([texts](const CString& english) {
        const auto it = texts->find(english.ToUtf8());
        // A text missing from the catalog stays English.
        return it == texts->end() ? english : CString::FromUtf8(it->second);
    });
}

SCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    SCommandLine result;
    // Turns false at the first "--"; from then on even "-h" or a second "--" is a file name.
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // The size test catches both the lone "-" and an empty argument, and keeps arg[0] from
        // being read on an empty one.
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
            // Only the first deciding option counts: "--bad -h" is refused with exit code 2, while
            // "-h --bad" shows the help with 0. Files are still collected after it.
            result.action = ECommandLineAction::refused;
            RegisterAppStrings();
            result.error = FillPattern(LoadResString(IDS_COMMAND_LINE_UNKNOWN_OPTION), CString::FromUtf8(arg)).ToUtf8();
        }
    }
    return result;
}

std::string CommandLineUsage()
{
    RegisterAppStrings();
    return LoadResString(IDS_COMMAND_LINE_USAGE).ToUtf8();
}

int CommandLineExitCode(ECommandLineAction action)
{
    return action == ECommandLineAction::refused ? 2 : 0;
}

std::string CommandLineFileNote(const std::string& path)
{
    // In the interface's language: the note goes to the output pane.
    RegisterAppStrings();
    // With an error code, exists does not throw; a path that cannot be examined counts as missing.
    std::error_code ec;
    const std::uint32_t id =
        std::filesystem::exists(path, ec) ? IDS_COMMAND_LINE_FILE_NOT_OPENED : IDS_COMMAND_LINE_FILE_MISSING;
    return FillPattern(LoadResString(id), CString::FromUtf8(path)).ToUtf8();
}
