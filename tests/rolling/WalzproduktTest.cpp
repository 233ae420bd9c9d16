/*
 * Checks a product, the ordered run of positions of one pass: what it caches and when it drops it,
 * its contact data, lengths, names and archive record. FilledProduct and Held work as a pair, the
 * first filling the slots and the second printing which are still filled, in the same order.
 * ProductRecord describes one product as bytes, while RecordPosition and SetContact build the same
 * product as an object, so their numbers must be kept equal. Several cases place the product in a
 * plan, since invalidation also marks the plan and pass number, labels and roll data come from
 * there. The last test follows single points through the placement matrices.
 */
#include "rolling/Walzprodukt.h"

#include "PlanFixtures.h"
#include "RecordBytes.h"
#include "platform/Archive.h"
#include "rolling/Fertigprodukt.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace plantest;

namespace {

// The product has neither plan nor positions. The caches can be filled and freed all the same,
// which keeps the invalidation cases free of other effects.
std::unique_ptr<CWalzprodukt> FilledProduct()
{
    auto product = std::make_unique<CWalzprodukt>();
    for (unsigned flags : {CACHE_UPPER_PRODUCT, CACHE_LOWER_PRODUCT, CACHE_UPPER_GROOVE, CACHE_LOWER_GROOVE,
                           CACHE_UPPER_DEVELOPED, CACHE_LOWER_DEVELOPED})
        product->SetCachedGeometry(flags, StandInSurface());
    // Every drawing is an object of its own, counted by CStandInDrawing, so a leak shows in
    // Living().
    for (int d = 0; d < PRODUCT_DRAWING_COUNT; ++d)
        product->SetDrawing(static_cast<ProductDrawing>(d), std::make_unique<CStandInDrawing>());
    return product;
}

// Gives six characters for the surface slots, a blank and one character for each drawing. "SSS-SS
// DD-D-D" means that surface slot 3 and the drawings 2 and 4 are gone.
std::string Held(const CWalzprodukt& p)
{
    std::string s;
    for (unsigned flags : {CACHE_UPPER_PRODUCT, CACHE_LOWER_PRODUCT, CACHE_UPPER_GROOVE, CACHE_LOWER_GROOVE,
                           CACHE_UPPER_DEVELOPED, CACHE_LOWER_DEVELOPED})
        s += p.GetCachedGeometry(flags) ? 'S' : '-';
    s += ' ';
    for (int d = 0; d < PRODUCT_DRAWING_COUNT; ++d)
        s += p.GetDrawing(static_cast<ProductDrawing>(d)) ? 'D' : '-';
    return s;
}

TEST(Walzprodukt, InvalidateCacheFreesOneSideOrOneSlot)
{
    struct SCase {
        unsigned flags;
        const char* held;
        const char* why;
    };
    // Exactly one of product and groove has to be named. A side bit alone frees nothing, and
    // neither do CACHE_PRODUCT and CACHE_GROOVE together, so a caller who wants both dropped needs
    // two calls.
    const SCase cases[] = {
        {CACHE_PRODUCT, "--SSSS --DDDD", "product side: slots 0, 1 and the two product drawings"},
        {CACHE_GROOVE, "SS---- DD----", "tool side: slots 2 to 5, tool and front-view drawings"},
        {CACHE_UPPER_PRODUCT, "-SSSSS --DDDD", "one product slot takes both product drawings"},
        {CACHE_LOWER_GROOVE | CACHE_FRONT, "SSS-SS DD-D-D", "zone bits are ignored; side 8 drawings"},
        {CACHE_UPPER_DEVELOPED, "SSSS-S DDD-D-", "second tool variant, side 4"},
        {CACHE_UPPER, "SSSSSS DDDDDD", "no slot: nothing"},
        {CACHE_PRODUCT | CACHE_GROOVE, "SSSSSS DDDDDD", "no slot: nothing"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // A new product for each case, because invalidation empties the slots for good.
        auto p = FilledProduct();
        p->SetDirty(0);
        p->InvalidateCache(c.flags);
        EXPECT_EQ(Held(*p), c.held);
    }
    // By now every product of the loop is destroyed, so both the drawings freed by the call and
    // those still held must be gone.
    EXPECT_EQ(CStandInDrawing::Living(), 0);
}

TEST(Walzprodukt, InvalidationResetsComputedContactAndMarksDirt)
{
    auto plan = BuildPlan(1, ThreeRounds());
    CWalzprodukt* p = plan->GetProduct(1);
    // extra_angle and extra_gap are entered by the user; front_stop and contact_point_a are
    // computed results. Invalidation may reset only the second group.
    SICData d = p->GetInitialContact();
    d.extra_angle = 0.5;
    d.extra_gap = 2.0;
    d.front_stop = 30.0;
    d.contact_point_a = CVertex(0.25, 0.5, 0.0);
    p->SetInitialContact(d);
    // The dirty bits are cleared after SetInitialContact, since the changed angle has just marked
    // both plan and product.
    plan->SetDirty(0);
    plan->SetToolsBuilt(true);
    p->SetDirty(0);
    p->InvalidateCache(CACHE_GROOVE);
    EXPECT_EQ(p->GetInitialContact().front_stop, 0.0);
    EXPECT_EQ(p->GetInitialContact().contact_point_a, CVertex(0, 0, 0));
    EXPECT_EQ(p->GetInitialContact().extra_angle, 0.5) << "user values stay";
    // Dropping the tool side marks the plan and leaves the product's own bits at 0; dropping the
    // product side below marks both.
    EXPECT_EQ(p->GetDirty(), 0u);
    EXPECT_EQ(plan->GetDirty(), DIRTY_TOOLS | DIRTY_GEOMETRY);
    EXPECT_FALSE(plan->GetToolsBuilt());
    p->InvalidateCache(CACHE_PRODUCT);
    EXPECT_EQ(p->GetDirty(), DIRTY_MASS_CURVES);
    // The plan's bits are not cleared between the two calls, so they add up and this value holds
    // the marks of both.
    EXPECT_EQ(plan->GetDirty(), DIRTY_TOOLS | DIRTY_GEOMETRY | DIRTY_PRODUCTS);
}

TEST(Walzprodukt, SetInitialContact)
{
    auto plan = BuildPlan(1, ThreeRounds());
    CWalzprodukt* p = plan->GetProduct(1);
    plan->SetDirty(0);
    p->SetDirty(0);
    // Result 1 stands for an unchanged record, 0 for a stored change, as with SetParams of a
    // position.
    EXPECT_EQ(p->SetInitialContact(p->GetInitialContact()), 1);
    SICData d = p->GetInitialContact();
    d.extra_gap = 1.5;
    EXPECT_EQ(p->SetInitialContact(d), 0);
    EXPECT_EQ(p->GetInitialContact().extra_gap, 1.5);
    EXPECT_EQ(plan->GetDirty(), 0u) << "the gap alone marks nothing";
    // The angle marks the tools and the geometry in plan and product, whereas the gap above was
    // stored without any mark.
    d.extra_angle = 0.1;
    EXPECT_EQ(p->SetInitialContact(d), 0);
    EXPECT_EQ(plan->GetDirty(), DIRTY_TOOLS | DIRTY_GEOMETRY);
    EXPECT_EQ(p->GetDirty(), DIRTY_TOOLS | DIRTY_GEOMETRY);
}

TEST(Walzprodukt, FindBestMatchTiesGoToTheHigherIndex)
{
    CWalzprodukt empty;
    auto probe = CWalzposition::CWalzpositionFromData(SRPParams{}, SectionRecord(SECTION_ROUND, 100.0));
    EXPECT_EQ(empty.FindBestMatch(*probe), -1);
    // All four positions are built from the same data, but the first is given length 0 instead of
    // the 1.0 of SRPParams.
    auto product = CWalzprodukt::CWalzproduktWithPositions(4, SRPParams{}, SectionRecord(SECTION_ROUND, 100.0));
    EXPECT_EQ(product->GetAt(0)->GetParams().length, 0.0) << "the first position is the starting face";
    // Positions 1, 2 and 3 fit the probe equally well, and the highest index wins.
    EXPECT_EQ(product->FindBestMatch(*probe), 3);
    SRPParams v = product->GetAt(3)->GetParams();
    // 30 against 1 lies far outside the 1 mm that the score forgives, so position 3 falls behind
    // and the tie is now settled at 2.
    v.length = 30.0;
    product->GetAt(3)->SetParams(v);
    EXPECT_EQ(product->FindBestMatch(*probe), 2);
}

TEST(Walzprodukt, Lengths)
{
    // A single position is only the starting face and has no length.
    auto one = CWalzprodukt::CWalzproduktWithPositions(1, SRPParams{}, SectionRecord(SECTION_ROUND, 100.0));
    EXPECT_EQ(one->TotalLength(), 0.0);
    SRPParams params;
    params.length = 20.0;
    params.impression_length = 25.0;
    auto p = CWalzprodukt::CWalzproduktWithPositions(4, params, SectionRecord(SECTION_ROUND, 100.0));
    // Position 0 adds nothing: 0 + 20 + 20 + 20 = 60. Up to index 2 this gives 40, and an index
    // beyond the end gives the full length. The impression lengths add up in the same way, 2 x 25
    // = 50.
    EXPECT_EQ(p->TotalLength(), 60.0);
    EXPECT_EQ(p->LengthUpTo(0), 0.0);
    EXPECT_EQ(p->LengthUpTo(2), 40.0);
    EXPECT_EQ(p->LengthUpTo(10), 60.0);
    EXPECT_EQ(p->ImpressionLengthUpTo(2), 50.0);
}

TEST(Walzprodukt, CopyKeepsUserContactAndCachesOfTheSource)
{
    auto source = FilledProduct();
    SICData d;
    d.extra_angle = 0.5;
    d.extra_gap = 1.0;
    d.use_external_geometry = 1;
    d.external_geometry_file = CString("pass.stl");
    d.front_stop = 12.0;
    source->SetInitialContact(d);
    const auto emptyCopy = CWalzprodukt::CWalzproduktCopy(*source);
    EXPECT_EQ(emptyCopy->GetInitialContact().front_stop, 12.0) << "no position added: all kept";
    source->AddPosition(CWalzposition::CWalzpositionFromData(SRPParams{}, SectionRecord(SECTION_ROUND, 100.0)));
    // Contact and caches are set again because adding a position drops computed values. The copy
    // adds the position on its own side, which is why it ends with front_stop 0 while the user's
    // values are kept.
    source->SetInitialContact(d);
    for (unsigned flags : {CACHE_UPPER_PRODUCT, CACHE_LOWER_GROOVE})
        source->SetCachedGeometry(flags, StandInSurface());
    source->SetDrawing(PRODUCT_DRAWING, std::make_unique<CStandInDrawing>());
    const auto copy = CWalzprodukt::CWalzproduktCopy(*source);
    EXPECT_EQ(copy->GetSize(), 1);
    EXPECT_EQ(copy->GetInitialContact().front_stop, 0.0);
    EXPECT_EQ(copy->GetInitialContact().extra_angle, 0.5);
    EXPECT_EQ(copy->GetInitialContact().external_geometry_file, CString("pass.stl"));
    EXPECT_EQ(Held(*copy), Held(*source));
    // The copy must hold surfaces of its own; a shared pointer value here would mean two products
    // owning one surface.
    EXPECT_NE(copy->GetCachedGeometry(CACHE_UPPER_PRODUCT), source->GetCachedGeometry(CACHE_UPPER_PRODUCT));
}

// Passes 1 to 4 of plans with 0, 2 and 3 pre-passes.
TEST(Walzprodukt, PassLabelsAndNames)
{
    struct SCase {
        std::uint16_t prePasses;
        std::vector<std::string> labels; // passes 0 to 4
    };
    // With 2 pre-passes, passes 1 and 2 share the number 1 and take the letters a and b; later
    // passes count on from there, so pass 3 is 3 - 2 + 1 = 2. With 0 pre-passes the label is the
    // pass number itself. Pass 0 is "0" in each case.
    const SCase cases[] = {
        {0, {"0", "1", "2", "3", "4"}},
        {2, {"0", "1a", "1b", "2", "3"}},
        {3, {"0", "1a", "1b", "1c", "2"}},
        {40, {"0", "1a", "1b", "1c", "1"}}, // from a file: no letter after "c"
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.prePasses);
        // The plan has 4 passes, so pass 4 is the finished product. FormatPassName still gives it
        // a number; only FormatName has a separate wording for it.
        auto plan = BuildPlan(4, ThreeRounds());
        plan->SetPrePassCount(c.prePasses);
        for (int pass = 0; pass <= 4; ++pass)
            EXPECT_EQ(plan->GetProduct(pass)->FormatPassName().ToUtf8(), c.labels[static_cast<std::size_t>(pass)]);
    }
    auto plan = BuildPlan(3, ThreeRounds());
    EXPECT_EQ(plan->GetProduct(0)->FormatName(false).ToUtf8(), "Billet");
    EXPECT_EQ(plan->GetProduct(2)->FormatName(false).ToUtf8(), "Pass 2");
    EXPECT_EQ(plan->GetProduct(2)->FormatName(true).ToUtf8(), "Pass 2");
    EXPECT_EQ(plan->GetProduct(3)->FormatName(false).ToUtf8(), "Finished Product");
    EXPECT_EQ(plan->GetProduct(3)->FormatName(true).ToUtf8(), "FP");
    EXPECT_EQ(plan->GetProduct(2)->FormatTitle().ToUtf8(), "Segment 2");
    // Without a plan there is no pass number, and the product is named like pass 0.
    EXPECT_EQ(CWalzprodukt().FormatName(false).ToUtf8(), "Billet");
}

TEST(Walzprodukt, SegmentIndexStopsAtTheFifth)
{
    auto plan = BuildPlan(7, ThreeRounds());
    STDData r = plan->GetRollDimensions()->GetData();
    r.segment_width[4] = 120.0;
    plan->GetRollDimensions()->SetDataDirect(r);
    // Pass 7 would be index 6, but the segments end at index 4, so later passes share the fifth.
    // Half of its 120 is 60. Pass 2 uses index 1 and is not affected by the change.
    EXPECT_EQ(plan->GetProduct(7)->GetSegmentIndex(), 4);
    EXPECT_EQ(plan->GetProduct(7)->GetHalfSegmentWidth(), 60.0);
    EXPECT_EQ(plan->GetProduct(2)->GetHalfSegmentWidth(), 40.0);
}

ArchiveBytes ProductRecord(const char* className, std::int32_t version, std::int32_t pass, std::int32_t segment,
                           const double rolls[6], bool inPlan = false)
{
    ArchiveBytes b;
    // Order of the record: class tag, 16-bit count, the positions, then the version. The version
    // comes after the positions, so these are read before the reader knows which version it has.
    b.newClass(className).u16(1).newClass("CWalzposition").newClass("CKreis");
    // A section in a plan writes the plan's flash size and leading-groove radius.
    if (inPlan)
        SectionFields(b, SECTION_ROUND, 100.0, 1.0, 3.0, 1000.0);
    else
        SectionFields(b, SECTION_ROUND, 100.0, 1.0);
    SPositionFields f;
    f.flashFront = 1.0;
    f.flashRear = 1.0;
    f.flashSet = 0;
    f.draftSet = 0;
    PositionFields(b, f);
    b.u32(static_cast<std::uint32_t>(version));
    // Only version 1 has anything behind the version number. The rolls are not touched before this
    // return, so a caller with another version may pass null.
    if (version != 1)
        return b;
    // The pass is counted with the billet as 0, while the segment is an index from 0: pass 2 goes
    // with segment 1.
    b.u32(static_cast<std::uint32_t>(pass)).u32(static_cast<std::uint32_t>(segment));
    for (int i = 0; i < 6; ++i)
        F64(b, rolls[i]);
    // The innermost call writes first, so the order is 0.5, 20, -15: the segment angle, the front
    // stop and the back stop of SetContact.
    F64(F64(F64(b, 0.5), 20.0), -15.0);
    return Zeros(b, 144);
}

// The object that matches ProductRecord. The flash radii are 1.0 here and their "set" marks stay
// off, as in the fields written there.
std::unique_ptr<CWalzposition> RecordPosition()
{
    SCSData d = SectionRecord(SECTION_ROUND, 100.0);
    d.ratio = 1.0;
    d.reduction = 0.2;
    d.flash_corner_radius_front = 1.0;
    d.flash_corner_radius_rear = 1.0;
    SRPParams v;
    v.length = 50.0;
    v.fillet_radius = 10.0;
    v.relative_motion = 0.05;
    v.impression_length = 48.0;
    v.roll_angle = 0.25;
    v.attack_angle = 0.125;
    v.volume = 15000.0;
    v.height_fillet_radius = 7.5;
    v.length_correction = 1.25;
    v.reduction_linked = 1;
    v.spread_table = 3;
    auto p = CWalzposition::CWalzpositionFromData(v, d);
    // The section data is written once more after construction, so the section holds exactly d,
    // whatever the construction derived from it.
    p->GetQuerschnitt()->OverwriteCSdata(d);
    return p;
}

// Starts from the present contact and changes three computed values. It has to run after the
// positions are in place, because adding them resets such values.
void SetContact(CWalzprodukt& p)
{
    SICData c = p.GetInitialContact();
    c.contact_segment_angle = 0.5;
    c.front_stop = 20.0;
    c.back_stop = -15.0;
    p.SetInitialContact(c);
}

TEST(Walzprodukt, RecordBytesWithoutAndWithAPlan)
{
    CWalzprodukt loose;
    loose.AddPosition(RecordPosition());
    SetContact(loose);
    // Without a plan there are no roll dimensions to take; the product writes pass 0, segment 0
    // and six ones.
    const double ones[6] = {1, 1, 1, 1, 1, 1};
    CArchive out;
    out.WriteObject(&loose);
    EXPECT_EQ(out.GetData(), ProductRecord("CWalzprodukt", 1, 0, 0, ones).bytes);

    auto plan = BuildPlan(2, ThreeRounds());
    auto product = std::make_unique<CWalzprodukt>();
    product->AddPosition(RecordPosition());
    // The raw pointer is taken before the move. The plan then owns the same object, so the pointer
    // stays usable as long as the plan keeps this product.
    CWalzprodukt* inPlan = product.get();
    plan->ReplaceFinishedProduct(2, std::move(product));
    SetContact(*inPlan);
    const double rolls[6] = {80.0, 90.0, 3.0, 370.0, 240.0, 3.0}; // segment 2, angle in degrees
    CArchive out2;
    out2.WriteObject(inPlan);
    const ArchiveBytes expected = ProductRecord("CWalzprodukt", 1, 2, 1, rolls, true);
    EXPECT_EQ(out2.GetData(), expected.bytes);

    CArchive in{std::span<const std::uint8_t>(expected.bytes)};
    const auto back = in.ReadOwnedObjectAs<CWalzprodukt>();
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_EQ(back->GetSize(), 1);
    EXPECT_EQ(back->GetInitialContact().front_stop, 20.0);
    EXPECT_EQ(back->GetInitialContact().back_stop, -15.0);
    // Reading must also set the way back from the position to its product.
    EXPECT_EQ(back->GetAt(0)->GetProduct(), back.get());
}

TEST(Walzprodukt, VersionZeroReadsOnlyThePositions)
{
    const ArchiveBytes b = ProductRecord("CWalzprodukt", 0, 0, 0, nullptr);
    CArchive in{std::span<const std::uint8_t>(b.bytes)};
    const auto p = in.ReadOwnedObjectAs<CWalzprodukt>();
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_EQ(p->GetSize(), 1);
    // The record ends after the version, so this 4 cannot come from the bytes; it is what the
    // contact holds without stored data.
    EXPECT_EQ(p->GetInitialContact().reserved_int, 4);
}

TEST(Walzprodukt, ElementsMustBePositions)
{
    ArchiveBytes nullElement;
    // Everything except the element is well formed, count and version included, so only the null
    // element can cause the exception.
    nullElement.newClass("CWalzprodukt").u16(1).nullObject().u32(0);
    ArchiveBytes otherElement;
    otherElement.newClass("CWalzprodukt").u16(1).newClass("CKreis");
    SectionFields(otherElement, SECTION_ROUND, 100.0, 1.0).u32(0);
    ArchiveBytes tooMany;
    // A 16-bit count of 0xFFFF announces a 32-bit count behind it. More than two thousand million
    // elements are claimed and no data follows; the reader has to end with its own exception and
    // not with a failed allocation.
    tooMany.newClass("CWalzprodukt").u16(0xFFFF).u32(0x7FFFFFFF);
    for (const auto& [why, bytes] : {std::pair{"null", nullElement.bytes}, std::pair{"a section", otherElement.bytes},
                                     std::pair{"a count beyond the data", tooMany.bytes}}) {
        SCOPED_TRACE(why);
        CArchive in{std::span<const std::uint8_t>(bytes)};
        EXPECT_THROW(in.ReadOwnedObjectAs<CWalzprodukt>(), CArchiveException);
    }
    // In place, a damaged record keeps the positions.
    CWalzprodukt p;
    p.AddPosition(RecordPosition());
    // Skips the class tag, 6 bytes and the 12 letters of CWalzprodukt, since Serialize expects the
    // content only.
    CArchive in{std::span<const std::uint8_t>(nullElement.bytes).subspan(6 + 12)};
    EXPECT_THROW(p.Serialize(in), CArchiveException);
    EXPECT_EQ(p.GetSize(), 1);
}

TEST(Fertigprodukt, RecordAddsTheColdByteAndThePassIndexIsN)
{
    CFertigprodukt fp;
    fp.AddPosition(RecordPosition());
    SetContact(fp);
    // A new finished product starts with 1. The test writes 0, so that a reader that ignored the
    // extra byte would be noticed.
    fp.SetColdDimensions(0);
    const double ones[6] = {1, 1, 1, 1, 1, 1};
    ArchiveBytes expected = ProductRecord("CFertigprodukt", 1, 0, 0, ones);
    expected.u8(0);
    CArchive out;
    out.WriteObject(&fp);
    EXPECT_EQ(out.GetData(), expected.bytes);
    CArchive in{std::span<const std::uint8_t>(expected.bytes)};
    const auto back = in.ReadOwnedObjectAs<CFertigprodukt>();
    EXPECT_EQ(back->GetColdDimensions(), 0);
    EXPECT_EQ(back->GetSize(), 1);
    EXPECT_EQ(CFertigprodukt().GetColdDimensions(), 1);

    auto plan = BuildPlan(3, ThreeRounds());
    // fp was never put into this plan. For a finished product the answer follows from its class,
    // so the index is no proof that the plan holds it; a plain product that is not in the plan
    // gives -1.
    EXPECT_EQ(plan->GetPassIndex(&fp), 3) << "any finished product is pass N";
    EXPECT_EQ(plan->GetPassIndex(plan->GetProduct(1)), 1);
    EXPECT_EQ(plan->GetPassIndex(&*back), 3);
    CWalzprodukt stray;
    EXPECT_EQ(plan->GetPassIndex(&stray), -1);
}

TEST(Fertigprodukt, ScaleLength)
{
    auto plan = BuildPlan(1, ThreeRounds());
    CWalzprodukt& fp = *plan->GetProduct(1);
    FillCaches(*plan);
    CFertigprodukt::ScaleLength(fp, 1.0 + 5e-7);
    EXPECT_EQ(Freed(*plan)[1], "") << "within 1e-6 of 1 nothing happens";
    // Read after the first call, which must have left the product alone.
    const double before = fp.GetAt(2)->GetParams().length;
    const double area = fp.GetSectionData(2).target_area;
    // Lengths grow with the factor and areas with its square, so a factor of 2 gives 4 times the
    // area. Doubling is exact in binary, which allows plain equality here.
    CFertigprodukt::ScaleLength(fp, 2.0);
    EXPECT_EQ(fp.GetAt(2)->GetParams().length, 2.0 * before);
    EXPECT_EQ(fp.GetSectionData(2).target_area, 4.0 * area);
    EXPECT_NE(Freed(*plan)[1], "") << "the contours and what hangs on them are dropped";
}

} // namespace

namespace {

TEST(SICPlacement, MirrorThenOffsetThenRotation)
{
    SICPlacement p;
    p.product_offset = CVertex(10.0, 0.0, 0.0);
    p.product_angle = std::numbers::pi / 2;
    p.tool_offset = CVertex(0.0, 5.0, 0.0);
    // The cosine of pi / 2 is not exactly 0 in a double, so the results are compared with a small
    // tolerance.
    const auto near = [](const CVertex& a, const CVertex& b) {
        return std::abs(a.x - b.x) < 1e-12 && std::abs(a.y - b.y) < 1e-12 && std::abs(a.z - b.z) < 1e-12;
    };
    // Product: a point on y turns to z about x, then moves by the offset.
    EXPECT_TRUE(near(p.GetMatrix(CACHE_UPPER_PRODUCT).ApplyToPoint(CVertex(0, 1, 0)), CVertex(10, 0, 1)));
    // Side 8 mirrors at y = 0 last, after offset and rotation.
    EXPECT_TRUE(near(p.GetMatrix(CACHE_LOWER_PRODUCT).ApplyToPoint(CVertex(0, 1, 0)), CVertex(10, 0, 1)));
    // The point before has y = 0 after the rotation and cannot show the mirroring. This one turns
    // to (0, -1, 0), moves to (10, -1, 0) and is mirrored to (10, 1, 0).
    EXPECT_TRUE(near(p.GetMatrix(CACHE_LOWER_PRODUCT).ApplyToPoint(CVertex(0, 0, 1)), CVertex(10, 1, 0)));
    EXPECT_TRUE(near(p.GetMatrix(CACHE_UPPER_GROOVE).ApplyToPoint(CVertex(1, 1, 1)), CVertex(1, 6, 1))) << "tool: offset only";
    // The offset comes first: 1 + 5 = 6, then the sign changes. Mirroring before the offset would
    // give y = 4.
    EXPECT_TRUE(near(p.GetMatrix(CACHE_LOWER_GROOVE).ApplyToPoint(CVertex(1, 1, 1)), CVertex(1, -6, 1)));
}

} // namespace
