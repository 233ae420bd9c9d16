/*
 * Pins down how CPatch behaves as a Bezier patch: evaluation, derivatives and normals, planarity,
 * centroid, side indexing, stored bytes, degree changes and moving a border onto a plane. Nets are
 * built as PatchNet(columns, rows, points) with the points row by row and u running along the
 * columns. Each test builds its own patches, so no state passes between tests. Answers are held
 * against hand-worked values, differences of the surface or the result of a sibling method,
 * exactly where rounding must not show and within a tolerance elsewhere. The storage tests run
 * Serialize in both directions through Stored and LoadPatch.
 */
#include "geometry/surfaces/Patch.h"

#include "geometry/core/Plane.h"
#include "platform/Archive.h"
#include "tests/ArchiveBytes.h"
#include "tests/geometry/GeoExpect.h"
#include "tests/geometry/surfaces/PatchFixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using patch_test::PatchNet;

// Only the far corner moves, so cornerZ is its height over the plane z = 0 of the other three
// corners; any value but 0 twists the patch.
CPatch BilinearPatch(double cornerZ = 0.0)
{
    return PatchNet(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, cornerZ}});
}

// Cubic in u, quadratic in v, no symmetry: every index mix-up shows.
CPatch IrregularPatch()
{
    return PatchNet(4, 3,
               {{0, 0, 0}, {1, 0.2, 0.5}, {2.1, -0.3, 0.2}, {3, 0.1, -0.4},
                {0.2, 1, 0.7}, {1.3, 1.4, 2.0}, {1.9, 0.8, -1.0}, {3.2, 1.1, 0.3},
                {-0.1, 2, 0.1}, {0.9, 2.3, -0.6}, {2.2, 1.7, 1.5}, {3.1, 2.2, 0.0}});
}

CVektor Diff(const CVertex& a, const CVertex& b, double h)
{
    return (a - b) / h;
}

} // namespace

TEST(CPatch, BilinearPatchAnswersTheWorkedValues)
{
    const CPatch patch = BilinearPatch();
    ExpectNear(patch.Evaluate(0.5, 0.5), CVertex(0.5, 0.5, 0));
    // GetDerivs needs room for five vectors and fills them as Su, Suu, Sv, Svv, Suv. With degree 1
    // both ways the second derivatives still have to be written, as zeros.
    CVektor d[5];
    patch.GetDerivs(0.5, 0.5, d);
    ExpectNear(d[0], CVektor(1, 0, 0));
    ExpectNear(d[1], CVektor());
    ExpectNear(d[2], CVektor(0, 1, 0));
    ExpectNear(d[3], CVektor());
    ExpectNear(d[4], CVektor());
    CVektor n[3];
    patch.GetDerivsAndNormal(0.5, 0.5, n);
    ExpectNear(n[2], CVektor(0, 0, 1));
    EXPECT_TRUE(patch.IsPlanar());
    CVertex centroid;
    double area = 0;
    patch.GetCornerCentroid(centroid, area);
    ExpectNear(centroid, CVertex(0.5, 0.5, 0));
    EXPECT_DOUBLE_EQ(area, 1.0);
}

TEST(CPatch, DerivativesMatchDifferencesOfTheSurface)
{
    const CPatch patch = IrregularPatch();
    // A step of 1e-4 leaves central differences wrong by the order of h * h = 1e-8. Second
    // differences divide by that same 1e-8, which lifts rounding of about 1e-16 to about 1e-8, so
    // they get the wider limit of 1e-5.
    const double u = 0.3, v = 0.6, h = 1e-4;
    const auto S = [&](double a, double b) { return patch.Evaluate(a, b); };
    CVektor d[5];
    patch.GetDerivs(u, v, d);
    ExpectNear(d[0], Diff(S(u + h, v), S(u - h, v), 2 * h), 1e-6);
    ExpectNear(d[2], Diff(S(u, v + h), S(u, v - h), 2 * h), 1e-6);
    const CVektor suu = (S(u + h, v) - S(u, v) - (S(u, v) - S(u - h, v))) / (h * h);
    const CVektor svv = (S(u, v + h) - S(u, v) - (S(u, v) - S(u, v - h))) / (h * h);
    // The mixed derivative is the v difference at u + h less the one at u - h, each over a
    // distance of 2h, hence the divisor 4 * h * h.
    const CVektor suv = (S(u + h, v + h) - S(u + h, v - h) - (S(u - h, v + h) - S(u - h, v - h))) / (4 * h * h);
    ExpectNear(d[1], suu, 1e-5);
    ExpectNear(d[3], svv, 1e-5);
    ExpectNear(d[4], suv, 1e-5);

    // The single and paired forms agree with the full record inside the patch.
    CVektor du[2], dv[2], dn[3];
    patch.GetDerivsU(u, v, du);
    patch.GetDerivsV(u, v, dv);
    patch.GetDerivsAndNormal(u, v, dn);
    ExpectNear(du[0], d[0]);
    ExpectNear(du[1], d[1]);
    ExpectNear(dv[0], d[2]);
    ExpectNear(dv[1], d[3]);
    ExpectNear(patch.GetDerivU(u, v), d[0]);
    ExpectNear(patch.GetDerivV(u, v), d[2]);
    ExpectNear(dn[2], d[0].Cross(d[2]).Normalized());

    // The corners are interpolated.
    EXPECT_EQ(patch.Evaluate(0, 0), CVertex(0, 0, 0));
    ExpectNear(patch.Evaluate(1, 1), CVertex(3.1, 2.2, 0.0));
}

TEST(CPatch, PairedDerivativesAreTheFullRecordsBitForBit)
{
    // Meshing and segment counting take the pairs; results must not move by a bit against the
    // full record, at any degree mix, at the borders and inside.
    const std::pair<std::uint32_t, std::uint32_t> shapes[] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}, {4, 3}, {3, 7}, {16, 16}};
    // 1e-12 and 1 - 1e-9 lie close enough to the ends to fall under the border switches, so those
    // branches are compared as well as the ordinary blend.
    const double params[] = {0.0, 1e-12, 0.25, 0.6180339887, 1.0 - 1e-9, 1.0};
    for (const auto& [columns, rows] : shapes) {
        std::vector<CVertex> points;
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c)
                points.emplace_back(c + 0.3 * std::sin(1.7 * r), r + 0.2 * std::cos(c), std::sin(c * 0.9 + r * 1.3));
        const CPatch patch = PatchNet(columns, rows, points);
        for (const double u : params)
            for (const double v : params) {
                SCOPED_TRACE(testing::Message() << columns << "x" << rows << " at " << u << ", " << v);
                CVektor all[5], du[2], dv[2];
                patch.GetDerivs(u, v, all);
                patch.GetDerivsU(u, v, du);
                patch.GetDerivsV(u, v, dv);
                const std::pair<CVektor, CVektor> same[] = {{du[0], all[0]}, {du[1], all[1]}, {dv[0], all[2]}, {dv[1], all[3]}};
                for (const auto& [got, want] : same) {
                    // Comparing bit patterns also tells 0.0 from -0.0, which == on doubles would
                    // take as equal.
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.x), std::bit_cast<std::uint64_t>(want.x));
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.y), std::bit_cast<std::uint64_t>(want.y));
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.z), std::bit_cast<std::uint64_t>(want.z));
                }
            }
    }
}

TEST(CPatch, BorderSwitchesDifferBetweenTheDirections)
{
    // Column 1 and row 1 far from their neighbours, so a blend differs from the border line.
    CPatch patch = IrregularPatch();
    for (std::uint32_t r = 0; r < 3; ++r)
        patch.GetNet()(1, r).z += 1000;
    // Raising column 1 alike in each row leaves the differences between rows as they were; this
    // one point is what pulls the Su of row 1 away from row 0. At u = 0.4 it shifts Su.z by about
    // -1000 * 0.96 = -960, and v = 5e-5 blends in 2 * 5e-5 = 1e-4 of that, a change of roughly
    // 0.1.
    patch.GetNet()(2, 1).z -= 1000;

    // v: rows 0 and q are taken as they are below 1e-6 and above 0.999999 only.
    EXPECT_EQ(patch.GetDerivU(0.4, 5e-7), patch.GetDerivU(0.4, 0));
    EXPECT_EQ(patch.GetDerivU(0.4, 1 - 5e-7), patch.GetDerivU(0.4, 1));
    // 5e-5 is outside the limit for v here, yet the same distance counts as the border for u
    // below. Giving both directions one limit would break one of these checks.
    EXPECT_NE(patch.GetDerivU(0.4, 5e-5), patch.GetDerivU(0.4, 0));
    // u: columns 0 and p already below 1e-4 and above 0.9999.
    EXPECT_EQ(patch.GetDerivV(0.00005, 0.4), patch.GetDerivV(0, 0.4));
    EXPECT_EQ(patch.GetDerivV(0.99995, 0.4), patch.GetDerivV(1, 0.4));
    EXPECT_NE(patch.GetDerivV(0.0002, 0.4), patch.GetDerivV(0, 0.4));
}

TEST(CPatch, NormalAtACollapsedBorderIsTakenOnceNearerTheCentre)
{
    // Row 0 collapses to one point: Su vanishes along it.
    const CPatch patch = PatchNet(3, 3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                    {-1, 1, 0.2}, {0, 1.2, 0.5}, {1, 1, 0.1},
                                    {-2, 2, 0}, {0, 2.5, 0.3}, {2, 2, 0.4}});
    CVektor d[3];
    patch.GetDerivsAndNormal(0.3, 0, d);
    // The second attempt pulls the parameters a tenth of the way to the centre (0.5, 0.5), turning
    // (0.3, 0) into (0.32, 0.05), where row 1 has some weight and Su no longer vanishes.
    const double us = 0.5 + 0.9 * (0.3 - 0.5);
    const double vs = 0.5 + 0.9 * (0.0 - 0.5);
    EXPECT_NEAR(us, 0.32, 1e-15);
    EXPECT_NEAR(vs, 0.05, 1e-15);
    const CVektor su = patch.GetDerivU(us, vs);
    const CVektor sv = patch.GetDerivV(us, vs);
    // The derivatives are replaced along with the normal, so near a collapsed border the caller
    // receives those of the moved point, not of the point asked for.
    EXPECT_EQ(d[0], su);
    EXPECT_EQ(d[1], sv);
    ExpectNear(d[2], su.Cross(sv).Normalized());
    EXPECT_NEAR(d[2].Length(), 1.0, 1e-12);

    // A fully collapsed patch keeps the zero normal instead of dividing by nothing.
    const CPatch point = PatchNet(2, 2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    point.GetDerivsAndNormal(0.5, 0.5, d);
    EXPECT_EQ(d[2], CVektor());
}

TEST(CPatch, PlanarOnlyForBilinearNetsWithinTheAbsoluteLimit)
{
    CPatch bicubic = PatchNet(4, 4, {});
    // Cells are appended row by row, so r has to be the outer loop; swapping the loops would
    // exchange u and v.
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            bicubic.GetNet().Cells().emplace_back(c, r, 0.0);
    CPatch bumpy = bicubic;
    bumpy.GetNet()(1, 1).z = 1; // corners planar, inner point not

    // A false answer does not mean the patch is curved: the flat bicubic net is refused for its
    // degree alone.
    const struct {
        const char* why;
        CPatch patch;
        bool planar;
    } cases[] = {
        {"corner 5e-7 off the plane", BilinearPatch(5e-7), true},
        {"corner 2e-6 off the plane", BilinearPatch(2e-6), false},
        {"flat but p x q > 1", bicubic, false},
        {"planar corners, raised inner point", bumpy, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.patch.IsPlanar(), c.planar) << c.why;
}

TEST(CPatch, CornerCentroidWeighsTheTwoTriangles)
{
    CVertex centroid;
    double area = 0;
    // Trapezoid: triangle (A, B, D) has twice the area of (A, C, D).
    PatchNet(2, 2, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}}).GetCornerCentroid(centroid, area);
    EXPECT_DOUBLE_EQ(area, 1.5);
    ExpectNear(centroid, CVertex(7.0 / 9, 4.0 / 9, 0));
    // Below an area of 1e-6 the first corner stands for the patch.
    PatchNet(2, 2, {{5, 0, 0}, {5.001, 0, 0}, {5, 0.0001, 0}, {5.001, 0.0001, 0}}).GetCornerCentroid(centroid, area);
    EXPECT_EQ(centroid, CVertex(5, 0, 0));
    // The area is still the real one, 0.001 * 0.0001, even when the centroid falls back to the
    // corner.
    EXPECT_NEAR(area, 1e-7, 1e-15);
}

TEST(CPatch, SideIndexAndBounds)
{
    CPatch patch = IrregularPatch();
    patch.GetNet().Transpose();
    patch.GetNet().InsertPoints(0, EGridDirection::Columns, 1, 2, CVertex()); // 4 x 4
    const struct {
        // Codes 1, 2, 5 and 6 pick the last column, last row, first column and first row; adding 8
        // picks the line next to it, so 1 gives column 3 and 9 gives column 2. The index then runs
        // along that line.
        int code;
        std::int32_t index, column, row;
        bool known;
    } cases[] = {
        {1, 2, 3, 2, true}, {2, 2, 2, 3, true}, {5, 2, 0, 2, true},  {6, 2, 2, 0, true},
        {9, 3, 2, 3, true}, {10, 1, 1, 2, true}, {13, 3, 1, 3, true}, {14, 0, 0, 1, true},
        {3, 3, 3, 3, false},
    };
    for (const auto& c : cases) {
        // The starting value -7 is no possible index, so it shows whether the outputs were
        // written. They are written for the unknown code 3 too, which means callers must look at
        // the returned flag.
        std::int32_t column = -7, row = -7;
        EXPECT_EQ(patch.GetSideIndex(c.code, c.index, column, row), c.known) << c.code;
        EXPECT_EQ(column, c.column) << c.code;
        EXPECT_EQ(row, c.row) << c.code;
    }

    // The limits come from the net's points. The height 2.0 belongs to an inner point that the
    // surface does not pass through, so the box encloses the patch but need not touch it.
    const SBox3D box = IrregularPatch().GetBoundingBox();
    EXPECT_EQ(box.xmin, -0.1);
    EXPECT_EQ(box.zmax, 2.0);
    double zmin = 0, zmax = 0;
    IrregularPatch().GetZRange(zmin, zmax);
    EXPECT_EQ(zmin, -1.0);
    EXPECT_EQ(zmax, 2.0);
}

// ---------------------------------------------------------------- file form

namespace {

// Appends one point as 24 bytes, the bit patterns of x, y and z, so that the expected bytes hold
// the doubles without any rounding.
ArchiveBytes& PatchPoint(ArchiveBytes& b, const CVertex& p)
{
    return b.u64(std::bit_cast<std::uint64_t>(p.x)).u64(std::bit_cast<std::uint64_t>(p.y)).u64(std::bit_cast<std::uint64_t>(p.z));
}

// The patch cannot be const because the same Serialize both stores and loads; the archive's mode
// decides which.
std::vector<std::uint8_t> Stored(CPatch& patch)
{
    CArchive ar(CArchive::store);
    patch.Serialize(ar);
    return ar.GetData();
}

void LoadPatch(CPatch& patch, const std::vector<std::uint8_t>& bytes)
{
    CArchive ar(bytes);
    patch.Serialize(ar);
}

} // namespace

TEST(CPatch, StoredFormIsRowsColumnsThenPointsRowByRow)
{
    std::vector<CVertex> points;
    for (int i = 0; i < 8; ++i)
        points.emplace_back(i, -i, 0.5 * i);
    CPatch patch = PatchNet(4, 2, points);
    ArchiveBytes expected;
    // The row count comes first, the reverse of PatchNet's argument order, so 4 columns by 2 rows
    // begins with 2, 4.
    expected.u8(2).u8(4);
    for (const CVertex& p : points)
        PatchPoint(expected, p);
    EXPECT_EQ(Stored(patch), expected.bytes);

    CPatch loaded;
    LoadPatch(loaded, expected.bytes);
    EXPECT_EQ(loaded.GetNet().GetColumns(), 4u);
    EXPECT_EQ(loaded.GetNet().Cells(), points);

    // An empty net is two zero bytes and reads back empty.
    CPatch empty;
    EXPECT_EQ(Stored(empty), (std::vector<std::uint8_t>{0, 0}));
    // The target still holds the 4 x 2 net from above, so this also shows that loading an empty
    // net clears the old one.
    LoadPatch(loaded, {0, 0});
    EXPECT_TRUE(loaded.IsEmpty());

    // As an object: class "CPatch", schema 0, not versionable.
    CArchive ar(CArchive::store);
    ar.WriteObject(&patch);
    ArchiveBytes object;
    object.newClass("CPatch", 0);
    object.bytes.insert(object.bytes.end(), expected.bytes.begin(), expected.bytes.end());
    EXPECT_EQ(ar.GetData(), object.bytes);
    EXPECT_FALSE(CPatch::GetThisClass()->IsVersionable());
}

TEST(CPatch, LoadingRefusesNetsTheEvaluationCannotTake)
{
    // The counts and the number of points are set separately, which lets a header promise more
    // points than follow it.
    const auto withPoints = [](std::uint8_t rows, std::uint8_t columns, std::size_t points) {
        ArchiveBytes b;
        b.u8(rows).u8(columns);
        for (std::size_t i = 0; i < points; ++i)
            PatchPoint(b, CVertex(1, 2, 3));
        return b.bytes;
    };
    // 255 x 255 promises 65025 points and supplies none, yet the expected cause is
    // genericException and not endOfFile. The counts therefore have to be checked before the first
    // point is read.
    const struct {
        const char* why;
        std::vector<std::uint8_t> bytes;
        CArchiveException::Cause cause;
    } cases[] = {
        {"17 columns: degree 16", withPoints(1, 17, 17), CArchiveException::genericException},
        {"17 rows", withPoints(17, 2, 34), CArchiveException::genericException},
        {"255 x 255 from two bytes", withPoints(255, 255, 0), CArchiveException::genericException},
        {"rows without columns", withPoints(3, 0, 0), CArchiveException::genericException},
        {"columns without rows", withPoints(0, 3, 0), CArchiveException::genericException},
        {"fewer points than the counts", withPoints(2, 2, 3), CArchiveException::endOfFile},
        {"no counts", {}, CArchiveException::endOfFile},
    };
    for (const auto& c : cases) {
        CPatch patch = BilinearPatch();
        try {
            LoadPatch(patch, c.bytes);
            ADD_FAILURE() << c.why << ": loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), c.cause) << c.why;
        }
        // Loading starts on a filled patch and must leave it alone on failure, including when the
        // points run out after three of four. The new net may only be put in place once it has
        // been read completely.
        EXPECT_EQ(patch.GetNet().Cells(), BilinearPatch().GetNet().Cells()) << c.why << ": net kept";
    }
    // The limit itself loads.
    CPatch patch;
    LoadPatch(patch, withPoints(16, 16, 256));
    EXPECT_EQ(patch.GetDegreeU(), 15);
    EXPECT_EQ(patch.GetDegreeV(), 15);
}

// ---------------------------------------------------------------- degree

TEST(CPatch, ElevationKeepsTheSurfaceAndRefusesNoRaise)
{
    CPatch line = PatchNet(2, 1, {{0, 0, 0}, {3, 0, 0}});
    EXPECT_TRUE(line.ElevateDegreeU(3));
    // Raising a line spreads its points evenly, 3 * i / 3 for i from 0 to 3.
    EXPECT_EQ(line.GetNet().Cells(), (std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    // The argument is the degree to reach, not the number of steps. An equal, lower or too high
    // target returns false and leaves the degree at 3.
    EXPECT_FALSE(line.ElevateDegreeU(3));
    EXPECT_FALSE(line.ElevateDegreeU(2));
    EXPECT_FALSE(line.ElevateDegreeU(16)); // beyond the Bernstein tables
    EXPECT_EQ(line.GetDegreeU(), 3);

    const CPatch original = IrregularPatch();
    CPatch raised = original;
    EXPECT_TRUE(raised.ElevateDegreeU(6));
    EXPECT_TRUE(raised.ElevateDegreeV(5));
    EXPECT_EQ(raised.GetDegreeU(), 6);
    EXPECT_EQ(raised.GetDegreeV(), 5);
    for (double u : {0.0, 0.25, 0.7, 1.0})
        for (double v : {0.0, 0.4, 1.0})
            ExpectNear(raised.Evaluate(u, v), original.Evaluate(u, v), 1e-12);
}

TEST(CPatch, ReductionUndoesElevationInUOnly)
{
    // Linear in u, elevated to cubic in u and in v: back to 2 columns, rows untouched.
    CPatch patch = BilinearPatch(0.3);
    patch.ElevateDegreeU(3);
    patch.ElevateDegreeV(3);
    patch.ReduceDegreeU();
    EXPECT_EQ(patch.GetDegreeU(), 1);
    EXPECT_EQ(patch.GetDegreeV(), 3);
    // The corners lie on the surface and come back exactly, whereas the recomputed inner points
    // below are compared within a tolerance.
    EXPECT_EQ(patch.GetNet()(0, 0), CVertex(0, 0, 0));
    EXPECT_EQ(patch.GetNet()(1, 3), CVertex(1, 1, 0.3));

    // Quadratic in u raised to degree 5: the inner points come back by inverting the steps.
    const CPatch quadratic = PatchNet(3, 2, {{0, 0, 0}, {1, 2, 0}, {2, 0, 1}, {0, 1, 0}, {1, 3, 1}, {2, 1, -1}});
    CPatch round = quadratic;
    round.ElevateDegreeU(5);
    round.ReduceDegreeU();
    ASSERT_EQ(round.GetDegreeU(), 2);
    for (std::size_t i = 0; i < quadratic.GetNet().Cells().size(); ++i)
        ExpectNear(round.GetNet().Cells()[i], quadratic.GetNet().Cells()[i], 1e-12);

    // The row that needs most decides: one linear and one quadratic row give degree 2.
    CPatch mixed = PatchNet(3, 2, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 3, 0}, {2, 1, 0}});
    mixed.ElevateDegreeU(4);
    const CPatch mixedRaised = mixed;
    mixed.ReduceDegreeU();
    EXPECT_EQ(mixed.GetDegreeU(), 2);
    for (double u : {0.1, 0.5, 0.9})
        for (double v : {0.0, 0.5, 1.0})
            ExpectNear(mixed.Evaluate(u, v), mixedRaised.Evaluate(u, v), 1e-12);

    // A genuinely cubic patch stays as it is.
    CPatch cubic = IrregularPatch();
    cubic.ReduceDegreeU();
    EXPECT_EQ(cubic.GetNet().Cells(), IrregularPatch().GetNet().Cells());
}

// ---------------------------------------------------------------- border onto a plane

TEST(CPatch, MakeSideOrthogonalCutsOrExtendsEachLine)
{
    // The plane x = 1. The one-row nets below run along x, so the x values alone tell where each
    // point went.
    const CPlane x1(CVertex(1, 0, 0), CVektor(1, 0, 0));
    const auto row = [](std::vector<double> xs) {
        std::vector<CVertex> points;
        for (double x : xs)
            points.emplace_back(x, 0, 0);
        return PatchNet(static_cast<std::uint32_t>(xs.size()), 1, points);
    };
    const auto xs = [](const CPatch& p) {
        std::vector<double> out;
        for (const CVertex& v : p.GetNet().Cells())
            out.push_back(v.x);
        return out;
    };
    // The first row is x = 2u and meets the plane at u = 0.5. Side 1 keeps the part before it, 0
    // to 1, and side 4 the part after it, 1 to 2, each with its points respaced by the split. A
    // line that stops short of the plane only has its border point moved, and the inner points
    // keep their places.
    const struct {
        const char* why;
        std::vector<double> from;
        int side;
        std::vector<double> to;
    } cases[] = {
        {"crossing cubic, u = 1 side", {0, 2.0 / 3, 4.0 / 3, 2}, 1, {0, 1.0 / 3, 2.0 / 3, 1}},
        {"crossing cubic, u = 0 side", {0, 2.0 / 3, 4.0 / 3, 2}, 4, {1, 4.0 / 3, 5.0 / 3, 2}},
        {"short cubic: end leg extended", {0, 1.0 / 6, 1.0 / 3, 0.5}, 1, {0, 1.0 / 6, 1.0 / 3, 1}},
        {"short cubic, u = 0 side", {2, 3, 4, 5}, 4, {1, 3, 4, 5}},
        {"linear", {0, 0.5}, 1, {0, 1}},
    };
    for (const auto& c : cases) {
        CPatch patch = row(c.from);
        patch.MakeSideOrthogonal(x1, c.side);
        const std::vector<double> got = xs(patch);
        ASSERT_EQ(got.size(), c.to.size()) << c.why;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.to[i], 1e-12) << c.why << " point " << i;
    }

    // Side 2 works on the columns: the last row moves onto y = 1.
    CPatch columns = PatchNet(2, 3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}});
    columns.MakeSideOrthogonal(CPlane(CVertex(0, 1, 0), CVektor(0, 1, 0)), 2);
    ExpectNear(columns.GetNet()(0, 2), CVertex(0, 1, 0));
    ExpectNear(columns.GetNet()(1, 2), CVertex(1, 1, 0));

    // A leg parallel to the plane has no point on it: the border point stays where it was
    // (it used to jump to the origin).
    CPatch parallel = PatchNet(4, 1, {{5, 0, 0}, {5, 1, 0}, {5, 2, 0}, {5, 3, 0}});
    parallel.MakeSideOrthogonal(x1, 1);
    EXPECT_EQ(parallel.GetNet()(3, 0), CVertex(5, 3, 0));
    CPatch parallelLine = PatchNet(2, 1, {{5, 0, 0}, {5, 1, 0}});
    parallelLine.MakeSideOrthogonal(x1, 4);
    EXPECT_EQ(parallelLine.GetNet()(0, 0), CVertex(5, 0, 0));
}
