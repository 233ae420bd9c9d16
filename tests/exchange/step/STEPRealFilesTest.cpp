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
#include "tests/exchange/CadDataFolder.h"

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
    return cad_data::Folder("step");
}

std::vector<fs::path> StepFiles(const fs::path& folder)
{
    return cad_data::Files(folder, {".stp", ".step"});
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

    std::size_t parsed = 0, records = 0, evaluated = 0, facesRead = 0, facesDropped = 0;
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
                // Faces read (a trimmed surface) and dropped (empty: unreached, or no builder or outer loop).
                std::size_t faces = 0, built = 0;
                for (std::uint32_t i = 1; i < evaluator.InstanceCount(); ++i) {
                    const std::string& keyword = evaluator.Instance(i).text;
                    if (keyword != "ADVANCED_FACE" && keyword != "FACE_SURFACE")
                        continue;
                    ++faces;
                    built += evaluator.Result(i).Index() == SP21Result::GEOMETRY;
                }
                facesRead += built;
                facesDropped += faces - built;
                std::cout << "  " << path.filename().string() << ": " << built << " faces read, " << faces - built
                          << " dropped\n";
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
              << evaluated << " evaluated without error; faces: " << facesRead << " read, " << facesDropped
              << " dropped\n";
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
                CCadMessageLog log;
                const bool ok = ImportCadFile(CString(path.string()), 0, geometry, log);
                std::string line = "  " + path.filename().string() + ": ";
                int result = kAccepted;
                if (ok) {
                    line += "imported";
                } else if (!report.empty()) {
                    line += report;
                    result = kStepError;
                } else if (log.Size() > 0 && log.Entries().back().code == CADMSG_NO_SURFACE) {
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

// One real part with B-spline, plane, cylinder, cone and torus faces: every face a surface
// named by the file, and every vertex of the file inside the box of the result.
TEST(STEPRealFiles, SplineAndAnalyticFacesOfOnePart)
{
    const fs::path path = cad_data::File("step", "trj8_k1-ug-214.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    CSTEPFileSource source(path.string());
    ASSERT_TRUE(source.IsOpen());
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    SP21File file = CSTEPParser().Parse(tokenizer, path.string());
    CSTEPEvaluator evaluator;
    evaluator.GenerateEntities(file);
    const SP21Product product = evaluator.BuildGeometry();
    ASSERT_NE(product.geometry, nullptr);
    const SBox3D box = product.geometry->GetBoundingBox();
    const double size = std::max({box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin});
    ASSERT_GT(size, 0.0);
    const double tol = 1e-6 * size;
    std::size_t faces = 0, vertices = 0;
    std::set<std::string> kinds;
    for (std::uint32_t i = 1; i < evaluator.InstanceCount(); ++i) {
        const std::string& keyword = evaluator.Instance(i).text;
        const SP21Result& result = evaluator.Result(i);
        if (keyword == "ADVANCED_FACE") {
            SCOPED_TRACE(i);
            ++faces;
            ASSERT_EQ(result.Index(), SP21Result::GEOMETRY);
            EXPECT_TRUE(result.GetGeometry()->IsSurface());
        } else if (keyword == "VERTEX_POINT" && result.Index() == SP21Result::POINT) {
            ++vertices;
            const CVertex& p = result.GetPoint();
            EXPECT_TRUE(p.x >= box.xmin - tol && p.x <= box.xmax + tol && p.y >= box.ymin - tol &&
                        p.y <= box.ymax + tol && p.z >= box.zmin - tol && p.z <= box.zmax + tol)
                << p.x << ' ' << p.y << ' ' << p.z;
        } else if (result.Index() == SP21Result::GEOMETRY &&
                   (keyword == "PLANE" || keyword.find("SURFACE") != std::string::npos)) {
            kinds.insert(keyword);
        }
    }
    EXPECT_EQ(faces, 44u);
    EXPECT_GT(vertices, 0u);
    for (const char* kind : {"B_SPLINE_SURFACE_WITH_KNOTS", "PLANE", "CYLINDRICAL_SURFACE", "CONICAL_SURFACE",
                             "TOROIDAL_SURFACE", "SURFACE_OF_LINEAR_EXTRUSION"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    std::cout << "  " << path.filename().string() << ": " << faces << " faces, " << vertices << " vertices;";
    for (const std::string& kind : kinds)
        std::cout << ' ' << kind;
    std::cout << '\n';
}
