// The reference reader the face sweeps compare with: its lines parse into faces, a read it could
// not make or whose lines disagree with its count fails, it runs on a real file, and the area it
// gives a face is the exact one.

#include "exchange/CadJob.h"
#include "exchange/step/STEPExport.h"
#include "exchange/step/STEPReader.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"
#include "testsupport/exchange/PeerFaces.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PeerFaces, ParsesFacesAndFailsWhereTheLinesDisagree)
{
    const peer::SRead read = peer::Parse("noise from the kernel\n"
                                         "face 0 12.5 0 0 0 5 2.5 0\n"
                                         "face 1 3 -1 -2 -3 1 2 3\n"
                                         "faces 2\nstatus ok\n");
    ASSERT_TRUE(read.ok) << read.status;
    ASSERT_EQ(read.faces.size(), 2u);
    EXPECT_DOUBLE_EQ(read.faces[0].area, 12.5);
    EXPECT_DOUBLE_EQ(read.faces[1].low.z, -3.0);
    EXPECT_DOUBLE_EQ(read.faces[1].high.y, 2.0);

    struct SCase {
        const char* text;
        const char* status;
    };
    for (const SCase& c : {SCase{"face 0 1 0 0 0 1 1 0\nfaces 2\nstatus ok\n", "face lines and count disagree"},
                           SCase{"faces 0\nstatus fail unreadable\n", "fail unreadable"},
                           SCase{"face 0 1 0 0 0 1 1 0\nfaces 1\n", "no status line"}}) {
        const peer::SRead bad = peer::Parse(c.text);
        EXPECT_FALSE(bad.ok) << c.text;
        EXPECT_EQ(bad.status, c.status) << c.text;
    }
}

TEST(PeerFaces, ReadsARealPartAndRefusesAMissingFile)
{
    const auto file = cad_data::File("step", "trj4_k1_top-ec-214.stp");
    if (!peer::Available() || file.empty())
        GTEST_SKIP() << "no reference reader or no shared CAD files";
    const peer::SRead read = peer::ReadFaces(file);
    ASSERT_TRUE(read.ok) << read.status;
    EXPECT_EQ(read.faces.size(), 47u);
    double area = 0.0;
    for (const peer::SFace& face : read.faces)
        area += face.area;
    EXPECT_NEAR(area, 9.055, 0.001);

    const peer::SRead missing = peer::ReadFaces(file.parent_path() / "no such file.stp");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.status, "fail unreadable");
}

// A face folded along a line across its parameter range: flat on 0.7 of 2 in u, rising at 45
// degrees on the rest, 100 mm wide. Its area, 70 x 100 + 130 sqrt(2) x 100 mm2, is exact as the
// reference gives it; the kernel's own integration, one set of points across the whole range,
// takes the fold for smooth and is off by 1 %.
TEST(PeerFaces, GivesTheExactAreaOfAFaceFoldedAcrossItsParameters)
{
    if (!peer::Available())
        GTEST_SKIP() << "no reference reader";
    CPointGrid net(3, 2);
    const double x[3] = {0.0, 70.0, 200.0}, z[3] = {0.0, 0.0, 130.0};
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = CVertex(x[c], 100.0 * r, z[c]);
    const CKnotenvektor fold(std::vector<double>{0.0, 0.7, 2.0}, std::vector<int>{2, 1, 2}, 2);
    CGroupArray group;
    group.Add(std::make_unique<CNurbsSurf>(2, 2, fold, CKnotenvektor(2, 1), net, CFaceLoops(), CString("folded")));
    CCadScratch scratch;
    const std::string path = scratch.Path("folded.stp");
    CCadJob job{CString(path)};
    ASSERT_TRUE(WriteStepFile(CSTEPReader(path), group, job));
    const peer::SRead read = peer::ReadFaces(path);
    ASSERT_TRUE(read.ok) << read.status;
    ASSERT_EQ(read.faces.size(), 1u);
    const double exact = 7000.0 + 13000.0 * std::sqrt(2.0);
    EXPECT_NEAR(read.faces[0].area, exact, 1e-5 * exact);
}
