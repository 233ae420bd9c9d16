// The export's read-back comparison (exchange/ExportReadBack.h) on hand-made faces: a face read
// back more than 5 % off is named with the percent of its area read back, one within 5 % is
// not, a face not built again is counted, and faces pair by name or in order as asked.

#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/ExportReadBack.h"
#include "geometry/surfaces/BezSurf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A flat square face `width` by 10 mm.
std::unique_ptr<CBezSurf> Plane(double width, const char* name)
{
    return std::make_unique<CBezSurf>(CVertex(0, 0, 0), CVertex(0, 10, 0), CVertex(width, 0, 0), CVertex(width, 10, 0),
                                      CString(name));
}

std::vector<SCadMessage> Named(CCadJob& job)
{
    std::vector<SCadMessage> out;
    for (const SCadMessage& m : job.Log().Entries())
        if (m.code == CADMSG_FACE_AREA_READ_BACK)
            out.push_back(m);
    return out;
}

} // namespace

TEST(ExportReadBackCheck, NamesAFaceReadBackMoreThanFivePercentOffInEitherPairing)
{
    const auto a = Plane(10, "a"), b = Plane(10, "b"), c = Plane(10, "c");
    // Read back: a 10 % larger, b 3 % smaller (within the share), c as written; the file's own
    // names where the reader gives none back.
    const auto a2 = Plane(11, "FAC1"), b2 = Plane(9.7, "FAC2"), c2 = Plane(10, "FAC3");
    {
        CCadJob job(CString("x.vda"));
        CheckFacesReadBack(job, {a.get(), b.get(), c.get()}, {a2.get(), b2.get(), c2.get()}, EReadBackPairing::kInOrder);
        const auto named = Named(job);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].file.ToUtf8(), "a");
        EXPECT_EQ(named[0].count, 110);
    }
    {
        // By name the read-back order does not matter; a name twice is not compared.
        const auto a3 = Plane(11, "a"), c3 = Plane(4, "c"), c4 = Plane(10, "c");
        CCadJob job(CString("x.stp"));
        CheckFacesReadBack(job, {a.get(), b.get(), c.get()}, {c3.get(), a3.get(), c4.get()}, EReadBackPairing::kByName);
        const auto named = Named(job);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].file.ToUtf8(), "a");
    }
    {
        // A face without a name is named as the file names it.
        const auto anonymous = Plane(10, "");
        CCadJob job(CString("x.vda"));
        CheckFacesReadBack(job, {anonymous.get()}, {a2.get()}, EReadBackPairing::kInOrder);
        const auto named = Named(job);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].file.ToUtf8(), "FAC1");
    }
}

TEST(ExportReadBackCheck, CountsTheFacesNotBuiltAgainAndComparesNone)
{
    const auto a = Plane(10, "a"), b = Plane(10, "b");
    const auto a2 = Plane(20, "FAC1");
    CCadJob job(CString("x.vda"));
    CheckFacesReadBack(job, {a.get(), b.get()}, {a2.get()}, EReadBackPairing::kInOrder);
    job.ReportDropped();
    EXPECT_TRUE(Named(job).empty()); // the pairs are not known once a face is missing
    const auto entries = job.Log().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, CADMSG_DROPPED);
    EXPECT_EQ(entries[0].count, 1);
    EXPECT_EQ(entries[0].total, 2);
}
