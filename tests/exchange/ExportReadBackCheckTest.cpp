// The export's read-back comparison (exchange/ExportReadBack.h) on hand-made faces: a face read
// back more than 5 % off in area or in place is named, one within 5 % is not, faces pair by what
// they are (their place and size, whatever their names and order), a face not built again is
// counted, and so are faces beyond those written.

#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/ExportReadBack.h"
#include "geometry/surfaces/BezSurf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A flat face `width` by 10 mm at x = `x`.
std::unique_ptr<CBezSurf> Plane(double width, const char* name, double x = 0.0)
{
    return std::make_unique<CBezSurf>(CVertex(x, 0, 0), CVertex(x, 10, 0), CVertex(x + width, 0, 0),
                                      CVertex(x + width, 10, 0), CString(name));
}

std::vector<SCadMessage> Named(CCadJob& job, ECadMessage code = CADMSG_FACE_AREA_READ_BACK)
{
    std::vector<SCadMessage> out;
    for (const SCadMessage& m : job.Log().Entries())
        if (m.code == code)
            out.push_back(m);
    return out;
}

} // namespace

TEST(ExportReadBackCheck, PairsFacesByWhatTheyAreAndNamesThoseOffInAreaOrPlace)
{
    // Three faces side by side, all named alike (a file may name every face so, or none).
    const auto a = Plane(10, "face", 0), b = Plane(10, "face", 20), c = Plane(10, "face", 40);
    {
        // Read back in another order under the file's names: a 10 % larger, b 3 % smaller
        // (within the share), c as written.
        const auto a2 = Plane(11, "FAC1", 0), b2 = Plane(9.7, "FAC2", 20), c2 = Plane(10, "FAC3", 40);
        CCadJob job(CString("x.stp"));
        CheckFacesReadBack(job, {a.get(), b.get(), c.get()}, {c2.get(), a2.get(), b2.get()});
        const auto named = Named(job);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].count, 110);
        EXPECT_EQ(job.Log().Entries().size(), 1u); // a grew, its middle moved by 0.5 mm of 14: not moved
    }
    {
        // b comes back of its size but 3 mm along x: named as moved, by 3 mm of its 14.1 mm.
        const auto a2 = Plane(10, "", 0), b2 = Plane(10, "", 23), c2 = Plane(10, "", 40);
        CCadJob job(CString("x.igs"));
        CheckFacesReadBack(job, {a.get(), b.get(), c.get()}, {a2.get(), b2.get(), c2.get()});
        const auto moved = Named(job, CADMSG_FACE_MOVED_READ_BACK);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].count, 21);
        EXPECT_TRUE(Named(job).empty());
    }
    {
        // c comes back far away, like no face written: named as moved all the same.
        const auto a2 = Plane(10, "", 0), b2 = Plane(10, "", 20), c2 = Plane(10, "", 20040);
        CCadJob job(CString("x.stp"));
        CheckFacesReadBack(job, {a.get(), b.get(), c.get()}, {a2.get(), b2.get(), c2.get()});
        const auto moved = Named(job, CADMSG_FACE_MOVED_READ_BACK);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_GT(moved[0].count, 100000);
    }
    {
        // b and c both come back far away, in the other order: each pairs with the one its mesh
        // is like (c2 is c's size, not b's), so both are named as moved and neither as grown.
        const auto a2 = Plane(10, "", 0), c2 = Plane(5, "", 20040), b2 = Plane(10, "", 20020);
        const auto c5 = Plane(5, "face", 40);
        CCadJob job(CString("x.stp"));
        CheckFacesReadBack(job, {a.get(), b.get(), c5.get()}, {a2.get(), c2.get(), b2.get()});
        EXPECT_EQ(Named(job, CADMSG_FACE_MOVED_READ_BACK).size(), 2u);
        EXPECT_TRUE(Named(job).empty());
    }
}

TEST(ExportReadBackCheck, CountsTheFacesReadBackBeyondThoseWritten)
{
    const auto a = Plane(10, "a"), a2 = Plane(10, "a"), extra = Plane(10, "b", 20), more = Plane(10, "c", 40);
    CCadJob job(CString("x.vda"));
    CheckFacesReadBack(job, {a.get()}, {a2.get(), extra.get(), more.get()});
    const auto entries = job.Log().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, CADMSG_EXTRA_FACES_READ_BACK);
    EXPECT_EQ(entries[0].count, 2);
    EXPECT_EQ(entries[0].total, 1);
}

TEST(ExportReadBackCheck, CountsTheFacesNotBuiltAgainAndComparesNone)
{
    const auto a = Plane(10, "a"), b = Plane(10, "b");
    const auto a2 = Plane(20, "FAC1");
    CCadJob job(CString("x.vda"));
    CheckFacesReadBack(job, {a.get(), b.get()}, {a2.get()});
    job.ReportDropped();
    EXPECT_TRUE(Named(job).empty()); // the one back is like neither: lost as well
    const auto entries = job.Log().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, CADMSG_DROPPED);
    EXPECT_EQ(entries[0].count, 1);
    EXPECT_EQ(entries[0].total, 2);
}
