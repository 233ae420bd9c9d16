#pragma once
// The program's command line: options first, then project files. Parsed before the toolkit
// starts, so that help, the version and a refused option work without a display.

#include <string>
#include <vector>

enum class ECommandLineAction : int { run, help, version, refused };

struct SCommandLine {
    ECommandLineAction action = ECommandLineAction::run;
    std::vector<std::string> files; // in the order given
    std::string error;              // why it was refused
};

// Before the toolkit starts: the texts of the command line (help, refusals, the display check)
// in the interface language saved in the settings, from the catalogs in `catalogFolder`
// ("<language>/LC_MESSAGES/tolmir.mo"). English without saved settings, for the system's
// language and for a language whose catalog translates nothing, as in the window. The window's
// own choice replaces this one once the toolkit runs.
void UseSavedLanguageBeforeToolkit(const std::string& catalogFolder);

// `args` without the program name. "--" ends the options; a lone "-" is a file name.
SCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text, ending with a line break.
std::string CommandLineUsage();

// The process's exit code for an action that ends the program before the window opens:
// 0 for help and version, 2 for a refused command line.
int CommandLineExitCode(ECommandLineAction action);

// What the output pane says about a file of the command line while projects cannot be opened
// from it: that the file is missing, or that project files cannot be opened yet.
std::string CommandLineFileNote(const std::string& path);
