// Direct STL reads on two threads at once, as the initial contact reads its mesh on the update
// thread beside an import: each has its own job, and nothing of the reader is shared but
// constant tables (this file also runs under ThreadSanitizer).

#include "exchange/stl/STLFile.h"
#include "geometry/mesh/Trirep.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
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
