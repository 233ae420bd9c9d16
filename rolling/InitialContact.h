#pragma once
// The initial-contact record of a rolled product and the placement of its built geometry.

#include "geometry/core/Matrix.h"
#include "geometry/core/Vertex.h"
#include "platform/CString.h"

#include <cstdint>

struct SICData {
    double extra_angle = 0.0;           // user: extra rotation of the tool segment, radians
    double extra_gap = 0.0;             // user: extra radial gap, mm
    double contact_segment_angle = 0.0; // computed: Y axis to the segment's front face, radians
    double front_stop = 0.0;            // computed: front face to the rotation axis, mm
    double back_stop = 0.0;             // computed
    double contact_roll_radius = 0.0;   // computed
    std::uint8_t use_external_geometry = 0; // user: an external file is the previous pass
    std::int32_t reserved_int = 4;          // carried with the record, not interpreted
    CVertex contact_point_a{0.0, 0.0, 0.0}; // computed: (u, v) on the side-8 product surface
    CVertex contact_point_b{0.0, 0.0, 0.0}; // computed: (u, v) on the side-4 product surface
    CString external_geometry_file;         // user: STL path

    // Zeroes what the contact calculation computes.
    void ResetComputed()
    {
        contact_segment_angle = 0.0;
        front_stop = 0.0;
        back_stop = 0.0;
        contact_roll_radius = 0.0;
        contact_point_a = CVertex{0.0, 0.0, 0.0};
        contact_point_b = CVertex{0.0, 0.0, 0.0};
    }
};

struct SICPlacement {
    double unused = 0.0;
    double product_angle = 0.0; // radians
    double tool_angle = 0.0;    // radians
    CVertex product_offset{0.0, 0.0, 0.0};
    CVertex tool_offset{0.0, 0.0, 0.0};

    // The placement of one side (flags: bit 1 product, else tool; 8 the side mirrored at the XZ
    // plane): the mirror, then the offset, then the rotation (about x for the product, about -z
    // for the tool), each post-multiplied onto the identity.
    CMatrix GetMatrix(unsigned flags) const;
};

// The roll-angle bracket of the initial-contact search: the bite angle alpha = acos((R - D) /
// R) of a roll of radius R on a product of largest half height D, and the bisection steps
// that narrow it to 0.001 rad (at least one). Not valid, and nothing to search, for R <= 0
// or a value that is not finite.
class CTrirep;

// One level of the initial-contact bisection: the product mesh moved on along x by shift, the
// tool mesh turned by angle about the axis (0, 0, -1) through the origin, both in place, then
// their triangle bounds and boxes refreshed for the first-intersection search. Normals are not
// turned: the search reads only points, and these meshes live for one pass. Parallel over
// blocks of points and triangles; the result does not depend on the thread count.
void MoveContactMeshes(CTrirep& product, CTrirep& tool, double shift, double angle);

struct SContactBracket {
    bool valid = false;
    double alpha = 0.0;
    int levels = 0;
};
SContactBracket ContactBracket(double rollRadius, double halfHeight);
