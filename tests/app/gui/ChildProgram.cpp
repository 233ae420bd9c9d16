#include "ChildProgram.h"

#include "ScopedUserFolders.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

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
    const std::string command = "env " + environment + " '" + program + "' " + args + " >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    SRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}
