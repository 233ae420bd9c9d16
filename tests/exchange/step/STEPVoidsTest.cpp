// Solids with voids: the outer shell and the voids' shells are all read, each void's faces
// turned as its oriented shell says, so that they face away from the material.

#include "exchange/step/STEPReader.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"
#include "tests/exchange/CadDataFolder.h"

#include <gtest/gtest.h>

namespace {

// The volume the faces' meshes enclose, each triangle counted by the side its surface's normal
// points to (divergence theorem): a closed solid's faces facing out give its volume, a void's
// facing into the void take the void's volume off.
double EnclosedVolume(CGroupArray& group)
{
    double volume = 0.0;
    const std::unique_ptr<CGroupArray> faces = group.Select([](const CGeo& g) { return g.IsSurface(); });
    if (!faces)
        return 0.0;
    faces->ForEachMember([&](const CGeo& g) {
        const auto& surface = static_cast<const CSurface&>(g);
        const CTrirep* mesh = surface.GetTrirep();
        if (!mesh)
            return;
        const auto params = mesh->GetParamPoints();
        for (const CTripel& t : mesh->GetTriangles()) {
            if (!t.active)
                continue;
            CVektor c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = surface.Evaluate(params[t.param[k]].x, params[t.param[k]].y) - CVertex();
            volume += c[0].Dot(c[1].Cross(c[2])) / 6.0;
        }
    });
    return volume;
}

} // namespace

// A cube of 100 mm with two cubic voids of 20 mm, written as the standard has it: each void a
// closed shell facing out of its void, turned round by its oriented shell.
TEST(STEPVoids, VoidsAreReadAndFaceAwayFromTheMaterial)
{
    const auto path = cad_data::File("step", "tr9_bv1-ug.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    CSTEPReader reader{path.string()};
    std::unique_ptr<CGroupArray> group;
    ReadStepFile(reader, group);
    ASSERT_NE(group, nullptr);
    for (const SP21Notice& notice : reader.notices)
        EXPECT_EQ(notice.kind, SP21Notice::NO_SHAPE) << notice.keyword;
    EXPECT_EQ(group->Count(GEO_SPLINE_SURFACE), 18);
    GenTrirepMT(*group, CTridesign(0.5, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    EXPECT_NEAR(EnclosedVolume(*group), 100.0 * 100.0 * 100.0 - 2 * 20.0 * 20.0 * 20.0, 1e-6 * 1e6);
}
