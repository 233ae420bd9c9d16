#pragma once
// A program run to its end in a child process, its output caught in files of a private folder.

#include <string>

struct SRun {
    int code = -1; // the exit code; -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// `environment` is passed to env(1) before the program ("NAME=value", "-u NAME"); `args` is
// given to the shell as written.
SRun RunProgram(const std::string& program, const std::string& environment, const std::string& args);

// This test program run again (from /proc/self/exe) with `args`, in `environment`; a run with
// code -1 and the reason in `err` when the program's own path cannot be read.
SRun RunThisProgram(const std::string& environment, const std::string& args);
