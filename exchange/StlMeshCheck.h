#pragma once
// The check of an STL export's mesh against the faces it was merged from. The merge welds the
// faces' meshes at 0.1 mm and closes gaps between them; a face narrower than that, or a gap the
// closing bridges wrongly, changes the shape without a word unless it is measured.
//
// A triangle is off the other mesh when one of its corners or edge middles has no sample of the
// other's triangles (points half the reach apart) within the reach: 0.005 of the faces' box
// diagonal plus the merge's weld tolerance, the measure the shared files' round trips use.

#include <cstdint>

class CGroupArray;
class CTrirep;

struct SStlMeshCheck {
    std::int32_t faces = 0;        // the surfaces of the group
    std::int32_t facesOff = 0;     // surfaces without triangles or with a point beyond the reach of the merged mesh
    std::int32_t triangles = 0;    // active triangles of the merged mesh
    std::int32_t trianglesOff = 0; // merged triangles with a point beyond the reach of every face
};

// The surfaces of the group (meshed, as the merge left them) measured against the merged mesh.
SStlMeshCheck CheckStlMesh(CGroupArray& group, const CTrirep& merged);
