/*
 * Declares the evaluation, linking and post-pass functions of the STEP entity types and defines a
 * class for each row of one table. The row's mask decides who answers a call: with the bit set,
 * the override in CSTEPEntityBase calls the free function for exactly that class, otherwise it
 * passes the call to the parent class. Forward declarations come first because the functions name
 * the classes, and definitions come last. A row must stand below its parent's row, because a base
 * class has to be complete. A new operation needs both its mask bit and a declaration here.
 */
#pragma once
// The STEP entity types the reader understands (AP214/AP242 geometry, topology, product
// structure, representation, presentation, units and measures), one class each in step_ap242,
// named CSTEPEntity_ + keyword, with a runtime class whose base is that of its STEP supertype.
// One table drives the classes, their runtime classes and the registry, in registration order.
// The debugging entity that dumps geometry to a path named by the file is not among them: input
// must never choose where the reader writes.

#include "exchange/step/STEPEntity.h"

// X(keyword, mask, parent class, further supertypes)
#define STEP_AP242_ENTITY_TABLE(X) \
    X(PROPERTY_DEFINITION, 0, CSTEPEntity, "") \
    X(PROPERTY_DEFINITION_REPRESENTATION, 0, CSTEPEntity, "") \
    X(REPRESENTATION, 4, CSTEPEntity, "") \
    X(REPRESENTATION_ITEM, 0, CSTEPEntity, "") \
    X(GEOMETRIC_REPRESENTATION_ITEM, 0, CSTEPEntity_REPRESENTATION_ITEM, "") \
    X(TOPOLOGICAL_REPRESENTATION_ITEM, 0, CSTEPEntity_REPRESENTATION_ITEM, "") \
    X(SOLID_MODEL, 0, CSTEPEntity_GEOMETRIC_REPRESENTATION_ITEM, "") \
    X(PRODUCT_DEFINITION, 1, CSTEPEntity, "") \
    X(PRODUCT_DEFINITION_SHAPE, 12, CSTEPEntity_PROPERTY_DEFINITION, "") \
    X(PRODUCT_DEFINITION_FORMATION, 1, CSTEPEntity, "") \
    X(PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE, 0, CSTEPEntity_PRODUCT_DEFINITION_FORMATION, "") \
    X(PRODUCT, 1, CSTEPEntity, "") \
    X(APPLICATION_CONTEXT_ELEMENT, 0, CSTEPEntity, "") \
    X(PRODUCT_DEFINITION_CONTEXT, 0, CSTEPEntity_APPLICATION_CONTEXT_ELEMENT, "") \
    X(APPLICATION_CONTEXT, 0, CSTEPEntity, "") \
    X(SHAPE_DEFINITION_REPRESENTATION, 4, CSTEPEntity_PROPERTY_DEFINITION_REPRESENTATION, "") \
    X(SHAPE_REPRESENTATION, 1, CSTEPEntity_REPRESENTATION, "") \
    X(MANIFOLD_SURFACE_SHAPE_REPRESENTATION, 0, CSTEPEntity_SHAPE_REPRESENTATION, "") \
    X(ADVANCED_BREP_SHAPE_REPRESENTATION, 0, CSTEPEntity_SHAPE_REPRESENTATION, "") \
    X(SHELL_BASED_SURFACE_MODEL, 1, CSTEPEntity_GEOMETRIC_REPRESENTATION_ITEM, "") \
    X(CONNECTED_FACE_SET, 1, CSTEPEntity_TOPOLOGICAL_REPRESENTATION_ITEM, "") \
    X(OPEN_SHELL, 0, CSTEPEntity_CONNECTED_FACE_SET, "") \
    X(CLOSED_SHELL, 0, CSTEPEntity_CONNECTED_FACE_SET, "") \
    X(MANIFOLD_SOLID_BREP, 1, CSTEPEntity_SOLID_MODEL, "") \
    X(FACE, 0, CSTEPEntity_TOPOLOGICAL_REPRESENTATION_ITEM, "") \
    X(FACE_SURFACE, 1, CSTEPEntity_FACE, "GEOMETRIC_REPRESENTATION_ITEM") \
    X(ADVANCED_FACE, 0, CSTEPEntity_FACE_SURFACE, "") \
    X(SURFACE, 0, CSTEPEntity_GEOMETRIC_REPRESENTATION_ITEM, "") \
    X(BOUNDED_SURFACE, 0, CSTEPEntity_SURFACE, "") \
    X(B_SPLINE_SURFACE, 3, CSTEPEntity_BOUNDED_SURFACE, "") \
    X(B_SPLINE_SURFACE_WITH_KNOTS, 1, CSTEPEntity_B_SPLINE_SURFACE, "") \
    X(RATIONAL_B_SPLINE_SURFACE, 1, CSTEPEntity_B_SPLINE_SURFACE, "") \
    X(UNIFORM_SURFACE, 1, CSTEPEntity_B_SPLINE_SURFACE, "") \
    X(QUASI_UNIFORM_SURFACE, 0, CSTEPEntity_B_SPLINE_SURFACE, "") \
    X(SWEPT_SURFACE, 0, CSTEPEntity_SURFACE, "") \
    X(SURFACE_OF_LINEAR_EXTRUSION, 1, CSTEPEntity_SWEPT_SURFACE, "") \
    X(SURFACE_OF_REVOLUTION, 1, CSTEPEntity_SWEPT_SURFACE, "") \
    X(ELEMENTARY_SURFACE, 0, CSTEPEntity_SURFACE, "") \
    X(PLANE, 1, CSTEPEntity_ELEMENTARY_SURFACE, "") \
    X(CYLINDRICAL_SURFACE, 1, CSTEPEntity_ELEMENTARY_SURFACE, "") \
    X(SPHERICAL_SURFACE, 1, CSTEPEntity_ELEMENTARY_SURFACE, "") \
    X(CONICAL_SURFACE, 1, CSTEPEntity_ELEMENTARY_SURFACE, "") \
    X(TOROIDAL_SURFACE, 1, CSTEPEntity_ELEMENTARY_SURFACE, "") \
    X(DEGENERATE_TOROIDAL_SURFACE, 1, CSTEPEntity_TOROIDAL_SURFACE, "") \
    X(FACE_BOUND, 1, CSTEPEntity_TOPOLOGICAL_REPRESENTATION_ITEM, "") \
    X(FACE_OUTER_BOUND, 1, CSTEPEntity_FACE_BOUND, "") \
    X(LOOP, 0, CSTEPEntity_TOPOLOGICAL_REPRESENTATION_ITEM, "") \
    X(PATH, 1, CSTEPEntity_LOOP, "") \
    X(EDGE_LOOP, 0, CSTEPEntity_PATH, "") \
    X(VERTEX_LOOP, 1, CSTEPEntity_LOOP, "") \
    X(EDGE, 1, CSTEPEntity_TOPOLOGICAL_REPRESENTATION_ITEM, "") \
    X(ORIENTED_EDGE, 1, CSTEPEntity_EDGE, "") \
    X(EDGE_CURVE, 1, CSTEPEntity_EDGE, "GEOMETRIC_REPRESENTATION_ITEM") \
    X(CURVE, 0, CSTEPEntity_GEOMETRIC_REPRESENTATION_ITEM, "") \
    X(SURFACE_CURVE, 1, CSTEPEntity_CURVE, "") \
    X(SEAM_CURVE, 0, CSTEPEntity_SURFACE_CURVE, "") \
    X(BOUNDED_CURVE, 0, CSTEPEntity_CURVE, "") \
    X(B_SPLINE_CURVE, 3, CSTEPEntity_BOUNDED_CURVE, "") \
    X(UNIFORM_CURVE, 1, CSTEPEntity_B_SPLINE_CURVE, "") \
    X(QUASI_UNIFORM_CURVE, 0, CSTEPEntity_B_SPLINE_CURVE, "") \
    X(B_SPLINE_CURVE_WITH_KNOTS, 1, CSTEPEntity_B_SPLINE_CURVE, "") \
    X(RATIONAL_B_SPLINE_CURVE, 1, CSTEPEntity_B_SPLINE_CURVE, "") \
    X(LINE, 1, CSTEPEntity_CURVE, "") \
    X(CONIC, 0, CSTEPEntity_CURVE, "") \
    X(CIRCLE, 1, CSTEPEntity_CONIC, "") \
    X(ELLIPSE, 1, CSTEPEntity_CONIC, "") \
    X(HYPERBOLA, 1, CSTEPEntity_CONIC, "") \
    X(PARABOLA, 1, CSTEPEntity_CONIC, "") \
    X(POLYLINE, 1, CSTEPEntity_BOUNDED_CURVE, "") \
    X(TRIMMED_CURVE, 1, CSTEPEntity_BOUNDED_CURVE, "") \
    X(PARAMETER_VALUE, 1, CSTEPEntity, "") \
    X(PLACEMENT, 0, CSTEPEntity_REPRESENTATION_ITEM, "") \
    X(AXIS1_PLACEMENT, 1, CSTEPEntity_PLACEMENT, "") \
    X(AXIS2_PLACEMENT_3D, 1, CSTEPEntity_PLACEMENT, "") \
    X(POINT, 0, CSTEPEntity_GEOMETRIC_REPRESENTATION_ITEM, "") \
    X(CARTESIAN_POINT, 1, CSTEPEntity_POINT, "") \
    X(VERTEX, 0, CSTEPEntity_TOPOLOGICAL_REPRESENTATION_ITEM, "") \
    X(VERTEX_POINT, 1, CSTEPEntity_VERTEX, "GEOMETRIC_REPRESENTATION_ITEM") \
    X(DIRECTION, 1, CSTEPEntity_GEOMETRIC_REPRESENTATION_ITEM, "") \
    X(VECTOR, 1, CSTEPEntity_GEOMETRIC_REPRESENTATION_ITEM, "") \
    X(STYLED_ITEM, 5, CSTEPEntity_REPRESENTATION_ITEM, "") \
    X(PRESENTATION_STYLE_ASSIGNMENT, 1, CSTEPEntity, "") \
    X(SURFACE_STYLE_USAGE, 1, CSTEPEntity, "") \
    X(SURFACE_SIDE_STYLE, 1, CSTEPEntity, "") \
    X(SURFACE_STYLE_FILL_AREA, 1, CSTEPEntity, "") \
    X(FILL_AREA_STYLE, 1, CSTEPEntity, "") \
    X(FILL_AREA_STYLE_COLOUR, 1, CSTEPEntity, "") \
    X(COLOUR, 0, CSTEPEntity, "") \
    X(COLOUR_SPECIFICATION, 0, CSTEPEntity_COLOUR, "") \
    X(COLOUR_RGB, 1, CSTEPEntity_COLOUR_SPECIFICATION, "") \
    X(REPRESENTATION_CONTEXT, 2, CSTEPEntity, "") \
    X(GEOMETRIC_REPRESENTATION_CONTEXT, 1, CSTEPEntity_REPRESENTATION_CONTEXT, "") \
    X(GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT, 1, CSTEPEntity_REPRESENTATION_CONTEXT, "") \
    X(GLOBAL_UNIT_ASSIGNED_CONTEXT, 1, CSTEPEntity_REPRESENTATION_CONTEXT, "") \
    X(NAMED_UNIT, 2, CSTEPEntity, "") \
    X(PLANE_ANGLE_UNIT, 0, CSTEPEntity_NAMED_UNIT, "") \
    X(SOLID_ANGLE_UNIT, 0, CSTEPEntity_NAMED_UNIT, "") \
    X(SI_UNIT, 0, CSTEPEntity_NAMED_UNIT, "") \
    X(CONVERSION_BASED_UNIT, 0, CSTEPEntity_NAMED_UNIT, "") \
    X(MEASURE_WITH_UNIT, 1, CSTEPEntity, "") \
    X(LENGTH_MEASURE_WITH_UNIT, 0, CSTEPEntity_MEASURE_WITH_UNIT, "") \
    X(PLANE_ANGLE_MEASURE_WITH_UNIT, 0, CSTEPEntity_MEASURE_WITH_UNIT, "") \
    X(PLANE_ANGLE_MEASURE, 1, CSTEPEntity, "") \
    X(LENGTH_MEASURE, 1, CSTEPEntity, "") \
    X(UNCERTAINTY_MEASURE_WITH_UNIT, 0, CSTEPEntity_MEASURE_WITH_UNIT, "") \
    X(REPRESENTATION_RELATIONSHIP, 0, CSTEPEntity, "") \
    X(SHAPE_REPRESENTATION_RELATIONSHIP, 4, CSTEPEntity_REPRESENTATION_RELATIONSHIP, "") \
    X(PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS, 0, CSTEPEntity_PRODUCT_DEFINITION, "") \
    X(PRODUCT_DEFINITION_RELATIONSHIP, 0, CSTEPEntity, "") \
    X(PRODUCT_DEFINITION_USAGE, 0, CSTEPEntity_PRODUCT_DEFINITION_RELATIONSHIP, "") \
    X(ASSEMBLY_COMPONENT_USAGE, 0, CSTEPEntity_PRODUCT_DEFINITION_USAGE, "") \
    X(NEXT_ASSEMBLY_USAGE_OCCURRENCE, 4, CSTEPEntity_ASSEMBLY_COMPONENT_USAGE, "") \
    X(CONTEXT_DEPENDENT_SHAPE_REPRESENTATION, 4, CSTEPEntity, "") \
    X(REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION, 2, CSTEPEntity_REPRESENTATION_RELATIONSHIP, "") \
    X(ITEM_DEFINED_TRANSFORMATION, 0, CSTEPEntity, "") \
    X(REPRESENTATION_MAP, 5, CSTEPEntity, "") \
    X(MAPPED_ITEM, 1, CSTEPEntity_REPRESENTATION_ITEM, "") \
    X(ORIENTED_CLOSED_SHELL, 1, CSTEPEntity_CLOSED_SHELL, "") \
    X(BREP_WITH_VOIDS, 1, CSTEPEntity_MANIFOLD_SOLID_BREP, "")

namespace step_ap242 {

// The functions below take the classes by reference, so an incomplete type is enough at this
// point. The mask, parent and further supertypes of a row are ignored here and only matter in the
// definitions at the end.
#define STEP_AP242_FORWARD_ENTITY(KW, MASK, PARENT, FURTHER) class CSTEPEntity_##KW;
STEP_AP242_ENTITY_TABLE(STEP_AP242_FORWARD_ENTITY)
#undef STEP_AP242_FORWARD_ENTITY

// Operations built so far (STEPUnitEntities.cpp, STEPPointEntities.cpp, STEPProductEntities.cpp,
// STEPCurveEntities.cpp, STEPTopologyEntities.cpp, STEPSurfaceEntities.cpp, STEPColourEntities.cpp,
// STEPFaceEntities.cpp, STEPRelationshipEntities.cpp, STEPAssemblyEntities.cpp, STEPMappedItemEntities.cpp,
// STEPVoidEntities.cpp).
SP21Result StepEvaluateComplex(const CSTEPEntity_REPRESENTATION_CONTEXT&, const SP21PartialRecords& parts);
// SI_UNIT, CONVERSION_BASED_UNIT and the angle units have mask 0, and the evaluator looks for the
// complex bit on the prototype itself, so a complex unit is built here only if it has a NAMED_UNIT
// part. With SI_UNIT and PLANE_ANGLE_UNIT but no NAMED_UNIT there would be two roots and the value
// would be empty. The values of the SI_UNIT part stay under their own keyword in parts.
SP21Result StepEvaluateComplex(const CSTEPEntity_NAMED_UNIT&, const SP21PartialRecords& parts);
// Also answers for the length, plane angle and uncertainty measures with unit, whose masks are 0.
// In STEP an uncertainty measure adds a name and a description after value and unit, so the list
// can hold four values instead of two.
SP21Result StepEvaluate(const CSTEPEntity_MEASURE_WITH_UNIT&, const std::vector<SP21Result>& attributes);
// In STEP this is a defined type rather than an entity: it is written in place as a typed
// parameter, for example LENGTH_MEASURE(25.4), with a single value. It gets a table row of its own
// so that it is found by keyword like an entity.
SP21Result StepEvaluate(const CSTEPEntity_LENGTH_MEASURE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_PLANE_ANGLE_MEASURE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_CARTESIAN_POINT&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_DIRECTION&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_VECTOR&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_AXIS1_PLACEMENT&, const std::vector<SP21Result>& attributes);
// Positions count the inherited name first: name, location, axis, reference direction. An axis
// left unset in the file still takes its place in the list, because the evaluator turns it into an
// empty value instead of dropping it.
SP21Result StepEvaluate(const CSTEPEntity_AXIS2_PLACEMENT_3D&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_PRODUCT&, const std::vector<SP21Result>& attributes);
// The subtype with a specified source has mask 0 and arrives here too, with its additional
// attribute at the end of the list. The leading positions are the same for both.
SP21Result StepEvaluate(const CSTEPEntity_PRODUCT_DEFINITION_FORMATION&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_PRODUCT_DEFINITION&, const std::vector<SP21Result>& attributes);
// Mask 1 covers evaluation only. The manifold surface and advanced B-rep representations inherit
// this function, while a plain REPRESENTATION has no evaluation and yields an empty value.
SP21Result StepEvaluate(const CSTEPEntity_SHAPE_REPRESENTATION&, const std::vector<SP21Result>& attributes);
// Reached by SHAPE_REPRESENTATION and its two subtypes as well: their masks lack bit 4, so
// LinkPass climbs to REPRESENTATION. Setting bit 4 on one of them would replace this pass for that
// type, not add to it.
void StepLinkPass(const CSTEPEntity_REPRESENTATION&, std::uint64_t instance, SP21Node& typed, CSTEPEvaluator& evaluator);
// Mask 12 is 4 + 8, so this type has a link pass and a post pass. Evaluate falls through
// PROPERTY_DEFINITION to CSTEPEntity, which returns an empty value.
void StepLinkPass(const CSTEPEntity_PRODUCT_DEFINITION_SHAPE&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator);
// The link pass is all this type does: neither it nor its parent has an evaluation bit, so its own
// value is empty and its effect has to come from what is registered before evaluation starts.
void StepLinkPass(const CSTEPEntity_SHAPE_DEFINITION_REPRESENTATION&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator);
// Mask 5 is 1 + 4: this pass runs before any evaluation, and the matching StepEvaluate is declared
// with the colour functions. If either declaration were removed, the build would still succeed,
// because the generic fallback takes the call and does nothing.
void StepLinkPass(const CSTEPEntity_STYLED_ITEM&, std::uint64_t instance, SP21Node& typed, CSTEPEvaluator& evaluator);
SP21Result StepEvaluate(const CSTEPEntity_LINE&, const std::vector<SP21Result>& attributes);
// STEPCurveEntities.cpp
SP21Result StepEvaluate(const CSTEPEntity_B_SPLINE_CURVE&, const std::vector<SP21Result>& attributes);
// Chosen for a complex spline because the search goes from the root part downwards and meets
// B_SPLINE_CURVE before its subtypes. Its entry in parts then starts with the inherited values,
// while knots and weights remain under B_SPLINE_CURVE_WITH_KNOTS and RATIONAL_B_SPLINE_CURVE,
// since only supertypes are merged.
SP21Result StepEvaluateComplex(const CSTEPEntity_B_SPLINE_CURVE&, const SP21PartialRecords& parts);
// Serves an instance written as one simple record, where inherited and own attributes form a
// single list. The same keyword as a part of a complex instance goes through the function for
// B_SPLINE_CURVE above.
SP21Result StepEvaluate(const CSTEPEntity_B_SPLINE_CURVE_WITH_KNOTS&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_RATIONAL_B_SPLINE_CURVE&, const std::vector<SP21Result>& attributes);
// QUASI_UNIFORM_CURVE does not come here: it is a sibling, not a subtype, and with mask 0 it uses
// the function for B_SPLINE_CURVE.
SP21Result StepEvaluate(const CSTEPEntity_UNIFORM_CURVE&, const std::vector<SP21Result>& attributes);
// SEAM_CURVE has mask 0 and is evaluated here with the same attribute layout.
SP21Result StepEvaluate(const CSTEPEntity_SURFACE_CURVE&, const std::vector<SP21Result>& attributes);
// CONIC has no evaluation of its own, so each conic needs its bit and its function; without the
// bit the call would end in the empty default of CSTEPEntity.
SP21Result StepEvaluate(const CSTEPEntity_CIRCLE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_ELLIPSE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_HYPERBOLA&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_PARABOLA&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_POLYLINE&, const std::vector<SP21Result>& attributes);
// Written in place like the measures, for example PARAMETER_VALUE(0.5) in the trim list of a
// TRIMMED_CURVE, where it can stand next to a reference to a point.
SP21Result StepEvaluate(const CSTEPEntity_PARAMETER_VALUE&, const std::vector<SP21Result>& attributes);
// STEPTrimmedCurveEntities.cpp
SP21Result StepEvaluate(const CSTEPEntity_TRIMMED_CURVE&, const std::vector<SP21Result>& attributes);
// STEPTopologyEntities.cpp
SP21Result StepEvaluate(const CSTEPEntity_VERTEX_POINT&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_EDGE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_EDGE_CURVE&, const std::vector<SP21Result>& attributes);
// The two vertices are derived in STEP and written as asterisks, which the evaluator turns into
// the integer 0, so later positions do not move. ORIENTED_EDGE('',*,*,#10,.T.) has the edge at
// index 3 and the orientation at index 4.
SP21Result StepEvaluate(const CSTEPEntity_ORIENTED_EDGE&, const std::vector<SP21Result>& attributes);
// Receives every EDGE_LOOP, whose mask is 0. VERTEX_LOOP derives from LOOP instead and has its own
// function.
SP21Result StepEvaluate(const CSTEPEntity_PATH&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_VERTEX_LOOP&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_FACE_BOUND&, const std::vector<SP21Result>& attributes);
// Needed although FACE_BOUND has a function: the mask has bit 1, and the generic fallback matches
// the class exactly, so it would win over a conversion to FACE_BOUND and return an empty value.
// Inheriting the parent's function takes a mask of 0, not a missing declaration.
SP21Result StepEvaluate(const CSTEPEntity_FACE_OUTER_BOUND&, const std::vector<SP21Result>& attributes);
// STEPSurfaceEntities.cpp
SP21Result StepEvaluate(const CSTEPEntity_B_SPLINE_SURFACE&, const std::vector<SP21Result>& attributes);
// Works as for B_SPLINE_CURVE: the search stops at B_SPLINE_SURFACE, so the knots and weights of
// both directions are found in parts under the keywords of the subtypes.
SP21Result StepEvaluateComplex(const CSTEPEntity_B_SPLINE_SURFACE&, const SP21PartialRecords& parts);
SP21Result StepEvaluate(const CSTEPEntity_B_SPLINE_SURFACE_WITH_KNOTS&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_RATIONAL_B_SPLINE_SURFACE&, const std::vector<SP21Result>& attributes);
// QUASI_UNIFORM_SURFACE again bypasses this one and is evaluated as a plain B_SPLINE_SURFACE.
SP21Result StepEvaluate(const CSTEPEntity_UNIFORM_SURFACE&, const std::vector<SP21Result>& attributes);
// ELEMENTARY_SURFACE has mask 0 and nothing to inherit, so the elementary surfaces below each
// bring a function.
SP21Result StepEvaluate(const CSTEPEntity_PLANE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_CYLINDRICAL_SURFACE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_CONICAL_SURFACE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_SPHERICAL_SURFACE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_TOROIDAL_SURFACE&, const std::vector<SP21Result>& attributes);
// Derives from TOROIDAL_SURFACE but sets bit 1 itself, so the torus function is not called for it.
SP21Result StepEvaluate(const CSTEPEntity_DEGENERATE_TOROIDAL_SURFACE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_SURFACE_OF_LINEAR_EXTRUSION&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_SURFACE_OF_REVOLUTION&, const std::vector<SP21Result>& attributes);
// STEPColourEntities.cpp
SP21Result StepEvaluate(const CSTEPEntity_COLOUR_RGB&, const std::vector<SP21Result>& attributes);
// In STEP a style is a chain of references from the styled item down to the colour. A reference
// yields whatever its target holds at that moment, so a link evaluated before its target sees an
// empty value. The order of these declarations says nothing about the order of evaluation.
SP21Result StepEvaluate(const CSTEPEntity_FILL_AREA_STYLE_COLOUR&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_FILL_AREA_STYLE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_SURFACE_SIDE_STYLE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_PRESENTATION_STYLE_ASSIGNMENT&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_SURFACE_STYLE_FILL_AREA&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_SURFACE_STYLE_USAGE&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_STYLED_ITEM&, const std::vector<SP21Result>& attributes);
// STEPFaceEntities.cpp
SP21Result StepEvaluate(const CSTEPEntity_CONNECTED_FACE_SET&, const std::vector<SP21Result>& attributes);
// Its shells are references to OPEN_SHELL or CLOSED_SHELL instances, which both have mask 0 and
// are evaluated as CONNECTED_FACE_SET.
SP21Result StepEvaluate(const CSTEPEntity_SHELL_BASED_SURFACE_MODEL&, const std::vector<SP21Result>& attributes);
SP21Result StepEvaluate(const CSTEPEntity_MANIFOLD_SOLID_BREP&, const std::vector<SP21Result>& attributes);
// ADVANCED_FACE uses this function through mask 0. The further supertype
// GEOMETRIC_REPRESENTATION_ITEM in the row affects only the list of STEP supertypes; the C++ class
// has FACE as its single parent.
SP21Result StepEvaluate(const CSTEPEntity_FACE_SURFACE&, const std::vector<SP21Result>& attributes);
// STEPRelationshipEntities.cpp
void StepLinkPass(const CSTEPEntity_SHAPE_REPRESENTATION_RELATIONSHIP&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator);
// The bit 8 half of mask 12. It runs once all values exist, so it may change its own value from
// those it refers to; entries of referenced can be null and keep the position of their attribute.
void StepPostPass(const CSTEPEntity_PRODUCT_DEFINITION_SHAPE&, SP21Result& own, const std::vector<SP21Result*>& referenced);
// STEPAssemblyEntities.cpp
void StepLinkPass(const CSTEPEntity_NEXT_ASSEMBLY_USAGE_OCCURRENCE&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator);
// A root type with the link bit alone, so its own value is empty.
void StepLinkPass(const CSTEPEntity_CONTEXT_DEPENDENT_SHAPE_REPRESENTATION&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator);
// The complex instance also holds REPRESENTATION_RELATIONSHIP, with mask 0, and usually
// SHAPE_REPRESENTATION_RELATIONSHIP, with mask 4; neither has bit 2, so the search ends here. The
// four inherited attributes (name, description and two representations) are placed before the
// transformation, which is therefore at index 4.
SP21Result StepEvaluateComplex(const CSTEPEntity_REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION&,
                               const SP21PartialRecords& parts);
// STEPMappedItemEntities.cpp
SP21Result StepEvaluate(const CSTEPEntity_REPRESENTATION_MAP&, const std::vector<SP21Result>& attributes);
// Mask 5 again: linking comes first, then the StepEvaluate above builds the value.
void StepLinkPass(const CSTEPEntity_REPRESENTATION_MAP&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator);
SP21Result StepEvaluate(const CSTEPEntity_MAPPED_ITEM&, const std::vector<SP21Result>& attributes);
// STEPVoidEntities.cpp
SP21Result StepEvaluate(const CSTEPEntity_ORIENTED_CLOSED_SHELL&, const std::vector<SP21Result>& attributes);
// Has its own bit because the voids follow the outer shell in the attribute list; with mask 0 the
// instance would be evaluated as a plain MANIFOLD_SOLID_BREP.
SP21Result StepEvaluate(const CSTEPEntity_BREP_WITH_VOIDS&, const std::vector<SP21Result>& attributes);

// The class passes itself to its base so that the base can call the function for exactly this
// type. Constructors run from the root down and each overwrites keyword, mask and supertypes: for
// SEAM_CURVE the base finds SURFACE_CURVE in the keyword, keeps it as the first supertype and then
// stores SEAM_CURVE. A new prototype thus describes its most derived class.
#define STEP_AP242_DECLARE_ENTITY(KW, MASK, PARENT, FURTHER)                                               \
    class CSTEPEntity_##KW : public CSTEPEntityBase<MASK, CSTEPEntity_##KW, PARENT> {                        \
        DECLARE_DYNAMIC(CSTEPEntity_##KW)                                                                    \
    public:                                                                                                  \
        CSTEPEntity_##KW() : CSTEPEntityBase<MASK, CSTEPEntity_##KW, PARENT>(#KW, FURTHER) {}               \
    };

// Expanded after the function declarations, so that the overrides find the function of each class
// by argument-dependent lookup instead of settling for the generic fallback.
STEP_AP242_ENTITY_TABLE(STEP_AP242_DECLARE_ENTITY)

} // namespace step_ap242
