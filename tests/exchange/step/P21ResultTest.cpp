/*
 * Checks the tagged value that STEP evaluation results are held in: which getter accepts which
 * alternative, what a fresh value contains, and what copies share. One helper runs the checked
 * getters on a value and returns the indexes of those that did not throw, so a test compares that
 * list with the alternative it built. The later tests change an original after copying it and then
 * read the copy, which tells deep copies from shared ones.
 */
#include "exchange/step/P21Result.h"

#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Calls every checked getter on r; returns the alternatives whose getter did not throw, and
// checks that each throw names the value's own position.
std::vector<std::size_t> AcceptingGetters(const SP21Result& r)
{
    // Each entry pairs an alternative's index with a call that discards the result, so only
    // throwing or returning counts. The lambdas hold r by reference and run before the function
    // returns.
    const std::vector<std::pair<std::size_t, std::function<void()>>> getters = {
        {SP21Result::LOGICAL, [&] { r.GetLogical(); }},     {SP21Result::INTEGER, [&] { r.GetInteger(); }},
        {SP21Result::REAL, [&] { r.GetReal(); }},           {SP21Result::COLOUR, [&] { r.GetColour(); }},
        {SP21Result::ENUMERATION, [&] { r.GetEnum(); }},    {SP21Result::STRING, [&] { r.GetString(); }},
        {SP21Result::POINT, [&] { r.GetPoint(); }},         {SP21Result::DIRECTION, [&] { r.GetDirection(); }},
        {SP21Result::PLACEMENT, [&] { r.GetPlacement(); }}, {SP21Result::STYLE, [&] { r.GetStyle(); }},
        {SP21Result::PRODUCT, [&] { r.GetProduct(); }},     {SP21Result::UNIT, [&] { r.GetUnit(); }},
        {SP21Result::GEOMETRY, [&] { r.GetGeometry(); }},   {SP21Result::LIST, [&] { r.GetList(); }},
    };
    std::vector<std::size_t> accepted;
    for (const auto& [index, get] : getters) {
        try {
            get();
            // Reached only when the getter returned; a throw skips it, so the list keeps the
            // table's order.
            accepted.push_back(index);
        } catch (const CSTEPException& e) {
            EXPECT_EQ(e.StepMessage(), "Unexpected value.");
            EXPECT_EQ(e.StepLine(), r.line);
            EXPECT_EQ(e.StepColumn(), r.column);
            EXPECT_TRUE(e.StepFileName().empty());
            EXPECT_STREQ(e.File(), "step_common");
        }
    }
    return accepted;
}

} // namespace

TEST(P21Result, EachGetterAcceptsOnlyItsOwnAlternativeAndTheRealGetterAnInteger)
{
    // The indexes are written as numbers, not enumerators, so reordering the alternatives fails
    // here. The getter table uses the enumerators, which ties both together: for the string case,
    // index 6 must equal SP21Result::STRING.
    const struct {
        const char* why;
        SP21Result value;
        std::size_t index;
    } cases[] = {
        {"logical", SP21Result::FromLogical(true), 1},
        {"integer parameter", SP21Result::FromIntegerParameter(5), 2},
        {"real", SP21Result::FromDouble(5.0), 3},
        {"colour", SP21Result::FromColour(0xFF), 4},
        {"enumeration code", SP21Result::FromInt(17), 5},
        {"string", SP21Result::FromString("x"), 6},
        {"point", SP21Result::FromPoint({1, 2, 3}), 7},
        {"direction", SP21Result::FromDirection({0, 0, 1}), 8},
        {"line", SP21Result::FromLine({}), 9},
        {"placement", SP21Result::FromPlacement({}), 10},
        {"style", SP21Result::FromStyle(1, 0xFF00), 11},
        {"product", SP21Result::FromProduct("A1", "arm", nullptr), 12},
        {"unit", SP21Result::FromUnit({1, 12, 1, 1.0}), 13},
        {"unit set", SP21Result::FromUnits({}), 14},
        {"geometry", SP21Result::FromGeometry(nullptr), 15},
        {"list", SP21Result::FromList({SP21Result()}), 16},
    };
    for (const auto& c : cases) {
        // Names the case in failures, including those raised inside AcceptingGetters.
        SCOPED_TRACE(c.why);
        // The table is const, so a copy takes the position.
        SP21Result r = c.value;
        r.line = 7;
        r.column = 12;
        EXPECT_EQ(r.Index(), c.index);
        EXPECT_TRUE(r.HasValue());
        const auto accepted = AcceptingGetters(r);
        // Line and unit set have no getter; their users test the index.
        if (c.index == 9 || c.index == 14)
            EXPECT_TRUE(accepted.empty());
        else if (c.index == SP21Result::INTEGER) // an integer also reads as a real
            EXPECT_EQ(accepted, (std::vector<std::size_t>{SP21Result::INTEGER, SP21Result::REAL}));
        else
            EXPECT_EQ(accepted, std::vector<std::size_t>{c.index});
    }
    const SP21Result empty;
    EXPECT_FALSE(empty.HasValue());
    // With no alternative held, each getter in the table must throw, here with the default
    // position.
    EXPECT_TRUE(AcceptingGetters(empty).empty());
}

TEST(P21Result, IntegerParameterReadsAsARealButNoOtherKind)
{
    // Writers put "18" where a real is due; it is the real 18, and still no real for a kind test.
    const SP21Result five = SP21Result::FromIntegerParameter(5);
    EXPECT_EQ(five.GetReal(), 5.0);
    EXPECT_TRUE(five.HoldsReal());
    EXPECT_EQ(five.GetInteger(), 5);
    EXPECT_EQ(SP21Result::FromDouble(-2.5).GetReal(), -2.5);
    // FromInt(5) and FromIntegerParameter(5) carry the same number but are different alternatives,
    // index 5 and index 2; only the second converts to a real.
    EXPECT_FALSE(SP21Result::FromInt(5).HoldsReal()); // an enumeration code is no number
    EXPECT_THROW(SP21Result::FromInt(5).GetReal(), CSTEPException);
}

TEST(P21Result, DefaultsAndCopies)
{
    const SP21Result r = SP21Result::FromDouble(1.5);
    EXPECT_EQ(r.instance, 0u);
    EXPECT_EQ(r.line, 0u);
    EXPECT_EQ(r.flags, 0u);
    // No unit set was assigned, yet units can be dereferenced: a fresh value refers to a default
    // set.
    EXPECT_EQ(r.units->length, (SP21Unit{1, 12, 1, 1.0}));
    EXPECT_EQ(r.units->planeAngle, (SP21Unit{2, 1, 2, 1.0}));
    EXPECT_EQ(r.units->solidAngle, (SP21Unit{3, 1, 3, 1.0}));
    EXPECT_TRUE(r.units->contextId.empty() && r.units->contextType.empty());

    // Geometry is shared by copies; texts and lists are not.
    auto group = std::make_shared<CGroupArray>();
    SP21Result a = SP21Result::FromGeometry(group);
    const SP21Result b = a;
    // The cast is valid because the group was created as a CGroupArray. The vertex is added
    // through a after b was copied, so b seeing size 1 shows that both hold the same object.
    static_cast<CGroupArray&>(*a.GetGeometry()).Add(std::make_unique<CGeoVertex>(CVertex(1, 2, 3)));
    EXPECT_EQ(b.GetGeometry().get(), group.get());
    EXPECT_EQ(static_cast<const CGroupArray&>(*b.GetGeometry()).GetSize(), 1);

    SP21Result list = SP21Result::FromList({SP21Result::FromString("x")});
    const SP21Result copy = list;
    // The getter returns a reference into the list, so this changes the stored text in place; the
    // copy must still read "x".
    list.GetList()[0].GetString() = "y";
    EXPECT_EQ(copy.GetList()[0].GetString(), "x");
}

TEST(P21Result, BoxedAlternativesCopyDeepAndUnitSetsOutliveTheirResult)
{
    SP21Result placement = SP21Result::FromPlacement({CVertex(1, 2, 3), CVektor(0, 0, 1), CVektor(1, 0, 0)});
    SP21Result product = SP21Result::FromProduct("id", "name", nullptr);
    const SP21Result placementCopy = placement;
    const SP21Result productCopy = product;
    // Written after the copies were taken: if the copy shared the placement, its x would read 9
    // instead of 1.
    placement.GetPlacement().location = CVertex(9, 9, 9);
    product.GetProduct().name = "other";
    EXPECT_EQ(placementCopy.GetPlacement().location.x, 1.0);
    EXPECT_EQ(productCopy.GetProduct().name, "name");

    SP21Units inch;
    inch.contextId = "ctx";
    inch.length.factor = 25.4;
    SP21Result units = SP21Result::FromUnits(inch);
    SP21Result value = SP21Result::FromDouble(1.0);
    // The value takes over the set held by the other result, not a result of its own.
    value.units = units.GetUnits();
    const SP21Result copy = value;
    units = SP21Result(); // the set stays with the values that use it
    // Moved only after the copy was taken, so both the copy and the move target must still reach
    // the set.
    SP21Result moved = std::move(value);
    EXPECT_EQ(moved.units->contextId, "ctx");
    EXPECT_EQ(copy.units->length.factor, 25.4);
    // The factor 25.4 was set on a separate set, so the default one keeps 1.0.
    EXPECT_EQ(SP21Result().units->length.factor, 1.0); // the default set
}
