// The tessellation design: its clamping and which stored design serves which request.
#include "foundation/settings/Tridesign.h"

#include <gtest/gtest.h>

namespace {

TEST(Tridesign, AssignmentHoldsEveryValueToItsLowerBound)
{
    CTridesign d;
    // Each of the four numbers lies below its bound, and the assignment raises it: sektol 0
    // becomes 0.001, trisize -5 becomes 0.01. The criteria bits are copied as given.
    d = CTridesign(0.0, -5.0, 0.1, 0, TRIDESIGN_SEKTOL);
    EXPECT_EQ(d.sektol, 0.001);
    EXPECT_EQ(d.trisize, 0.01);
    EXPECT_EQ(d.tanangle, CTridesign::kMinTanangle);
    EXPECT_EQ(d.submin, 1);
    EXPECT_EQ(d.criteria, TRIDESIGN_SEKTOL);
}

TEST(Tridesign, DefaultsOfAMeshAndOfTheApplication)
{
    // A design built without arguments has no criteria bits, so used as a request it would compare
    // nothing; the application default carries them.
    const CTridesign own;
    EXPECT_EQ(own.sektol, 0.1);
    EXPECT_EQ(own.trisize, 1000.0);
    EXPECT_EQ(own.tanangle, 1.5882496193148399);
    EXPECT_EQ(own.submin, 1);
    EXPECT_EQ(own.criteria, 0);
    EXPECT_EQ(TRIDESIGN_DEFAULT, 0x3FDF);
    EXPECT_EQ(TRIDESIGN_DEFAULT, TRIDESIGN_CRITERIA | TRIDESIGN_OPTIMIZE | TRIDESIGN_EDGE_FLAGS);
}

TEST(Tridesign, SufficientWhenNoRequestedCriterionIsFiner)
{
    // The stored design has criteria 0 and still fails some requests below: the bits that count
    // are those of the request. Smaller is finer for sektol, trisize and tanangle, larger for
    // submin.
    const CTridesign stored(0.1, 10.0, 0.5, 3, 0);
    struct Case {
        const char* why;
        CTridesign requested;
        bool sufficient;
    };
    // The last two requests are finer than the stored design in all four numbers, so they would
    // fail if even one were compared without its bit.
    const Case cases[] = {
        {"0.99 x 0.1 is not above 0.0995", CTridesign(0.0995, 10.0, 0.5, 1, TRIDESIGN_SEKTOL), true},
        {"0.099 is above 0.098", CTridesign(0.098, 10.0, 0.5, 1, TRIDESIGN_SEKTOL), false},
        {"submin 2 against 3", CTridesign(0.1, 10.0, 0.5, 2, TRIDESIGN_SUBMIN), true},
        {"submin 4 against 3", CTridesign(0.1, 10.0, 0.5, 4, TRIDESIGN_SUBMIN), false},
        {"submin 4 without the bit", CTridesign(0.1, 10.0, 0.5, 4, TRIDESIGN_SEKTOL), true},
        {"finer angle", CTridesign(0.1, 10.0, 0.4, 1, TRIDESIGN_TANANGLE), false},
        {"finer size", CTridesign(0.1, 9.0, 0.5, 1, TRIDESIGN_TRISIZE), false},
        {"no criterion: any mesh serves", CTridesign(0.001, 0.01, 0.3, 50, TRIDESIGN_DEFAULT & ~TRIDESIGN_CRITERIA), true},
        {"straight edges alone is not compared", CTridesign(0.001, 0.01, 0.3, 50, TRIDESIGN_STRAIGHT_EDGES), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(stored.IsSufficientFor(c.requested), c.sufficient);
    }
}

} // namespace
