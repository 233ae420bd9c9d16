// A loop with its points all on the domain's border that is not the domain, a triangle over half
// of it, is written as it runs by every writer with loops (STEP, IGES,
// VDA-FS), and read back as the same triangle; a loop round the whole domain comes back as a loop.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "exchange/ExportTrim.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "testsupport/geometry/BilinearNurbs.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The square [0, 10]^2 at z = 0 with parameters 0 .. 1, its loop through the given corners.
std::unique_ptr<CNurbsSurf> SquareWithLoop(std::initializer_list<CVertex> corners)
{
    auto surface = testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0});
    CVertexArray loop;
    for (const CVertex& c : corners)
        loop.Add(c);
    loop.Add(*corners.begin());
    surface->SetOuterTrimLoop(&loop);
    return surface;
}

// The length in space of the face's loops, through their points (the boundary curve of a loop
// classified as the domain would be the domain's).
double BoundaryLength(const CSurface& surface)
{
    double length = 0.0;
    for (std::int32_t i = 0; i < surface.GetTrimLoopCount(); ++i) {
        const CVertexArray& loop = *surface.GetTrimLoop(i);
        for (std::int64_t k = 1; k < loop.GetSize(); ++k)
            length += surface.Evaluate(loop[k - 1].x, loop[k - 1].y).DistanceTo(surface.Evaluate(loop[k].x, loop[k].y));
    }
    return length;
}

} // namespace

TEST(ExportTrim, BorderLoopsThatAreNotTheDomainAreWrittenAsTheyRun)
{
    struct SCase {
        const char* name;
        std::initializer_list<CVertex> corners;
        TrimType kind;
        bool needsLoops;
        double boundary;
    };
    const SCase cases[] = {
        {"triangle over half the domain", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, TRIM_GENERAL, true, 20.0 + 10.0 * std::sqrt(2.0)},
        {"the whole domain", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, TRIM_DOMAIN, false, 40.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CNurbsSurf> face = SquareWithLoop(c.corners);
        ASSERT_EQ(face->GetTrimType(), c.kind);
        EXPECT_EQ(ExportNeedsLoops(*face), c.needsLoops);
        CGroupArray group;
        group.Add(std::move(face));
        for (const auto& [type, extension] : {std::pair{FILETYPE_STEP, "stp"}, {FILETYPE_IGES, "igs"}, {FILETYPE_VDA, "vda"}}) {
            SCOPED_TRACE(extension);
            CCadScratch scratch;
            const std::string path = scratch.Path(std::string("face.") + extension);
            CCadMessageLog exportLog, importLog;
            ExportCadFile(&group, CString(path), type, S3DExportSettingsTolmir(), exportLog);
            EXPECT_EQ(exportLog.Size(), 0u);
            std::unique_ptr<CGeo> back;
            ASSERT_TRUE(ImportCadFile(CString(path), type, back, importLog));
            auto* backGroup = dynamic_cast<CGroupArray*>(back.get());
            ASSERT_NE(backGroup, nullptr);
            const std::unique_ptr<CGroupArray> surfaces = backGroup->SelectByClass(RUNTIME_CLASS(CSurface));
            ASSERT_TRUE(surfaces && surfaces->GetSize() == 1);
            const auto& read = static_cast<const CSurface&>(*surfaces->GetAt(0));
            EXPECT_NEAR(BoundaryLength(read), c.boundary, 0.05);
            if (type == FILETYPE_VDA)
                EXPECT_EQ(read.GetTrimLoopCount(), 1); // the loop is kept, not dropped as the domain
        }
    }
}
