// An fstat that fails on request, to show that the archive reports the system's reason.
// The definition below takes the place of the C library's fstat for this test program;
// it fails only while a test asks it to and otherwise hands over to the real one.
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<int> g_fstatError{0};
}

extern "C" int fstat(int fd, struct stat* st) noexcept
{
    if (const int error = g_fstatError.load()) {
        errno = error;
        return -1;
    }
    using Fstat = int (*)(int, struct stat*);
    static const auto real = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
    return real(fd, st);
}

TEST(ArchiveFstat, AFailingFstatKeepsItsSystemError)
{
    const auto dir = std::filesystem::temp_directory_path() / ("archive_fstat_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "plan.prj";
    std::ofstream(path) << "SM";

    g_fstatError = EOVERFLOW;
    try {
        CArchive ar(path, CArchive::load);
        ADD_FAILURE() << "the file was opened although fstat failed";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetOsError(), EOVERFLOW);
        EXPECT_NE(std::string(e.what()).find("Value too large"), std::string::npos) << e.what();
    }
    g_fstatError = 0;

    // A folder is no readable file either, but there the system reports nothing.
    try {
        CArchive ar(dir, CArchive::load);
        ADD_FAILURE() << "a folder was opened as a file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetOsError(), 0);
    }
    std::filesystem::remove_all(dir);
}
