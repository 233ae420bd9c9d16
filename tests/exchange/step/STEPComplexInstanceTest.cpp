/*
 * Checks how the evaluator turns a complex instance, one record made of several keyword parts,
 * into a single parameter list for one entity type. Part 21 text is parsed into values, the part
 * keywords select the entity that evaluates the whole, each parameter becomes a result, and the
 * supertypes' results are put in front of the entity's own. Named constants and single parameters
 * are tested first, since the later steps build on them. The choice of entity and the rational
 * curve run on the evaluator's default types, while the merge order is tested on a small registry
 * of made-up types.
 */
#include "P21Parse.h"

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The values of one complex instance written as its Part 21 text, e.g. "(A(1)B(2))".
SP21Value ComplexValue(const std::string& parts)
{
    // The value is returned by copy because the parsed file is a temporary that ends with this
    // statement.
    return ParseP21(P21Data("#1=" + parts + ";")).data.at(0).value;
}

// Keeps the order of the file and any duplicates, so the case with a repeated part really hands
// the repetition to the choice.
std::vector<std::string> Keywords(const SP21Value& complex)
{
    std::vector<std::string> keywords;
    for (const SP21Value& part : complex.list)
        keywords.push_back(part.text);
    return keywords;
}

// Test types: OWN with the supertypes (A, B), A and B with X (one root); OWN evaluates complex instances and
// answers with its collected list.
template <std::int32_t N, class Self, class Parent>
class CTestEntity : public CSTEPEntityBase<N, Self, Parent> {
protected:
    using CSTEPEntityBase<N, Self, Parent>::CSTEPEntityBase;
};
class CTestX : public CTestEntity<0, CTestX, CSTEPEntity> {
public:
    CTestX() : CTestEntity("X") {}
};
class CTestA : public CTestEntity<0, CTestA, CTestX> {
public:
    CTestA() : CTestEntity("A") {}
};
class CTestB : public CTestEntity<0, CTestB, CTestX> {
public:
    CTestB() : CTestEntity("B") {}
};
// A is the parent class and B is only named in the constructor, so both ways of declaring a
// supertype are covered.
class CTestOwn : public CTestEntity<2, CTestOwn, CTestA> {
public:
    CTestOwn() : CTestEntity("OWN", "B") {}
    SP21Result EvaluateComplex(const SP21PartialRecords& parts) const override
    {
        // Returns the list as it stands in the map, so a test sees exactly what the merge has put
        // in front of OWN's values.
        return SP21Result::FromList(parts.at("OWN"));
    }
};
// Lists an unregistered supertype.
class CTestLost : public CTestEntity<2, CTestLost, CTestA> {
public:
    // TestRegistry adds no GONE, so looking up this supertype has to fail.
    CTestLost() : CTestEntity("LOST", "GONE") {}
};

CSTEPEntityRegistry TestRegistry()
{
    CSTEPEntityRegistry r;
    r.Add(std::make_unique<CTestX>());
    r.Add(std::make_unique<CTestA>());
    r.Add(std::make_unique<CTestB>());
    r.Add(std::make_unique<CTestOwn>());
    r.Add(std::make_unique<CTestLost>());
    return r;
}

std::vector<std::int32_t> Integers(const SP21Result& list)
{
    std::vector<std::int32_t> values;
    for (const SP21Result& r : list.GetList())
        values.push_back(r.GetInteger());
    return values;
}

} // namespace

TEST(STEPNamedConstants, TableOfTheThread)
{
    EXPECT_TRUE(CSTEPEvaluator::NamedConstant("T").GetLogical());
    EXPECT_FALSE(CSTEPEvaluator::NamedConstant("F").GetLogical());
    const struct {
        const char* text;
        std::int32_t code;
    } codes[] = {{"CURVE_3D", 1}, {"BOTH", 6},   {"EXA", 7},     {"DECA", 14},      {"DECI", 15},
                 {"MILLI", 17},   {"ATTO", 22},  {"METRE", 23},  {"STERADIAN", 25}};
    for (const auto& c : codes)
        EXPECT_EQ(CSTEPEvaluator::NamedConstant(c.text).GetEnum(), c.code) << c.text;
    // Lookup is by the exact text: lower case, a trailing blank and the empty string all give a
    // result without a value.
    for (const char* unknown : {"t", "UNKNOWN", "", "MILLI "})
        EXPECT_FALSE(CSTEPEvaluator::NamedConstant(unknown).HasValue()) << unknown;
    const SP21Result milli = CSTEPEvaluator::NamedConstant("MILLI");
    EXPECT_EQ(milli.instance, 0u);

    // Another thread builds its own table with the same entries.
    std::int32_t there = 0;
    // The join comes before the check, so the other thread has finished writing the captured
    // variable when it is read.
    std::thread([&] { there = CSTEPEvaluator::NamedConstant("RADIAN").GetEnum(); }).join();
    EXPECT_EQ(there, 24);
}

TEST(STEPComplexInstances, LiteralParametersBecomePositionedResults)
{
    CSTEPEvaluator evaluator;
    const SP21File file = ParseP21(P21Data("#1=A($,*,'s',2.5,7,.T.,.NOPE.,(1,(2.)));"));
    const SP21Value& a = file.data.at(0).value;
    std::vector<SP21Result> results;
    for (const SP21Value& param : a.list)
        results.push_back(evaluator.ParamToResult(param));
    // Both $ and the unknown enumeration .NOPE. give a result without a value, yet each keeps its
    // place, so later parameters do not shift.
    EXPECT_FALSE(results[0].HasValue());
    EXPECT_EQ(results[1].GetEnum(), 0);
    EXPECT_EQ(results[2].GetString(), "s");
    EXPECT_EQ(results[3].GetReal(), 2.5);
    EXPECT_EQ(results[4].GetInteger(), 7);
    EXPECT_TRUE(results[5].GetLogical());
    EXPECT_FALSE(results[6].HasValue());
    EXPECT_EQ(results[7].GetList()[1].GetList()[0].GetReal(), 2.0);
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].line, 3u);
        EXPECT_EQ(results[i].column, a.list[i].column);
    }
    // Positions are kept inside lists too: the inner (2.) carries its own column, not that of the
    // list around it.
    EXPECT_EQ(results[7].GetList()[1].column, a.list[7].list[1].column);
}

TEST(STEPComplexInstances, TheMostGeneralTypeDeclaringComplexEvaluationIsChosen)
{
    const CSTEPEvaluator evaluator;
    const struct {
        const char* why;
        const char* parts;
        const char* chosen; // null: none
    } cases[] = {
        {"rational B-spline surface: below REPRESENTATION_ITEM",
         "(BOUNDED_SURFACE()B_SPLINE_SURFACE(1,1,((#1,#2),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.)"
         "B_SPLINE_SURFACE_WITH_KNOTS((2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)GEOMETRIC_REPRESENTATION_ITEM()"
         "RATIONAL_B_SPLINE_SURFACE(((1.,1.),(1.,1.)))REPRESENTATION_ITEM('')SURFACE())",
         "B_SPLINE_SURFACE"},
        {"unit: LENGTH_UNIT is not registered", "(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))", "NAMED_UNIT"},
        {"context", "(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1))REPRESENTATION_CONTEXT('',''))",
         "REPRESENTATION_CONTEXT"},
        {"two unrelated roots", "(NAMED_UNIT(*)PRODUCT('a','b','',()))", nullptr},
        {"no registered part", "(LENGTH_UNIT()MASS_UNIT())", nullptr},
        {"nothing declares complex evaluation", "(REPRESENTATION_ITEM('')GEOMETRIC_REPRESENTATION_ITEM())", nullptr},
        {"a repeated part counts once", "(NAMED_UNIT(*)NAMED_UNIT(*)SI_UNIT($,.METRE.))", "NAMED_UNIT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const CSTEPEntity* chosen = evaluator.ChooseComplexEntity(Keywords(ComplexValue(c.parts)));
        if (!c.chosen)
            EXPECT_EQ(chosen, nullptr);
        else
            EXPECT_EQ(chosen ? chosen->GetKeyword() : "none", c.chosen);
    }
}

TEST(STEPComplexInstances, SupertypeValuesComeFirstInTheirOrder)
{
    const CSTEPEntityRegistry registry = TestRegistry();
    CSTEPEvaluator evaluator(registry);
    // X's, A's, B's, then the entity's own values (X, reached again through B, adds nothing
    // twice); the part order in the file does not matter.
    const SP21Result own = evaluator.EvaluateComplexInstance(ComplexValue("(B(3)OWN(4,5)A(2)X(1))").list);
    // The parent chain goes first, X (1) above A (2), then the listed B (3), then OWN's 4 and 5,
    // although the text starts with B.
    EXPECT_EQ(Integers(own), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    // A repeated part replaces the earlier one.
    EXPECT_EQ(Integers(evaluator.EvaluateComplexInstance(ComplexValue("(X(0)A(2)B(3)OWN(4)A(9))").list)),
              (std::vector<std::int32_t>{0, 9, 3, 4}));

    // A missing supertype part adds nothing; its own supertypes are still visited.
    SP21PartialRecords gap;
    // A and B are both absent, but X is still reached through them, so its 1 lands before OWN's 4.
    gap["X"] = {SP21Result::FromIntegerParameter(1)};
    gap["OWN"] = {SP21Result::FromIntegerParameter(4)};
    evaluator.CollectSupertypeValues(gap, *registry.Find("OWN"));
    EXPECT_EQ(Integers(SP21Result::FromList(gap.at("OWN"))), (std::vector<std::int32_t>{1, 4}));

    // The consumed parts leave the map.
    SP21PartialRecords parts;
    parts["X"] = {SP21Result::FromIntegerParameter(1)};
    parts["A"] = {SP21Result::FromIntegerParameter(2)};
    parts["B"] = {SP21Result::FromIntegerParameter(3)};
    parts["OWN"] = {SP21Result::FromIntegerParameter(4)};
    parts["OTHER"] = {};
    evaluator.CollectSupertypeValues(parts, *registry.Find("OWN"));
    // Of five entries X, A and B are used up, leaving OWN and the unrelated OTHER; OWN has grown
    // from one value to four.
    EXPECT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts.count("OTHER"), 1u);
    EXPECT_EQ(parts.at("OWN").size(), 4u);

    // An unregistered listed supertype: nothing at all is prepended, nothing consumed.
    SP21PartialRecords lost;
    lost["X"] = {SP21Result::FromIntegerParameter(1)};
    lost["LOST"] = {SP21Result::FromIntegerParameter(4)};
    // X is reachable through the parent A, so a merge that began before noticing the gap would
    // leave one entry with two values. Both counts must stay as they were.
    evaluator.CollectSupertypeValues(lost, *registry.Find("LOST"));
    EXPECT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost.at("LOST").size(), 1u);
}

TEST(STEPComplexInstances, RationalCurveListStartsWithTheRepresentationItemName)
{
    CSTEPEvaluator evaluator;
    const SP21Value curve = ComplexValue(
        "(BOUNDED_CURVE()B_SPLINE_CURVE(1,(#1,#2),.UNSPECIFIED.,.F.,.F.)B_SPLINE_CURVE_WITH_KNOTS((2,2),(0.,1.),"
        ".UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,1.))REPRESENTATION_ITEM('c7'))");
    const CSTEPEntity* entity = evaluator.ChooseComplexEntity(Keywords(curve));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetKeyword(), "B_SPLINE_CURVE");

    // The map is built by hand so that the merged list can be inspected; evaluating this instance
    // as a whole throws, as the end of the test shows.
    SP21PartialRecords parts;
    for (const SP21Value& part : curve.list) {
        std::vector<SP21Result> values;
        for (const SP21Value& p : part.list)
            values.push_back(evaluator.ParamToResult(p));
        parts[part.text] = std::move(values);
    }
    evaluator.CollectSupertypeValues(parts, *entity);
    const auto& list = parts.at("B_SPLINE_CURVE");
    // One value from REPRESENTATION_ITEM plus the five of B_SPLINE_CURVE itself: degree, control
    // points, form and two flags. The supertype parts with empty parentheses add nothing.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].GetString(), "c7");
    EXPECT_EQ(list[1].GetInteger(), 1);
    EXPECT_EQ(parts.count("REPRESENTATION_ITEM"), 0u);
    // A supertype part is removed even when it had no values to give.
    EXPECT_EQ(parts.count("BOUNDED_CURVE"), 0u);
    // The weights' part is no supertype of B_SPLINE_CURVE, so it stays in the map under its own
    // keyword, where the chosen entity can still look it up.
    EXPECT_EQ(parts.count("RATIONAL_B_SPLINE_CURVE"), 1u);
    // The whole instance goes to B_SPLINE_CURVE, which reads its control points strictly: the
    // references of this lone value read nothing, so the read fails.
    EXPECT_THROW(evaluator.EvaluateComplexInstance(curve.list), CSTEPException);
}
