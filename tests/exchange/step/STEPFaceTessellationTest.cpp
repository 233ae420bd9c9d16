// Faces of real CAD files meshed at two chord tolerances: the knot cells of each face stay
// within that tolerance of the surface (edge midpoints and centroids of every triangle), and so
// do the finished meshes of a few trimmed faces, whose triangles along the trim lines are
// re-made and then split where they stray (all 200 faces: the face tolerance benchmark). The
// files lie beside the project (never copied into it); where they are absent (CI) the test is
// skipped.

#include "foundation/settings/Tridesign.h"
#include "geometry/surfaces/MeshDeviation.h"
#include "geometry/surfaces/Surface.h"
#include "geometry/surfaces/SurfaceTessellation.h"
#include "tests/exchange/CadDataFolder.h"
#include "testsupport/exchange/StepFaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path CadStepFolder()
{
    return cad_data::Folder("step");
}

// Large curved faces of one knot span whose meshes at 0.01 mm need more than 30 and 120 steps
// an edge; their first three faces keep the test short under the sanitizers.
constexpr const char* kFiles[] = {"trj1_t4m-pe.stp"};
constexpr std::size_t kFacesPerFile = 3;

} // namespace

TEST(STEPFaceTessellation, KnotCellsOfRealFacesStayWithinTheChordTolerance)
{
    const fs::path folder = CadStepFolder();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    std::size_t measured = 0;
    for (const char* name : kFiles) {
        const fs::path path = folder / name;
        if (!fs::is_regular_file(path))
            continue;
        const std::vector<std::shared_ptr<CGeo>> faces = testsupport::StepFaceSurfaces(path, kFacesPerFile);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            auto& surface = static_cast<CSurface&>(*faces[f]);
            for (const double sektol : {0.1, 0.01}) {
                SCOPED_TRACE(std::string(name) + " face " + std::to_string(f) + " sektol " + std::to_string(sektol));
                const CTridesign design(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
                const SMeshDeviation cells = MeasureMeshDeviation(surface, *MakeStructuredTrirep(design, surface));
                std::cout << "  " << name << " face " << f << " sektol " << sektol << ": knot cells " << cells.triangles
                          << " triangles, " << cells.largest / sektol << " x\n";
                EXPECT_LE(cells.largest, 1.1 * sektol);
                ++measured;
            }
        }
    }
    if (measured == 0)
        GTEST_SKIP() << "none of the chosen files is in the folder";
}

// Trimmed faces whose triangles along the trim lines strayed up to 2.3 x the tolerance before
// they were checked (file, face in record order): the finished meshes, trim lines and all,
// stay within the tolerance at both settings.
TEST(STEPFaceTessellation, TrimmedRealFacesStayWithinTheChordTolerance)
{
    const fs::path folder = CadStepFolder();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    struct SFace {
        const char* file;
        std::size_t face;
    };
    constexpr SFace kFaces[] = {
        {"bug32596_abc_0_13.step", 39}, // 2.3 x at 0.1, 1.6 x at 0.01
        {"bug32596_abc_0_13.step", 75}, // 2.1 x and 1.6 x
        {"bug32596_abc_0_13.step", 27}, // 1.6 x at both
        {"bug25045_ick_0433.stp", 7},   // 1.7 x at 0.01
    };
    std::string loaded;
    std::vector<std::shared_ptr<CGeo>> faces;
    std::size_t measured = 0;
    for (const SFace& row : kFaces) {
        const fs::path path = folder / row.file;
        if (!fs::is_regular_file(path))
            continue;
        if (loaded != row.file) {
            faces = testsupport::StepFaceSurfaces(path);
            loaded = row.file;
        }
        ASSERT_LT(row.face, faces.size()) << row.file;
        auto& surface = static_cast<CSurface&>(*faces[row.face]);
        ASSERT_NE(surface.GetTrimType(), TRIM_NONE);
        for (const double sektol : {0.1, 0.01}) {
            SCOPED_TRACE(std::string(row.file) + " face " + std::to_string(row.face) + " sektol " + std::to_string(sektol));
            surface.DeleteTrirep();
            surface.GenTrirep(CTridesign(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT));
            const SMeshDeviation d = MeasureMeshDeviation(surface, *surface.GetTrirep());
            std::cout << "  " << row.file << " face " << row.face << " sektol " << sektol << ": " << d.triangles
                      << " triangles, " << d.largest / sektol << " x\n";
            EXPECT_LE(d.largest, 1.1 * sektol);
            ++measured;
        }
    }
    if (measured == 0)
        GTEST_SKIP() << "none of the chosen files is in the folder";
}
