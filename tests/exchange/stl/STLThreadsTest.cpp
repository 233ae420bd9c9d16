// Direct STL reads on two threads at once, as the initial contact reads its mesh on the update
// thread beside an import: each has its own job, and nothing of the reader is shared but
// constant tables (this file also runs under ThreadSanitizer).

#include "exchange/stl/STLFile.h"
#include "geometry/mesh/Trirep.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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
    std::int32_t counts[2] = {};
    std::thread a([&] { counts[0] = ReadStlMesh(CString(path))->GetTriangleCount(); });
    std::thread b([&] { counts[1] = ReadStlMesh(CString(path))->GetTriangleCount(); });
    a.join();
    b.join();
    EXPECT_EQ(counts[0], 50);
    EXPECT_EQ(counts[1], 50);
}
