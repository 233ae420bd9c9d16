// Direct STL reads on two threads at once, as the initial contact reads its mesh on the update
// thread beside an import: each has its own job, and nothing of the reader is shared but
// constant tables (this file also runs under ThreadSanitizer).

#include "exchange/stl/STLFile.h"
#include "geometry/mesh/Trirep.h"
#include "platform/ParallelFor.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

// The triangle counts of two reads of one file on two threads at once.
std::array<std::int32_t, 2> TriangleCountsOfTwoReadsAtOnce(const std::string& path)
{
    std::array<std::int32_t, 2> counts{};
    std::thread a([&] { counts[0] = ReadStlMesh(CString(path))->GetTriangleCount(); });
    std::thread b([&] { counts[1] = ReadStlMesh(CString(path))->GetTriangleCount(); });
    a.join();
    b.join();
    return counts;
}

} // namespace

TEST(STLRead, TwoDirectReadsOnTwoThreads)
{
    CCadScratch scratch;
    std::string text = "solid a\n";
    for (int i = 0; i < 50; ++i) {
        const std::string x0 = std::to_string(i), x1 = std::to_string(i + 1);
        text += "facet normal 0 0 1\nouter loop\nvertex " + x0 + " 0 0\nvertex " + x1 + " 0 0\nvertex " + x0 +
                " 1 0\nendloop\nendfacet\n";
    }
    const std::string path = scratch.Write("p.stl", text);
    const std::array<std::int32_t, 2> counts = TriangleCountsOfTwoReadsAtOnce(path);
    EXPECT_EQ(counts[0], 50);
    EXPECT_EQ(counts[1], 50);
}

// The same with a binary file of three chunks: each read builds its chunks in a parallel loop,
// the two loops at once, and both give the whole grid.
TEST(STLRead, TwoDirectBinaryReadsOnTwoThreads)
{
    CCadScratch scratch;
    constexpr std::uint32_t kFacets = 25000;
    std::string bytes(80, ' ');
    bytes.append(reinterpret_cast<const char*>(&kFacets), 4);
    for (std::uint32_t i = 0; i < kFacets; ++i) {
        const float x = static_cast<float>(i / 2 % 200), y = static_cast<float>(i / 400);
        const float odd = static_cast<float>(i % 2);
        const float f[12] = {0, 0, 1, x + odd, y, 0, x + 1, y + odd, 0, x, y + 1, 0};
        char record[50] = {};
        std::memcpy(record, f, sizeof f);
        bytes.append(record, sizeof record);
    }
    const std::string path = scratch.Write("grid.stl", bytes);
    const std::array<std::int32_t, 2> counts = TriangleCountsOfTwoReadsAtOnce(path);
    EXPECT_EQ(counts[0], std::int32_t(kFacets));
    EXPECT_EQ(counts[1], std::int32_t(kFacets));
}

// A file large enough that the import takes the platform's threads (200,000 facets or more)
// and the final weld sorts, chooses and pairs in blocks on them (well above 131,072 points
// before it), with corners moved by less than the weld so that near points pair up besides
// copies: the same mesh at every thread count.
TEST(STLRead, LargeWeldGivesOneMeshAtEveryThreadCount)
{
    CCadScratch scratch;
    constexpr std::uint32_t kFacets = 210000; // each corner a point of its own: 630,000 before the weld
    std::string bytes(80, ' ');
    bytes.append(reinterpret_cast<const char*>(&kFacets), 4);
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> jitter(-0.03f, 0.03f);
    for (std::uint32_t i = 0; i < kFacets; ++i) {
        const float x = 0.5f * static_cast<float>(i / 2 % 600), y = 0.5f * static_cast<float>(i / 1200);
        const float odd = 0.5f * static_cast<float>(i % 2);
        float f[12] = {0, 0, 1, x + odd, y, 0, x + 0.5f, y + odd, 0, x, y + 0.5f, 0};
        for (int k = 3; k < 12; ++k)
            f[k] += (k % 3 == 2 ? 0.2f : 1.0f) * jitter(rng);
        char record[50] = {};
        std::memcpy(record, f, sizeof f);
        bytes.append(record, sizeof record);
    }
    const std::string path = scratch.Write("large.stl", bytes);
    std::unique_ptr<CTrirep> first;
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        platform::SetParallelThreadCount(threads);
        std::unique_ptr<CTrirep> mesh = ReadStlMesh(CString(path));
        platform::SetParallelThreadCount(0);
        ASSERT_NE(mesh, nullptr);
        if (!first) {
            first = std::move(mesh);
            EXPECT_LT(first->GetPoints().size(), std::size_t(kFacets)); // welded across the chunks
            continue;
        }
        ASSERT_EQ(mesh->GetPoints().size(), first->GetPoints().size());
        for (std::size_t i = 0; i < mesh->GetPoints().size(); ++i)
            ASSERT_TRUE(mesh->GetPoints()[i] == first->GetPoints()[i]) << "point " << i;
        ASSERT_EQ(mesh->GetTriangles().size(), first->GetTriangles().size());
        for (std::size_t i = 0; i < mesh->GetTriangles().size(); ++i) {
            const CTripel& s = mesh->GetTriangles()[i];
            const CTripel& t = first->GetTriangles()[i];
            ASSERT_EQ(s.active, t.active) << "triangle " << i;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(s.point[k], t.point[k]) << "triangle " << i;
                ASSERT_EQ(s.normal[k], t.normal[k]) << "triangle " << i;
                ASSERT_EQ(s.neighbour[k], t.neighbour[k]) << "triangle " << i;
                ASSERT_EQ(s.edgeFlags[k], t.edgeFlags[k]) << "triangle " << i;
            }
        }
    }
}
