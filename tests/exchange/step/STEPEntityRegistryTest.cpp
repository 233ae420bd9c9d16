/*
 * Checks the STEP entity registry against a hand-kept table of keywords, supertypes and masks,
 * then checks lookup, class ancestry and unit conversion. The table test walks rows and prototypes
 * in step, so registration order counts as much as content. Two notions of ancestry meet here: the
 * list from GetSupertypes, which can name several parents, and the runtime class chain, which
 * follows the first parent alone. The lookup test shows where the two differ. The conversion test
 * stands apart from the registry and pins the numeric prefix codes that a unit carries.
 */
#include "exchange/step/STEPEntities.h"

#include <gtest/gtest.h>

namespace {

// One expected registry entry. The row's position in the table is part of the expectation too,
// since the first test compares it with the prototype at the same index.
struct SEntityRow {
    const char* keyword;
    // Order matters: the first name decides the expected runtime base class, and the list is
    // compared element by element. An empty list means the class derives directly from
    // CSTEPEntity.
    std::vector<std::string> supertypes;
    // Compared as a whole with GetMask, and not inherited: FACE_SURFACE has 1 while its subtype
    // ADVANCED_FACE has 0. A new row therefore needs the mask of the type itself, not that of its
    // parent.
    std::int32_t mask;
};

// The entity types in registration order, with their direct supertypes and operation masks.
const std::vector<SEntityRow>& EntityRows()
{
    // Built once on the first call and kept for the program's lifetime, so the reference handed
    // out stays valid. A new type must be inserted at the position where it is registered;
    // appending it elsewhere shifts the indices and fails each row in between.
    static const std::vector<SEntityRow> rows = {
        {"PROPERTY_DEFINITION", {}, 0},
        {"PROPERTY_DEFINITION_REPRESENTATION", {}, 0},
        {"REPRESENTATION", {}, 4},
        {"REPRESENTATION_ITEM", {}, 0},
        {"GEOMETRIC_REPRESENTATION_ITEM", {"REPRESENTATION_ITEM"}, 0},
        {"TOPOLOGICAL_REPRESENTATION_ITEM", {"REPRESENTATION_ITEM"}, 0},
        {"SOLID_MODEL", {"GEOMETRIC_REPRESENTATION_ITEM"}, 0},
        {"PRODUCT_DEFINITION", {}, 1},
        {"PRODUCT_DEFINITION_SHAPE", {"PROPERTY_DEFINITION"}, 12},
        {"PRODUCT_DEFINITION_FORMATION", {}, 1},
        {"PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE", {"PRODUCT_DEFINITION_FORMATION"}, 0},
        {"PRODUCT", {}, 1},
        {"APPLICATION_CONTEXT_ELEMENT", {}, 0},
        {"PRODUCT_DEFINITION_CONTEXT", {"APPLICATION_CONTEXT_ELEMENT"}, 0},
        {"APPLICATION_CONTEXT", {}, 0},
        {"SHAPE_DEFINITION_REPRESENTATION", {"PROPERTY_DEFINITION_REPRESENTATION"}, 4},
        {"SHAPE_REPRESENTATION", {"REPRESENTATION"}, 1},
        {"MANIFOLD_SURFACE_SHAPE_REPRESENTATION", {"SHAPE_REPRESENTATION"}, 0},
        {"ADVANCED_BREP_SHAPE_REPRESENTATION", {"SHAPE_REPRESENTATION"}, 0},
        {"SHELL_BASED_SURFACE_MODEL", {"GEOMETRIC_REPRESENTATION_ITEM"}, 1},
        {"CONNECTED_FACE_SET", {"TOPOLOGICAL_REPRESENTATION_ITEM"}, 1},
        {"OPEN_SHELL", {"CONNECTED_FACE_SET"}, 0},
        {"CLOSED_SHELL", {"CONNECTED_FACE_SET"}, 0},
        {"MANIFOLD_SOLID_BREP", {"SOLID_MODEL"}, 1},
        {"FACE", {"TOPOLOGICAL_REPRESENTATION_ITEM"}, 0},
        {"FACE_SURFACE", {"FACE", "GEOMETRIC_REPRESENTATION_ITEM"}, 1},
        {"ADVANCED_FACE", {"FACE_SURFACE"}, 0},
        {"SURFACE", {"GEOMETRIC_REPRESENTATION_ITEM"}, 0},
        {"BOUNDED_SURFACE", {"SURFACE"}, 0},
        {"B_SPLINE_SURFACE", {"BOUNDED_SURFACE"}, 3},
        {"B_SPLINE_SURFACE_WITH_KNOTS", {"B_SPLINE_SURFACE"}, 1},
        {"RATIONAL_B_SPLINE_SURFACE", {"B_SPLINE_SURFACE"}, 1},
        {"UNIFORM_SURFACE", {"B_SPLINE_SURFACE"}, 1},
        {"QUASI_UNIFORM_SURFACE", {"B_SPLINE_SURFACE"}, 0},
        {"SWEPT_SURFACE", {"SURFACE"}, 0},
        {"SURFACE_OF_LINEAR_EXTRUSION", {"SWEPT_SURFACE"}, 1},
        {"SURFACE_OF_REVOLUTION", {"SWEPT_SURFACE"}, 1},
        {"ELEMENTARY_SURFACE", {"SURFACE"}, 0},
        {"PLANE", {"ELEMENTARY_SURFACE"}, 1},
        {"CYLINDRICAL_SURFACE", {"ELEMENTARY_SURFACE"}, 1},
        {"SPHERICAL_SURFACE", {"ELEMENTARY_SURFACE"}, 1},
        {"CONICAL_SURFACE", {"ELEMENTARY_SURFACE"}, 1},
        {"TOROIDAL_SURFACE", {"ELEMENTARY_SURFACE"}, 1},
        {"DEGENERATE_TOROIDAL_SURFACE", {"TOROIDAL_SURFACE"}, 1},
        {"FACE_BOUND", {"TOPOLOGICAL_REPRESENTATION_ITEM"}, 1},
        {"FACE_OUTER_BOUND", {"FACE_BOUND"}, 1},
        {"LOOP", {"TOPOLOGICAL_REPRESENTATION_ITEM"}, 0},
        {"PATH", {"LOOP"}, 1},
        {"EDGE_LOOP", {"PATH"}, 0},
        {"VERTEX_LOOP", {"LOOP"}, 1},
        {"EDGE", {"TOPOLOGICAL_REPRESENTATION_ITEM"}, 1},
        {"ORIENTED_EDGE", {"EDGE"}, 1},
        {"EDGE_CURVE", {"EDGE", "GEOMETRIC_REPRESENTATION_ITEM"}, 1},
        {"CURVE", {"GEOMETRIC_REPRESENTATION_ITEM"}, 0},
        {"SURFACE_CURVE", {"CURVE"}, 1},
        {"SEAM_CURVE", {"SURFACE_CURVE"}, 0},
        {"BOUNDED_CURVE", {"CURVE"}, 0},
        {"B_SPLINE_CURVE", {"BOUNDED_CURVE"}, 3},
        {"UNIFORM_CURVE", {"B_SPLINE_CURVE"}, 1},
        {"QUASI_UNIFORM_CURVE", {"B_SPLINE_CURVE"}, 0},
        {"B_SPLINE_CURVE_WITH_KNOTS", {"B_SPLINE_CURVE"}, 1},
        {"RATIONAL_B_SPLINE_CURVE", {"B_SPLINE_CURVE"}, 1},
        {"LINE", {"CURVE"}, 1},
        {"CONIC", {"CURVE"}, 0},
        {"CIRCLE", {"CONIC"}, 1},
        {"ELLIPSE", {"CONIC"}, 1},
        {"HYPERBOLA", {"CONIC"}, 1},
        {"PARABOLA", {"CONIC"}, 1},
        {"POLYLINE", {"BOUNDED_CURVE"}, 1},
        {"TRIMMED_CURVE", {"BOUNDED_CURVE"}, 1},
        {"PARAMETER_VALUE", {}, 1},
        {"PLACEMENT", {"REPRESENTATION_ITEM"}, 0},
        {"AXIS1_PLACEMENT", {"PLACEMENT"}, 1},
        {"AXIS2_PLACEMENT_3D", {"PLACEMENT"}, 1},
        {"POINT", {"GEOMETRIC_REPRESENTATION_ITEM"}, 0},
        {"CARTESIAN_POINT", {"POINT"}, 1},
        {"VERTEX", {"TOPOLOGICAL_REPRESENTATION_ITEM"}, 0},
        {"VERTEX_POINT", {"VERTEX", "GEOMETRIC_REPRESENTATION_ITEM"}, 1},
        {"DIRECTION", {"GEOMETRIC_REPRESENTATION_ITEM"}, 1},
        {"VECTOR", {"GEOMETRIC_REPRESENTATION_ITEM"}, 1},
        {"STYLED_ITEM", {"REPRESENTATION_ITEM"}, 5},
        {"PRESENTATION_STYLE_ASSIGNMENT", {}, 1},
        {"SURFACE_STYLE_USAGE", {}, 1},
        {"SURFACE_SIDE_STYLE", {}, 1},
        {"SURFACE_STYLE_FILL_AREA", {}, 1},
        {"FILL_AREA_STYLE", {}, 1},
        {"FILL_AREA_STYLE_COLOUR", {}, 1},
        {"COLOUR", {}, 0},
        {"COLOUR_SPECIFICATION", {"COLOUR"}, 0},
        {"COLOUR_RGB", {"COLOUR_SPECIFICATION"}, 1},
        {"REPRESENTATION_CONTEXT", {}, 2},
        {"GEOMETRIC_REPRESENTATION_CONTEXT", {"REPRESENTATION_CONTEXT"}, 1},
        {"GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT", {"REPRESENTATION_CONTEXT"}, 1},
        {"GLOBAL_UNIT_ASSIGNED_CONTEXT", {"REPRESENTATION_CONTEXT"}, 1},
        {"NAMED_UNIT", {}, 2},
        {"PLANE_ANGLE_UNIT", {"NAMED_UNIT"}, 0},
        {"SOLID_ANGLE_UNIT", {"NAMED_UNIT"}, 0},
        {"SI_UNIT", {"NAMED_UNIT"}, 0},
        {"CONVERSION_BASED_UNIT", {"NAMED_UNIT"}, 0},
        {"MEASURE_WITH_UNIT", {}, 1},
        {"LENGTH_MEASURE_WITH_UNIT", {"MEASURE_WITH_UNIT"}, 0},
        {"PLANE_ANGLE_MEASURE_WITH_UNIT", {"MEASURE_WITH_UNIT"}, 0},
        {"PLANE_ANGLE_MEASURE", {}, 1},
        {"LENGTH_MEASURE", {}, 1},
        {"UNCERTAINTY_MEASURE_WITH_UNIT", {"MEASURE_WITH_UNIT"}, 0},
        {"REPRESENTATION_RELATIONSHIP", {}, 0},
        {"SHAPE_REPRESENTATION_RELATIONSHIP", {"REPRESENTATION_RELATIONSHIP"}, 4},
        {"PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS", {"PRODUCT_DEFINITION"}, 0},
        {"PRODUCT_DEFINITION_RELATIONSHIP", {}, 0},
        {"PRODUCT_DEFINITION_USAGE", {"PRODUCT_DEFINITION_RELATIONSHIP"}, 0},
        {"ASSEMBLY_COMPONENT_USAGE", {"PRODUCT_DEFINITION_USAGE"}, 0},
        {"NEXT_ASSEMBLY_USAGE_OCCURRENCE", {"ASSEMBLY_COMPONENT_USAGE"}, 4},
        {"CONTEXT_DEPENDENT_SHAPE_REPRESENTATION", {}, 4},
        {"REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION", {"REPRESENTATION_RELATIONSHIP"}, 2},
        {"ITEM_DEFINED_TRANSFORMATION", {}, 0},
        {"REPRESENTATION_MAP", {}, 5},
        {"MAPPED_ITEM", {"REPRESENTATION_ITEM"}, 1},
        {"ORIENTED_CLOSED_SHELL", {"CLOSED_SHELL"}, 1},
        {"BREP_WITH_VOIDS", {"MANIFOLD_SOLID_BREP"}, 1},
    };
    return rows;
}

} // namespace

// Walks table and registry together, so a missing, extra, moved or changed type shows up as a
// failure at its own row.
TEST(STEPEntityRegistry, HoldsEveryTypeOfTheTableInOrder)
{
    const CSTEPEntityRegistry& registry = GetStepEntityRegistry();
    const auto& rows = EntityRows();
    // Asserted rather than expected, because the loop indexes Prototypes() with the table's index
    // and would read past the end of a shorter registry.
    ASSERT_EQ(registry.Size(), rows.size());
    // Pins the count separately: a type dropped from both the table and the registry would still
    // pass the size comparison above. Adding a type means raising this number as well.
    ASSERT_EQ(rows.size(), 119u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SEntityRow& row = rows[i];
        // The rows share the same check lines, so the keyword in the trace is what tells which row
        // failed.
        SCOPED_TRACE(row.keyword);
        const CSTEPEntity* prototype = registry.Find(row.keyword);
        ASSERT_NE(prototype, nullptr);
        // Compares addresses: Find must return the very object held at index i, not an equal one.
        // This also catches a keyword registered twice, as one lookup cannot match two positions.
        EXPECT_EQ(registry.Prototypes()[i].get(), prototype);
        EXPECT_EQ(prototype->GetKeyword(), row.keyword);
        EXPECT_EQ(prototype->GetSupertypes(), row.supertypes);
        EXPECT_EQ(prototype->GetMask(), row.mask);
        // The runtime class is named after the keyword; its base is that of the first supertype.
        const CRuntimeClass* cls = prototype->GetRuntimeClass();
        EXPECT_EQ(std::string(cls->m_lpszClassName), std::string("CSTEPEntity_") + row.keyword);
        // For FACE_SURFACE, with supertypes FACE and GEOMETRIC_REPRESENTATION_ITEM, this gives
        // "CSTEPEntity_FACE"; for PRODUCT, with none, plain "CSTEPEntity".
        const std::string base = row.supertypes.empty() ? "CSTEPEntity" : "CSTEPEntity_" + row.supertypes[0];
        EXPECT_EQ(std::string(cls->m_pBaseClass->m_lpszClassName), base);
        // The classes are expected to provide run-time type identity without taking part in
        // archive serialization.
        EXPECT_FALSE(cls->IsSerializable());
    }
}

// Follows one type with a deep ancestry through both hierarchies, then tries keywords that come
// close to a registered one or have no entity.
TEST(STEPEntityRegistry, LookupIsExactAndFollowsTheHierarchy)
{
    const CSTEPEntityRegistry& registry = GetStepEntityRegistry();
    const CSTEPEntity* face = registry.Find("ADVANCED_FACE");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetSupertypes(), std::vector<std::string>{"FACE_SURFACE"});
    EXPECT_EQ(face->GetMask(), 0);
    // IsKindOf climbs the chain of base classes: ADVANCED_FACE, FACE_SURFACE, FACE,
    // TOPOLOGICAL_REPRESENTATION_ITEM, REPRESENTATION_ITEM, CSTEPEntity.
    EXPECT_TRUE(face->IsKindOf(step_ap242::CSTEPEntity_FACE_SURFACE::GetThisClass()));
    EXPECT_TRUE(face->IsKindOf(step_ap242::CSTEPEntity_TOPOLOGICAL_REPRESENTATION_ITEM::GetThisClass()));
    EXPECT_TRUE(face->IsKindOf(RUNTIME_CLASS(CSTEPEntity)));
    // GEOMETRIC_REPRESENTATION_ITEM is the second supertype of FACE_SURFACE, and a runtime class
    // has one base, so the chain does not reach it. Code that needs such a parent has to read
    // GetSupertypes instead.
    EXPECT_FALSE(face->IsKindOf(step_ap242::CSTEPEntity_GEOMETRIC_REPRESENTATION_ITEM::GetThisClass()));
    // The C++ inheritance has to agree with the runtime classes, so that a dynamic_cast and
    // IsKindOf give the same answer.
    EXPECT_NE(dynamic_cast<const step_ap242::CSTEPEntity_FACE_SURFACE*>(face), nullptr);

    // Lookup neither folds case nor trims blanks. LENGTH_UNIT occurs as a part of unit records in
    // STEP files but has no entity of its own, so it must miss too.
    for (const char* missing : {"advanced_face", "LENGTH_UNIT", "ADVANCED_FACE ", "", "__DBG_DUMP_GEO"})
        EXPECT_EQ(registry.Find(missing), nullptr) << missing;
    EXPECT_TRUE(registry.Find("PRODUCT")->GetSupertypes().empty());
    EXPECT_TRUE(registry.Find("REPRESENTATION_CONTEXT")->GetSupertypes().empty());
    // Operations not declared by a type give the empty value.
    EXPECT_FALSE(registry.Find("PLANE")->Evaluate({SP21Result::FromString("")}).HasValue());
}

// The initializer's second member is the prefix code and its fourth the factor; the result is
// value times factor times the power of ten for the prefix.
TEST(STEPEntityRegistry, ConvertMeasureAppliesFactorAndPrefix)
{
    // Code 12 stands for 0.001, so 5 * 1.0 * 0.001 = 0.005. Codes 0 and 1 in the next two checks
    // leave the value as it is.
    EXPECT_DOUBLE_EQ(ConvertMeasure({1, 12, 1, 1.0}, 5), 0.005);
    EXPECT_DOUBLE_EQ(ConvertMeasure({1, 0, 1, 1.0}, 5), 5);
    EXPECT_DOUBLE_EQ(ConvertMeasure({1, 1, 1, 1.0}, 5), 5);
    EXPECT_DOUBLE_EQ(ConvertMeasure({1, 0, 0, 0.0254}, 5), 0.127);
    // Codes 2 to 17 run from the largest power down to the smallest. The last two rows, 18 and -1,
    // lie outside that range on either side and must act as no prefix instead of reading beyond a
    // table.
    const struct {
        std::int32_t prefix;
        double power;
    } prefixes[] = {{2, 1e18}, {3, 1e15}, {4, 1e12}, {5, 1e9},   {6, 1e6},    {7, 1e3},    {8, 100},    {9, 10},
                    {10, 0.1}, {11, 0.01}, {12, 0.001}, {13, 1e-6}, {14, 1e-9}, {15, 1e-12}, {16, 1e-15}, {17, 1e-18},
                    {18, 1},   {-1, 1}};
    // A factor of 2 and a value of 3 give 6 before the prefix, so a result that ignored the factor
    // or the value would differ. Code 7, for example, must give 6000.
    for (const auto& p : prefixes)
        EXPECT_DOUBLE_EQ(ConvertMeasure({1, p.prefix, 1, 2.0}, 3), 6 * p.power) << p.prefix;
}
