// The readers' progress lines go through the catalog of the interface language.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "exchange/ProgressText.h"
#include "foundation/Progress.h"
#include "foundation/StringTable.h"
#include "geometry/core/Geo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Installs a translator backed by a small map for each test and takes it out again afterwards,
// because the translator and the progress callbacks are set through free functions and would
// outlast the test object.
class ProgressTextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lookup compares the whole English text, conversions included, so a catalog key must
        // match the reader's format string character for character; a text without an entry comes
        // back unchanged.
        SetResStringTranslator([this](const CString& english) {
            const auto it = catalog.find(english.ToUtf8());
            return it == catalog.end() ? english : CString(it->second);
        });
    }
    void TearDown() override
    {
        // The translator captured this fixture, so it has to go before the fixture is destroyed.
        SetResStringTranslator({});
        SetProgressCallbacks({}, {});
    }
    std::map<std::string, std::string> catalog = {
        {"Reading file: %s", "Datei lesen: %s"},
        {"Reading entities: %d / %d", "Entitäten lesen: %d von %d"},
        {"%llu/%llu bytes", "%llu/%llu Bytes"},
    };
};

TEST_F(ProgressTextFixture, LinesAreTranslatedAndTakeTheirArgumentsInOrder)
{
    EXPECT_EQ(ProgressText("Reading file: %s", {CString("part.stl")}).ToUtf8(), "Datei lesen: part.stl");
    EXPECT_EQ(ProgressText("Reading entities: %d / %d", {ProgressCount(7), ProgressCount(1200)}).ToUtf8(),
              "Entitäten lesen: 7 von 1200");
    // Both counts exceed 4294967295, so they come out right only if they are carried in 64 bits
    // all the way.
    EXPECT_EQ(ProgressText("%llu/%llu bytes", {ProgressCount(5000000000), ProgressCount(6000000000)}).ToUtf8(),
              "5000000000/6000000000 Bytes");
    // Without a catalog entry: the English line; a conversion without an argument stays empty,
    // and "%%" is one percent sign.
    EXPECT_EQ(ProgressText("Lines processed: %d").ToUtf8(), "Lines processed: ");
    // "%%" uses up no argument: "%s" still gets "a", and the surplus "b" is dropped.
    EXPECT_EQ(ProgressText("100%% of %s", {CString("a"), CString("b")}).ToUtf8(), "100% of a");
}

TEST_F(ProgressTextFixture, AnStlReadReportsItsFileInTheInterfaceLanguage)
{
    // The process id keeps test processes running at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tolmir-progress-" + std::to_string(getpid()) + ".stl");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // import opens it.
    std::ofstream(file) << "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                           "endloop\nendfacet\nendsolid t\n";
    std::mutex lock;
    std::vector<std::string> lines;
    // The callback holds references to the local mutex and list, so it must be removed before they
    // go out of scope.
    SetProgressCallbacks({}, [&](ProgressMsg msg, const CString& text) {
        if (msg == PROGRESS_DESCRIPTION) {
            std::lock_guard guard(lock);
            lines.push_back(text.ToUtf8());
        }
        return 1;
    });
    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    EXPECT_TRUE(ImportCadFile(CString(file.string()), 0, geometry, log));
    SetProgressCallbacks({}, {});
    std::filesystem::remove(file);
    std::lock_guard guard(lock);
    // The expected line holds the bare file name without its folder, and may stand anywhere among
    // the descriptions collected.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Datei lesen: " + file.filename().string()), lines.end());
}

} // namespace
