// Real STEP parts through the mass-distribution derivation: their surfaces cut one by one, and
// the same faces meshed apart. Skips where the shared collection is absent.

#include "tests/exchange/CadDataFolder.h"

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Output.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "massdist/Derivation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Every surface's mesh as a member of its own (faces meshed apart).
std::unique_ptr<CGroupArray> MeshedFaces(CGeo& geometry)
{
    auto meshes = std::make_unique<CGroupArray>(CString("meshed"));
    auto* group = dynamic_cast<CGroupArray*>(&geometry);
    if (!group)
        return meshes;
    const std::unique_ptr<CGroupArray> surfaces = group->Select(geo_predicate::IsOfType(GEO_SPLINE_SURFACE));
    for (std::int32_t k = 0; surfaces && k < surfaces->GetSize(); ++k) {
        CGeo* s = surfaces->GetAt(k);
        s->GenTrirepAuto();
        if (const CTrirep* mesh = s->GetTrirep())
            meshes->Add(CGeo::Clone(mesh));
    }
    return meshes;
}

} // namespace

TEST(STEPMassDistribution, RealPartsDeriveACurveInsideTheirBox)
{
    const std::filesystem::path folder = cad_data::Folder("step");
    if (folder.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    SetOutputCallback([](std::int32_t, const CString&) {});
    for (const char* name : {"bug33398.step", "bug25169_box-openshell.stp"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = folder / name;
        if (!std::filesystem::exists(path))
            continue;
        std::unique_ptr<CGeo> geometry;
        CCadMessageLog log;
        ASSERT_TRUE(ImportCadFile(CString(path.string()), 0, geometry, log));
        ASSERT_TRUE(geometry);
        // Meshing the large part's faces costs minutes under the sanitizers: the small open
        // shell stands for faces meshed apart.
        std::unique_ptr<CGroupArray> meshed =
            std::string(name) == "bug33398.step" ? std::make_unique<CGroupArray>() : MeshedFaces(*geometry);
        for (CGeo* g : {geometry.get(), static_cast<CGeo*>(meshed.get())}) {
            SCOPED_TRACE(g == geometry.get() ? "surfaces" : "meshed apart");
            if (g != geometry.get() && meshed->IsEmpty())
                continue;
            const SBox3D box = g->GetBoundingBox();
            for (std::int32_t mode : {0, 3}) {
                SCOPED_TRACE(mode);
                SMDdesc profile;
                profile.mode = mode;
                std::unique_ptr<CVertexArray> curve;
                ASSERT_NO_THROW(curve = mode == 0 ? GenMassDataXAxis(profile, *g, 32) : GenMassDataRot(profile, *g, 32));
                ASSERT_TRUE(curve);
                ASSERT_GE(curve->GetSize(), 2);
                // Positions within the part's extent along some axis, areas at most its largest face.
                const double lo = std::min({box.xmin, box.ymin, box.zmin}), hi = std::max({box.xmax, box.ymax, box.zmax});
                const double ex = box.xmax - box.xmin, ey = box.ymax - box.ymin, ez = box.zmax - box.zmin;
                const double face = std::max({ex * ey, ey * ez, ex * ez});
                for (const CVertex& p : *curve) {
                    EXPECT_GE(p.x, lo - 1e-6);
                    EXPECT_LE(p.x, hi + 1e-6);
                    EXPECT_GE(p.y, 0.0);
                    EXPECT_LE(p.y, face * (1.0 + 1e-6));
                }
            }
        }
    }
    SetOutputCallback(nullptr);
}
