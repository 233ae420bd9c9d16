// Every STEP file of the shared collection of real CAD files parses or fails with a positioned
// CSTEPException: no crash, hang or sanitizer report. The collection lies beside the project
// (never copied into it); where it is absent (CI) the test is skipped.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPParser.h"
#include "exchange/step/STEPReader.h"

#include "foundation/Output.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/Surface.h"
#include "tests/ChildProcess.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CollectionSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

namespace fs = std::filesystem;

namespace {

fs::path RealStepFolder()
{
    return cad_data::Folder("step");
}

std::vector<fs::path> StepFiles(const fs::path& folder)
{
    return cad_data::Files(folder, {".stp", ".step"});
}

// Exit codes of one import run in a child process.
enum : int { kAccepted = 0, kStepError = 10, kNoSurface = 11, kOtherFailure = 12 };

bool IsFaceKeyword(const std::string& keyword)
{
    return keyword == "ADVANCED_FACE" || keyword == "FACE_SURFACE";
}

// The face records of a parsed file, simple instances and parts of complex ones alike.
std::int64_t FaceRecords(const SP21File& file)
{
    std::int64_t faces = 0;
    for (const SP21Record& record : file.data) {
        if (record.value.kind == P21V_TYPED)
            faces += IsFaceKeyword(record.value.text);
        else if (record.value.kind == P21V_COMPLEX)
            for (const SP21Value& part : record.value.list)
                faces += part.kind == P21V_TYPED && IsFaceKeyword(part.text);
    }
    return faces;
}

// Whether a parsed file holds records that place a shape more than once: occurrences of an
// assembly's parts, mapped items.
bool PlacesCopies(const SP21File& file)
{
    for (const SP21Record& record : file.data)
        if (record.value.kind == P21V_TYPED &&
            (record.value.text == "NEXT_ASSEMBLY_USAGE_OCCURRENCE" || record.value.text == "MAPPED_ITEM"))
            return true;
    return false;
}

// What one whole read of a file gave: the surfaces of the result, the faces the reader reported
// as not built and not read, or the reader's refusal.
struct SFaceBalance {
    std::int64_t records = 0;
    bool copies = false; // the file may place a face more than once
    std::int64_t surfaces = 0;
    std::int64_t notBuilt = 0;
    std::int64_t notRead = 0;
    std::string refusal; // empty when the file was read

    // Every face record is a surface of the result or reported; where the file places copies
    // a record may be several surfaces (the face sweep against the reference counts them).
    bool Balanced() const
    {
        return copies ? surfaces + notBuilt + notRead >= records : surfaces + notBuilt + notRead == records;
    }
};

SFaceBalance ReadAndBalance(const fs::path& path)
{
    SFaceBalance balance;
    {
        CSTEPFileSource source(path.string());
        CSTEPTokenizer tokenizer;
        tokenizer.Begin(source);
        try {
            const SP21File file = CSTEPParser().Parse(tokenizer, path.string());
            balance.records = FaceRecords(file);
            balance.copies = PlacesCopies(file);
        } catch (const CSTEPException&) {
            // The read below refuses the file with the same message.
        }
    }
    CSTEPReader reader(path.string());
    std::unique_ptr<CGroupArray> group;
    try {
        ReadStepFile(reader, group);
    } catch (const CSTEPException& e) {
        balance.refusal = e.StepMessage() + " (line " + std::to_string(e.StepLine()) + ", column " +
                          std::to_string(e.StepColumn()) + ")";
        return balance;
    }
    if (group)
        if (std::unique_ptr<CGroupArray> surfaces = group->SelectByClass(RUNTIME_CLASS(CSurface)))
            balance.surfaces = surfaces->GetSize();
    for (const SP21Notice& notice : reader.notices) {
        if (!IsFaceKeyword(notice.keyword))
            continue;
        if (notice.kind == SP21Notice::NOT_BUILT)
            balance.notBuilt += notice.count;
        else if (notice.kind == SP21Notice::NOT_READ)
            balance.notRead += notice.count;
    }
    return balance;
}

} // namespace

TEST(STEPRealFiles, EveryFileParsesOrFailsWithAPosition)
{
    const fs::path folder = RealStepFolder();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    std::vector<fs::path> files = StepFiles(folder);
    ASSERT_FALSE(files.empty());
    cad_data::KeepSample(files); // every file in the build the program ships from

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
                    const std::string_view keyword = evaluator.Keyword(i);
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
    const fs::path folder = RealStepFolder();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    std::vector<fs::path> files = StepFiles(folder);
    ASSERT_FALSE(files.empty());
    cad_data::KeepSample(files); // every file in the build the program ships from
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
                // Unsupported kinds that may carry shape are named one by one, the shapeless
                // ones (contexts, units, product data, p-curves) counted in one line.
                std::string unsupported;
                int counts = 0;
                for (const SCadMessage& m : log.Entries()) {
                    if (m.code == CADMSG_UNSUPPORTED) {
                        if (StepKeywordCarriesNoShape(m.file.ToUtf8()))
                            return int{kOtherFailure};
                        unsupported += " " + m.file.ToUtf8();
                    }
                    if (m.code == CADMSG_NO_SHAPE) {
                        unsupported += " (" + std::to_string(m.count) + " shapeless)";
                        ++counts;
                    }
                }
                if (counts > 1)
                    return int{kOtherFailure};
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
                if (!unsupported.empty())
                    line += ";" + unsupported;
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

// Nothing is left out silently: for every file that reads, the surfaces of the result plus the
// faces reported as not built and not read are the face records of the file (at least those,
// where the file places copies). Each file runs in a child process under a time limit; the
// totals are printed for the whole collection.
TEST(STEPRealFiles, EveryFaceRecordIsReadOrReported)
{
    const fs::path folder = RealStepFolder();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    enum : int { kBalanced = 0, kUnbalanced = 1, kRefused = 2 };
    std::size_t balanced = 0, refused = 0;
    std::vector<fs::path> files = StepFiles(folder);
    cad_data::KeepSample(files); // every file in the build the program ships from
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        std::cout.flush();
        const int code = RunInChild(
            [&path] {
                SetOutputCallback([](std::int32_t, const CString&) {});
                const SFaceBalance b = ReadAndBalance(path);
                std::cout << "  " << path.filename().string() << ": " << b.records << " face records";
                if (!b.refusal.empty()) {
                    std::cout << ", refused: " << b.refusal << std::endl;
                    return int{kRefused};
                }
                const bool ok = b.Balanced();
                std::cout << ", " << b.surfaces << " surfaces, " << b.notBuilt << " not built, " << b.notRead
                          << " not read" << (ok ? "" : "  UNBALANCED") << std::endl;
                return ok ? int{kBalanced} : int{kUnbalanced};
            },
            120);
        EXPECT_TRUE(code == kBalanced || code == kRefused) << "exit " << code;
        balanced += code == kBalanced;
        refused += code == kRefused;
    }
    std::cout << "  " << balanced << " files balanced, " << refused << " refused\n";
}

// The files once refused over values nothing needs, and the one damaged file whose refusal
// stands: outcome, faces built and left out, or the message and its position.
TEST(STEPRealFiles, FilesRefusedOverUnneededValuesNowRead)
{
    struct SCase {
        const char* file;
        const char* why;
        std::int64_t surfaces, notBuilt, notRead;
        const char* refusal;
    };
    const SCase cases[] = {
        {"trj10_ch1-id-chs.stp", "definition with associated documents, read as a definition", 12, 0, 1, ""},
        {"trj6_k1-id-203.stp", "the same", 46, 0, 0, ""},
        {"trj2_io1-id-203.stp", "the same", 17, 0, 0, ""},
        {"trj3_s1-id-203.stp", "the same, an assembly: its parts placed, some twice", 134, 0, 0, ""},
        // Its face #7409, a sphere's part whose loops enclose the other part, is the part
        // holding the seam its other bound runs there and back.
        {"trj4_k1_top-ec-214.stp", "a p-curve's circle on an unregistered 2D placement: left out", 47, 0, 0, ""},
        {"bug31292.stp", "a damaged file: a reference beyond 32 bits", 0, 0, 0,
         "Invalid integer sequence. (line 88, column 45)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        const fs::path path = cad_data::File("step", c.file);
        if (path.empty())
            GTEST_SKIP() << "no folder of real CAD files";
        const SFaceBalance b = ReadAndBalance(path);
        EXPECT_EQ(b.refusal, c.refusal);
        EXPECT_EQ(b.surfaces, c.surfaces);
        EXPECT_EQ(b.notBuilt, c.notBuilt);
        EXPECT_EQ(b.notRead, c.notRead);
    }
}

// Parts whose definition also carries drawing representations (2D wireframes) beside the
// solid: the product keeps the solid, whichever representation the file names last.
TEST(STEPRealFiles, ProductsWithDrawingRepresentationsKeepTheirSolid)
{
    for (const char* name : {"trj1_d1-db.stp", "trj3_d1-db-214.stp", "trj6_d3-db-214.stp"}) {
        SCOPED_TRACE(name);
        const fs::path path = cad_data::File("step", name);
        if (path.empty())
            GTEST_SKIP() << "no folder of real CAD files";
        const SFaceBalance b = ReadAndBalance(path);
        EXPECT_EQ(b.refusal, "");
        EXPECT_EQ(b.records, 9);
        EXPECT_EQ(b.surfaces, 9);
        EXPECT_EQ(b.notBuilt + b.notRead, 0);
    }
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
    std::size_t faces = 0, vertices = 0, untrimmable = 0;
    std::set<std::string> kinds;
    for (std::uint32_t i = 1; i < evaluator.InstanceCount(); ++i) {
        const std::string_view keyword = evaluator.Keyword(i);
        const SP21Result& result = evaluator.Result(i);
        if (keyword == "ADVANCED_FACE") {
            SCOPED_TRACE(i);
            ++faces;
            if (!result.HasValue()) {
                ++untrimmable; // counted as not built: its bounds cannot trim its surface
                continue;
            }
            ASSERT_EQ(result.Index(), SP21Result::GEOMETRY);
            EXPECT_TRUE(result.GetGeometry()->IsSurface());
        } else if (keyword == "VERTEX_POINT" && result.Index() == SP21Result::POINT) {
            ++vertices;
            const CVertex& p = result.GetPoint();
            EXPECT_TRUE(p.x >= box.xmin - tol && p.x <= box.xmax + tol && p.y >= box.ymin - tol &&
                        p.y <= box.ymax + tol && p.z >= box.zmin - tol && p.z <= box.zmax + tol)
                << p.x << ' ' << p.y << ' ' << p.z;
        } else if (result.Index() == SP21Result::GEOMETRY &&
                   (keyword == "PLANE" || keyword.find("SURFACE") != std::string_view::npos)) {
            kinds.emplace(keyword);
        }
    }
    EXPECT_EQ(faces, 44u);
    EXPECT_EQ(untrimmable, 0u); // the band on an extruded ellipse too
    EXPECT_GT(vertices, 0u);
    for (const char* kind : {"B_SPLINE_SURFACE_WITH_KNOTS", "PLANE", "CYLINDRICAL_SURFACE", "CONICAL_SURFACE",
                             "TOROIDAL_SURFACE", "SURFACE_OF_LINEAR_EXTRUSION"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    std::cout << "  " << path.filename().string() << ": " << faces << " faces, " << vertices << " vertices;";
    for (const std::string& kind : kinds)
        std::cout << ' ' << kind;
    std::cout << '\n';
}
