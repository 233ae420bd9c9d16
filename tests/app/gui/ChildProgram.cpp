/*
 * Runs a program through the shell in user folders of its own and returns its exit code with all
 * it wrote to both output streams. The streams go to files under those folders, read back before
 * the folders go out of scope. A test can also start its own executable again, found through
 * /proc/self/exe.
 */
#include "ChildProgram.h"

#include "ScopedUserFolders.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

SRun RunProgram(const std::string& program, const std::string& environment, const std::string& args)
{
    ScopedUserFolders folders;
    const std::filesystem::path out = folders.Root() / "out";
    const std::filesystem::path err = folders.Root() / "err";
    // The environment and arguments are unquoted so that the shell splits them: "A=1 B=2" sets two
    // variables.
    const std::string command = "env " + environment + " '" + program + "' " + args + " >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    SRun run;
    // An exit with 3 arrives as status 768 and is decoded to 3; a failed std::system call gives
    // -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

SRun RunThisProgram(const std::string& environment, const std::string& args)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        SRun failed;
        failed.err = "the test program's own path cannot be read: " + error.message();
        return failed;
    }
    return RunProgram(self.string(), environment, args);
}
