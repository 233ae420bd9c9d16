/*
 * Checks the search for project files by extension against a small real folder tree, flat and
 * recursive. The fixture builds the tree anew for each test, with near misses and links placed so
 * that a wrong match or a followed link changes the list of names. The last test covers a root
 * that cannot be iterated.
 */
#include "foundation/ScanFiles.h"

#include "ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class ScanFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_folders.Root() / "scan";
        // The folder named d.prj has the right extension but must not be listed, as only files
        // count.
        for (const char* folder : {"sub", "sub/deeper", "d.prj"})
            fs::create_directories(m_root / folder);
        for (const char* file : {"a.prj", "a.PRJ", "b.prj.bak", "sub/c.prj", "sub/deeper/d.prj", "sub/e.txt"})
            std::ofstream(m_root / file) << "x";
        // Following this link would list the same files again under sub/loop.
        fs::create_directory_symlink(m_root, m_root / "sub" / "loop"); // a link back up
        fs::create_symlink(m_root / "a.prj", m_root / "link.prj");      // a link to a file
    }

    std::vector<std::string> Names(const std::vector<fs::path>& paths) const
    {
        // Paths are cut relative to the root by their text alone, so link.prj keeps its own name
        // instead of its target's.
        std::vector<std::string> names;
        for (const fs::path& p : paths)
            names.push_back(p.lexically_relative(m_root).string());
        std::sort(names.begin(), names.end()); // the walk's order is the file system's
        return names;
    }

    ScopedUserFolders m_folders;
    fs::path m_root;
};

TEST_F(ScanFiles, FlatScanFindsOnlyFilesOfTheExactExtension)
{
    EXPECT_EQ(Names(ScanProjectFiles(m_root, ".prj", false)), (std::vector<std::string>{"a.prj", "link.prj"}));
}

TEST_F(ScanFiles, RecursiveScanEntersFoldersButNotLinksToThem)
{
    EXPECT_EQ(Names(ScanProjectFiles(m_root, ".prj", true)),
              (std::vector<std::string>{"a.prj", "link.prj", "sub/c.prj", "sub/deeper/d.prj"}));
}

TEST_F(ScanFiles, FolderThatCannotBeReadRaisesTheIterationError)
{
    for (bool recursive : {false, true}) {
        try {
            ScanProjectFiles(m_root / "a.prj", ".prj", recursive); // a file, not a folder
            ADD_FAILURE() << "no error";
        } catch (const fs::filesystem_error& e) {
            EXPECT_NE(std::string(e.what()).find(recursive ? "recursive_directory_iterator::operator++"
                                                           : "directory_iterator::operator++"),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace
