#include "geometry/surfaces/DomainKnotSearch.h"

#include <gtest/gtest.h>

#include <cmath>

// Knot vectors in model units reach magnitudes where one rounding step exceeds an absolute
// 1e-12: a parameter that lies on a knot up to rounding must still be found as that knot.
TEST(DomainKnotSearch, ParameterOnALargeKnotUpToRoundingIsThatKnot)
{
    for (const double scale : {1.0, 1e3, 1e5, 1e7}) {
        SCOPED_TRACE(scale);
        const CKnotenvektor k({0.0, scale, 2 * scale, 3 * scale}, {2, 1, 1, 2}, 2);
        EXPECT_EQ(LastKnotNotAbove(k, 3, std::nextafter(scale, 0.0)), 1);
        EXPECT_EQ(FirstKnotNotBelow(k, 3, std::nextafter(2 * scale, 4 * scale)), 2);
        // Clearly between knots: the neighbours.
        EXPECT_EQ(LastKnotNotAbove(k, 3, 1.5 * scale), 1);
        EXPECT_EQ(FirstKnotNotBelow(k, 3, 1.5 * scale), 2);
    }
}
