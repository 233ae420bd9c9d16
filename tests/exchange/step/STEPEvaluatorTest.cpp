// The evaluator's tables, levels and evaluation order, and the values of units, measures, points,
// directions and placements, on small hand-written files.

#include "exchange/step/STEPEvaluator.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/curves/Spline.h"
#include "tests/exchange/step/StepEvaluated.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <variant>

namespace {

// Each component is expected, not asserted, so a wrong vector reports all of its bad components at
// once. The tolerance is absolute, which suits the small numbers used here.
void ExpectVektorNear(const CVektor& p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
    EXPECT_NEAR(p.z, z, 1e-9);
}

std::uint64_t ErrorLine(const std::function<void()>& f, std::string* message = nullptr)
{
    try {
        f();
    } catch (const CSTEPException& e) {
        if (message)
            *message = e.StepMessage();
        return e.StepLine();
    }
    ADD_FAILURE() << "no CSTEPException";
    return 0;
}

} // namespace

// File numbers may be sparse and huge, so the evaluator maps them to dense indices. At goes from
// file number to index, FileNumber goes back.
TEST(STEPEvaluatorTables, DenseNumbersLaterDuplicateWinsBadReferencesReadInstanceZero)
{
    SEvaluated s("#2000000000=CARTESIAN_POINT('',(1.,2.,3.));\n"
                 "#5=CARTESIAN_POINT('',(9.,9.,9.));\n"
                 "#5=CARTESIAN_POINT('',(4.,5.,6.));\n"
                 "#7=AXIS2_PLACEMENT_3D('',#5,$,$);\n"
                 "#8=AXIS2_PLACEMENT_3D('',#6,$,$);");
    // Distinct numbers only: 5, 7, 8, 2000000000 and the undefined entry.
    EXPECT_EQ(s.evaluator.InstanceCount(), 5u);
    // Indices follow ascending file numbers, not file order: 5, 7, 8 and 2000000000 become 1, 2, 3
    // and 4, although the largest is written first.
    EXPECT_EQ(s.evaluator.FileNumber(4), 2000000000u);
    // Index 0 is the entry for undefined numbers, which is why real instances start at 1.
    EXPECT_EQ(s.At(6), 0u);
    ExpectNear(s.Eval(7).GetPlacement().location, 4, 5, 6);
    // A result carries the file number of its instance, not the dense index, which would be 1
    // here.
    EXPECT_EQ(s.evaluator.Result(s.At(5)).instance, 5u);
    // #6 is not defined: the reference reads the empty instance 0, and the strict point read
    // fails at the referring parameter's position (line 7 of the file).
    EXPECT_EQ(ErrorLine([&] { s.Eval(8); }), 7u);
}

// The records come as 3, 1, 3, 2, so the table has to be sorted and freed of duplicates at once,
// while #3 keeps the content of its second record.
TEST(STEPEvaluatorTables, DenseNumbersOutOfOrderAscendAndTheLaterDuplicateWins)
{
    SEvaluated s("#3=DIRECTION('',(1.,0.));\n#1=DIRECTION('',(0.,1.));\n"
                 "#3=DIRECTION('',(0.,0.,1.));\n#2=CARTESIAN_POINT('',(1.,2.,3.));");
    ASSERT_EQ(s.evaluator.InstanceCount(), 4u);
    // Starts at 1 to pass over the undefined entry. As the file numbers are 1 to 3 without gaps,
    // index and number coincide.
    for (std::uint32_t i = 1; i < 4; ++i)
        EXPECT_EQ(s.evaluator.FileNumber(i), i);
    ExpectVektorNear(s.Eval(3).GetDirection(), 0, 0, 1);
    ExpectVektorNear(s.Eval(1).GetDirection(), 0, 1, 0);
    ExpectNear(s.Eval(2).GetPoint(), 1, 2, 3);
}

// Zero is taken by the undefined entry, so a record with that number is rejected while the
// entities are generated, before anything is evaluated.
TEST(STEPEvaluatorTables, RecordNumberedZeroFailsAtItsPosition)
{
    SP21File file = ParseP21(P21Data("#1=DIRECTION('',(1.,0.));\n#0=DIRECTION('',(1.,0.));"));
    CSTEPEvaluator evaluator;
    std::string message;
    EXPECT_EQ(ErrorLine([&] { evaluator.GenerateEntities(file); }, &message), 4u);
    EXPECT_EQ(message, "Invalid instance number.");
}

// Levels decide the order of evaluation: deeper instances come first, so that values are ready
// when a shallower instance reads them.
TEST(STEPEvaluatorLevels, DeeperThanReferrersContextsDeeperStillDependantsShallower)
{
    SEvaluated s("#1=AXIS2_PLACEMENT_3D('',#2,#3,$);\n"
                 "#2=CARTESIAN_POINT('',(0.,0.,0.));\n"
                 "#3=DIRECTION('',(0.,0.,1.));\n"
                 "#4=CARTESIAN_POINT('',(1.,1.,1.));");
    s.evaluator.Instance(s.At(2)).context = s.At(3); // a context is placed deeper than its user
    // A dependant is wanted after the instance it hangs on, so it goes one level above: the root
    // #1 is at 0 and #4 at -1.
    s.evaluator.AddDependant(s.At(1), s.At(4));
    const SP21Levels levels = s.evaluator.ComputeLevels(s.At(1));
    EXPECT_EQ(levels.level[s.At(1)], 0);
    EXPECT_EQ(levels.level[s.At(2)], 1);
    EXPECT_EQ(levels.level[s.At(3)], 2); // referred from #1 at 1, then as #2's context at 2
    EXPECT_EQ(levels.level[s.At(4)], -1);
    // The bounds span the levels in use, and they can be negative because dependants rise above
    // the root.
    EXPECT_EQ(levels.lowest, -1);
    EXPECT_EQ(levels.highest, 2);
}

// Each pass round the cycle would push both instances one level deeper, so the level computation
// has to notice it and throw instead of going on.
TEST(STEPEvaluatorLevels, CycleIsReportedNotWalkedForever)
{
    SEvaluated s("#1=AXIS2_PLACEMENT_3D('',#2,$,$);\n#2=AXIS2_PLACEMENT_3D('',#1,$,$);");
    std::string message;
    ErrorLine([&] { s.evaluator.ComputeLevels(s.At(1)); }, &message);
    EXPECT_EQ(message, "Reference cycle.");
}

// Separates three outcomes of a direct read: an unknown keyword and a value of the wrong type each
// give an empty result, and neither stops the instances after it from being evaluated.
TEST(STEPEvaluatorCalls, UnregisteredKeywordEmptyAndListedOnceDirectReadEmptiesOneInstance)
{
    SEvaluated s("#1=FROBNICATE(1.);\n#2=FROBNICATE(2.);\n"
                 "#3=CARTESIAN_POINT('',('1',2.,3.));\n#4=CARTESIAN_POINT('',(1.,2.));\n"
                 "#5=(REPRESENTATION_ITEM('') GEOMETRIC_REPRESENTATION_ITEM() FROBNICATE());");
    EXPECT_FALSE(s.Eval(1).HasValue());
    EXPECT_FALSE(s.Eval(2).HasValue());
    // Two instances share the unknown keyword, yet it is listed once.
    EXPECT_EQ(s.evaluator.MissingKeywords().size(), 1u);
    EXPECT_FALSE(s.Eval(3).HasValue()); // a text for a coordinate
    // A missing third coordinate reads as 0, so a two-dimensional point lies in the plane z = 0.
    ExpectNear(s.Eval(4).GetPoint(), 1, 2, 0);
    EXPECT_EQ(s.evaluator.Result(s.At(4)).instance, 4u);
    EXPECT_EQ(s.evaluator.Keyword(s.At(4)), "CARTESIAN_POINT");
}

// A direction is put where a unit context belongs. Unlike a wrong coordinate, which empties the
// one point, this throws.
TEST(STEPEvaluatorCalls, ContextThatIsNoUnitSetFailsAtTheValue)
{
    SEvaluated s("#1=CARTESIAN_POINT('',(1.,2.));\n#2=DIRECTION('',(1.,0.));");
    s.evaluator.Instance(s.At(1)).context = s.At(2);
    std::string message;
    EXPECT_EQ(ErrorLine([&] { s.Eval(1); }, &message), 3u);
    EXPECT_EQ(message, "Unexpected value.");
}

// Two copy links start at #1, to #2 and then to #3; the one added last must supply the value.
TEST(STEPEvaluatorCalls, CopyLinksTakeTheLastTarget)
{
    SEvaluated s("#1=DIRECTION('',(1.,0.));\n#2=DIRECTION('',(0.,1.));\n#3=DIRECTION('',(0.,0.,1.));");
    s.evaluator.AddValueLink(s.At(1), s.At(2), CSTEPEvaluator::LINK_COPY);
    s.evaluator.AddValueLink(s.At(1), s.At(3), CSTEPEvaluator::LINK_COPY);
    SP21Levels levels = s.evaluator.ComputeLevels(s.At(1));
    // None of the three directions refers to another, so #2 and #3 are placed at level 1 by hand.
    // Both then have their values before #1, at level 0, copies one.
    for (std::uint64_t n : {2, 3})
        levels.level[s.At(n)] = 1;
    // The bounds are set along with the levels, so that the range covers both levels in use.
    levels.lowest = 0;
    levels.highest = 1;
    s.evaluator.EvaluateAll(levels);
    ExpectVektorNear(s.evaluator.Result(s.At(1)).GetDirection(), 0, 0, 1);
    // The copy brings its origin along: the result of #1 names instance 3, not 1. Code that reads
    // the instance of a result must expect this.
    EXPECT_EQ(s.evaluator.Result(s.At(1)).instance, 3u);
}

// A build needs one of the two entities in the title as its starting point; with neither, it
// throws instead of returning an empty product.
TEST(STEPEvaluatorRoot, NoProductDefinitionNorShapeDefinitionRepresentation)
{
    SEvaluated s("#1=DIRECTION('',(1.,0.));");
    std::string message;
    ErrorLine([&] { s.evaluator.BuildGeometry(); }, &message);
    EXPECT_EQ(message, "Could not find STEP root pointer.");
}

namespace {

// A point in a context whose length unit is given by the unit record text.
constexpr const char* kContext = "#10=( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#13)) "
                                 "GLOBAL_UNIT_ASSIGNED_CONTEXT((#11,#12)) REPRESENTATION_CONTEXT('ctx','3D') );\n"
                                 "#12=( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );\n"
                                 "#13=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#11,'d','');\n";

} // namespace

// Each case supplies its own #11, the length unit to which the shared context refers, and reads
// the same point (5, 1) through it.
TEST(STEPEvaluatorUnits, LengthUnitsOfContextsScaleCoordinatesToMillimetres)
{
    struct SCase {
        const char* unit;
        // Expected x in millimetres for the file's coordinate 5; the inch case is 5 * 25.4 = 127.
        double x;
        const char* why;
    };
    const SCase cases[] = {
        {"#11=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );", 5.0, "millimetres stay"},
        {"#11=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.METRE.) );", 5000.0, "metres times 1000"},
        {"#11=( CONVERSION_BASED_UNIT('INCH',#14) LENGTH_UNIT() NAMED_UNIT(#15) );\n"
         "#14=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#15);\n"
         "#15=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );",
         127.0, "an inch through a conversion-based unit"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SEvaluated s(std::string(kContext) + c.unit + "\n#20=CARTESIAN_POINT('',(5.,1.));");
        // What the representation's stamping does: the point and its coordinates carry #10.
        CP21Store& store = s.evaluator.Store();
        SP21Node& point = s.evaluator.Instance(s.At(20));
        point.context = s.At(10);
        // Parameter 0 is the name and parameter 1 the coordinate list. The coordinates are stamped
        // as well as the point, because each is a value with a context of its own.
        SP21Node& coordinates = store.At(point, 1);
        for (std::uint32_t k = 0; k < store.Count(coordinates); ++k)
            store.At(coordinates, k).context = s.At(10);
        const SP21Result& r = s.Eval(20);
        // The file's y is 1, a fifth of x, so the scaled y is a fifth of the expected x: 5000 goes
        // with 1000, and 127 with 25.4.
        ExpectNear(r.GetPoint(), c.x, c.x / 5.0, 0);
        EXPECT_EQ(r.units->contextId, "ctx");
    }
}

// Unit records become an SP21Unit with the prefix code and factor that ConvertMeasure takes. What
// cannot be read gives an empty value, except in #7, where it throws.
TEST(STEPEvaluatorUnits, NamedUnitsAndMeasures)
{
    SEvaluated s("#1=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.KILO.,.METRE.) );\n"
                 "#2=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.DECA.,.METRE.) );\n"
                 "#3=( MASS_UNIT() NAMED_UNIT(*) SI_UNIT(.KILO.,.GRAM.) );\n"
                 "#4=LENGTH_MEASURE($);\n"
                 "#5=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925),#6);\n"
                 "#6=( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );\n"
                 "#7=MEASURE_WITH_UNIT(1.5,#8);\n#8=DIRECTION('',(1.,0.));\n"
                 "#9=REPRESENTATION_CONTEXT('a','b');\n"
                 "#10=( GLOBAL_UNIT_ASSIGNED_CONTEXT($) REPRESENTATION_CONTEXT('a','b') );");
    // .KILO. is code 7 and .DECA. in the next check code 9, matching the powers 1e3 and 10 in the
    // ConvertMeasure test.
    EXPECT_EQ(s.Eval(1).GetUnit(), (SP21Unit{1, 7, 1, 1.0}));
    EXPECT_EQ(s.Eval(2).GetUnit(), (SP21Unit{1, 9, 1, 1.0}));
    EXPECT_FALSE(s.Eval(3).HasValue()); // GRAM is no named constant
    // An unset measure reads as zero rather than as an empty value.
    EXPECT_EQ(s.Eval(4).GetReal(), 0.0);
    // A measure with unit is itself a unit: the measured number becomes the factor, and the rest
    // is taken from the unit it names, #6, whose own factor is 1.
    EXPECT_EQ(s.Eval(5).GetUnit(), (SP21Unit{2, 1, 2, 0.0174532925}));
    EXPECT_EQ(s.Eval(6).GetUnit(), (SP21Unit{2, 1, 2, 1.0}));
    EXPECT_FALSE(s.Eval(9).HasValue()); // a simple context has no unit set
    EXPECT_FALSE(s.Eval(10).HasValue()); // an empty unit part empties the context
    EXPECT_EQ(ErrorLine([&] { s.Eval(7); }), 9u); // the unit component is no unit record
}

// Covers the defaults and normalisation of the basic geometry, with one record for each edge case.
TEST(STEPEvaluatorPoints, PointsDirectionsVectorsPlacements)
{
    SEvaluated s("#1=CARTESIAN_POINT('',(1.,2.));\n"
                 "#2=DIRECTION('',(0.,0.,5.));\n#3=DIRECTION('',(0.,0.,0.));\n"
                 "#4=DIRECTION('',(1.,0.,0.));\n#5=VECTOR('',#4,2.5);\n"
                 "#6=AXIS2_PLACEMENT_3D('',#1,$,$);\n#7=AXIS2_PLACEMENT_3D('',#1,#4,$);\n"
                 "#8=DIRECTION('',(0.,0.,-1.));\n#9=AXIS2_PLACEMENT_3D('',#1,#8,$);\n"
                 "#10=CARTESIAN_POINT('',());\n#11=DIRECTION('',(1,0));\n#12=VECTOR('',#4,2);\n"
                 "#13=AXIS2_PLACEMENT_3D('',#1,#8,#4);\n#14=DIRECTION('',(0.,1.,0.));\n"
                 "#15=AXIS2_PLACEMENT_3D('',#1,#14,$);\n#16=CARTESIAN_POINT('',(18,-3,0.5));#17=DIRECTION('',('1',0.));");
    ExpectNear(s.Eval(1).GetPoint(), 1, 2, 0);
    // Directions are brought to unit length: (0,0,5) becomes (0,0,1). The zero direction in the
    // next check has no length to divide by and stays zero.
    ExpectVektorNear(s.Eval(2).GetDirection(), 0, 0, 1);
    ExpectVektorNear(s.Eval(3).GetDirection(), 0, 0, 0);
    // A vector's value is its unit direction times its magnitude, here (1,0,0) * 2.5, and is read
    // through the same GetDirection.
    ExpectVektorNear(s.Eval(5).GetDirection(), 2.5, 0, 0);
    // With both directions left out, the axis defaults to Z and the reference direction to X.
    const SP21Placement p6 = s.Eval(6).GetPlacement();
    ExpectVektorNear(p6.axis, 0, 0, 1);
    ExpectVektorNear(p6.refDirection, 1, 0, 0);
    // The default reference direction X would be parallel to this axis, so Y is chosen. The axes
    // -Z and Y in the checks below are already perpendicular to X and keep it.
    ExpectVektorNear(s.Eval(7).GetPlacement().refDirection, 0, 1, 0); // axis along X: a perpendicular
    ExpectVektorNear(s.Eval(9).GetPlacement().refDirection, 1, 0, 0);
    ExpectVektorNear(s.Eval(13).GetPlacement().refDirection, 1, 0, 0); // given: kept as read
    ExpectVektorNear(s.Eval(15).GetPlacement().refDirection, 1, 0, 0);
    // An empty coordinate list gives no point at all, whereas a short list such as that of #1 is
    // filled up with zero.
    EXPECT_FALSE(s.Eval(10).HasValue());
    // Integers where reals are due (a common writer habit) read as those reals, by a direct read
    // (a length) and a strict one (ratios) alike.
    ExpectNear(s.Eval(16).GetPoint(), 18, -3, 0.5);
    ExpectVektorNear(s.Eval(11).GetDirection(), 1, 0, 0);
    ExpectVektorNear(s.Eval(12).GetDirection(), 2, 0, 0);
    EXPECT_EQ(ErrorLine([&] { s.Eval(17); }), 18u); // a text for a ratio: a strict read fails
}

// The vector's magnitude of 4 is dropped, so the parameter along the resulting line measures
// length, not multiples of the vector.
TEST(STEPEvaluatorCurves, LineIsAPointAndAUnitDirection)
{
    SEvaluated s("#1=CARTESIAN_POINT('',(1.,2.,3.));\n#2=DIRECTION('',(0.,1.,0.));\n#3=VECTOR('',#2,4.);\n"
                 "#4=LINE('',#1,#3);\n#5=LINE('',#1,#1);");
    const SP21Line line = s.Eval(4).GetLine();
    ExpectNear(line.point, 1, 2, 3);
    ExpectVektorNear(line.direction, 0, 1, 0);
    EXPECT_EQ(ErrorLine([&] { s.Eval(5); }), 7u); // a point where the vector belongs
}

namespace {

// A smallest complete product. #7 ties a shape to the definition #5, and #8 ties that shape to the
// representation #9, whose context #10 counts in metres. The product itself is reached from #5
// through the formation #4 to #1. Other tests edit this text by searching for pieces of it, so a
// change here can reach them.
constexpr const char* kProductFile =
    "#1=PRODUCT('P-100','Bracket','',(#2));\n"
    "#2=PRODUCT_CONTEXT('',#3,'mechanical');\n#3=APPLICATION_CONTEXT('design');\n"
    "#4=PRODUCT_DEFINITION_FORMATION('','',#1);\n"
    "#5=PRODUCT_DEFINITION('design','',#4,#6);\n#6=PRODUCT_DEFINITION_CONTEXT('part definition',#3,'design');\n"
    "#7=PRODUCT_DEFINITION_SHAPE('','',#5);\n"
    "#8=SHAPE_DEFINITION_REPRESENTATION(#7,#9);\n"
    "#9=SHAPE_REPRESENTATION('',(#11,#12),#10);\n"
    "#10=( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#13)) REPRESENTATION_CONTEXT('ctx','3D') );\n"
    "#11=AXIS2_PLACEMENT_3D('',#14,$,$);\n#12=CARTESIAN_POINT('',(0.5,0.25,0.));\n"
    "#13=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.METRE.) );\n#14=CARTESIAN_POINT('',(1.,2.,3.));";

} // namespace

// Follows the whole chain: the levels first, then the built product and the scaled values of its
// items.
TEST(STEPEvaluatorProduct, ChainGivesTheProductItsShapeAndItemsTheContextUnits)
{
    SEvaluated s(kProductFile);
    const SP21Levels levels = s.evaluator.ComputeLevels(s.At(5));
    EXPECT_EQ(levels.level[s.At(5)], 0);
    EXPECT_EQ(levels.level[s.At(7)], -1); // a dependant of the definition
    EXPECT_EQ(levels.level[s.At(8)], -2); // a dependant of the shape
    // #9 does not hang on the root itself: #8 at -2 refers to it, which puts it one deeper, at -1.
    // It is therefore evaluated before #8 uses it.
    EXPECT_EQ(levels.level[s.At(9)], -1);
    EXPECT_GT(levels.level[s.At(10)], levels.level[s.At(12)]); // the context before its users
    const SP21Product product = s.evaluator.BuildGeometry();
    EXPECT_EQ(product.id, "P-100");
    EXPECT_EQ(product.name, "Bracket");
    // Asserted because the name is read through this pointer below.
    ASSERT_TRUE(product.geometry);
    // The copy link gave the shape the representation's group; its post pass put it in the product.
    EXPECT_EQ(product.geometry, s.evaluator.Result(s.At(7)).GetGeometry());
    // The group is named after the keyword and the file number of the representation, not after
    // the shape #7 that received it by copy.
    EXPECT_EQ(product.geometry->GetName(), CString("SHAPE_REPRESENTATION (#9)"));
    // 0.5 and 0.25 metres become 500 and 250 millimetres. In the next check the context reaches
    // #14 too, although #9 names it only indirectly, through the placement #11.
    ExpectNear(s.evaluator.Result(s.At(12)).GetPoint(), 500, 250, 0);
    ExpectNear(s.evaluator.Result(s.At(11)).GetPlacement().location, 1000, 2000, 3000);
}

// A mixed item list must not fail the representation: what is no geometry is left out, and a
// repeated item is taken again.
TEST(STEPEvaluatorProduct, RepresentationTakesItsGeometryItemsInListOrderAndPassesOverTheRest)
{
    // Points, an unread instance and an inline value among the items: only the curves are shape.
    SEvaluated s("#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(1.,0.,0.));\n"
                 "#3=CARTESIAN_POINT('',(1.,1.,0.));\n#4=POLYLINE('',(#1,#2));\n#5=POLYLINE('',(#2,#3));\n"
                 "#6=FROBNICATE('');\n"
                 "#9=SHAPE_REPRESENTATION('',(#5,#1,#6,#5,'text',#4,#2),$);");
    const CGeo* shape = s.Geo(9);
    const auto* group = dynamic_cast<const CGroupArray*>(shape);
    ASSERT_NE(group, nullptr);
    // Seven items are listed and three remain: #5, #5 and #4.
    ASSERT_EQ(group->GetSize(), 3);
    // Polyline #5 starts at #2, where x is 1, and #4 starts at #1, where x is 0. The start points
    // thus reveal both the order and the repetition.
    const double startX[] = {1, 1, 0}; // #5, #5 again, #4
    for (std::int32_t i = 0; i < 3; ++i) {
        const auto* curve = dynamic_cast<const CSpline*>(group->GetAt(i));
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->GetStartPoint().x, startX[i]);
    }
    // The items are copies: the representation's own values are untouched.
    ExpectNear(s.evaluator.Result(s.At(2)).GetPoint(), 1, 0, 0);
    EXPECT_NE(group->GetAt(2), s.evaluator.Result(s.At(4)).GetGeometry().get());
}

// Takes the product text and removes its definition, which leaves #8 as the root.
TEST(STEPEvaluatorProduct, ShapeDefinitionRepresentationRootTakesItsShape)
{
    std::string text = kProductFile;
    // No definition at all: the shape of the definition representation is all there is.
    text.replace(text.find("#5=PRODUCT_DEFINITION("), 22, "#5=PRODUCT_DEFINITIONX(");
    // Also drops the shape's reference to the renamed #5. The search text must occur in the
    // product text: for a failed find, replace throws std::out_of_range.
    text.replace(text.find("'',#5);"), 7, "'',$);");
    SEvaluated s(text);
    const SP21Product product = s.evaluator.BuildGeometry();
    // Id and name come through the definition, so without it the product has a shape but no id.
    EXPECT_TRUE(product.id.empty());
    EXPECT_TRUE(product.geometry);
}

// Stamping a context walks the references below a representation, and here #11 and #12 refer to
// each other. The walk must end when it meets an instance again.
TEST(STEPEvaluatorProduct, StampingEndsOnReferenceCycles)
{
    SEvaluated s("#9=SHAPE_REPRESENTATION('',(#11),#10);\n"
                 "#10=( GEOMETRIC_REPRESENTATION_CONTEXT(3) REPRESENTATION_CONTEXT('ctx','3D') );\n"
                 "#11=FROBNICATE(#12);\n#12=FROBNICATE(#11);");
    // The stamp reached #12 through #11, although their keyword has no entity. The cycle is
    // reported later, when the levels for #9 are computed.
    EXPECT_EQ(s.evaluator.Instance(s.At(12)).context, s.At(10));
    std::string message;
    ErrorLine([&] { s.Eval(9); }, &message);
    EXPECT_EQ(message, "Reference cycle.");
}

TEST(STEPEvaluatorProduct, MeasureItemNamingTheContextUnitIsNoCycle)
{
    // Validation properties put the context's own length unit among a representation's items.
    SEvaluated s(std::string(kProductFile) +
                 "\n#30=REPRESENTATION('area',(#31),#10);\n#31=MEASURE_REPRESENTATION_ITEM('area',AREA_MEASURE(1.),#13);");
    // The unit #13 must stay without a context. Stamped with #10, it would need #10 to be deeper
    // than itself, while #10 refers to #13 and needs it deeper still: a cycle in a sound file.
    EXPECT_EQ(s.evaluator.Instance(s.At(13)).context, 0u);
    // The measure item that names the unit is stamped as usual; the exception covers the unit
    // alone.
    EXPECT_EQ(s.evaluator.Instance(s.At(31)).context, s.At(10));
    EXPECT_EQ(s.evaluator.BuildGeometry().name, "Bracket");
}

// Notices sum up the evaluation by keyword, so five instances with three keywords give three
// entries.
TEST(STEPEvaluatorCalls, RefusedAndUnregisteredInstancesAreCountedPerKeyword)
{
    SEvaluated s("#1=FROBNICATE(1.);\n#2=FROBNICATE(2.);\n"
                 "#3=CARTESIAN_POINT('',('1',2.,3.));\n#4=CARTESIAN_POINT('',(1.,2.));\n#5=ZORBLE();\n");
    for (std::uint64_t n : {1, 2, 3, 4, 5})
        s.Eval(n);
    const std::vector<SP21Notice> notices = s.evaluator.Notices();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].kind, SP21Notice::NOT_BUILT);
    EXPECT_EQ(notices[0].keyword, "CARTESIAN_POINT");
    // Of the two points one was refused, #3 with a text for a coordinate, so the notice says 1 of
    // 2.
    EXPECT_EQ(notices[0].count, 1);
    EXPECT_EQ(notices[0].total, 2);
    EXPECT_EQ(notices[1].kind, SP21Notice::UNSUPPORTED);
    EXPECT_EQ(notices[1].keyword, "FROBNICATE"); // keyword order
    EXPECT_EQ(notices[1].count, 2);
    EXPECT_EQ(notices[2].keyword, "ZORBLE");
    EXPECT_EQ(notices[2].count, 1);
}

namespace {

// An entity whose evaluation fails the way a program error does, not the way refused data does.
template <class Error>
class CFailingEntity : public CSTEPEntity {
public:
    // The keyword is what the registry and the record #1=FAILING() have in common; without it the
    // instance would count as unregistered and Evaluate would not run.
    CFailingEntity() { m_keyword = "FAILING"; }
    // Error is built without arguments, so the template takes just types with a default
    // constructor.
    SP21Result Evaluate(const std::vector<SP21Result>&) const override { throw Error(); }
};

// Adds the default constructor that std::out_of_range lacks; the two classes below do the same for
// their bases.
class COutOfRange : public std::out_of_range {
public:
    COutOfRange() : std::out_of_range("index out of range") {}
};

class CRefused : public CRefusedGeometry {
public:
    CRefused() : CRefusedGeometry("refused") {}
};

// A caller's broken precondition, as a geometry routine raises it.
class CProgramError : public std::invalid_argument {
public:
    CProgramError() : std::invalid_argument("a wrong argument") {}
};

// The notices the evaluation leaves for the job's log.
template <class Error>
std::vector<SP21Notice> EvaluateFailing()
{
    // A registry of its own keeps the failing entity out of the shared one. It is declared before
    // the evaluator that is built on it and so outlives it.
    CSTEPEntityRegistry registry;
    registry.Add(std::make_unique<CFailingEntity<Error>>());
    CSTEPEvaluator evaluator(registry);
    SP21File file = ParseP21(P21Data("#1=FAILING();\n"));
    evaluator.GenerateEntities(file);
    // ComputeLevels takes a dense index, not a file number. The single record has index 1, since 0
    // is the undefined entry.
    evaluator.EvaluateAll(evaluator.ComputeLevels(1));
    return evaluator.Notices();
}

} // namespace

// Draws the line between errors that must reach the caller and data that merely costs one
// instance.
TEST(STEPEvaluatorCalls, ProgramErrorsOfAnEntityEndTheEvaluationRefusalsEmptyTheInstance)
{
    EXPECT_THROW(EvaluateFailing<COutOfRange>(), std::out_of_range);
    EXPECT_THROW(EvaluateFailing<std::bad_alloc>(), std::bad_alloc);
    EXPECT_THROW(EvaluateFailing<CProgramError>(), std::invalid_argument);
    // std::get throws this when a variant holds another type than the one asked for. During
    // evaluation that means a value of the wrong type in the file, so it counts as refused data
    // and does not escape.
    EXPECT_NO_THROW(EvaluateFailing<std::bad_variant_access>());
    // Refused data is logged as the instance not built, as every refused knot vector is.
    const std::vector<SP21Notice> notices = EvaluateFailing<CRefused>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, SP21Notice::NOT_BUILT);
    EXPECT_EQ(notices[0].keyword, "FAILING");
    EXPECT_EQ(notices[0].count, 1);
}
