#pragma once
// Access to the display elements of a dimension and their geometry, for the dimension tests.

#include "drawing/dimensions/BemGde.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Points computed through sines and matrices agree to this many millimetres.
inline constexpr double kPointTol = 1e-9;

inline std::string Utf8(const CString& s)
{
    return s.ToUtf8();
}

inline void ExpectXY(const CVertex& actual, double x, double y, double tol = kPointTol)
{
    EXPECT_NEAR(actual.x, x, tol);
    EXPECT_NEAR(actual.y, y, tol);
}

inline const CBemGde& Element(const CBem& bem, std::size_t i)
{
    return bem.GetElement(i);
}

inline std::int32_t GroupSize(const CBemGde& element)
{
    return element.GetGroup() ? element.GetGroup()->GetSize() : -1;
}

// The member i of an element's group as class T; fails the test when it is not one.
template <class T>
const T& Member(const CBemGde& element, std::int32_t i)
{
    const CGroupArray* group = element.GetGroup();
    if (!group || i >= group->GetSize())
        throw std::runtime_error("no such member");
    const T* typed = DynamicDowncast<T>(group->GetAt(i));
    if (!typed)
        throw std::runtime_error("member of another class");
    return *typed;
}

// The last member of a line element (kind 7 or 11): the edge between its points.
inline void ExpectLine(const CBemGde& element, double x1, double y1, double x2, double y2)
{
    const CGroupArray* group = element.GetGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_GT(group->GetSize(), 0);
    const CEdge& edge = Member<CEdge>(element, group->GetSize() - 1);
    ExpectXY(edge.GetStartPoint(), x1, y1);
    ExpectXY(edge.GetEndPoint(), x2, y2);
    ExpectXY(element.GetA(), x1, y1);
    ExpectXY(element.GetB(), x2, y2);
}

inline bool IsFinite(const CVertex& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
