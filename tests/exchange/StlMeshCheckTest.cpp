// The STL export's check of the merged mesh against its faces: lost faces and triangles away
// from every face are counted, and a point inside a large face triangle (far from its corners)
// counts as on the face.
#include "exchange/StlMeshCheck.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two flat 100 x 100 faces, at z 0 and z 50, each meshed into a few large triangles (their
// sides far longer than the check's reach of about 0.85 mm) and prepared by the merge, as the
// export leaves them for the check.
struct STwoFaces {
    CGroupArray group {CString("part")};
    std::unique_ptr<CTrirep> merged;

    STwoFaces()
    {
        for (const double z : {0.0, 50.0})
            group.Add(std::make_unique<CBezSurf>(CVertex(0, 0, z), CVertex(0, 100, z), CVertex(100, 0, z),
                                                 CVertex(100, 100, z), CString("face")));
        merged = MergeTrireps(group, CTridesign(0.1, 1000.0, 0.52, 1, TRIDESIGN_DEFAULT));
    }

    const CTrirep& Face(int i) { return *group.GetAt(i)->GetTrirep(); }
};

} // namespace

TEST(StlMeshCheck, CountsLostFacesAndTrianglesOffTheFaces)
{
    STwoFaces part;
    ASSERT_GT(part.Face(0).GetTriangleCount(), 0);
    ASSERT_TRUE(part.merged);
    const SStlMeshCheck whole = CheckStlMesh(part.group, *part.merged);
    EXPECT_EQ(whole.facesOff, 0);
    EXPECT_EQ(whole.trianglesOff, 0);
    const CVertex inside[3] = {CVertex(50, 50, 0), CVertex(51, 50, 0), CVertex(50, 51, 0)};
    const CVertex between[3] = {CVertex(50, 50, 20), CVertex(51, 50, 20), CVertex(50, 51, 20)};
    struct SCase {
        const char* why;
        bool withFace0;
        const CVertex* extra; // one more triangle, or none
        std::int32_t facesOff, trianglesOff;
    } const cases[] = {
        {"both faces whole: nothing off", true, nullptr, 0, 0},
        {"face 0 lost, a small triangle inside its large triangles stays on it", false, inside, 1, 0},
        {"face 0 lost, a triangle between the faces is off both", false, between, 1, 1},
        {"both faces whole and the stray triangle", true, between, 0, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CTrirep merged;
        if (c.withFace0)
            merged.Append(&part.Face(0));
        merged.Append(&part.Face(1));
        if (c.extra)
            merged.AddTriangle(c.extra[0], c.extra[1], c.extra[2], CVektor());
        const SStlMeshCheck check = CheckStlMesh(part.group, merged);
        EXPECT_EQ(check.faces, 2);
        EXPECT_EQ(check.triangles, merged.GetTriangleCount());
        EXPECT_EQ(check.facesOff, c.facesOff);
        EXPECT_EQ(check.trianglesOff, c.trianglesOff);
    }
}
