// The parse stage of the STL reader on its own: what it keeps, counts and where it ends the
// chunks the mesh is built in.

#include "exchange/CadJob.h"
#include "exchange/stl/STLParse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// n binary records of facet (0,0,1 | i,0,0 | i+1,0,0 | i,1,0); the records listed in `nan`
// get a NaN corner coordinate.
std::string Records(std::uint32_t n, const std::vector<std::uint32_t>& nan)
{
    std::string out(80, ' ');
    out.append(reinterpret_cast<const char*>(&n), 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto x = static_cast<float>(i);
        float f[12] = {0, 0, 1, x, 0, 0, x + 1, 0, 0, x, 1, 0};
        for (std::uint32_t bad : nan)
            if (bad == i)
                f[4] = std::numeric_limits<float>::quiet_NaN();
        for (float v : f) {
            char b[4];
            std::memcpy(b, &v, 4);
            out.append(b, 4);
        }
        out.append(2, '\0');
    }
    return out;
}

std::string TextFacet(int i)
{
    const std::string x = std::to_string(i);
    return "facet normal 0 0 1\nouter loop\nvertex " + x + " 0 0\nvertex " + x + "1 0 0\nvertex " + x +
           " 1 0\nendloop\nendfacet\n";
}

} // namespace

TEST(STLParse, BinaryKeepsFiniteFacetsAndEndsChunksEveryTenThousandRecords)
{
    // Record 5 and the last record of the first chunk are NaN: the chunks still end at records
    // 10,000 and 20,000 of the file, holding fewer facets.
    const std::string bytes = Records(20001, {5, 9999});
    CCadJob job(CString("a.stl"));
    SStlFacets<float> out;
    // Room kept from an earlier parse is reused, its content is not.
    out.facets.resize(3);
    ASSERT_TRUE(ParseStlBinary(job, bytes, out));
    EXPECT_EQ(out.read, 20001);
    EXPECT_EQ(out.dropped, 2);
    ASSERT_EQ(out.facets.size(), 19999u);
    EXPECT_EQ(out.chunkEnds, (std::vector<std::size_t>{9998, 19998, 19999}));
    EXPECT_EQ(out.facets[5][3], 6.0f); // record 6, after the dropped one
    EXPECT_EQ(out.facets.back()[6], 20001.0f);
    EXPECT_EQ(out.lo[0], 0.0f);
    EXPECT_EQ(out.hi[0], 20001.0f);
    EXPECT_EQ(out.hi[1], 1.0f);
    EXPECT_TRUE(job.Log().Entries().empty());
    job.ReportDropped();
    ASSERT_EQ(job.Log().Size(), 1u);
    EXPECT_EQ(job.Log().Entries()[0].count, 2);
    EXPECT_EQ(job.Log().Entries()[0].total, 20001);
}

TEST(STLParse, TextEndsChunksAtEndsolidAndAStopEndsTheParse)
{
    const std::string text = "solid a\n" + TextFacet(0) + TextFacet(1) + "endsolid a\nsolid b\n" + TextFacet(2) +
                             "facet normal 0 0 1\nouter loop\nvertex 1e400 0 0\nvertex 0 0 0\nvertex 0 1 0\nendloop\nendfacet\n" +
                             "endsolid b\n";
    CCadJob job(CString("a.stl"));
    SStlFacets<double> out;
    ASSERT_TRUE(ParseStlText(job, text, out));
    EXPECT_EQ(out.read, 4);
    EXPECT_EQ(out.dropped, 1); // 1e400 reads as infinity
    EXPECT_EQ(out.chunkEnds, (std::vector<std::size_t>{2, 3}));
    ASSERT_EQ(out.facets.size(), 3u);
    EXPECT_EQ(out.facets[2][3], 2.0);
    EXPECT_EQ(out.facets[2][6], 21.0);

    std::stop_source stop;
    stop.request_stop();
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        CCadJob stopped(CString("a.stl"), stop.get_token());
        SStlFacets<float> floats;
        SStlFacets<double> doubles;
        EXPECT_FALSE(binary ? ParseStlBinary(stopped, Records(3, {}), floats) : ParseStlText(stopped, text, doubles));
        ASSERT_EQ(stopped.Log().Size(), 1u);
        EXPECT_EQ(stopped.Log().Entries()[0].code, CADMSG_ABORTED);
    }
}

TEST(STLParse, TextSolidsAfterAFullChunkOrADroppedSolidAreStillRead)
{
    // The first solid fills a chunk exactly, so its "endsolid" ends an empty one; the second
    // holds only a dropped facet. Neither may end the reading of the third.
    std::string text = "solid a\n";
    for (int i = 0; i < 10000; ++i)
        text += TextFacet(i);
    text += "endsolid a\nsolid b\nfacet normal 0 0 1\nouter loop\nvertex 1e400 0 0\nvertex 0 0 0\n"
            "vertex 0 1 0\nendloop\nendfacet\nendsolid b\nsolid c\n" +
            TextFacet(7) + "endsolid c\n";
    CCadJob job(CString("a.stl"));
    SStlFacets<double> out;
    ASSERT_TRUE(ParseStlText(job, text, out));
    EXPECT_EQ(out.read, 10002);
    EXPECT_EQ(out.dropped, 1);
    ASSERT_EQ(out.facets.size(), 10001u);
    EXPECT_EQ(out.chunkEnds, (std::vector<std::size_t>{10000, 10001}));
    EXPECT_EQ(out.facets.back()[3], 7.0);
}
