// Every STEP file of the shared collection of real CAD files parses or fails with a positioned
// CSTEPException: no crash, hang or sanitizer report. The collection lies beside the project
// (never copied into it); where it is absent (CI) the test is skipped.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPParser.h"

#include "foundation/Output.h"
#include "geometry/core/Geo.h"
#include "tests/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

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

std::vector<fs::path> StepFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && (ext == ".stp" || ext == ".step"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Exit codes of one import run in a child process.
enum : int { kAccepted = 0, kStepError = 10, kNoSurface = 11, kOtherFailure = 12 };

} // namespace

TEST(STEPRealFiles, EveryFileParsesOrFailsWithAPosition)
{
    const fs::path folder = CadStepFolder();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    const std::vector<fs::path> files = StepFiles(folder);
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

// Each file through the whole import in a child process under a time limit: a result, the
// acceptance test's rejection or a STEP error, never a crash, hang or sanitizer report. Prints
// each file's outcome and the keywords the reader does not know.
TEST(STEPRealFiles, EveryFileImportsOrFailsWithTheReadersMessage)
{
    const fs::path folder = CadStepFolder();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    const std::vector<fs::path> files = StepFiles(folder);
    ASSERT_FALSE(files.empty());
    std::size_t accepted = 0, stepErrors = 0, rejected = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        std::cout.flush();
        const int code = RunInChild(
            [&path] {
                std::set<std::string> missing;
                std::string report;
                SetOutputCallback([&missing](std::int32_t channel, const CString& text) {
                    if (channel == OUTPUT_DEBUG)
                        missing.insert(text.ToUtf8());
                });
                SetCadImportHooks({}, [&report](const CString& text) { report = text.ToUtf8(); });
                std::unique_ptr<CGeo> geometry;
                const bool ok = ImportCadFile(CString(path.string()), 0, geometry);
                std::string line = "  " + path.filename().string() + ": ";
                int result = kAccepted;
                if (ok) {
                    line += "imported";
                } else if (!report.empty()) {
                    line += report;
                    result = kStepError;
                } else if (!CadMessages().empty() && CadMessages().back().code == CADMSG_NO_SURFACE) {
                    line += "no surface, mesh or spline curve";
                    result = kNoSurface;
                } else {
                    line += "failed";
                    result = kOtherFailure;
                }
                for (std::string keyword : missing) {
                    while (!keyword.empty() && keyword.back() == '\n')
                        keyword.pop_back();
                    line += "\n      " + keyword;
                }
                std::cout << line << std::endl;
                return result;
            },
            120);
        EXPECT_TRUE(code == kAccepted || code == kStepError || code == kNoSurface) << "exit " << code;
        accepted += code == kAccepted;
        stepErrors += code == kStepError;
        rejected += code == kNoSurface;
    }
    std::cout << "  " << files.size() << " STEP files: " << files.size() - stepErrors << " read without error, "
              << accepted << " pass the acceptance test, " << rejected << " rejected by it, " << stepErrors
              << " failed with a STEP error\n";
}
