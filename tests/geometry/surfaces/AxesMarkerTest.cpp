#include "geometry/surfaces/AxesMarker.h"

#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The box of all control points of the surfaces in a group (recursively).
void NetBox(const CGeo& g, CVertex& lo, CVertex& hi)
{
    if (g.IsBezSurf()) {
        const CPointGrid net = static_cast<const CBezSurf&>(g).GetControlGrid();
        for (std::uint32_t r = 0; r < net.GetRows(); ++r)
            for (std::uint32_t c = 0; c < net.GetColumns(); ++c)
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], net(c, r)[k]);
                    hi[k] = std::max(hi[k], net(c, r)[k]);
                }
        return;
    }
    const auto& group = static_cast<const CGroupArray&>(g);
    for (std::int32_t i = 0; i < group.GetSize(); ++i)
        NetBox(*group.GetAt(i), lo, hi);
}

} // namespace

TEST(AxesMarker, MembersInOrderWithNamesColoursAndPlaces)
{
    const std::unique_ptr<CGroupArray> marker = CreateMarkerSurfaces(100);
    ASSERT_EQ(marker->GetSize(), 7);
    struct Member {
        const char* name;
        std::uint32_t colour;
        bool group;
    } const members[] = {{"X", 0xFF0000, false}, {"Y", 0x0000FF, false}, {"Z", 0x00FF00, false}, {"X", 0xFF0000, true},
                         {"Y", 0x0000FF, true},  {"Z", 0x00FF00, true},  {"Box", 0x646464, true}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const CGeo& m = *marker->GetAt(i);
        EXPECT_EQ(m.GetName(), CString(members[i].name));
        EXPECT_EQ(m.IsBezSurf(), !members[i].group);
        // A group passes its colour on to its members.
        const CGeo& coloured = members[i].group ? *static_cast<const CGroupArray&>(m).GetAt(0) : m;
        EXPECT_EQ(coloured.GetColor(), members[i].colour);
    }
    // Arrows along x, y and z, length 100.
    for (int i = 0; i < 3; ++i) {
        CVertex lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
        NetBox(*marker->GetAt(i), lo, hi);
        EXPECT_NEAR(hi[i], 100, 1e-9);
    }
    // The X letter's wall starts at x = 110; the Z letter (height 30, depth 0.4 x 30) is
    // centred at z = 125.
    CVertex lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    NetBox(*static_cast<const CGroupArray&>(*marker->GetAt(3)).GetAt(0), lo, hi);
    EXPECT_NEAR(lo.x, 110, 1e-9);
    EXPECT_NEAR(lo.y, -15, 1e-9);
    EXPECT_NEAR(hi.y, 15, 1e-9);
    EXPECT_NEAR(hi.x, 110 + 0.935 * 30, 1e-9);
    lo = CVertex(1e9, 1e9, 1e9), hi = CVertex(-1e9, -1e9, -1e9);
    NetBox(*marker->GetAt(5), lo, hi);
    EXPECT_NEAR((lo.z + hi.z) / 2, 125, 1e-9);
    EXPECT_NEAR(hi.z - lo.z, 12, 1e-9);
    // Each letter: side wall, bottom and top face.
    EXPECT_EQ(static_cast<const CGroupArray&>(*marker->GetAt(4)).GetSize(), 3);
    EXPECT_FALSE(CreateOutlineLetter('W', 1));
}

namespace {

// Every surface below the group, in order.
void Surfaces(const CGeo& g, std::vector<const CSurface*>& out)
{
    if (g.IsSurface()) {
        out.push_back(static_cast<const CSurface*>(&g));
        return;
    }
    const auto& group = static_cast<const CGroupArray&>(g);
    for (std::int32_t i = 0; i < group.GetSize(); ++i)
        Surfaces(*group.GetAt(i), out);
}

} // namespace

TEST(AxesMarker, GeometryHasEverySurfaceMeshedAndTheLetterFacesTrimmed)
{
    const std::unique_ptr<CGroupArray> marker = CreateMarkerGeometry(100);
    ASSERT_EQ(marker->GetSize(), 7);
    std::vector<const CSurface*> surfaces;
    Surfaces(*marker, surfaces);
    ASSERT_EQ(surfaces.size(), 3u + 3 * 3 + 6);
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        SCOPED_TRACE(i);
        const CTrirep* mesh = surfaces[i]->GetTrirep();
        ASSERT_NE(mesh, nullptr);
        EXPECT_GT(mesh->GetTriangleCount(), 0);
        EXPECT_NEAR(mesh->GetDesign().sektol, 0.1, 1e-12);
    }
    // The bottom and top faces of the letters are cut to the outline: the X bottom face's
    // mesh stays within the letter's box (x 110 .. 138.05, y -15 .. 15).
    for (int letter = 0; letter < 3; ++letter)
        for (int face = 1; face <= 2; ++face) {
            SCOPED_TRACE(letter * 10 + face);
            const CSurface& s = *surfaces[std::size_t(3 + 3 * letter + face)];
            EXPECT_EQ(s.GetTrimType(), TRIM_GENERAL);
            EXPECT_EQ(s.GetTrimLoopCount(), 1);
        }
    const SBox3D box = surfaces[4]->GetTrirep()->GetBoundingBox();
    EXPECT_NEAR(box.xmin, 110, 1e-3);
    EXPECT_NEAR(box.xmax, 110 + 0.935 * 30, 1e-3);
    EXPECT_NEAR(box.ymin, -15, 1e-3);
    EXPECT_NEAR(box.ymax, 15, 1e-3);
}
