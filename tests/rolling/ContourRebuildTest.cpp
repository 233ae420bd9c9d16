#include "ContourFixtures.h"
#include "PlanFixtures.h"

#include "foundation/Output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace contourtest;
using namespace plantest;

bool SameRecord(const SCSData& a, const SCSData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class OutputLines {
public:
    OutputLines()
    {
        SetOutputCallback([this](std::int32_t channel, const CString& text) {
            lines.push_back(std::to_string(channel) + ": " + text.ToUtf8());
        });
    }
    ~OutputLines() { SetOutputCallback({}); }
    std::vector<std::string> lines;
};

// A radius that leaves no shape: the old record comes back, built again, and the radius's
// retry code is the result, logged, with nothing sent.
TEST(ContourRebuild, RollbackCodes)
{
    struct Case {
        const char* why;
        std::uint32_t type;
        void (*edit)(SCSData&);
        int result;
    };
    const Case cases[] = {
        {"top radius beyond the square's half edge", 0x2, [](SCSData& d) { d.top_radius_set = 1, d.top_radius = 80.0; }, 3},
        {"side radius beyond the square's half edge", 0x2, [](SCSData& d) { d.side_radius_set = 1, d.side_radius = 80.0; }, 4},
        {"diagonal radius beyond the flat square's half edge", 0x4,
         [](SCSData& d) { d.diagonal_radius_set = 1, d.diagonal_radius = 80.0; }, 5},
        {"a top radius that fits", 0x2, [](SCSData& d) { d.top_radius_set = 1, d.top_radius = 3.0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto plan = BuildPlan(1, {{c.type, 400.0, 0.0}});
        CRecordingOwner owner;
        owner.plan = plan.get();
        plan->SetOwner(&owner);
        CQuerschnitt* s = plan->GetPosition(0, 0)->GetQuerschnitt();
        s->UpdateProductContour();
        const SCSData before = s->GetCSdata();
        SCSData edited = before;
        c.edit(edited);
        OutputLines output;
        EXPECT_EQ(s->SetCSdata(edited, 1), c.result);
        const SCSData& after = s->GetCSdata();
        ExpectFiniteRecord(after);
        if (c.result == 0) {
            EXPECT_FALSE(owner.calls.empty());
            EXPECT_TRUE(output.lines.empty());
            continue;
        }
        EXPECT_EQ(after.product_valid, 1);
        EXPECT_TRUE(SameRecord(after, before)) << "the old record, built again";
        EXPECT_TRUE(owner.calls.empty()) << "nothing is sent";
        EXPECT_EQ(output.lines, std::vector<std::string>{"11: SetCSdata error code: " + std::to_string(c.result)});
    }
}

// A rebuild without a retry code (here a new area that the set corner radius does not fit)
// used to keep the old record but still send the edit's hints and report it applied: now
// it reports "unchanged" and sends nothing.
TEST(ContourRebuild, FailedRebuildWithoutRetryCodeSendsNothing)
{
    auto plan = BuildPlan(1, {{0x4, 400.0, 0.0}});
    CRecordingOwner owner;
    owner.plan = plan.get();
    plan->SetOwner(&owner);
    CQuerschnitt* s = plan->GetPosition(0, 0)->GetQuerschnitt();
    SCSData d = s->GetCSdata();
    d.diagonal_radius_set = 1;
    d.diagonal_radius = 6.0;
    ASSERT_EQ(s->SetCSdata(d, 1), 0);
    s->UpdateProductContour();
    ASSERT_EQ(s->GetCSdata().product_valid, 1);
    const SCSData before = s->GetCSdata();
    owner.calls.clear();
    d = before;
    d.target_area = 60.0;
    OutputLines output;
    EXPECT_EQ(s->SetCSdata(d, 1), 1);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(output.lines.empty());
    EXPECT_TRUE(SameRecord(s->GetCSdata(), before));
    EXPECT_EQ(s->GetCSdata().product_valid, 1);
}

} // namespace
