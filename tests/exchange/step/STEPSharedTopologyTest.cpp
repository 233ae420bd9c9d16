// Faces of a STEP export share their coincident edges and vertices: a closed part is written as
// one closed shell of a solid, every edge met twice, once in each direction; faces that do not
// close are an open shell of a surface model. Checked by counting the records and by reading
// the files back.

#include "exchange/CadJob.h"
#include "exchange/step/STEPExport.h"
#include "exchange/step/STEPReader.h"
#include "geometry/core/Pi.h"
#include "geometry/core/Box.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/TrimmedArea.h"
#include "testsupport/geometry/BilinearNurbs.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"
#include "tests/exchange/step/StepExportText.h"
#include "tests/exchange/step/WrittenLoops.h"
#include "testsupport/exchange/PeerFaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <utility>
#include <regex>

namespace {

// The six faces of the cube [0, 10]^3, each with its normal (u x v) pointing out, but for the
// faces of `inward` (bits by face), whose u and v are swapped.
void AddCube(CGroupArray& group, int leaveOut = -1, unsigned inward = 0)
{
    const double a = 10.0;
    const CVertex faces[6][4] = {
        {{0, 0, 0}, {0, a, 0}, {a, 0, 0}, {a, a, 0}}, // z = 0
        {{0, 0, a}, {a, 0, a}, {0, a, a}, {a, a, a}}, // z = 10
        {{0, 0, 0}, {a, 0, 0}, {0, 0, a}, {a, 0, a}}, // y = 0
        {{0, a, 0}, {0, a, a}, {a, a, 0}, {a, a, a}}, // y = 10
        {{0, 0, 0}, {0, 0, a}, {0, a, 0}, {0, a, a}}, // x = 0
        {{a, 0, 0}, {a, a, 0}, {a, 0, a}, {a, a, a}}, // x = 10
    };
    for (int f = 0; f < 6; ++f)
        if (f != leaveOut && (inward >> f & 1u) != 0)
            group.Add(testsupport::BilinearNurbs(faces[f][0], faces[f][2], faces[f][1], faces[f][3]));
        else if (f != leaveOut)
            group.Add(testsupport::BilinearNurbs(faces[f][0], faces[f][1], faces[f][2], faces[f][3]));
}

// What the records of a file say about its topology.
struct STopologyCount {
    std::map<std::string, int> keywords;
    int edges = 0;
    int edgesTwiceBothWays = 0; // used by two ORIENTED_EDGEs, one .T. and one .F.
    int edgesTwiceSameWay = 0;  // used by two ORIENTED_EDGEs of the same sense, in bounds of the same sense
    int edgesOnce = 0;
};

// Each use of an edge counts with the sense it is run in its face: the ORIENTED_EDGE's, turned
// round where the bound that holds it is (orientation .F.).
STopologyCount Count(const std::string& file)
{
    std::string text;
    for (char c : file)
        if (c != '\r' && c != '\n')
            text += c;
    STopologyCount count;
    std::map<std::string, std::pair<std::string, bool>> oriented; // ORIENTED_EDGE -> (edge, sense)
    std::map<std::string, std::vector<std::string>> loops;        // EDGE_LOOP -> its oriented edges
    std::vector<std::pair<std::string, bool>> bounds;             // (loop, orientation)
    const std::regex record("#([0-9]+)=([A-Z_0-9]*)\\(([^;]*)\\);");
    const std::regex orientedEdge("'',\\*,\\*,#([0-9]+),\\.(T|F)\\.");
    const std::regex bound("^'[^']*',#([0-9]+),\\.(T|F)\\.$");
    const std::regex reference("#([0-9]+)");
    std::vector<std::string> edges;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it) {
        const std::string number = (*it)[1], keyword = (*it)[2], body = (*it)[3];
        ++count.keywords[keyword];
        std::smatch m;
        if (keyword == "EDGE_CURVE")
            edges.push_back(number);
        else if (keyword == "ORIENTED_EDGE" && std::regex_search(body, m, orientedEdge))
            oriented[number] = {m[1], m[2] == "T"};
        else if (keyword == "EDGE_LOOP")
            for (auto r = std::sregex_iterator(body.begin(), body.end(), reference); r != std::sregex_iterator(); ++r)
                loops[number].push_back((*r)[1]);
        else if ((keyword == "FACE_BOUND" || keyword == "FACE_OUTER_BOUND") && std::regex_match(body, m, bound))
            bounds.emplace_back(m[1], m[2] == "T");
    }
    std::map<std::string, std::pair<int, int>> uses; // edge number -> (forward, backward)
    for (const auto& [loop, orientation] : bounds)
        for (const std::string& o : loops[loop]) {
            const auto& [edge, sense] = oriented[o];
            ++(sense == orientation ? uses[edge].first : uses[edge].second);
        }
    count.edges = static_cast<int>(edges.size());
    for (const std::string& e : edges) {
        const auto [forward, backward] = uses[e];
        count.edgesTwiceBothWays += forward == 1 && backward == 1 ? 1 : 0;
        count.edgesTwiceSameWay += (forward == 2 && backward == 0) || (forward == 0 && backward == 2) ? 1 : 0;
        count.edgesOnce += forward + backward == 1 ? 1 : 0;
    }
    return count;
}

std::int32_t SurfaceCount(CGroupArray& group)
{
    const std::unique_ptr<CGroupArray> surfaces = group.SelectByClass(RUNTIME_CLASS(CSurface));
    return surfaces ? surfaces->GetSize() : 0;
}

// The box of the images of the faces' trim loops.
SBox3D BoundaryBox(CGroupArray& group)
{
    SBox3D box;
    const std::unique_ptr<CGroupArray> surfaces = group.SelectByClass(RUNTIME_CLASS(CSurface));
    for (std::int32_t k = 0; surfaces && k < surfaces->GetSize(); ++k) {
        const auto& surface = static_cast<const CSurface&>(*surfaces->GetAt(k));
        for (std::int32_t i = 0; i < std::max<std::int32_t>(surface.GetTrimLoopCount(), 1); ++i)
            if (std::unique_ptr<CGeo> curve = surface.GetTrimBoundaryCurve(i, 0.1))
                box.Add(curve->GetBoundingBox());
    }
    return box;
}

// The part of a STEP file read from disk.
std::unique_ptr<CGroupArray> ReadPart(const std::string& path)
{
    CSTEPReader reader(path);
    std::unique_ptr<CGroupArray> part;
    ReadStepFile(reader, part);
    return part;
}

} // namespace

TEST(STEPSharedTopology, CubeIsOneClosedShellWithEveryEdgeTwiceOnceEachWay)
{
    CGroupArray cube;
    AddCube(cube);
    const std::string file = step_test::StepExportText(cube, "part.stp");
    STopologyCount count = Count(file);
    EXPECT_EQ(count.keywords["CLOSED_SHELL"], 1);
    EXPECT_EQ(count.keywords["OPEN_SHELL"], 0);
    EXPECT_EQ(count.keywords["MANIFOLD_SOLID_BREP"], 1);
    EXPECT_EQ(count.keywords["ADVANCED_BREP_SHAPE_REPRESENTATION"], 1);
    EXPECT_EQ(count.keywords["VERTEX_POINT"], 8);
    EXPECT_EQ(count.edges, 12);
    EXPECT_EQ(count.edgesTwiceBothWays, 12);
    EXPECT_EQ(count.keywords["ORIENTED_EDGE"], 24);

    // Our reader takes the shared edges back into six faces spanning the cube.
    CCadScratch scratch;
    CSTEPReader reader(scratch.Write("cube.stp", file));
    std::unique_ptr<CGroupArray> back;
    ReadStepFile(reader, back);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SurfaceCount(*back), 6);
    const SBox3D box = BoundaryBox(*back);
    for (const auto& [got, want] : {std::pair{box.xmin, 0.0}, {box.xmax, 10.0}, {box.ymin, 0.0}, {box.ymax, 10.0},
                                    {box.zmin, 0.0}, {box.zmax, 10.0}})
        EXPECT_NEAR(got, want, 0.01);
}

// Faces whose surfaces' normals point into the part (their u and v swapped, as they come from a
// file that oriented them by the faces' sense alone) would run their shared edges the way their
// neighbours run them: each is written on its surface turned round instead (a plane's normal
// reversed), its loop run the other way, so the part is still one closed shell, every edge once
// each way, every face and bound of the same sense, and reads back whole, by us and by the
// independent reader.
TEST(STEPSharedTopology, FacesWhoseNormalsPointInAreTurnedSoEachEdgeRunsOnceEachWay)
{
    for (const unsigned inward : {0b000010u, 0b010010u, 0b111101u}) {
        SCOPED_TRACE(inward);
        CGroupArray cube;
        AddCube(cube, -1, inward);
        const std::string file = step_test::StepExportText(cube, "part.stp");
        STopologyCount count = Count(file);
        EXPECT_EQ(count.keywords["CLOSED_SHELL"], 1);
        EXPECT_EQ(count.edges, 12);
        EXPECT_EQ(count.edgesTwiceBothWays, 12);
        EXPECT_EQ(count.edgesTwiceSameWay, 0);
        EXPECT_EQ(count.keywords["ADVANCED_FACE"], 6);
        EXPECT_FALSE(std::regex_search(file, std::regex("(ADVANCED_FACE|FACE_OUTER_BOUND)\\([^;]*\\.F\\.\\);")));
        EXPECT_TRUE(step_test::BrokenLoops(file).empty());
        CCadScratch scratch;
        const std::string path = scratch.Write("cube.stp", file);
        CSTEPReader reader(path);
        std::unique_ptr<CGroupArray> back;
        ReadStepFile(reader, back);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(SurfaceCount(*back), 6);
        const SBox3D box = BoundaryBox(*back);
        EXPECT_NEAR(box.xmin, 0.0, 0.01);
        EXPECT_NEAR(box.xmax, 10.0, 0.01);
        if (peer::Available()) {
            const peer::SRead read = peer::ReadFaces(path);
            ASSERT_TRUE(read.ok) << read.status;
            ASSERT_EQ(read.faces.size(), 6u);
            for (const peer::SFace& face : read.faces)
                EXPECT_NEAR(face.area, 100.0, 0.01);
        }
    }
}

TEST(STEPSharedTopology, CubeWithoutALidIsAnOpenShellOfASurfaceModel)
{
    CGroupArray box;
    AddCube(box, 1);
    STopologyCount count = Count(step_test::StepExportText(box, "part.stp"));
    EXPECT_EQ(count.keywords["CLOSED_SHELL"], 0);
    EXPECT_EQ(count.keywords["OPEN_SHELL"], 1);
    EXPECT_EQ(count.keywords["SHELL_BASED_SURFACE_MODEL"], 1);
    EXPECT_EQ(count.keywords["MANIFOLD_SURFACE_SHAPE_REPRESENTATION"], 1);
    EXPECT_EQ(count.keywords["MANIFOLD_SOLID_BREP"], 0);
    // The rim of the open top is used once; the other eight edges twice.
    EXPECT_EQ(count.edges, 12);
    EXPECT_EQ(count.edgesOnce, 4);
    EXPECT_EQ(count.edgesTwiceBothWays, 8);
}

TEST(STEPSharedTopology, TwoCubesApartAreTwoSolids)
{
    CGroupArray group;
    AddCube(group);
    auto second = std::make_unique<CGroupArray>();
    AddCube(*second);
    second->Translate(CVektor{20.0, 0.0, 0.0});
    group.Add(std::move(second));
    STopologyCount count = Count(step_test::StepExportText(group, "part.stp"));
    EXPECT_EQ(count.keywords["CLOSED_SHELL"], 2);
    EXPECT_EQ(count.keywords["MANIFOLD_SOLID_BREP"], 2);
    EXPECT_EQ(count.edges, 24);
    EXPECT_EQ(count.edgesTwiceBothWays, 24);
}

// Closed parts of the shared collection, read and written again: each is one closed shell.
TEST(STEPSharedTopology, ClosedPartsOfRealFilesAreWrittenAsClosedShells)
{
    for (const char* name : {"pr2ct.stp", "xr1-tc-rod.stp", "trj2_io1-ct-203.stp", "bug25415_part_of_hdrv8w64p254_4x2_1016x502h838p.stp"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = cad_data::File("step", name);
        if (path.empty())
            GTEST_SKIP() << "no folder of real CAD files";
        std::unique_ptr<CGroupArray> part = ReadPart(path.string());
        ASSERT_NE(part, nullptr);
        STopologyCount count = Count(step_test::StepExportText(*part, "part.stp"));
        EXPECT_EQ(count.keywords["CLOSED_SHELL"], 1);
        EXPECT_EQ(count.keywords["OPEN_SHELL"], 0);
        EXPECT_EQ(count.edgesTwiceBothWays, count.edges);
        EXPECT_GT(count.edges, 0);
    }
}

namespace {

CVertexArray Rectangle(double u0, double v0, double u1, double v1)
{
    CVertexArray loop;
    for (const CVertex& p : {CVertex{u0, v0, 0}, CVertex{u1, v0, 0}, CVertex{u1, v1, 0}, CVertex{u0, v1, 0}, CVertex{u0, v0, 0}})
        loop.Add(p);
    return loop;
}

// One trimmed face of the square [0, 10]^2 in z = 0: its outer loop and holes in parameters.
struct SSquareFace {
    CVertexArray outer;
    std::vector<CVertexArray> holes;
};

// The faces written and read back.
std::unique_ptr<CGroupArray> SquaresReadBack(const std::vector<SSquareFace>& faces, STopologyCount& count)
{
    CGroupArray group;
    for (const SSquareFace& f : faces) {
        std::unique_ptr<CNurbsSurf> square =
            testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0});
        square->SetOuterTrimLoop(&f.outer);
        for (const CVertexArray& hole : f.holes)
            square->AddInnerTrimLoop(&hole);
        group.Add(std::move(square));
    }
    const std::string file = step_test::StepExportText(group, "part.stp");
    count = Count(file);
    CCadScratch scratch;
    CSTEPReader reader(scratch.Write("squares.stp", file));
    std::unique_ptr<CGroupArray> back;
    ReadStepFile(reader, back);
    return back;
}

const CSurface* OnlySurface(CGroupArray& group, std::unique_ptr<CGroupArray>& keep)
{
    keep = group.SelectByClass(RUNTIME_CLASS(CSurface));
    return keep && keep->GetSize() == 1 ? static_cast<const CSurface*>(keep->GetAt(0)) : nullptr;
}

} // namespace

// Two holes that touch at one corner: a reader finding the loops as the border of the face's
// region takes loops meeting at one shared vertex for one pinched hole. The face is written
// with its own curves, each loop with vertices of its own, and comes back.
TEST(STEPSharedTopology, HolesTouchingAtAVertexKeepVerticesOfTheirOwn)
{
    STopologyCount count;
    std::unique_ptr<CGroupArray> back = SquaresReadBack(
        {{Rectangle(0, 0, 1, 1), {Rectangle(0.2, 0.2, 0.5, 0.5), Rectangle(0.5, 0.5, 0.8, 0.8)}}}, count);
    EXPECT_EQ(count.keywords["EDGE_LOOP"], 3);
    // Each loop its four sides from corner to corner, its vertices its own: the corner the
    // holes touch at is two vertices.
    EXPECT_EQ(count.edges, 12);
    EXPECT_EQ(count.keywords["VERTEX_POINT"], 12);
    ASSERT_NE(back, nullptr);
    std::unique_ptr<CGroupArray> keep;
    const CSurface* face = OnlySurface(*back, keep);
    ASSERT_NE(face, nullptr);
    EXPECT_GE(face->GetTrimLoopCount(), 2);
    const SBox3D box = BoundaryBox(*back);
    EXPECT_NEAR(box.xmin, 0.0, 0.01);
    EXPECT_NEAR(box.xmax, 10.0, 0.01);
}

// A face narrower than the distance within which boundaries are shared, beside a face along
// its length: its two long sides would be one edge run there and back, enclosing nothing, and
// a reader drops such a face. It keeps its own boundary and comes back.
TEST(STEPSharedTopology, FaceNarrowerThanTheSharingDistanceComesBack)
{
    STopologyCount count;
    std::unique_ptr<CGroupArray> back =
        SquaresReadBack({{Rectangle(0.1, 0.0, 0.9, 0.5), {}}, {Rectangle(0.1, 0.5, 0.9, 0.5004), {}}}, count);
    EXPECT_EQ(count.keywords["ADVANCED_FACE"], 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SurfaceCount(*back), 2);
    const SBox3D box = BoundaryBox(*back);
    EXPECT_NEAR(box.ymax, 5.004, 0.01);
}

// A sliver 0.005 mm wide between two faces, far narrower than the distance within which
// boundaries are shared, its corners apart at the foot and within the vertex merge at the head
// (a face of trj10_b2 so). Shared at that distance, its neighbour's border took both its long
// sides: the side along the other neighbour became the first one's, run the same way, and the
// sliver came back as a triangle of half its area. Shared within half its width, each long side
// is one edge with the neighbour beside it, once each way, and the sliver comes back whole.
TEST(STEPSharedTopology, SliverBesideItsNeighboursKeepsItsTwoSides)
{
    // In the parameters of the square [0, 10]^2: millimetres / 10.
    CVertexArray sliver;
    for (const CVertex& p : {CVertex{0.5, 0.1, 0}, CVertex{0.5005, 0.1155, 0}, CVertex{0.5005, 0.9, 0}, CVertex{0.5, 0.9, 0},
                             CVertex{0.5, 0.1, 0}})
        sliver.Add(p);
    CVertexArray right;
    for (const CVertex& p : {CVertex{0.5005, 0.1155, 0}, CVertex{0.9, 0.1155, 0}, CVertex{0.9, 0.9, 0}, CVertex{0.5005, 0.9, 0},
                             CVertex{0.5005, 0.1155, 0}})
        right.Add(p);
    STopologyCount count;
    std::unique_ptr<CGroupArray> back = SquaresReadBack({{Rectangle(0.1, 0.1, 0.5, 0.9), {}}, {sliver, {}}, {right, {}}}, count);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(count.edgesTwiceBothWays, 2);
    const std::unique_ptr<CGroupArray> surfaces = back->SelectByClass(RUNTIME_CLASS(CSurface));
    ASSERT_TRUE(surfaces && surfaces->GetSize() == 3);
    // The quadrilateral's area by its corners, in square millimetres: the strip less the
    // triangle under its slanted foot.
    const double written = 0.005 * 8.0 - 0.5 * 0.005 * 0.155;
    int slivers = 0;
    for (std::int32_t k = 0; k < 3; ++k) {
        const auto& surface = static_cast<const CSurface&>(*surfaces->GetAt(k));
        const std::unique_ptr<CGeo> border = surface.GetTrimBoundaryCurve(0, 0.001);
        ASSERT_NE(border, nullptr);
        const SBox3D box = border->GetBoundingBox();
        if (box.xmax - box.xmin > 0.01)
            continue;
        ++slivers;
        EXPECT_NEAR(box.xmin, 5.0, 1e-4);
        EXPECT_NEAR(box.xmax, 5.005, 1e-4);
        EXPECT_NEAR(box.ymin, 1.0, 1e-4);
        EXPECT_NEAR(box.ymax, 9.0, 1e-4);
        EXPECT_NEAR(TrimmedArea(surface), written, 0.02 * written);
    }
    EXPECT_EQ(slivers, 1);
}

// Two faces meeting at a corner, and a third whose corner lies beside theirs, nearer than
// boundaries are shared but farther than vertices are merged, its sides leaving it away from
// theirs. Each face keeps its own corner: the corner the other chains only pass near neither
// moves theirs nor parts a stub from it that no neighbour runs (a face of trj10_b2 came back at
// 13 % of its area so).
TEST(STEPSharedTopology, CornerBesideOtherFacesCornerStaysWhereItIs)
{
    CVertexArray beside;
    for (const CVertex& p : {CVertex{0.5003, 0.5004, 0}, CVertex{1.0, 0.6, 0}, CVertex{1.0, 1.0, 0}, CVertex{0.6, 1.0, 0},
                             CVertex{0.5003, 0.5004, 0}})
        beside.Add(p);
    STopologyCount count;
    std::unique_ptr<CGroupArray> back =
        SquaresReadBack({{beside, {}}, {Rectangle(0.0, 0.0, 0.5, 0.5), {}}, {Rectangle(0.0, 0.5, 0.5, 1.0), {}}}, count);
    ASSERT_NE(back, nullptr);
    const std::unique_ptr<CGroupArray> surfaces = back->SelectByClass(RUNTIME_CLASS(CSurface));
    ASSERT_TRUE(surfaces && surfaces->GetSize() == 3);
    // The side the two share is one edge run once each way; every other side, from corner to
    // corner, is an edge of its own (3 + 3 + 4): no stub besides.
    EXPECT_EQ(count.edgesTwiceBothWays, 1);
    EXPECT_EQ(count.edgesOnce, 10);
    for (std::int32_t k = 0; k < 3; ++k) {
        const auto& surface = static_cast<const CSurface&>(*surfaces->GetAt(k));
        const std::unique_ptr<CGeo> curve = surface.GetTrimBoundaryCurve(0, 0.001);
        ASSERT_NE(curve, nullptr);
        const SBox3D box = curve->GetBoundingBox();
        SCOPED_TRACE(k);
        if (box.xmax < 5.5) { // [0, 5] x [0, 5] and [0, 5] x [5, 10]
            EXPECT_NEAR(box.xmax, 5.0, 1e-4);
        } else { // the one beside, from (5.003, 5.004)
            EXPECT_NEAR(box.xmin, 5.003, 1e-4);
            EXPECT_NEAR(box.ymin, 5.004, 1e-4);
        }
    }
}

// A quarter disc beside a face whose loop follows the same arc with a polygon of ten chords,
// its corners on the arc and turning too little there to be vertices: the two pass each other
// at the arc's ends and middle, but the chords' middles lie twice the sharing distance inside
// the disc. Written first, the polygon took the arc's place in the disc's loop, and the disc
// came back with its border cut by the chords (a face of trj4_k1_top-ec, whose border a plane
// beside it held as a coarse polygon, came back at 89 % of its area so). Each keeps its own
// course.
TEST(STEPSharedTopology, PolygonWithItsCornersOnAnArcIsNoEdgeOfTheArcsFace)
{
    constexpr double kRadius = 0.9; // in the parameters of the square [0, 10]^2: 9 mm
    const auto arc = [&](CVertexArray& loop, int chords, bool up) {
        for (int i = 0; i <= chords; ++i) {
            const double a = 0.5 * kPi * (up ? i : chords - i) / chords;
            loop.Add(CVertex{kRadius * std::cos(a), kRadius * std::sin(a), 0});
        }
    };
    CVertexArray disc, polygon;
    disc.Add(CVertex{0, 0, 0});
    arc(disc, 256, true);
    disc.Add(CVertex{0, 0, 0});
    for (const CVertex& p : {CVertex{kRadius, 0, 0}, CVertex{1, 0, 0}, CVertex{1, 1, 0}, CVertex{0, 1, 0}})
        polygon.Add(p);
    arc(polygon, 10, false);
    STopologyCount count;
    std::unique_ptr<CGroupArray> back = SquaresReadBack({{polygon, {}}, {disc, {}}}, count);
    EXPECT_EQ(count.edgesTwiceBothWays, 0);
    ASSERT_NE(back, nullptr);
    const std::unique_ptr<CGroupArray> surfaces = back->SelectByClass(RUNTIME_CLASS(CSurface));
    ASSERT_TRUE(surfaces && surfaces->GetSize() == 2);
    bool discBack = false;
    for (std::int32_t k = 0; k < 2; ++k) {
        const auto& surface = static_cast<const CSurface&>(*surfaces->GetAt(k));
        const std::unique_ptr<CGeo> border = surface.GetTrimBoundaryCurve(0, 0.001);
        ASSERT_NE(border, nullptr);
        if (border->GetBoundingBox().xmax > 9.5)
            continue;
        discBack = true;
        // The arc where the polygon's chords lie farthest inside it: 0.028 mm off the chords.
        for (int i = 0; i < 10; ++i) {
            const double a = 0.5 * kPi * (i + 0.5) / 10;
            const CVertex onArc{10 * kRadius * std::cos(a), 10 * kRadius * std::sin(a), 0};
            EXPECT_LT(border->GetPoint(border->GetParameter(onArc)).DistanceTo(onArc), 0.005) << i;
        }
    }
    EXPECT_TRUE(discBack);
}

// Files whose faces once came back short: one with holes touching the slots beside them, one
// with slivers narrower than the sharing distance, one with a cone closing in a circle smaller
// than it. Every face comes back with as many loops as it was read with. The first read builds
// the faces it built before (one of trj10_b2's, a corner of a sphere, once went missing when
// the projection of its border would not jump between params far apart, which on a closed
// surface can be one place; three more of its sphere faces, bounded across a pole, went missing
// while the pole's ring was too long to be taken for a pole).
TEST(STEPSharedTopology, RealFilesComeBackWithEveryFaceAndItsLoops)
{
    const std::pair<const char*, std::int64_t> files[] = {
        {"trj4_k1_top-ug-214.stp", 44}, {"trj10_b2-oc-214.stp", 250}, {"pr_3-sy.stp", 11}};
    for (const auto& [name, faces] : files) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = cad_data::File("step", name);
        if (path.empty())
            GTEST_SKIP() << "no folder of real CAD files";
        std::unique_ptr<CGroupArray> part = ReadPart(path.string());
        ASSERT_NE(part, nullptr);
        CCadScratch scratch;
        std::unique_ptr<CGroupArray> back = ReadPart(scratch.Write("again.stp", step_test::StepExportText(*part, "part.stp")));
        ASSERT_NE(back, nullptr);
        // Faces are written under the names they were read with.
        std::map<std::string, std::int32_t> loops;
        const std::unique_ptr<CGroupArray> before = part->SelectByClass(RUNTIME_CLASS(CSurface));
        const std::unique_ptr<CGroupArray> after = back->SelectByClass(RUNTIME_CLASS(CSurface));
        ASSERT_TRUE(before && after);
        EXPECT_EQ(before->GetSize(), faces);
        for (std::int32_t i = 0; i < after->GetSize(); ++i) {
            const auto& face = static_cast<const CSurface&>(*after->GetAt(i));
            loops[face.GetName().ToUtf8()] = face.GetTrimLoopCount();
        }
        EXPECT_EQ(after->GetSize(), before->GetSize());
        for (std::int32_t i = 0; i < before->GetSize(); ++i) {
            const auto& face = static_cast<const CSurface&>(*before->GetAt(i));
            const auto it = loops.find(face.GetName().ToUtf8());
            if (it == loops.end()) {
                ADD_FAILURE() << face.GetName().ToUtf8() << " did not come back";
                continue;
            }
            // An untrimmed face comes back trimmed by the border of its domain.
            if (face.GetTrimLoopCount() > 0)
                EXPECT_EQ(it->second, face.GetTrimLoopCount()) << face.GetName().ToUtf8();
        }
    }
}

// A 70 x 50 mm planar rectangle, its border once one closed edge with one vertex: the
// independent reader rounded three corners off and read 3,211.5 of its 3,500 mm². Its four
// sides are four edges, and both readers read the whole rectangle.
TEST(STEPSharedTopology, RectangleIsReadWholeByBothReaders)
{
    const std::filesystem::path path = cad_data::File("step", "trj7_c2-ct-214.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    std::unique_ptr<CGroupArray> part = ReadPart(path.string());
    ASSERT_NE(part, nullptr);
    CCadScratch scratch;
    const std::string file = step_test::StepExportText(*part, "part.stp");
    EXPECT_EQ(Count(file).edges, 4);
    const std::string written = scratch.Write("again.stp", file);
    std::unique_ptr<CGroupArray> back = ReadPart(written);
    ASSERT_NE(back, nullptr);
    const std::unique_ptr<CGroupArray> faces = back->SelectByClass(RUNTIME_CLASS(CSurface));
    ASSERT_TRUE(faces && faces->GetSize() == 1);
    EXPECT_NEAR(TrimmedArea(static_cast<const CSurface&>(*faces->GetAt(0))), 3500.0, 35.0);
    if (!peer::Available())
        return;
    const peer::SRead read = peer::ReadFaces(written);
    ASSERT_TRUE(read.ok) << read.status;
    ASSERT_EQ(read.faces.size(), 1u);
    EXPECT_NEAR(read.faces[0].area, 3500.0, 0.01);
}

// A real part whose faces came in with their normals every which way (21 of its 251 edges were
// run twice the same way): written again, no edge is.
TEST(STEPSharedTopology, RealPartRunsNoEdgeTwiceTheSameWay)
{
    const std::filesystem::path path = cad_data::File("step", "trj7_k1-ct-214.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    std::unique_ptr<CGroupArray> part = ReadPart(path.string());
    ASSERT_NE(part, nullptr);
    const STopologyCount count = Count(step_test::StepExportText(*part, "part.stp"));
    EXPECT_GT(count.edgesTwiceBothWays, 100);
    EXPECT_EQ(count.edgesTwiceSameWay, 0);
}

// A part whose faces run round a tube between two runs along its seam (a torus band, seam,
// circle, seam back, circle): each written loop is continuous, its closed circles starting
// where the seam meets them. Two of its loops once jumped from the seam's end to another
// point of the circle, and the read-back gave one of those faces 113 % of its area.
TEST(STEPSharedTopology, LoopsOfARealPartWithFullCirclesOnSeamsAreContinuous)
{
    const std::filesystem::path path = cad_data::File("step", "trj4_k1_top-ec-214.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    std::unique_ptr<CGroupArray> part = ReadPart(path.string());
    ASSERT_NE(part, nullptr);
    const std::string file = step_test::StepExportText(*part, "part.stp");
    EXPECT_EQ(Count(file).keywords["ADVANCED_FACE"], 47);
    const std::vector<std::string> broken = step_test::BrokenLoops(file);
    EXPECT_TRUE(broken.empty()) << broken.size() << " loops, the first " << broken.front();
}

// Three faces along one border, each running it the same way (a fin on a sheet, or faces whose
// sides disagree): one edge used by all three left the third face unbuilt when read back. An
// edge parts two faces at most; a third has an edge of its own.
TEST(STEPSharedTopology, ThirdFaceOnABorderHasAnEdgeOfItsOwn)
{
    // Every face runs from the border x in [0, 10] (its side v = 0, run as u rises) out along
    // its own direction.
    const CVertex outward[] = {{0, 10, 0}, {0, 0, 10}, {0, -10, 0}};
    for (int faces = 2; faces <= 3; ++faces) {
        SCOPED_TRACE(faces);
        CGroupArray group;
        for (int f = 0; f < faces; ++f) {
            const CVertex& d = outward[f];
            group.Add(testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, d, CVertex{10 + d.x, d.y, d.z}));
        }
        const std::string file = step_test::StepExportText(group, "part.stp");
        STopologyCount count = Count(file);
        EXPECT_EQ(count.keywords["ADVANCED_FACE"], faces);
        // No edge is used by more than two faces.
        std::string text;
        for (char c : file)
            if (c != '\r' && c != '\n')
                text += c;
        std::map<std::string, std::pair<int, int>> uses;
        const std::regex oriented("ORIENTED_EDGE\\('',\\*,\\*,#([0-9]+),\\.(T|F)\\.\\)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), oriented); it != std::sregex_iterator(); ++it)
            ++((*it)[2] == "T" ? uses[(*it)[1]].first : uses[(*it)[1]].second);
        for (const auto& [edge, runs] : uses)
            EXPECT_LE(runs.first + runs.second, 2) << "#" << edge;
        // The faces' surfaces run the border the same way: two of them share it once each way,
        // one turned round, and none runs an edge the way another face runs it.
        EXPECT_EQ(count.edgesTwiceBothWays, 1);
        EXPECT_EQ(count.edgesTwiceSameWay, 0);
        CCadScratch scratch;
        std::unique_ptr<CGroupArray> back = ReadPart(scratch.Write("fin.stp", file));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(SurfaceCount(*back), faces);
        const SBox3D box = BoundaryBox(*back);
        EXPECT_NEAR(box.ymin, faces == 3 ? -10.0 : 0.0, 0.01);
        EXPECT_NEAR(box.zmax, 10.0, 0.01);
    }
}

// Three faces around one border as a reader meets them in a part (two faces of a sheet and a
// fin between them): the two of the sheet share it once each way, the fin has its own.
TEST(STEPSharedTopology, SheetAndFinShareTheBorderOnceEachWay)
{
    CGroupArray group;
    // The sheet z = 0, y in [-10, 10], cut along x in [0, 10] at y = 0: the side y >= 0 runs the
    // cut as x rises, the side y <= 0 as x falls; the fin y = 0 runs it as x rises.
    group.Add(testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}));
    group.Add(testsupport::BilinearNurbs({10, 0, 0}, {0, 0, 0}, {10, -10, 0}, {0, -10, 0}));
    group.Add(testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {10, 0, 10}));
    const std::string file = step_test::StepExportText(group, "part.stp");
    STopologyCount count = Count(file);
    EXPECT_EQ(count.edgesTwiceBothWays, 1);
    CCadScratch scratch;
    std::unique_ptr<CGroupArray> back = ReadPart(scratch.Write("sheet.stp", file));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SurfaceCount(*back), 3);
}
