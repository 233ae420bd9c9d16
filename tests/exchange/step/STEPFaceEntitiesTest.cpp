// Faces, shells, solids and the colours of styled items, from small generated files: a cube of
// six planar faces, bounds with and without an outer flag, the numbering of styled items, and
// faces on cones and on surfaces of revolution, and faces whose side their loops' direction and
// the face's sense decide.

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPExport.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Surface.h"
#include "tests/exchange/step/StepEvaluated.h"
#include "geometry/surfaces/TrimmedArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes numbered records; each call returns the new instance's number.
class CRecords {
public:
    int Add(const std::string& body)
    {
        const int n = m_next++;
        m_text += "#" + std::to_string(n) + "=" + body + ";\n";
        return n;
    }
    static std::string Ref(int n) { return "#" + std::to_string(n); }
    int Point(double x, double y, double z)
    {
        char text[128];
        std::snprintf(text, sizeof text, "CARTESIAN_POINT('',(%.6f,%.6f,%.6f))", x, y, z);
        return Add(text);
    }
    int Direction(double x, double y, double z)
    {
        char text[128];
        std::snprintf(text, sizeof text, "DIRECTION('',(%.6f,%.6f,%.6f))", x, y, z);
        return Add(text);
    }
    // A closed loop of straight edges through the corners.
    int Loop(const std::vector<std::array<double, 3>>& corners)
    {
        std::vector<int> vertices;
        for (const auto& c : corners)
            vertices.push_back(Add("VERTEX_POINT(''," + Ref(Point(c[0], c[1], c[2])) + ")"));
        std::string edges;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto& a = corners[i];
            const auto& b = corners[(i + 1) % corners.size()];
            const int dir = Direction(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
            const int vec = Add("VECTOR(''," + Ref(dir) + ",1.)");
            const int line = Add("LINE(''," + Ref(Point(a[0], a[1], a[2])) + "," + Ref(vec) + ")");
            const int edge = Add("EDGE_CURVE(''," + Ref(vertices[i]) + "," + Ref(vertices[(i + 1) % corners.size()]) +
                                 "," + Ref(line) + ",.T.)");
            const int oriented = Add("ORIENTED_EDGE('',*,*," + Ref(edge) + ",.T.)");
            edges += (edges.empty() ? "" : ",") + Ref(oriented);
        }
        return Add("EDGE_LOOP('',(" + edges + "))");
    }
    int Plane(const std::array<double, 3>& at, const std::array<double, 3>& normal)
    {
        const int origin = Point(at[0], at[1], at[2]);
        const int axis = Direction(normal[0], normal[1], normal[2]);
        const int ref = normal[0] == 0.0 ? Direction(1.0, 0.0, 0.0) : Direction(0.0, 1.0, 0.0);
        const int placement = Add("AXIS2_PLACEMENT_3D(''," + Ref(origin) + "," + Ref(axis) + "," + Ref(ref) + ")");
        return Add("PLANE(''," + Ref(placement) + ")");
    }
    const std::string& Text() const { return m_text; }

private:
    int m_next = 1;
    std::string m_text;
};

// The six faces of the cube [0, 10]^3, each a planar face with its outer bound.
std::vector<int> CubeFaces(CRecords& r)
{
    using C = std::array<double, 3>;
    const std::array<std::pair<std::vector<C>, std::pair<C, C>>, 6> faces{{
        {{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, {{0, 0, 0}, {0, 0, -1}}},
        {{{0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}}, {{0, 0, 10}, {0, 0, 1}}},
        {{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}, {{0, 0, 0}, {0, -1, 0}}},
        {{{0, 10, 0}, {0, 10, 10}, {10, 10, 10}, {10, 10, 0}}, {{0, 10, 0}, {0, 1, 0}}},
        {{{0, 0, 0}, {0, 0, 10}, {0, 10, 10}, {0, 10, 0}}, {{0, 0, 0}, {-1, 0, 0}}},
        {{{10, 0, 0}, {10, 10, 0}, {10, 10, 10}, {10, 0, 10}}, {{10, 0, 0}, {1, 0, 0}}},
    }};
    std::vector<int> numbers;
    int k = 0;
    for (const auto& [corners, plane] : faces) {
        const int loop = r.Loop(corners);
        const int bound = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(loop) + ",.T.)");
        const int surface = r.Plane(plane.first, plane.second);
        numbers.push_back(r.Add("ADVANCED_FACE('side" + std::to_string(k++) + "',(" + CRecords::Ref(bound) + ")," +
                                CRecords::Ref(surface) + ",.T.)"));
    }
    return numbers;
}

std::string List(const std::vector<int>& numbers)
{
    std::string text;
    for (int n : numbers)
        text += (text.empty() ? "" : ",") + CRecords::Ref(n);
    return "(" + text + ")";
}

} // namespace

TEST(STEPFaces, CubeOfSixPlanesImportsAsSixPlanarPatches)
{
    CRecords r;
    const std::vector<int> faces = CubeFaces(r);
    const int shell = r.Add("CLOSED_SHELL(''," + List(faces) + ")");
    const int solid = r.Add("MANIFOLD_SOLID_BREP('cube'," + CRecords::Ref(shell) + ")");
    SEvaluated s(r.Text());
    const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(solid)));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), CString(L"cube"));
    ASSERT_EQ(group->GetSize(), 6);
    for (std::int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto* patch = dynamic_cast<const CNurbsSurf*>(group->GetAt(i));
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->GetName(), CString(("side" + std::to_string(i)).c_str()));
        EXPECT_EQ(patch->GetTrimType(), TRIM_GENERAL) << "trimmed by its bound";
        // The patch covers its face and stays within the margin of a tenth of the extent, at most 1.
        const SBox3D box = patch->GetBoundingBox();
        const std::array<std::pair<double, double>, 3> extent{{{box.xmin, box.xmax}, {box.ymin, box.ymax},
                                                               {box.zmin, box.zmax}}};
        const int across = 2 - i / 2; // faces 0, 1 across z, 2, 3 across y, 4, 5 across x
        for (int axis = 0; axis < 3; ++axis) {
            const double low = axis == across ? (i % 2) * 10.0 : 0.0;
            const double high = axis == across ? low : 10.0;
            EXPECT_LE(extent[axis].first, low + 1e-9) << axis;
            EXPECT_GE(extent[axis].second, high - 1e-9) << axis;
            EXPECT_GE(extent[axis].first, low - 1.0 - 1e-9) << axis;
            EXPECT_LE(extent[axis].second, high + 1.0 + 1e-9) << axis;
        }
    }
    const auto* shellGroup = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
    ASSERT_NE(shellGroup, nullptr);
    EXPECT_NE(shellGroup->GetName(), CString(L"cube")) << "the shell keeps its own name";
}

TEST(STEPFaces, BoundsClassification)
{
    using C = std::array<double, 3>;
    CRecords r;
    const int big = r.Loop({C{0, 0, 0}, C{10, 0, 0}, C{10, 10, 0}, C{0, 10, 0}});
    const int small = r.Loop({C{2, 2, 0}, C{4, 2, 0}, C{4, 4, 0}, C{2, 4, 0}});
    const int same = r.Loop({C{20, 0, 0}, C{30, 0, 0}, C{30, 10, 0}, C{20, 10, 0}});
    const int point = r.Loop({C{5, 5, 0}, C{5, 5, 0}, C{5, 5, 0}});
    const int bBig = r.Add("FACE_BOUND(''," + CRecords::Ref(big) + ",.T.)");
    const int bSmall = r.Add("FACE_BOUND(''," + CRecords::Ref(small) + ",.T.)");
    const int bSame = r.Add("FACE_BOUND(''," + CRecords::Ref(same) + ",.T.)");
    const int bPoint = r.Add("FACE_BOUND(''," + CRecords::Ref(point) + ",.T.)");
    const int oSmall = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(small) + ",.T.)");
    const int oBig = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(big) + ",.T.)");
    const int plane = r.Plane({0, 0, 0}, {0, 0, 1});
    auto face = [&](const std::vector<int>& bounds, const char* sense = ".T.") {
        return r.Add("ADVANCED_FACE(''," + List(bounds) + "," + CRecords::Ref(plane) + "," + sense + ")");
    };
    const int largestOuter = face({bSmall, bBig});
    const int tieFirst = face({bSame, bBig});
    const int onlyPoint = face({bPoint});
    const int flaggedLast = face({bBig, bSame, oSmall});
    const int twoFlagged = face({oSmall, oBig});
    const int reversed = face({bBig}, ".F.");
    const int emptyShell = r.Add("OPEN_SHELL('',())");
    SEvaluated s(r.Text());

    const CGeo* a = s.Geo(static_cast<std::uint64_t>(largestOuter));
    ASSERT_NE(a, nullptr);
    EXPECT_LE(a->GetBoundingBox().xmin, 0.0 + 1e-9) << "the larger bound is outer";
    const CGeo* b = s.Geo(static_cast<std::uint64_t>(tieFirst));
    ASSERT_NE(b, nullptr);
    EXPECT_GE(b->GetBoundingBox().xmin, 19.0 - 1e-9) << "equal diagonals: the first listed";
    EXPECT_EQ(s.Geo(static_cast<std::uint64_t>(onlyPoint)), nullptr) << "diagonal 0 is never outer";
    const CGeo* c = s.Geo(static_cast<std::uint64_t>(flaggedLast));
    ASSERT_NE(c, nullptr);
    EXPECT_GE(c->GetBoundingBox().xmin, 1.0) << "the flagged bound is outer, listed last";
    EXPECT_LE(c->GetBoundingBox().xmax, 5.0);
    const auto* twice = dynamic_cast<const CSurface*>(s.Geo(static_cast<std::uint64_t>(twoFlagged)));
    ASSERT_NE(twice, nullptr);
    EXPECT_LE(twice->GetBoundingBox().xmin, 0.0 + 1e-9) << "two flagged bounds: the larger is outer";
    EXPECT_EQ(twice->GetTrimLoopCount(), 2) << "and the other is kept as a hole, not dropped";
    const auto* d = dynamic_cast<const CNurbsSurf*>(s.Geo(static_cast<std::uint64_t>(reversed)));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetName(), CString(("ADVANCED_FACE (#" + std::to_string(reversed) + ")").c_str()));
    const SParamRange pr = d->GetParameterRange();
    EXPECT_LT(d->GetNormal((pr.umin + pr.umax) / 2, (pr.vmin + pr.vmax) / 2).z, 0.0) << "same_sense .F. turns the normal";
    const auto* empty = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(emptyShell)));
    ASSERT_NE(empty, nullptr) << "an empty shell is an empty group";
    EXPECT_EQ(empty->GetSize(), 0);
}

TEST(STEPColours, StyledItemColoursTheShellWhateverTheNumbering)
{
    // The shell is numbered before its styled item and lies on the same level below the
    // representation: it must still copy the coloured faces.
    for (const bool styleFirst : {false, true}) {
        SCOPED_TRACE(styleFirst);
        CRecords r;
        const std::vector<int> faces = CubeFaces(r);
        const int colour = r.Add("COLOUR_RGB('',0.,0.,1.)");
        const int fill = r.Add("FILL_AREA_STYLE_COLOUR(''," + CRecords::Ref(colour) + ")");
        const int area = r.Add("FILL_AREA_STYLE('',(" + CRecords::Ref(fill) + "))");
        const int sfa = r.Add("SURFACE_STYLE_FILL_AREA(" + CRecords::Ref(area) + ")");
        const int side = r.Add("SURFACE_SIDE_STYLE('',(" + CRecords::Ref(sfa) + "))");
        const int usage = r.Add("SURFACE_STYLE_USAGE(.BOTH.," + CRecords::Ref(side) + ")");
        const int psa = r.Add("PRESENTATION_STYLE_ASSIGNMENT((" + CRecords::Ref(usage) + "))");
        int styled = 0;
        if (styleFirst)
            styled = r.Add("STYLED_ITEM('',(" + CRecords::Ref(psa) + ")," + CRecords::Ref(faces[2]) + ")");
        const int shell = r.Add("CLOSED_SHELL(''," + List(faces) + ")");
        if (!styleFirst)
            styled = r.Add("STYLED_ITEM('',(" + CRecords::Ref(psa) + ")," + CRecords::Ref(faces[2]) + ")");
        const int solid = r.Add("MANIFOLD_SOLID_BREP('s'," + CRecords::Ref(shell) + ")");
        const int context = r.Add("(GEOMETRIC_REPRESENTATION_CONTEXT(3)REPRESENTATION_CONTEXT('',''))");
        const int rep = r.Add("ADVANCED_BREP_SHAPE_REPRESENTATION(''," + List({solid, styled}) + "," +
                              CRecords::Ref(context) + ")");
        SEvaluated s(r.Text());
        s.Eval(static_cast<std::uint64_t>(rep));
        EXPECT_FALSE(s.Eval(static_cast<std::uint64_t>(styled)).HasValue());
        const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(solid)));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->GetSize(), 6);
        EXPECT_EQ(group->GetAt(2)->GetColor(), 0xFF0000u) << "blue in the solid's copy";
    }
}

TEST(STEPFaces, FacesLeftOutAreCountedNotDroppedSilently)
{
    using C = std::array<double, 3>;
    CRecords r;
    const std::vector<C> square{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    const auto face = [&](int surface) {
        const int bound = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(r.Loop(square)) + ",.T.)");
        return r.Add("ADVANCED_FACE('',(" + CRecords::Ref(bound) + ")," + CRecords::Ref(surface) + ",.T.)");
    };
    const int planar = face(r.Plane({0, 0, 0}, {0, 0, 1}));
    const int p0 = r.Point(0, 0, 0), p1 = r.Point(10, 0, 0), p2 = r.Point(0, 10, 0), p3 = r.Point(10, 10, 0);
    const std::string points = "((" + CRecords::Ref(p0) + "," + CRecords::Ref(p1) + "),(" + CRecords::Ref(p2) + "," +
                               CRecords::Ref(p3) + "))";
    // Multiplicities that do not fit the knots.
    const int spline = face(r.Add("B_SPLINE_SURFACE_WITH_KNOTS('',1,1," + points +
                                  ",.UNSPECIFIED.,.F.,.F.,.F.,(1),(2),(0.,1.),(0.,1.),.UNSPECIFIED.)"));
    const int offset = face(r.Add("OFFSET_SURFACE(''," + CRecords::Ref(p0) + ",1.,.F.)"));
    const int outside = face(r.Plane({0, 0, 5}, {0, 0, 1}));
    const int shell = r.Add("CLOSED_SHELL(''," + List({planar, spline, offset}) + ")");
    SEvaluated s(r.Text());
    const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetSize(), 1) << "the planar face only";
    EXPECT_NE(outside, 0);

    // The unreached face is counted by the root's read (BuildGeometry), not by a plain evaluation.
    const std::vector<SP21Notice> notices = s.evaluator.Notices();
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].kind, SP21Notice::NOT_BUILT);
    EXPECT_EQ(notices[0].keyword, "ADVANCED_FACE");
    EXPECT_EQ(notices[0].count, 2);
    EXPECT_EQ(notices[0].total, 4);
    EXPECT_EQ(notices[1].kind, SP21Notice::UNSUPPORTED);
    EXPECT_EQ(notices[1].keyword, "OFFSET_SURFACE");
    EXPECT_EQ(notices[1].count, 1);
    // Each face left out by name, in the file's order.
    EXPECT_EQ(notices[2].kind, SP21Notice::FACE_NOT_BUILT);
    EXPECT_EQ(notices[2].keyword, "ADVANCED_FACE (#" + std::to_string(spline) + ")");
    EXPECT_EQ(notices[3].keyword, "ADVANCED_FACE (#" + std::to_string(offset) + ")");
}

// A face on a quasi-uniform surface, bounded by quasi-uniform edge curves (as some writers give
// every spline and straight edge), is built and ends on its edges; such faces used to be left out.
TEST(STEPFaces, FaceOnAQuasiUniformSurfaceIsBuiltAndEndsOnItsEdges)
{
    CRecords r;
    // A 10 x 10 patch bent up along x: a quadratic Bezier net over x = 0, 5, 10 (z = x^2 / 10).
    std::string rows;
    for (int i = 0; i <= 2; ++i) {
        const double x = 5.0 * i;
        rows += std::string(i == 0 ? "" : ",") + "(" + CRecords::Ref(r.Point(x, 0, i == 1 ? 0.0 : x * x / 10.0)) +
                "," + CRecords::Ref(r.Point(x, 10, i == 1 ? 0.0 : x * x / 10.0)) + ")";
    }
    const int patch = r.Add("QUASI_UNIFORM_SURFACE('',2,1,(" + rows + "),.UNSPECIFIED.,.F.,.F.,.F.)");
    // The square 2 .. 8 on the patch: two straight sides along y, two curved ones along x, each
    // a parabola on the patch (z = x^2 / 10 there).
    const auto height = [](double x) { return x * x / 10.0; };
    std::vector<int> vertices;
    const std::array<std::array<double, 2>, 4> corners{{{2, 2}, {8, 2}, {8, 8}, {2, 8}}};
    for (const auto& c : corners)
        vertices.push_back(r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(c[0], c[1], height(c[0]))) + ")"));
    std::string edges;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& a = corners[k];
        const auto& b = corners[(k + 1) % 4];
        std::string points;
        if (a[0] == b[0]) {
            points = CRecords::Ref(r.Point(a[0], a[1], height(a[0]))) + "," +
                     CRecords::Ref(r.Point(b[0], b[1], height(b[0])));
        } else {
            // The parabola's control point between its ends: the tangents' crossing.
            const double m = (a[0] + b[0]) / 2.0;
            points = CRecords::Ref(r.Point(a[0], a[1], height(a[0]))) + "," +
                     CRecords::Ref(r.Point(m, a[1], a[0] * b[0] / 10.0)) + "," +
                     CRecords::Ref(r.Point(b[0], b[1], height(b[0])));
        }
        const int degree = a[0] == b[0] ? 1 : 2;
        const int curve =
            r.Add("QUASI_UNIFORM_CURVE(''," + std::to_string(degree) + ",(" + points + "),.UNSPECIFIED.,.F.,.F.)");
        const int edge = r.Add("EDGE_CURVE(''," + CRecords::Ref(vertices[k]) + "," +
                               CRecords::Ref(vertices[(k + 1) % 4]) + "," + CRecords::Ref(curve) + ",.T.)");
        const int oriented = r.Add("ORIENTED_EDGE('',*,*," + CRecords::Ref(edge) + ",.T.)");
        edges += (edges.empty() ? "" : ",") + CRecords::Ref(oriented);
    }
    const int loop = r.Add("EDGE_LOOP('',(" + edges + "))");
    const int bound = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(loop) + ",.T.)");
    const int face = r.Add("ADVANCED_FACE('bent',(" + CRecords::Ref(bound) + ")," + CRecords::Ref(patch) + ",.T.)");
    const int shell = r.Add("OPEN_SHELL(''," + List({face}) + ")");
    SEvaluated s(r.Text());
    const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSize(), 1) << "the face is built";
    const auto* surface = dynamic_cast<const CSurface*>(group->GetAt(0));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetName(), CString(L"bent"));
    ASSERT_EQ(surface->GetTrimLoopCount(), 1);
    // Every border point lies on the square's sides, on the bent patch.
    SBox3D border;
    for (const CVertex& p : *surface->GetTrimLoop(0)) {
        const CVertex q = surface->Evaluate(p.x, p.y);
        border.Add(q);
        EXPECT_NEAR(q.z, height(q.x), 1e-3);
        const double side = std::min({std::fabs(q.x - 2), std::fabs(q.x - 8), std::fabs(q.y - 2), std::fabs(q.y - 8)});
        EXPECT_LT(side, 0.01) << q.x << " " << q.y;
    }
    EXPECT_NEAR(border.xmin, 2.0, 0.01);
    EXPECT_NEAR(border.xmax, 8.0, 0.01);
    EXPECT_NEAR(border.ymin, 2.0, 0.01);
    EXPECT_NEAR(border.ymax, 8.0, 0.01);
    EXPECT_TRUE(s.evaluator.Notices().empty());
}

// A face whose only bound is a vertex loop is its whole closed surface: a sphere bounded by a
// vertex at its pole, a torus by a vertex on its seam, each meshed to its full area. A vertex
// loop cannot bound a face on a surface with a border (a plane), nor one beside the surface:
// those faces are left out and named.
TEST(STEPFaces, FaceBoundedByAVertexLoopAloneIsItsWholeClosedSurface)
{
    constexpr double pi = std::numbers::pi;
    CRecords r;
    const int origin = r.Point(0, 0, 0);
    const int up = r.Direction(0, 0, 1);
    const int x = r.Direction(1, 0, 0);
    const int frame =
        r.Add("AXIS2_PLACEMENT_3D(''," + CRecords::Ref(origin) + "," + CRecords::Ref(up) + "," + CRecords::Ref(x) + ")");
    const auto face = [&](const std::string& name, int surface, const std::array<double, 3>& at) {
        const int vertex = r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(at[0], at[1], at[2])) + ")");
        const int loop = r.Add("VERTEX_LOOP(''," + CRecords::Ref(vertex) + ")");
        const int bound = r.Add("FACE_BOUND(''," + CRecords::Ref(loop) + ",.T.)");
        return r.Add("ADVANCED_FACE('" + name + "',(" + CRecords::Ref(bound) + ")," + CRecords::Ref(surface) + ",.T.)");
    };
    const int sphere = face("ball", r.Add("SPHERICAL_SURFACE(''," + CRecords::Ref(frame) + ",10.)"), {0, 0, 10});
    const int torus = face("ring", r.Add("TOROIDAL_SURFACE(''," + CRecords::Ref(frame) + ",20.,5.)"), {15, 0, 0});
    const int plane = face("flat", r.Plane({0, 0, 0}, {0, 0, 1}), {1, 2, 0});
    const int beside =
        face("beside", r.Add("SPHERICAL_SURFACE(''," + CRecords::Ref(frame) + ",10.)"), {0, 0, 12});
    const int shell = r.Add("OPEN_SHELL(''," + List({sphere, torus, plane, beside}) + ")");
    SEvaluated s(r.Text());
    const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSize(), 2) << "the sphere and the torus";
    const double areas[] = {4.0 * pi * 10.0 * 10.0, 4.0 * pi * pi * 20.0 * 5.0};
    const char* names[] = {"ball", "ring"};
    for (std::int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        auto* surface = dynamic_cast<CSurface*>(group->GetAt(i));
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->GetName(), CString(names[i]));
        surface->GenTrirep(CTridesign(0.05, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
        EXPECT_NEAR(MeshedArea(*surface), areas[i], 0.01 * areas[i]);
    }
    std::vector<std::string> left;
    for (const SP21Notice& n : s.evaluator.Notices())
        if (n.kind == SP21Notice::FACE_NOT_BUILT)
            left.push_back(n.keyword);
    EXPECT_EQ(left, (std::vector<std::string>{"'flat' (#" + std::to_string(plane) + ")",
                                              "'beside' (#" + std::to_string(beside) + ")"}));
}

// A face whose bounds its surface cannot be trimmed by (here they lie beside the patch) used to
// come out whole, as if trimmed; now it is counted as not built, and a face trimmed right beside
// it keeps the border its bounds give.
TEST(STEPFaces, FaceItsBoundsCannotTrimIsCountedNotHandedOnWhole)
{
    using C = std::array<double, 3>;
    CRecords r;
    const auto patch = [&r] {
        const int p0 = r.Point(0, 0, 0), p1 = r.Point(10, 0, 0), p2 = r.Point(0, 10, 0), p3 = r.Point(10, 10, 0);
        const std::string points = "((" + CRecords::Ref(p0) + "," + CRecords::Ref(p1) + "),(" + CRecords::Ref(p2) + "," +
                                   CRecords::Ref(p3) + "))";
        return r.Add("B_SPLINE_SURFACE_WITH_KNOTS('',1,1," + points +
                     ",.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)");
    };
    const auto face = [&](const std::vector<C>& corners) {
        const int bound = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(r.Loop(corners)) + ",.T.)");
        return r.Add("ADVANCED_FACE('',(" + CRecords::Ref(bound) + ")," + CRecords::Ref(patch()) + ",.T.)");
    };
    const int inside = face({{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}});
    const int beside = face({{20, 2, 0}, {28, 2, 0}, {28, 8, 0}, {20, 8, 0}});
    const int shell = r.Add("OPEN_SHELL(''," + List({inside, beside}) + ")");
    SEvaluated s(r.Text());
    const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSize(), 1);
    const SBox3D box = group->GetAt(0)->GetBoundingBox();
    const auto* surface = dynamic_cast<const CSurface*>(group->GetAt(0));
    ASSERT_NE(surface, nullptr);
    ASSERT_GE(surface->GetTrimLoopCount(), 1);
    SBox3D border;
    for (const CVertex& p : *surface->GetTrimLoop(0))
        border.Add(surface->Evaluate(p.x, p.y));
    EXPECT_NEAR(border.xmin, 2.0, 0.01);
    EXPECT_NEAR(border.xmax, 8.0, 0.01);
    EXPECT_NEAR(border.ymin, 2.0, 0.01);
    EXPECT_NEAR(border.ymax, 8.0, 0.01);
    EXPECT_LE(box.xmax, 10.0 + 1e-9);
    const std::vector<SP21Notice> notices = s.evaluator.Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, SP21Notice::NOT_BUILT);
    EXPECT_EQ(notices[0].keyword, "ADVANCED_FACE");
    EXPECT_EQ(notices[0].count, 1);
    EXPECT_EQ(notices[0].total, 2);
    // The face itself, by name and line, for the log.
    EXPECT_EQ(notices[1].kind, SP21Notice::FACE_NOT_BUILT);
    EXPECT_EQ(notices[1].keyword, "ADVANCED_FACE (#" + std::to_string(beside) + ")");
    EXPECT_EQ(notices[1].line, static_cast<std::int32_t>(s.evaluator.Instance(s.At(static_cast<std::uint64_t>(beside))).line));
    EXPECT_GT(notices[1].line, 0);
}

// A cone face bounded by two generators through the apex and an arc: the apex has no angle of
// its own, and the face must still end on its own edges, also when it spans more than half the
// cone (then the short way along the apex is the wrong one).
TEST(STEPFaces, ConeFaceThroughTheApexEndsOnItsEdges)
{
    constexpr double pi = std::numbers::pi;
    for (const double sweep : {pi / 2, 1.2 * pi}) {
        SCOPED_TRACE(sweep);
        const double a = 0.3, b = 0.3 + sweep, h = 2.0; // 45 degrees: the arc's radius is its height
        CRecords r;
        const int origin = r.Point(0, 0, 0);
        const int up = r.Direction(0, 0, 1);
        const int x = r.Direction(1, 0, 0);
        const int frame = r.Add("AXIS2_PLACEMENT_3D(''," + CRecords::Ref(origin) + "," + CRecords::Ref(up) + "," +
                                CRecords::Ref(x) + ")");
        const int cone = r.Add("CONICAL_SURFACE(''," + CRecords::Ref(frame) + ",0.,0.785398163397448)");
        const int apex = r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(0, 0, 0)) + ")");
        const int va = r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(h * std::cos(a), h * std::sin(a), h)) + ")");
        const int vb = r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(h * std::cos(b), h * std::sin(b), h)) + ")");
        // The generator from the apex out to the vertex.
        const auto generator = [&](int vertex, double angle) {
            const int dir = r.Direction(std::cos(angle), std::sin(angle), 1);
            const int vec = r.Add("VECTOR(''," + CRecords::Ref(dir) + ",1.)");
            const int curve = r.Add("LINE(''," + CRecords::Ref(r.Point(0, 0, 0)) + "," + CRecords::Ref(vec) + ")");
            return r.Add("EDGE_CURVE(''," + CRecords::Ref(apex) + "," + CRecords::Ref(vertex) + "," +
                         CRecords::Ref(curve) + ",.T.)");
        };
        const int up1 = generator(va, a);
        const int down = generator(vb, b);
        const int centre = r.Point(0, 0, h);
        const int circleFrame = r.Add("AXIS2_PLACEMENT_3D(''," + CRecords::Ref(centre) + "," + CRecords::Ref(up) + "," +
                                      CRecords::Ref(x) + ")");
        const int circle = r.Add("CIRCLE(''," + CRecords::Ref(circleFrame) + ",2.)");
        const int arc = r.Add("EDGE_CURVE(''," + CRecords::Ref(va) + "," + CRecords::Ref(vb) + "," +
                              CRecords::Ref(circle) + ",.T.)");
        const std::string edges = "ORIENTED_EDGE('',*,*,";
        const int e1 = r.Add(edges + CRecords::Ref(up1) + ",.T.)");
        const int e2 = r.Add(edges + CRecords::Ref(arc) + ",.T.)");
        const int e3 = r.Add(edges + CRecords::Ref(down) + ",.F.)");
        const int loop =
            r.Add("EDGE_LOOP('',(" + CRecords::Ref(e1) + "," + CRecords::Ref(e2) + "," + CRecords::Ref(e3) + "))");
        const int bound = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(loop) + ",.T.)");
        const int face = r.Add("ADVANCED_FACE('wedge',(" + CRecords::Ref(bound) + ")," + CRecords::Ref(cone) + ",.T.)");
        const int shell = r.Add("OPEN_SHELL(''," + List({face}) + ")");
        SEvaluated s(r.Text());
        const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->GetSize(), 1) << "the face is built";
        const auto* surface = dynamic_cast<const CSurface*>(group->GetAt(0));
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->GetTrimLoopCount(), 1);
        // Every border point lies on the arc, on one of the generators, or at the apex.
        for (const CVertex& p : *surface->GetTrimLoop(0)) {
            const CVertex q = surface->Evaluate(p.x, p.y);
            const double angle = std::atan2(q.y, q.x);
            const auto onGenerator = [&](double g) {
                return std::fabs(std::remainder(angle - g, 2 * pi)) * q.z < 0.01;
            };
            EXPECT_TRUE(std::fabs(q.z - h) < 0.01 || onGenerator(a) || onGenerator(b) || q.z < 0.01)
                << q.x << " " << q.y << " " << q.z;
        }
        EXPECT_TRUE(s.evaluator.Notices().empty());
    }
}

// Faces on surfaces of revolution as one CAD system writes its turned faces: the profile a
// two-point polyline, the axis an AXIS1_PLACEMENT whose direction is not of unit length, the face
// between the two circles its profile's ends turn. Before surfaces of revolution were read, each
// such face was left out (named in the log); now it is built, its mesh as large as the band it
// bounds and its border on its circles. A profile that leaves the plane through the axis turns
// no surface of its control points: that face stays out, and named.
TEST(STEPFaces, FaceOnARevolvedProfileIsBuiltBetweenItsCircles)
{
    constexpr double pi = std::numbers::pi;
    struct SCase {
        const char* what;
        double r0, r1, z1; // the profile through (1, r0, 0) and (4, r1, z1); the axis is X
        double area;       // 0: the face is left out
    };
    const SCase cases[] = {
        {"cylinder", 2.0, 2.0, 0.0, 2.0 * pi * 2.0 * 3.0},
        {"cone frustum", 1.0, 2.0, 0.0, pi * (1.0 + 2.0) * std::sqrt(10.0)},
        {"skew profile", 1.0, 2.0, 1.0, 0.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CRecords r;
        // The profile runs a third of the face's length beyond either circle.
        const double dr = (c.r1 - c.r0) / 3.0, dz = c.z1 / 3.0;
        const int profile = r.Add("B_SPLINE_CURVE_WITH_KNOTS('',1,(" + CRecords::Ref(r.Point(0, c.r0 - dr, -dz)) + "," +
                                  CRecords::Ref(r.Point(5, c.r1 + dr, c.z1 + dz)) +
                                  "),.POLYLINE_FORM.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.)");
        const int axis = r.Add("AXIS1_PLACEMENT(''," + CRecords::Ref(r.Point(1, 0, 0)) + "," +
                               CRecords::Ref(r.Direction(3, 0, 0)) + ")");
        const int surface = r.Add("SURFACE_OF_REVOLUTION(''," + CRecords::Ref(profile) + "," + CRecords::Ref(axis) + ")");
        // The circle the profile's end at x turns, as one closed edge; the face lies on its left
        // seen from outside when the edge runs around +X at the start, -X at the end.
        const auto circleBound = [&](double x, double radius, double z, bool outer) {
            const int frame = r.Add("AXIS2_PLACEMENT_3D(''," + CRecords::Ref(r.Point(x, 0, 0)) + "," +
                                    CRecords::Ref(r.Direction(1, 0, 0)) + "," +
                                    CRecords::Ref(r.Direction(0, radius, z)) + ")");
            char text[96];
            std::snprintf(text, sizeof text, ",%.6f)", std::hypot(radius, z));
            const int circle = r.Add("CIRCLE(''," + CRecords::Ref(frame) + text);
            const int vertex = r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(x, radius, z)) + ")");
            const int edge = r.Add("EDGE_CURVE(''," + CRecords::Ref(vertex) + "," + CRecords::Ref(vertex) + "," +
                                   CRecords::Ref(circle) + ",.T.)");
            const int oriented = r.Add("ORIENTED_EDGE('',*,*," + CRecords::Ref(edge) + (outer ? ",.T.)" : ",.F.)"));
            const int loop = r.Add("EDGE_LOOP('',(" + CRecords::Ref(oriented) + "))");
            return r.Add(std::string(outer ? "FACE_OUTER_BOUND" : "FACE_BOUND") + "(''," + CRecords::Ref(loop) + ",.T.)");
        };
        const int start = circleBound(1, c.r0, 0, true);
        const int end = circleBound(4, c.r1, c.z1, false);
        const int face = r.Add("ADVANCED_FACE('band',(" + CRecords::Ref(start) + "," + CRecords::Ref(end) + ")," +
                               CRecords::Ref(surface) + ",.T.)");
        const int shell = r.Add("OPEN_SHELL(''," + List({face}) + ")");
        SEvaluated s(r.Text());
        const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
        ASSERT_NE(group, nullptr);
        const std::vector<SP21Notice> notices = s.evaluator.Notices();
        if (c.area == 0.0) {
            EXPECT_EQ(group->GetSize(), 0);
            ASSERT_EQ(notices.size(), 2u);
            EXPECT_EQ(notices[1].kind, SP21Notice::FACE_NOT_BUILT);
            EXPECT_EQ(notices[1].keyword, "'band' (#" + std::to_string(face) + ")");
            continue;
        }
        EXPECT_TRUE(notices.empty());
        ASSERT_EQ(group->GetSize(), 1) << "the face is built";
        const std::unique_ptr<CGeo> copy = CGeo::Clone(group->GetAt(0));
        auto* band = dynamic_cast<CSurface*>(copy.get());
        ASSERT_NE(band, nullptr);
        band->GenTrirep(CTridesign(0.005, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
        EXPECT_NEAR(MeshedArea(*band), c.area, 0.003 * c.area);
        // Every border point lies on one of the two circles, or on the profile where the loops
        // cross the seam of the closed surface.
        ASSERT_GE(band->GetTrimLoopCount(), 1);
        int onStart = 0, onEnd = 0;
        for (int k = 0; k < band->GetTrimLoopCount(); ++k)
            for (const CVertex& p : *band->GetTrimLoop(k)) {
                const CVertex q = band->Evaluate(p.x, p.y);
                const double radius = std::hypot(q.y, q.z);
                const bool start = std::fabs(q.x - 1.0) < 1e-3 && std::fabs(radius - c.r0) < 1e-3;
                const bool end = std::fabs(q.x - 4.0) < 1e-3 && std::fabs(radius - c.r1) < 1e-3;
                const bool onSeam = std::fabs(q.z) < 1e-3 && std::fabs(q.y - (c.r0 + (q.x - 1.0) * dr)) < 1e-3;
                onStart += start ? 1 : 0;
                onEnd += end ? 1 : 0;
                EXPECT_TRUE(start || end || onSeam) << q.x << " " << q.y << " " << q.z;
            }
        EXPECT_GT(onStart, 0);
        EXPECT_GT(onEnd, 0);
    }
}

namespace {

// A face on the sphere of radius `radius` (10 unless given) about the origin bounded by one
// circle of it: the circle with the axis through the sphere's centre, its centre `offset` along
// that axis, starting (and having its vertex) in the direction `start`.
struct SSphereCircleCase {
    const char* what;
    std::array<double, 3> axis, start;
    double offset;
    bool boundSense, faceSense;
    double radius = 10.0;
};

// The circle alone bounds either part of the sphere, and only the loop's direction, the bound's
// orientation and the face's sense tell which one the file means: the part the loop runs
// counterclockwise round, seen from the face's normal side (the sphere's outside for a face of
// its sense). The part towards the axis is the zone from the circle's plane to the end of the
// sphere; a zone's area is 2 pi R times its height, its centroid midway along the axis.
// The records of the face in `r`, with `seamBound` a second bound: the sphere's seam (the
// meridian through its placement's x direction, pole to pole) run both ways, as a face that
// holds its seam has it. Returns (shell, face).
std::pair<int, int> SphereCircleFace(CRecords& r, const SSphereCircleCase& c, bool seamBound)
{
    const double radius = c.radius;
    const CVektor axis = CVektor(c.axis[0], c.axis[1], c.axis[2]).Normalized();
    const CVektor start = CVektor(c.start[0], c.start[1], c.start[2]).Normalized();
    const double circleRadius = std::sqrt(radius * radius - c.offset * c.offset);
    const CVektor centre = axis * c.offset;
    const CVektor onCircle = centre + start * circleRadius;
    const int origin = r.Point(0, 0, 0);
    const int frame = r.Add("AXIS2_PLACEMENT_3D(''," + CRecords::Ref(origin) + "," +
                            CRecords::Ref(r.Direction(0, 0, 1)) + "," + CRecords::Ref(r.Direction(1, 0, 0)) + ")");
    char radiusText[48];
    std::snprintf(radiusText, sizeof radiusText, ",%.9f)", radius);
    const int sphere = r.Add("SPHERICAL_SURFACE(''," + CRecords::Ref(frame) + radiusText);
    const int circleFrame = r.Add("AXIS2_PLACEMENT_3D(''," + CRecords::Ref(r.Point(centre.x, centre.y, centre.z)) +
                                  "," + CRecords::Ref(r.Direction(axis.x, axis.y, axis.z)) + "," +
                                  CRecords::Ref(r.Direction(start.x, start.y, start.z)) + ")");
    char text[64];
    std::snprintf(text, sizeof text, ",%.9f)", circleRadius);
    const int circle = r.Add("CIRCLE(''," + CRecords::Ref(circleFrame) + text);
    const int vertex = r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(onCircle.x, onCircle.y, onCircle.z)) + ")");
    const int edge = r.Add("EDGE_CURVE(''," + CRecords::Ref(vertex) + "," + CRecords::Ref(vertex) + "," +
                           CRecords::Ref(circle) + ",.T.)");
    const int oriented = r.Add("ORIENTED_EDGE('',*,*," + CRecords::Ref(edge) + ",.T.)");
    const int loop = r.Add("EDGE_LOOP('',(" + CRecords::Ref(oriented) + "))");
    const int bound = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(loop) + (c.boundSense ? ",.T.)" : ",.F.)"));
    std::string bounds = CRecords::Ref(bound);
    if (seamBound) {
        const int seamFrame = r.Add("AXIS2_PLACEMENT_3D(''," + CRecords::Ref(origin) + "," +
                                    CRecords::Ref(r.Direction(0, -1, 0)) + "," + CRecords::Ref(r.Direction(1, 0, 0)) +
                                    ")");
        const int meridian = r.Add("CIRCLE(''," + CRecords::Ref(seamFrame) + radiusText);
        const int south = r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(0, 0, -radius)) + ")");
        const int north = r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(0, 0, radius)) + ")");
        const int seam = r.Add("EDGE_CURVE(''," + CRecords::Ref(south) + "," + CRecords::Ref(north) + "," +
                               CRecords::Ref(meridian) + ",.T.)");
        const int down = r.Add("ORIENTED_EDGE('',*,*," + CRecords::Ref(seam) + ",.F.)");
        const int up = r.Add("ORIENTED_EDGE('',*,*," + CRecords::Ref(seam) + ",.T.)");
        const int seamLoop = r.Add("EDGE_LOOP('',(" + CRecords::Ref(down) + "," + CRecords::Ref(up) + "))");
        bounds = CRecords::Ref(r.Add("FACE_BOUND(''," + CRecords::Ref(seamLoop) + ",.T.)")) + "," + bounds;
    }
    const int face = r.Add("ADVANCED_FACE('part',(" + bounds + ")," + CRecords::Ref(sphere) +
                           (c.faceSense ? ",.T.)" : ",.F.)"));
    return {r.Add("OPEN_SHELL(''," + List({face}) + ")"), face};
}

void ExpectSphereFaceOnTheLoopsLeft(const SSphereCircleCase& c, bool seamBound = false)
{
    SCOPED_TRACE(c.what);
    const double radius = c.radius;
    constexpr double pi = std::numbers::pi;
    const CVektor axis = CVektor(c.axis[0], c.axis[1], c.axis[2]).Normalized();
    CRecords r;
    const int shell = SphereCircleFace(r, c, seamBound).first;
    SEvaluated s(r.Text());
    const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSize(), 1) << "the face is built";
    auto* surface = dynamic_cast<CSurface*>(group->GetAt(0));
    ASSERT_NE(surface, nullptr);
    surface->GenTrirep(CTridesign(0.01, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    const CTrirep* mesh = surface->GetTrirep();
    ASSERT_NE(mesh, nullptr);

    const bool towardAxis = c.boundSense == c.faceSense;
    const double height = towardAxis ? radius - c.offset : radius + c.offset;
    const double middle = towardAxis ? (c.offset + radius) / 2 : (c.offset - radius) / 2;
    const auto params = mesh->GetParamPoints();
    double area = 0.0;
    CVektor moment(0, 0, 0);
    for (const CTripel& t : mesh->GetTriangles()) {
        if (!t.active)
            continue;
        CVertex p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = surface->Evaluate(params[t.param[k]].x, params[t.param[k]].y);
        const double a = 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Length();
        area += a;
        moment = moment + ((p[0] - CVertex()) + (p[1] - CVertex()) + (p[2] - CVertex())) * (a / 3.0);
    }
    const double expected = 2 * pi * radius * height;
    EXPECT_NEAR(area, expected, 0.01 * expected);
    ASSERT_GT(area, 0.0);
    EXPECT_NEAR((moment / area).Dot(axis), middle, 0.05 * radius);
}

} // namespace

// The loop runs over both poles, across the holes the sphere keeps there.
TEST(STEPFaces, SphereFaceBoundByAMeridianIsTheHalfItsLoopRunsRound)
{
    const SSphereCircleCase cases[] = {
        {"meridian", {-1, 0, 0}, {0, 0, 1}, 0.0, true, true},
        {"meridian, face of opposite sense", {-1, 0, 0}, {0, 0, 1}, 0.0, true, false},
        {"meridian, bound turned", {-1, 0, 0}, {0, 0, 1}, 0.0, false, true},
        {"meridian at an angle", {0.6, 0.8, 0}, {0, 0, -1}, 0.0, true, true},
    };
    for (const SSphereCircleCase& c : cases)
        ExpectSphereFaceOnTheLoopsLeft(c);
}

// The loop runs once round the sphere's closed direction, from its seam back to it, and parts
// the sphere in two parts neither of which its parameter image encloses; off the equator the
// file may mean the smaller part as well as the larger.
TEST(STEPFaces, SphereFaceBoundByItsEquatorOrAParallelIsThePartItsLoopRunsRound)
{
    const SSphereCircleCase cases[] = {
        {"equator", {0, 0, 1}, {1, 0, 0}, 0.0, true, true},
        {"equator, face of opposite sense", {0, 0, 1}, {1, 0, 0}, 0.0, true, false},
        {"equator, bound turned", {0, 0, 1}, {1, 0, 0}, 0.0, false, true},
        {"equator, loop running the other way", {0, 0, -1}, {0, 1, 0}, 0.0, true, true},
        {"equator, both turned", {0, 0, 1}, {1, 0, 0}, 0.0, false, false},
        {"parallel, the cap above it", {0, 0, 1}, {1, 0, 0}, 6.0, true, true},
        {"parallel, all but the cap above it", {0, 0, 1}, {1, 0, 0}, 6.0, false, true},
        {"parallel, the cap below it", {0, 0, -1}, {1, 0, 0}, 6.0, true, true},
        {"parallel, all but the cap below it", {0, 0, -1}, {1, 0, 0}, 6.0, true, false},
    };
    for (const SSphereCircleCase& c : cases)
        ExpectSphereFaceOnTheLoopsLeft(c);
}

// A face that holds the sphere's seam, bounded by a circle whose plane passes a hundredth of the
// radius beside the sphere's centre, near both poles: the circle's parameter image is a closed
// loop round the part without the seam, and the face is the part outside that loop, the one its
// seam runs through: the whole parameter domain with the circle's image as a hole.
TEST(STEPFaces, SphereFaceHoldingItsSeamIsTheLoopsOtherPart)
{
    const SSphereCircleCase cases[] = {
        {"circle near the poles, the larger part", {1, 0, 0}, {0, 0, 1}, -0.1155, true, true},
        {"circle near the poles, face of opposite sense", {-1, 0, 0}, {0, 0, 1}, 0.1155, true, false},
        {"circle further from the poles", {1, 0, 0}, {0, 0, 1}, -3.0, true, true},
    };
    for (const SSphereCircleCase& c : cases)
        ExpectSphereFaceOnTheLoopsLeft(c, true);
}

// The same faces through our own STEP export and back. The writer gives the domain's border as
// the outer bound (the pole rings the sphere keeps and the seam's edge there and back), the
// circle as a hole; on a sphere of the radius of the one in trj4_k1_top-ec, whose pole rings
// lie within the projection's reach of the poles, that bound parts nothing off the surface, and
// the face came back untrimmed: the whole sphere. It is all of the surface round the hole.
TEST(STEPFaces, SphereFaceHoldingItsSeamComesBackFromOurExport)
{
    const SSphereCircleCase cases[] = {
        {"radius 10", {1, 0, 0}, {0, 0, 1}, -3.0, true, true},
        {"radius 0.15001, circle near the poles", {1, 0, 0}, {0, 0, 1}, -0.001732, true, true, 0.15001},
    };
    for (const SSphereCircleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CTridesign design(0.001 * c.radius, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT);
        CRecords r;
        const int shell = SphereCircleFace(r, c, true).first;
        SEvaluated s(r.Text());
        const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->GetSize(), 1);
        const std::unique_ptr<CGeo> built = CGeo::Clone(group->GetAt(0));
        auto* face = dynamic_cast<CSurface*>(built.get());
        ASSERT_NE(face, nullptr);
        face->GenTrirep(design);
        const double area = MeshedArea(*face);
        const double expected = 2 * std::numbers::pi * c.radius * (c.radius - c.offset);
        EXPECT_NEAR(area, expected, 0.02 * expected);

        CGroupArray part;
        part.Add(CGeo::Clone(group->GetAt(0)));
        const std::string file =
            PrintStepFile(BuildStepExport(part, MakeStepExportHeader("part.stp", "2026-03-05T14:07:09+0100"), nullptr));
        const std::size_t data = file.find("DATA;"), end = file.find("ENDSEC;", data);
        ASSERT_NE(end, std::string::npos);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(file, m, std::regex("#([0-9]+)=ADVANCED_FACE\\(")));
        SEvaluated back(file.substr(data + 5, end - data - 5));
        const CGeo* again = back.Geo(std::stoull(m[1].str()));
        ASSERT_NE(again, nullptr) << "the face is built again";
        const std::unique_ptr<CGeo> copy = CGeo::Clone(again);
        auto* read = dynamic_cast<CSurface*>(copy.get());
        ASSERT_NE(read, nullptr);
        read->GenTrirep(design);
        EXPECT_NEAR(MeshedArea(*read), area, 0.005 * area);
    }
}

// A face on a closed surface of revolution with poles (a sphere of radius 10 as a rational
// B-spline surface: u once round z from +x, v from pole to pole), round a hole across its seam:
// its outer bound runs the seam's edges from the hole to each pole and back, as our STEP writer
// gives such a face; a second hole lies a quarter turn on, at the first knot past the first
// hole. The seam once moved off that loop to the knot, through the second hole, which then cut
// the face in two, and the reader kept 44 % of it. Both caps, x > 8 and y > 8, are holes.
TEST(STEPFaces, FaceRoundAHoleAcrossTheSeamOfASurfaceOfRevolutionKeepsItsSeam)
{
    constexpr double radius = 10.0, pi = std::numbers::pi;
    CRecords r;
    // Control net: the circle's nine points and weights round z, the half circle's four (a
    // rational cubic, weights 1, 1/3, 1/3, 1) from the south pole to the north pole.
    const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    const double rho[4] = {0, 2 * radius, 2 * radius, 0}, z[4] = {-radius, -radius, radius, radius};
    const double wu[9] = {1, std::sqrt(0.5), 1, std::sqrt(0.5), 1, std::sqrt(0.5), 1, std::sqrt(0.5), 1};
    const double wv[4] = {1, 1.0 / 3, 1.0 / 3, 1};
    std::string net, weights;
    for (int i = 0; i < 9; ++i) {
        std::string row, wrow;
        for (int j = 0; j < 4; ++j) {
            row += (j ? "," : "") + CRecords::Ref(r.Point(rho[j] * cx[i], rho[j] * cy[i], z[j]));
            char w[32];
            std::snprintf(w, sizeof w, "%s%.15f", j ? "," : "", wu[i] * wv[j]);
            wrow += w;
        }
        net += std::string(i ? "," : "") + "(" + row + ")";
        weights += std::string(i ? "," : "") + "(" + wrow + ")";
    }
    char knots[160];
    std::snprintf(knots, sizeof knots, "(3,2,2,2,3),(4,4),(0.,%.17g,%.17g,%.17g,%.17g),(0.,1.)", pi / 2, pi, 3 * pi / 2, 2 * pi);
    const int surface = r.Add("(BOUNDED_SURFACE()B_SPLINE_SURFACE(2,3,(" + net +
                              "),.UNSPECIFIED.,.T.,.F.,.F.)B_SPLINE_SURFACE_WITH_KNOTS(" + knots +
                              ",.UNSPECIFIED.)GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE((" + weights +
                              "))REPRESENTATION_ITEM('')SURFACE())");
    const auto vertex = [&r](double x, double y, double zz) {
        return r.Add("VERTEX_POINT(''," + CRecords::Ref(r.Point(x, y, zz)) + ")");
    };
    const auto circle = [&r](std::array<double, 3> centre, std::array<double, 3> axis, std::array<double, 3> ref,
                             double circleRadius) {
        const int frame = r.Add("AXIS2_PLACEMENT_3D(''," + CRecords::Ref(r.Point(centre[0], centre[1], centre[2])) + "," +
                                CRecords::Ref(r.Direction(axis[0], axis[1], axis[2])) + "," +
                                CRecords::Ref(r.Direction(ref[0], ref[1], ref[2])) + ")");
        char text[48];
        std::snprintf(text, sizeof text, ",%.6f)", circleRadius);
        return r.Add("CIRCLE(''," + CRecords::Ref(frame) + text);
    };
    const auto edge = [&r](int from, int to, int curve) {
        return r.Add("EDGE_CURVE(''," + CRecords::Ref(from) + "," + CRecords::Ref(to) + "," + CRecords::Ref(curve) + ",.T.)");
    };
    const auto oriented = [&r](int e, bool sense) {
        return CRecords::Ref(r.Add("ORIENTED_EDGE('',*,*," + CRecords::Ref(e) + (sense ? ",.T.)" : ",.F.)")));
    };
    const int north = vertex(0, 0, radius), south = vertex(0, 0, -radius);
    const int top = vertex(8, 0, 6), bottom = vertex(8, 0, -6);
    // The seam: the meridian through +x, run from +x towards +z.
    const int meridian = circle({0, 0, 0}, {0, -1, 0}, {1, 0, 0}, radius);
    const int upper = edge(top, north, meridian), lower = edge(south, bottom, meridian);
    // The first hole's circle from its top (t = 0) through y < 0 to its bottom and back through y > 0.
    const int first = circle({8, 0, 0}, {1, 0, 0}, {0, 0, 1}, 6);
    const int arcNegativeY = edge(top, bottom, first), arcPositiveY = edge(bottom, top, first);
    const int outerLoop = r.Add("EDGE_LOOP('',(" + oriented(upper, false) + "," + oriented(arcPositiveY, false) + "," +
                                oriented(lower, false) + "," + oriented(lower, true) + "," +
                                oriented(arcNegativeY, false) + "," + oriented(upper, true) + "))");
    const int outer = r.Add("FACE_OUTER_BOUND(''," + CRecords::Ref(outerLoop) + ",.T.)");
    // The second hole, run clockwise seen from outside.
    const int second = circle({0, 8, 0}, {0, -1, 0}, {1, 0, 0}, 6);
    const int onSecond = vertex(6, 8, 0);
    const int holeLoop = r.Add("EDGE_LOOP('',(" + oriented(edge(onSecond, onSecond, second), true) + "))");
    const int hole = r.Add("FACE_BOUND(''," + CRecords::Ref(holeLoop) + ",.T.)");
    const int face = r.Add("ADVANCED_FACE('ring',(" + CRecords::Ref(outer) + "," + CRecords::Ref(hole) + ")," +
                           CRecords::Ref(surface) + ",.T.)");
    const int shell = r.Add("OPEN_SHELL(''," + List({face}) + ")");

    SEvaluated s(r.Text());
    const auto* group = dynamic_cast<const CGroupArray*>(s.Geo(static_cast<std::uint64_t>(shell)));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSize(), 1) << "the face is built";
    const std::unique_ptr<CGeo> copy = CGeo::Clone(group->GetAt(0));
    auto* built = dynamic_cast<CSurface*>(copy.get());
    ASSERT_NE(built, nullptr);
    built->GenTrirep(CTridesign(0.01, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    // The sphere less two caps of height 2: 4 pi R^2 - 2 (2 pi R 2).
    const double expected = 4 * pi * radius * radius - 2 * (2 * pi * radius * 2);
    EXPECT_NEAR(MeshedArea(*built), expected, 0.01 * expected);
    // No point of the mesh lies in either cap.
    const CTrirep* mesh = built->GetTrirep();
    ASSERT_NE(mesh, nullptr);
    const auto params = mesh->GetParamPoints();
    int inCaps = 0;
    for (const CTripel& t : mesh->GetTriangles()) {
        if (!t.active)
            continue;
        const CVertex& a = params[t.param[0]];
        const CVertex& b = params[t.param[1]];
        const CVertex& c = params[t.param[2]];
        const CVertex middle = built->Evaluate((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
        inCaps += middle.x > 8.05 || middle.y > 8.05 ? 1 : 0;
    }
    EXPECT_EQ(inCaps, 0);
}
