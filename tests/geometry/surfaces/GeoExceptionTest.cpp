/*
 * Checks that a surface exception caught by its base type keeps its message and surface pointer,
 * and that an empty message gets a default text.
 */
#include "geometry/surfaces/GeoException.h"

#include <gtest/gtest.h>

TEST(GeoException, CaughtAsTheRootItKeepsMessageAndSurface)
{
    int standIn = 0;
    const auto* surface = reinterpret_cast<const CSurface*>(&standIn); // never dereferenced
    try {
        throw CGeoException("no patch", surface);
    } catch (const CExceptionBase& e) {
        // The throw passes no source position, so placeholders are expected.
        EXPECT_EQ(e.Line(), -1);
        EXPECT_STREQ(e.File(), "???");
        EXPECT_EQ(e.GetErrorMessage(), "no patch");
        EXPECT_STREQ(e.what(), "no patch");
        // Must come first: on a wrong type the reference cast below would throw std::bad_cast.
        ASSERT_NE(dynamic_cast<const CGeoException*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const CGeoException&>(e).Surface(), surface);
    }
}

TEST(GeoException, WithoutAMessageItStillSaysSomething)
{
    EXPECT_STREQ(CGeoException("").what(), "A surface operation failed.");
}
