#include "geometry/mesh/Trirep.h"

#include "foundation/Progress.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "platform/ParallelFor.h"

#include "MeshFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A closed tube about the z axis: k points per ring at z = 0 .. rings - 1, no caps.
std::unique_ptr<CTrirep> Tube(int k, int rings)
{
    std::vector<CVertex> pts;
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < k; ++i) {
            const double a = 2 * M_PI * i / k;
            pts.emplace_back(std::cos(a), std::sin(a), r);
        }
    std::vector<std::array<int, 3>> tris;
    for (int r = 0; r + 1 < rings; ++r)
        for (int i = 0; i < k; ++i) {
            const int a = r * k + i, b = r * k + (i + 1) % k, c = a + k, d = b + k;
            tris.push_back({a, b, d});
            tris.push_back({a, d, c});
        }
    return meshfix::MakeMesh(pts, tris);
}

CSectionParams AlongZ(int n, double start, double end)
{
    CSectionParams p;
    p.direction = CVektor(0, 0, 1);
    p.secondAxis = CVektor(0, 1, 0);
    p.planeCount = n;
    p.rangeStart = start;
    p.rangeEnd = end;
    p.firstPlane = start + (end - start) / (2 * n);
    p.lastPlane = end - (end - start) / (2 * n);
    return p;
}

} // namespace

TEST(SectionParams, PlanePositions)
{
    const CSectionParams defaults;
    EXPECT_EQ(defaults.planeCount, 2048);
    EXPECT_EQ(defaults.direction, CVektor(1, 0, 0));
    EXPECT_EQ(defaults.secondAxis, CVektor(0, 0, 1));
    EXPECT_EQ(defaults.shift, 0);

    CSectionParams p = AlongZ(4, 0, 8); // planes at 1, 3, 5, 7
    EXPECT_DOUBLE_EQ(p.PlanePosition(0), 1);
    EXPECT_DOUBLE_EQ(p.PlanePosition(1), 3);
    EXPECT_DOUBLE_EQ(p.PlanePosition(3), 7);
    EXPECT_DOUBLE_EQ(p.PlanePosition(4), 7); // the last plane position
    p.shift = 1;
    EXPECT_DOUBLE_EQ(p.PlanePosition(2), 5 - 0.0001234567);
    p.planeCount = 1;
    p.shift = 0;
    EXPECT_DOUBLE_EQ(p.PlanePosition(3), p.firstPlane);
}

TEST(MeshSections, ClosedTubeGivesOneClosedPolylinePerPlane)
{
    auto tube = Tube(12, 4);
    tube->SectionByPlanes(AlongZ(6, 0, 3));
    const CSectionResult* r = tube->GetSectionResult();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->planes.size(), 6u);
    for (std::int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto section = tube->GetSection(i);
        ASSERT_NE(section, nullptr);
        ASSERT_EQ(section->Rows().size(), 1u);
        const CVertexArray& line = section->Rows()[0];
        ASSERT_EQ(line.GetSize(), 25); // 24 triangles cut around, the first point again at the end
        EXPECT_LT((line[0] - line[24]).Length(), 1e-9);
        for (const CVertex& p : line)
            EXPECT_NEAR(p.z, 0.25 + 0.5 * i, 1e-12);
        // Each point carries the direction of the cut that made it, which lies in the plane.
        for (const SSectionPoint& q : r->planes[std::size_t(i)][0]) {
            EXPECT_EQ(q.direction.z, 0.0);
            EXPECT_GT(q.direction.Length(), 0.1);
        }
    }
    EXPECT_EQ(tube->GetSection(6), nullptr);
    EXPECT_EQ(tube->GetSection(-1), nullptr);

    // No planes: an empty result, not none.
    tube->SectionByPlanes(AlongZ(0, 0, 3));
    ASSERT_NE(tube->GetSectionResult(), nullptr);
    EXPECT_TRUE(tube->GetSectionResult()->planes.empty());
}

TEST(MeshSections, ResultDoesNotDependOnTheThreadCount)
{
    auto tube = Tube(16, 30);
    CSectionParams p = AlongZ(300, -1, 30);
    p.shift = 1;
    std::vector<CPlaneSection> reference;
    for (int threads : {1, 2, 5}) {
        platform::SetParallelThreadCount(threads);
        tube->SectionByPlanes(p);
        const auto& planes = tube->GetSectionResult()->planes;
        if (reference.empty()) {
            reference = planes;
            continue;
        }
        ASSERT_EQ(planes.size(), reference.size());
        for (std::size_t i = 0; i < planes.size(); ++i) {
            ASSERT_EQ(planes[i].size(), reference[i].size()) << i;
            for (std::size_t k = 0; k < planes[i].size(); ++k) {
                ASSERT_EQ(planes[i][k].size(), reference[i][k].size());
                for (std::size_t j = 0; j < planes[i][k].size(); ++j)
                    EXPECT_EQ(planes[i][k][j].position, reference[i][k][j].position);
            }
        }
    }
    platform::SetParallelThreadCount(0);
    EXPECT_EQ(reference[0].size(), 0u);  // below the tube
    EXPECT_EQ(reference[10].size(), 1u); // -1 + 10.5 * 31 / 300 = 0.085
}

TEST(MeshSections, BlocksTraceEachPlaneAsTheWholeFamilyDoes)
{
    // Blocks of a family, in order and out of it, clamped at the family's ends, with another
    // family in between (the triangles' plane ranges change): each block's planes as the whole
    // family gives them, every other plane empty; buffers of a previous block are reused.
    auto tube = Tube(16, 30);
    CSectionParams p = AlongZ(300, -1, 30);
    p.shift = 1;
    CSectionParams other = AlongZ(40, -1.5, 1.5);
    other.direction = CVektor(1, 0, 0);
    std::vector<CPlaneSection> reference[2];
    for (int f = 0; f < 2; ++f) {
        tube->SectionByPlanes(f == 0 ? p : other);
        reference[f] = tube->GetSectionResult()->planes;
    }
    platform::SetParallelThreadCount(3);
    struct SBlock {
        int family, first, count;
    };
    const SBlock blocks[] = {{0, 0, 64}, {0, 64, 64}, {0, 250, 64}, {0, 100, 7}, {1, 10, 20}, {0, -5, 20}, {0, 290, 0}};
    for (const SBlock& b : blocks) {
        SCOPED_TRACE(::testing::Message() << b.family << ": " << b.first << " + " << b.count);
        tube->SectionPlaneBlock(b.family == 0 ? p : other, b.first, b.count);
        const auto& planes = tube->GetSectionResult()->planes;
        const auto& expected = reference[b.family];
        ASSERT_EQ(planes.size(), expected.size());
        for (int i = 0; i < int(planes.size()); ++i) {
            const bool inBlock = i >= b.first && i < b.first + b.count;
            ASSERT_EQ(planes[std::size_t(i)].size(), inBlock ? expected[std::size_t(i)].size() : 0u) << i;
            for (std::size_t k = 0; inBlock && k < expected[std::size_t(i)].size(); ++k) {
                ASSERT_EQ(planes[std::size_t(i)][k].size(), expected[std::size_t(i)][k].size());
                for (std::size_t j = 0; j < expected[std::size_t(i)][k].size(); ++j)
                    EXPECT_EQ(planes[std::size_t(i)][k][j].position, expected[std::size_t(i)][k][j].position);
            }
        }
    }
    platform::SetParallelThreadCount(0);
    // A whole-family run afterwards starts afresh.
    tube->SectionByPlanes(p);
    EXPECT_EQ(tube->GetSectionResult()->planes[100].size(), reference[0][100].size());
    tube->ClearSections();
    EXPECT_EQ(tube->GetSectionResult(), nullptr);
    // Triangles gone between two blocks: planned again, nothing cut.
    tube->SectionPlaneBlock(p, 0, 64);
    tube->Clear();
    tube->SectionPlaneBlock(p, 0, 64);
    for (const CPlaneSection& plane : tube->GetSectionResult()->planes)
        EXPECT_TRUE(plane.empty());
}

TEST(MeshSections, PlannedBlocksTraceOnDemandAsTheWholeFamilyDoes)
{
    // A block planned for a team of two, its planes traced by either thread in any order,
    // written into a buffer of the caller's: what the whole family gives for those planes;
    // nothing for planes outside the block or a thread outside the team; no sections stored.
    auto tube = Tube(16, 30);
    CSectionParams p = AlongZ(300, -1, 30);
    p.shift = 1;
    tube->SectionByPlanes(p);
    const std::vector<CPlaneSection> reference = tube->GetSectionResult()->planes;
    tube->ClearSections();
    tube->PlanSectionBlock(p, 100, 40, 2);
    CPlaneSection out;
    for (int i : {139, 100, 120, 99, 140, 101}) {
        SCOPED_TRACE(i);
        tube->SectionOfPlannedBlock(i, i % 2, out);
        const bool inBlock = i >= 100 && i < 140;
        ASSERT_EQ(out.size(), inBlock ? reference[std::size_t(i)].size() : 0u);
        for (std::size_t k = 0; k < out.size(); ++k) {
            ASSERT_EQ(out[k].size(), reference[std::size_t(i)][k].size());
            for (std::size_t j = 0; j < out[k].size(); ++j)
                EXPECT_EQ(out[k][j].position, reference[std::size_t(i)][k][j].position);
        }
    }
    tube->SectionOfPlannedBlock(120, 2, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(tube->GetSectionResult(), nullptr);
}

namespace {

// The tracer for triangles without neighbour links, as it was first written: every candidate
// in storage order gives one segment, attached to the first polyline (most recently started
// first) with an end at P1 or P0 (front before back), else it starts a polyline.
std::vector<CSectionResult::Polyline> LooseTrianglesPlane(const CTrirep& mesh, const CSectionParams& p, int i)
{
    const auto same = [](const CVertex& a, const CVertex& b) {
        return (a - b).Dot(a - b) < tol::kConfusion * tol::kConfusion;
    };
    const STrianglePlane plane {CVertex() + p.direction * p.PlanePosition(i), p.direction.Normalized()};
    std::vector<std::deque<SSectionPoint>> lines;
    for (const CTripel& t : mesh.GetTriangles()) {
        if (i < t.work[0] || i > t.work[1])
            continue;
        CVertex p0, p1;
        std::int32_t n0 = -1, n1 = -1;
        if (t.IntersectPlane(plane, p0, n0, p1, n1) != 0)
            continue;
        const CVektor d = p1 - p0;
        bool attached = false;
        for (auto it = lines.rbegin(); it != lines.rend() && !attached; ++it) {
            attached = true;
            if (same(p1, it->front().position))
                it->push_front({p0, d});
            else if (same(p0, it->front().position))
                it->push_front({p1, d});
            else if (same(p1, it->back().position))
                it->push_back({p0, d});
            else if (same(p0, it->back().position))
                it->push_back({p1, d});
            else
                attached = false;
        }
        if (!attached)
            lines.push_back({{p0, d}, {p1, d}});
    }
    std::vector<CSectionResult::Polyline> out;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        out.emplace_back(it->begin(), it->end());
    return out;
}

} // namespace

TEST(MeshSections, LooseTrianglesInAnyOrderGiveThePolylinesOfTheLinearSearch)
{
    // A bent tube of free triangles (no neighbour links, as faces read apart give them) in a
    // shuffled order: polylines start in the middle, grow at both ends, meet other polylines
    // and close; planes along and across the tube.
    std::vector<std::array<CVertex, 3>> triangles;
    const int around = 12, rings = 20;
    const auto at = [&](int k, int r) {
        const double a = 2 * M_PI * k / around, z = 0.5 * r;
        return CVertex(std::cos(a) + 0.02 * z * z, std::sin(a), z);
    };
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < around; ++k) {
            triangles.push_back({at(k, r), at(k + 1, r), at(k + 1, r + 1)});
            triangles.push_back({at(k, r), at(k + 1, r + 1), at(k, r + 1)});
        }
    std::uint32_t seed = 4242;
    for (std::size_t k = triangles.size(); k > 1; --k) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(triangles[k - 1], triangles[(seed >> 8) % k]);
    }
    CTrirep mesh;
    for (const auto& t : triangles)
        mesh.AddTriangle(t[0], t[1], t[2], CVektor());
    CSectionParams across = AlongZ(7, 0, 10);
    CSectionParams along = AlongZ(9, -1.1, 1.1);
    along.direction = CVektor(0, 1, 0);
    along.secondAxis = CVektor(0, 0, 1);
    for (const CSectionParams& p : {across, along}) {
        mesh.SectionByPlanes(p);
        const auto& planes = mesh.GetSectionResult()->planes;
        ASSERT_EQ(planes.size(), std::size_t(p.planeCount));
        std::size_t pieces = 0, most = 0;
        for (int i = 0; i < p.planeCount; ++i) {
            SCOPED_TRACE(i);
            const std::vector<CSectionResult::Polyline> expected = LooseTrianglesPlane(mesh, p, i);
            ASSERT_EQ(planes[std::size_t(i)].size(), expected.size());
            pieces += expected.size();
            most = std::max(most, expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(planes[std::size_t(i)][k].size(), expected[k].size()) << k;
                for (std::size_t j = 0; j < expected[k].size(); ++j) {
                    EXPECT_EQ(planes[std::size_t(i)][k][j].position, expected[k][j].position);
                    EXPECT_EQ(planes[std::size_t(i)][k][j].direction, expected[k][j].direction);
                }
            }
        }
        EXPECT_GT(pieces, std::size_t(2 * p.planeCount)); // the order leaves many pieces
        // Planes with many pieces look their ends up in cells, not one by one.
        EXPECT_GT(most, std::size_t(6));
    }
}

TEST(MeshSections, PlaneThroughVerticesStopsAtTheCorners)
{
    // Two unit squares side by side; the plane x = 1 runs along their common edge.
    auto mesh = meshfix::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                                  {{0, 1, 2}, {3, 2, 1}, {1, 4, 3}, {5, 3, 4}});
    CSectionParams p;
    p.planeCount = 1;
    p.rangeStart = 0;
    p.rangeEnd = 2;
    p.firstPlane = 1;
    mesh->SectionByPlanes(p);
    const auto section = mesh->GetSection(0);
    ASSERT_NE(section, nullptr);
    for (const CVertexArray& line : section->Rows())
        for (const CVertex& q : line) {
            EXPECT_EQ(q.x, 1.0);
            EXPECT_TRUE(q.y == 0.0 || q.y == 1.0) << q.y;
        }
}

TEST(MeshSections, InvisibleMeshKeepsItsResult)
{
    auto tube = Tube(8, 2);
    tube->SectionByPlanes(AlongZ(1, 0, 1));
    const CSectionResult* before = tube->GetSectionResult();
    ASSERT_NE(before, nullptr);
    tube->SetVisible(0);
    tube->SectionByPlanes(AlongZ(5, 0, 1));
    EXPECT_EQ(tube->GetSectionResult(), before);
    EXPECT_EQ(tube->SectionByPlanesReport(AlongZ(5, 0, 1)), 2);
    EXPECT_EQ(tube->GetSectionResult(), before);
    EXPECT_EQ(tube->GetSectionResult()->planes.size(), 1u);
}

TEST(MeshSections, ProgressComesFromTheCallingThreadInSteps)
{
    struct SCall {
        int msg;
        std::int32_t value;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::vector<SCall> calls;
    std::vector<CString> texts;
    SetProgressCallbacks(
        [&](ProgressMsg m, std::int32_t v) {
            std::lock_guard lock(mutex);
            calls.push_back({m, v, std::this_thread::get_id()});
            return 1;
        },
        [&](ProgressMsg m, const CString& t) {
            std::lock_guard lock(mutex);
            calls.push_back({m, 0, std::this_thread::get_id()});
            texts.push_back(t);
            return 1;
        });
    auto tube = Tube(8, 3);
    platform::SetParallelThreadCount(1); // thread 0 then sees every plane: the steps are exact
    EXPECT_EQ(tube->SectionByPlanesReport(AlongZ(250, 0, 2)), 0);
    platform::SetParallelThreadCount(4);
    tube->SectionByPlanesReport(AlongZ(150, 0, 2));
    platform::SetParallelThreadCount(0);
    SetProgressCallbacks(nullptr, nullptr);

    for (const SCall& c : calls)
        EXPECT_EQ(c.thread, std::this_thread::get_id());
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].msg, PROGRESS_SET_UPPER);
    EXPECT_EQ(calls[0].value, 250);
    EXPECT_EQ(calls[1].msg, PROGRESS_SET_POS);
    EXPECT_EQ(calls[1].value, 1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], CString("Processing cutting planes: 2 / 250"));
    EXPECT_EQ(texts[124], CString("Processing cutting planes: 250 / 250"));
    ASSERT_GT(texts.size(), 125u);
    for (std::size_t i = 125; i < texts.size(); ++i) // step 1 below 200 planes
        EXPECT_TRUE(texts[i].ToUtf8().ends_with(" / 150")) << texts[i].ToUtf8();
}

TEST(MeshSections, FirstPolylineOfPlaneZero)
{
    auto tube = Tube(8, 2);
    tube->SectionByPlanes(AlongZ(1, 0, 1));
    const auto line = CSectionResult::GetPolyline(*tube->GetSectionResult(), 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetSize(), 17);
    EXPECT_THROW(CSectionResult::GetPolyline(*tube->GetSectionResult(), 1), std::out_of_range);
    EXPECT_THROW(CSectionResult::GetPolyline(CSectionResult(), 0), std::out_of_range);
}

// A plane's polylines share one point buffer: each must come back with its own points only,
// an empty one included (it gives no row and no polyline), and the last one up to the end.
TEST(MeshSections, PlaneKeepsItsPolylinesApartInOneBuffer)
{
    const auto at = [](double x) { return SSectionPoint {CVertex(x, 0, 0), CVektor(1, 0, 0)}; };
    auto result = std::make_unique<CSectionResult>();
    result->planes.emplace_back(std::vector<CSectionResult::Polyline> {{at(0), at(1), at(2)}, {}, {at(5), at(6)}});
    result->planes.emplace_back();
    const CPlaneSection& plane = result->planes[0];
    ASSERT_EQ(plane.size(), 3u);
    EXPECT_TRUE(plane[1].empty());
    ASSERT_EQ(plane[2].size(), 2u);
    EXPECT_EQ(plane[2][0].position.x, 5.0);
    std::vector<std::size_t> sizes;
    for (const CPlaneSection::Line line : plane)
        sizes.push_back(line.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t> {3, 0, 2}));
    EXPECT_EQ(CSectionResult::GetPolyline(*result, 1), nullptr);
    ASSERT_NE(CSectionResult::GetPolyline(*result, 2), nullptr);
    EXPECT_EQ(CSectionResult::GetPolyline(*result, 2)->GetSize(), 2);

    CTrirep mesh;
    mesh.SetSectionResult(std::move(result));
    const auto rows = mesh.GetSection(0);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->Rows().size(), 2u);
    EXPECT_EQ(rows->Rows()[0].GetSize(), 3);
    EXPECT_EQ(rows->Rows()[1][0].x, 5.0);
    EXPECT_EQ(rows->Rows()[1][1].x, 6.0);
    EXPECT_EQ(mesh.GetSection(1), nullptr);
}
