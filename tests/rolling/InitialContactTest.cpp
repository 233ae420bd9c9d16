// The initial contact on stand-in surfaces (testsupport/ContactSurfaces.h): a revolved bar as
// the incoming product, a flat band on the roll as the tool segment, whose contact angle has a
// closed form.

#include "PlanFixtures.h"
#include "geometry/mesh/Trirep.h"
#include "rolling/ExternalMesh.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/ContactSurfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>

using namespace plantest;

namespace {

const testsupport::SContactStandIns kStandIns;
constexpr double kR = 185.0; // the stand-ins' roll: outer diameter 370
constexpr double kL1 = 50.0; // length of position 1 of the incoming product

double ClosedFormContact() { return kStandIns.ClosedFormContact(kL1); }

// Three rounds whose first one has radius 30 on the stock (which carries 1.25 times the area):
// the stock's largest half height 30 gives bite angle 0.5779 and 10 steps, and stays so when
// its derived values are brought up to date.
std::vector<SPositionSpec> ContactPositions()
{
    std::vector<SPositionSpec> p = ThreeRounds();
    p[0].area = std::numbers::pi * 30.0 * 30.0 / 1.25;
    return p;
}

struct SContactPlan {
    std::unique_ptr<CKaliberplan> plan;

    explicit SContactPlan(double bandOffset = 0.0, const std::vector<SPositionSpec>& positions = ContactPositions())
        : plan(BuildPlan(1, positions))
    {
        STDData rolls = plan->GetRollDimensions()->GetData();
        rolls.outer_diameter = 2 * kR;
        plan->GetRollDimensions()->SetDataDirect(rolls);
        testsupport::CacheStandIns(*plan, kStandIns, bandOffset);
        plan->SetToolsBuilt(true);
    }
    const SICData& Result() const { return plan->GetProduct(1)->GetInitialContact(); }
};

} // namespace

TEST(InitialContact, BracketOfTheBiteAngle)
{
    const SContactBracket b = ContactBracket(185.0, 30.0);
    ASSERT_TRUE(b.valid);
    EXPECT_NEAR(b.alpha, std::acos(155.0 / 185.0), 1e-15);
    EXPECT_NEAR(b.alpha, 0.5779, 1e-3);
    EXPECT_EQ(b.levels, 10);

    struct SCase {
        double R, D;
        bool valid;
        double alpha;
        int levels;
        const char* why;
    };
    const SCase cases[] = {
        {185.0, 0.0, true, 0.0, 1, "no height: alpha 0, one step (not the log of 0)"},
        {185.0, 1e-8, true, std::acos(1.0 - 1e-8 / 185.0), 1, "alpha below 0.001: one step"},
        {185.0, 500.0, true, std::numbers::pi, 12, "a height beyond the roll: the cosine held to -1"},
        {0.0, 30.0, false, 0.0, 0, "no roll"},
        {-5.0, 30.0, false, 0.0, 0, "a negative radius"},
        {NAN, 30.0, false, 0.0, 0, "radius not a number"},
        {185.0, INFINITY, false, 0.0, 0, "height not finite"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const SContactBracket r = ContactBracket(c.R, c.D);
        EXPECT_EQ(r.valid, c.valid);
        if (c.valid) {
            EXPECT_NEAR(r.alpha, c.alpha, 1e-12);
            EXPECT_EQ(r.levels, c.levels);
        }
    }
}

TEST(InitialContact, BandMeetsTheBarWhereTheClosedFormSays)
{
    SContactPlan p;
    p.plan->CalcInitialContact();
    const SICData& r = p.Result();
    EXPECT_NEAR(r.contact_segment_angle, ClosedFormContact(), 0.002);
    EXPECT_EQ(r.contact_roll_radius, kR);
    EXPECT_NEAR(r.front_stop, r.contact_segment_angle * kR - kL1, 1e-9);
    EXPECT_NEAR(r.back_stop, r.front_stop + 130.0, 1e-9);
    // The contact in the band's own parameters: inside it, off the dropped first column.
    EXPECT_GE(r.contact_point_a.x, 1.0 - 1e-9);
    EXPECT_LE(r.contact_point_a.x, 6.0 + 1e-9);
    EXPECT_GE(r.contact_point_a.y, -1e-9);
    EXPECT_LE(r.contact_point_a.y, 1.0 + 1e-9);
    EXPECT_EQ(r.contact_point_a, r.contact_point_b);
    // Neither surface keeps the contact meshes.
    EXPECT_EQ(p.plan->GetProduct(0)->GetCachedGeometry(CACHE_UPPER_PRODUCT)->GetTrirepGeo(), nullptr);
    EXPECT_EQ(p.plan->GetProduct(1)->GetCachedGeometry(CACHE_UPPER_GROOVE)->GetTrirepGeo(), nullptr);
    // The stock product has no record of its own to change.
    EXPECT_EQ(p.plan->GetProduct(0)->GetInitialContact().contact_roll_radius, 0.0);
}

TEST(InitialContact, ANeverTouchingPassGetsAngleZeroAndTheLastShift)
{
    SContactPlan p(100.0); // the band lies beside the bar
    p.plan->CalcInitialContact();
    const SICData& r = p.Result();
    EXPECT_EQ(r.contact_segment_angle, 0.0);
    const double alpha = std::acos(155.0 / 185.0);
    const double last = alpha / 2048.0; // halved from alpha / 2 at each of the 10 steps
    EXPECT_NEAR(r.front_stop, last * kR - kL1, 1e-9);
    EXPECT_NEAR(r.back_stop, r.front_stop + 130.0, 1e-9);
    EXPECT_EQ(r.contact_point_a, CVertex(0, 1, 0));
}

TEST(InitialContact, NothingWithoutToolsOrSurfaces)
{
    {
        SContactPlan p;
        p.plan->SetToolsBuilt(false);
        p.plan->CalcInitialContact();
        EXPECT_EQ(p.Result().contact_roll_radius, 0.0);
    }
    {
        // Two positions are too few for a groove, so the dropped tool surfaces stay missing.
        SContactPlan p(0.0, {ContactPositions()[0], ContactPositions()[1]});
        p.plan->GetProduct(1)->SetCachedGeometry(CACHE_UPPER_GROOVE, nullptr);
        p.plan->GetProduct(1)->SetCachedGeometry(CACHE_LOWER_GROOVE, nullptr);
        p.plan->SetToolsBuilt(true);
        p.plan->CalcInitialContact();
        EXPECT_EQ(p.plan->GetProduct(1)->GetCachedGeometry(CACHE_UPPER_GROOVE), nullptr);
        EXPECT_EQ(p.Result().contact_roll_radius, 0.0) << "no tool surface: the pass is skipped";
    }
    {
        SContactPlan p;
        STDData rolls = p.plan->GetRollDimensions()->GetData();
        rolls.outer_diameter = 0.0;
        p.plan->GetRollDimensions()->SetDataDirect(rolls);
        p.plan->CalcInitialContact();
        EXPECT_EQ(p.Result().contact_roll_radius, 0.0) << "no roll";
    }
}

TEST(InitialContact, MissingSurfacesAreBuiltFirstAndCachedOnesKept)
{
    // An edit dropped the surfaces the contact does not measure: the stock's groove and the
    // pass's product sides. They are built again; the cached stand-ins it measures stay.
    SContactPlan p;
    CWalzprodukt& stock = *p.plan->GetProduct(0);
    CWalzprodukt& pass = *p.plan->GetProduct(1);
    for (unsigned side : {4u, 8u}) {
        stock.SetCachedGeometry(CACHE_GROOVE | side, nullptr);
        pass.SetCachedGeometry(CACHE_PRODUCT | side, nullptr);
    }
    const CGeo* bar = stock.GetCachedGeometry(CACHE_UPPER_PRODUCT);
    const CGeo* band = pass.GetCachedGeometry(CACHE_UPPER_GROOVE);
    const CGeo* lowerBand = pass.GetCachedGeometry(CACHE_LOWER_GROOVE);
    p.plan->CalcInitialContact();
    for (unsigned side : {4u, 8u}) {
        SCOPED_TRACE(side);
        EXPECT_NE(stock.GetCachedGeometry(CACHE_GROOVE | side), nullptr) << "groove built";
        EXPECT_NE(pass.GetCachedGeometry(CACHE_PRODUCT | side), nullptr) << "product side built";
    }
    EXPECT_EQ(stock.GetCachedGeometry(CACHE_UPPER_PRODUCT), bar);
    EXPECT_EQ(pass.GetCachedGeometry(CACHE_UPPER_GROOVE), band);
    EXPECT_EQ(pass.GetCachedGeometry(CACHE_LOWER_GROOVE), lowerBand);
    EXPECT_NEAR(p.Result().contact_segment_angle, ClosedFormContact(), 0.002);

    // The measured tool surface itself dropped: the pass is no longer skipped but measured on
    // the groove built from its sections.
    SContactPlan q;
    q.plan->GetProduct(1)->SetCachedGeometry(CACHE_UPPER_GROOVE, nullptr);
    q.plan->GetProduct(1)->SetCachedGeometry(CACHE_LOWER_GROOVE, nullptr);
    q.plan->CalcInitialContact();
    EXPECT_NE(q.plan->GetProduct(1)->GetCachedGeometry(CACHE_UPPER_GROOVE), nullptr);
    EXPECT_EQ(q.Result().contact_roll_radius, kR);
}

TEST(InitialContact, AGapBeyondAHundredCountsAsNone)
{
    SContactPlan zero;
    zero.plan->CalcInitialContact();
    SContactPlan wide;
    SICData ic = wide.plan->GetProduct(1)->GetInitialContact();
    ic.extra_gap = 150.0;
    wide.plan->GetProduct(1)->SetInitialContact(ic);
    wide.plan->SetToolsBuilt(true);
    wide.plan->CalcInitialContact();
    EXPECT_EQ(wide.Result().contact_segment_angle, zero.Result().contact_segment_angle);
    EXPECT_EQ(wide.Result().front_stop, zero.Result().front_stop);
    EXPECT_EQ(wide.Result().extra_gap, 150.0) << "the user's value stays";
}

TEST(InitialContact, ResetGivesEveryPassItsStartingStop)
{
    SContactPlan p;
    SICData ic = p.plan->GetProduct(1)->GetInitialContact();
    ic.use_external_geometry = 1;
    ic.external_geometry_file = CString("/tmp/x.stl");
    ic.extra_angle = 0.1;
    p.plan->GetProduct(1)->SetInitialContact(ic);
    p.plan->SetToolsBuilt(true);
    p.plan->CalcInitialContact();
    p.plan->ResetInitialContact();
    const SICData& r = p.Result();
    EXPECT_EQ(r.front_stop, -50.0);
    EXPECT_EQ(r.back_stop, 0.0);
    EXPECT_EQ(r.contact_segment_angle, 0.0);
    EXPECT_EQ(r.extra_angle, 0.0);
    EXPECT_EQ(r.use_external_geometry, 0);
    EXPECT_EQ(r.external_geometry_file, CString());
    EXPECT_EQ(r.contact_point_a, CVertex(0, 0, 0));
    EXPECT_EQ(r.reserved_int, 4);
}

TEST(InitialContact, AnOutsideMeshReplacesTheProductOnlyWhenReadable)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tolmir_contact_outside.stl";
    std::ofstream(file) << "solid x\nendsolid x\n";
    int calls = 0;
    enum class EHook { emptyMesh, throws } mode = EHook::emptyMesh;
    SetExternalMeshReader([&](const CString&) -> std::unique_ptr<CTrirep> {
        ++calls;
        if (mode == EHook::throws)
            throw std::runtime_error("damaged file");
        return std::make_unique<CTrirep>(); // nothing to touch
    });
    const auto run = [&](const std::string& path) {
        SContactPlan p;
        SICData ic = p.plan->GetProduct(1)->GetInitialContact();
        ic.use_external_geometry = 1;
        ic.external_geometry_file = CString(path);
        p.plan->GetProduct(1)->SetInitialContact(ic);
        p.plan->SetToolsBuilt(true);
        p.plan->CalcInitialContact();
        return p.Result().contact_segment_angle;
    };
    const double own = ClosedFormContact();

    EXPECT_EQ(run(file.string()), 0.0) << "the empty outside mesh replaced the bar";
    EXPECT_EQ(calls, 1);
    mode = EHook::throws;
    EXPECT_NEAR(run(file.string()), own, 0.002) << "a reader that throws leaves the bar";
    EXPECT_EQ(calls, 2);
    EXPECT_NEAR(run(file.parent_path().string()), own, 0.002) << "a folder is never read";
    EXPECT_EQ(calls, 2);
    SetExternalMeshReader(nullptr);
    EXPECT_NEAR(run(file.string()), own, 0.002) << "no reader installed";
    std::filesystem::remove(file);
}
