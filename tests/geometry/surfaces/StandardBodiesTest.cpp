/*
 * Checks ready-made bodies by their geometry. The box is read face by face from its control nets,
 * while the arrow and the tube are sampled over their own parameter ranges, so neither test
 * depends on where those ranges start or end.
 */
#include "geometry/surfaces/StandardBodies.h"

#include "tests/geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(StandardBodies, BoxFacesInOrderOnTheirPlanes)
{
    // The box is centred on the origin: sizes 2, 4, 6 put its corners at x = ±1, y = ±2, z = ±3.
    const std::unique_ptr<CGroupArray> box = CreateBox(2, 4, 6, "B");
    EXPECT_EQ(box->GetName(), CString("B"));
    ASSERT_EQ(box->GetSize(), 6);
    struct Face {
        const char* name;
        int axis; // 0 x, 1 y, 2 z
        double at;
    } const faces[] = {{"Front", 2, 3},  {"Back", 2, -3}, {"Left", 0, -1},
                       {"Right", 0, 1},  {"Top", 1, 2},   {"Bottom ", 1, -2}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(faces[i].name);
        // Must come before the static_cast, which does not check the type itself.
        ASSERT_TRUE(box->GetAt(i)->IsBezSurf());
        const auto& f = static_cast<const CBezSurf&>(*box->GetAt(i));
        EXPECT_EQ(f.GetName(), CString(faces[i].name));
        const CPointGrid net = f.GetControlGrid();
        for (std::uint32_t r = 0; r < 2; ++r)
            for (std::uint32_t c = 0; c < 2; ++c) {
                const CVertex p = net(c, r);
                EXPECT_EQ(std::fabs(p.x), 1);
                EXPECT_EQ(std::fabs(p.y), 2);
                EXPECT_EQ(std::fabs(p.z), 3);
                // The checks above ignore signs; this one ties all four corners to one side, so
                // "Back" needs z = -3 at each.
                EXPECT_EQ(p[faces[i].axis], faces[i].at);
            }
    }
    // "Front": F, E in row 0, G, H in row 1.
    const auto& front = static_cast<const CBezSurf&>(*box->GetAt(0));
    EXPECT_EQ(front.Evaluate(0, 0), CVertex(1, 2, 3));
    EXPECT_EQ(front.Evaluate(1, 1), CVertex(-1, -2, 3));
}

TEST(StandardBodies, ArrowAndTubeSpans)
{
    const std::unique_ptr<CBezSurf> arrow = CreateArrowSurface(10, "X");
    EXPECT_EQ(arrow->GetName(), CString("X"));
    const SParamRange r = arrow->GetParameterRange();
    double xmin = 1e9, xmax = -1e9, rmax = 0, xAtMax = 0;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j < 8; ++j) {
            const CVertex p = arrow->Evaluate(r.umin + (r.umax - r.umin) * j / 8, r.vmin + (r.vmax - r.vmin) * i / 4);
            xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
            const double radius = std::hypot(p.y, p.z);
            // Strictly greater, so a later point of equal radius leaves xAtMax alone.
            if (radius > rmax)
                rmax = radius, xAtMax = p.x;
        }
    EXPECT_NEAR(xmin, 0, 1e-12);
    EXPECT_NEAR(xmax, 10, 1e-12);
    EXPECT_NEAR(rmax, 1, 1e-3);
    // The tight tolerance needs one of the five v stations to fall on the widest ring itself.
    EXPECT_NEAR(xAtMax, 7, 1e-12);

    const std::unique_ptr<CSurface> tube = CreateTube(CVertex(1, 2, 3), CVektor(0, 0, 2), 5, 20);
    ASSERT_TRUE(tube);
    EXPECT_EQ(tube->GetName(), CString("Tube"));
    EXPECT_EQ(tube->GetType(), GEO_NURBSSURF);
    const SParamRange t = tube->GetParameterRange();
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 8; ++j) {
            const CVertex p = tube->Evaluate(t.umin + (t.umax - t.umin) * j / 8, t.vmin + (t.vmax - t.vmin) * i / 4);
            EXPECT_NEAR(std::hypot(p.x - 1, p.y - 2), 5, 1e-9);
            // The direction's length of 2 does not scale the tube: z runs from 3 to 23, in steps
            // of 20 / 4 = 5.
            EXPECT_NEAR(p.z, 3 + 5 * i, 1e-9);
        }
}
