/*
 * Each of x, y and z gets its own non-fatal check, so one call can report three failures; vectors
 * go through the point overload as CVertex values.
 */
#pragma once
// Component-wise comparisons of points and vectors for the geometry tests.

#include "geometry/core/Vertex.h"

#include <gtest/gtest.h>

inline void ExpectNear(const CVertex& actual, const CVertex& expected, double tol = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

inline void ExpectNear(const CVektor& actual, const CVektor& expected, double tol = 1e-12)
{
    ExpectNear(CVertex(actual.x, actual.y, actual.z), CVertex(expected.x, expected.y, expected.z), tol);
}
