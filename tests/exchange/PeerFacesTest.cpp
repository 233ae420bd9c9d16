// The reference reader the face sweeps compare with: its lines parse into faces, a read it could
// not make or whose lines disagree with its count fails, and it runs on a real file.

#include "tests/exchange/CadDataFolder.h"
#include "testsupport/exchange/PeerFaces.h"

#include <gtest/gtest.h>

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
