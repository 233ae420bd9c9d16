#pragma once
// The generated product of the STEP face benchmarks: `count` bicubic B-spline faces, 12 mm apart
// in rows of 100, each bounded by a four-edge loop of lines inside its patch, in one closed shell
// and solid.

#include "StepFileText.h"

#include <string>

namespace benchstep {

// The height of net point (i, j) of every patch.
inline double Height(int i, int j)
{
    return 0.5 * ((i * 7 + j * 3) % 5);
}

// The whole file text, the faces numbered from #20 up and listed by the shell #10.
inline std::string MakeFacesFile(int count)
{
    using u64 = unsigned long long;
    std::string out = benchstep::FileStart("faces.stp", "2026-12-14T15:00:00") + benchstep::kProductRecords;
    out += "#8=(GEOMETRIC_REPRESENTATION_CONTEXT(3)REPRESENTATION_CONTEXT('',''));\n";
    std::string faces;
    u64 n = 20;
    for (int f = 0; f < count; ++f) {
        const double x0 = 12.0 * (f % 100);
        const double y0 = 12.0 * (f / 100);
        const u64 net = n;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                Put(out, "#%llu=CARTESIAN_POINT('',(%.3f,%.3f,%.3f));\n", n++, x0 + 10.0 * i / 3, y0 + 10.0 * j / 3,
                    Height(i, j));
        const u64 surface = n++;
        std::string rows;
        for (int i = 0; i < 4; ++i) {
            rows += i ? ",(" : "(";
            for (int j = 0; j < 4; ++j)
                Put(rows, "%s#%llu", j ? "," : "", net + static_cast<u64>(4 * i + j));
            rows += ")";
        }
        Put(out, "#%llu=B_SPLINE_SURFACE_WITH_KNOTS('',3,3,(%s),.UNSPECIFIED.,.F.,.F.,.F.,(4,4),(4,4),(0.,1.),(0.,1.),"
                 ".UNSPECIFIED.);\n",
            surface, rows.c_str());
        // The loop: the corners of the inner square, lifted onto the patch along straight lines.
        const double c[4][2] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
        const u64 corners = n;
        for (int k = 0; k < 4; ++k)
            Put(out, "#%llu=CARTESIAN_POINT('',(%.3f,%.3f,1.));\n", n++, x0 + c[k][0], y0 + c[k][1]);
        const u64 vertices = n;
        for (int k = 0; k < 4; ++k)
            Put(out, "#%llu=VERTEX_POINT('',#%llu);\n", n++, corners + static_cast<u64>(k));
        std::string edges;
        for (int k = 0; k < 4; ++k) {
            const int l = (k + 1) % 4;
            const u64 dir = n++;
            Put(out, "#%llu=DIRECTION('',(%.1f,%.1f,0.));\n", dir, c[l][0] - c[k][0], c[l][1] - c[k][1]);
            const u64 vec = n++;
            Put(out, "#%llu=VECTOR('',#%llu,1.);\n", vec, dir);
            const u64 line = n++;
            Put(out, "#%llu=LINE('',#%llu,#%llu);\n", line, corners + static_cast<u64>(k), vec);
            const u64 edge = n++;
            Put(out, "#%llu=EDGE_CURVE('',#%llu,#%llu,#%llu,.T.);\n", edge, vertices + static_cast<u64>(k),
                vertices + static_cast<u64>(l), line);
            const u64 oriented = n++;
            Put(out, "#%llu=ORIENTED_EDGE('',*,*,#%llu,.T.);\n", oriented, edge);
            Put(edges, "%s#%llu", k ? "," : "", oriented);
        }
        const u64 loop = n++;
        Put(out, "#%llu=EDGE_LOOP('',(%s));\n", loop, edges.c_str());
        const u64 bound = n++;
        Put(out, "#%llu=FACE_OUTER_BOUND('',#%llu,.T.);\n", bound, loop);
        const u64 face = n++;
        Put(out, "#%llu=ADVANCED_FACE('',(#%llu),#%llu,.T.);\n", face, bound, surface);
        Put(faces, "%s#%llu", faces.empty() ? "" : ",", face);
    }
    out += "#10=CLOSED_SHELL('',(" + faces + "));\n";
    out += "#11=MANIFOLD_SOLID_BREP('solid',#10);\n"
           "#6=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#11),#8);\nENDSEC;\nEND-ISO-10303-21;\n";
    return out;
}

} // namespace benchstep
