// Every STEP file of the shared collection of real CAD files parses or fails with a positioned
// CSTEPException: no crash, hang or sanitizer report. The collection lies beside the project
// (never copied into it); where it is absent (CI) the test is skipped.

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

fs::path CadStepFolder()
{
    if (const char* env = std::getenv("TOLMIR_CAD_DATA"))
        return fs::path(env) / "step";
    // ../shared/data/cad beside the checkout, or beside the folder of worktrees.
    const fs::path source = TOLMIR_SOURCE_DIR;
    for (const fs::path& base : {source.parent_path(), source.parent_path().parent_path()}) {
        const fs::path candidate = base / "shared" / "data" / "cad" / "step";
        std::error_code ec;
        if (fs::is_directory(candidate, ec))
            return candidate;
    }
    return {};
}

} // namespace

TEST(STEPRealFiles, EveryFileParsesOrFailsWithAPosition)
{
    const fs::path folder = CadStepFolder();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && (ext == ".stp" || ext == ".step"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    std::size_t parsed = 0, records = 0, evaluated = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        CSTEPFileSource source(path.string());
        ASSERT_TRUE(source.IsOpen());
        CSTEPTokenizer tokenizer;
        tokenizer.Begin(source);
        try {
            SP21File file = CSTEPParser().Parse(tokenizer, path.string());
            ++parsed;
            records += file.data.size();
            // Then the evaluation from the root: a product or a positioned failure.
            CSTEPEvaluator evaluator;
            try {
                evaluator.GenerateEntities(file);
                evaluator.BuildGeometry();
                ++evaluated;
            } catch (const CSTEPException& e) {
                std::cout << "  " << path.filename().string() << ": " << e.StepMessage() << " (line " << e.StepLine()
                          << ")\n";
            }
        } catch (const CSTEPException& e) {
            EXPECT_GT(e.StepLine(), 0u) << e.GetErrorMessage();
            std::cout << "  " << e.GetErrorMessage() << '\n';
        }
    }
    std::cout << "  " << parsed << " of " << files.size() << " STEP files parsed, " << records << " data records, "
              << evaluated << " evaluated without error\n";
}
