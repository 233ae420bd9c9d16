/*
 * Checks the stock a rolling plan starts from and the table of reduction limits between section
 * shapes. The stock tests cover sizes, areas and weight derived from its data, the rules and owner
 * hints of SetData, and records read in several document versions. Record tests build the bytes by
 * hand, read them through a CArchive and check that none are left over, which would reveal a wrong
 * layout. Limits are looked up by a key made from two shapes, and their records are checked as
 * well.
 */
#include "rolling/Ausgangsmaterial.h"

#include "PlanFixtures.h"
#include "RecordBytes.h"
#include "platform/Archive.h"
#include "rolling/Grenzabnahme.h"
#include "rolling/SectionFormulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace plantest;

namespace {

TEST(Ausgangsmaterial, DefaultStockSizesAreasAndWeight)
{
    CAusgangsmaterial stock;
    EXPECT_EQ(stock.GetData().fill_factor, 0.9816825);
    EXPECT_EQ(stock.GetData().size, 0.0);
    stock.LoadDefaults();
    EXPECT_NEAR(stock.GetSize(1, 0), 50.55, 1e-12);
    // The nominal size is 50 here: pi / 4 * 50 * 50 = 1963.50.
    EXPECT_NEAR(stock.AreaOfSize(stock.GetSize(0, 0)), 1963.50, 0.005);
    EXPECT_NEAR(stock.GetData().weight_per_metre, 15.41, 0.005);
    EXPECT_NEAR(stock.GetSize(3, 0), 50.55 / 1.015, 1e-12);
    // Size 3 is size 1 divided by the expansion factor 1.015, about 49.803. Size 2 multiplies that
    // by 1.015 less the whole shrinkage of 0.0015, giving about 50.475.
    EXPECT_NEAR(stock.GetSize(2, 0), (1.015 - 0.0015) * 50.55 / 1.015, 1e-12);
    // An unknown size selector gives 0.
    EXPECT_EQ(stock.GetSize(9, 0), 0.0);

    SRMData square = stock.GetData();
    square.shape = SECTION_SQUARE;
    stock.SetDataDirect(square);
    // A square's area uses the fill factor: 0.9816825 * 50 * 50 = 2454.21.
    EXPECT_NEAR(stock.AreaOfSize(50.0), 2454.21, 0.005);
}

TEST(Ausgangsmaterial, ShrinkageIsSpreadOverThePasses)
{
    CAusgangsmaterial loose;
    loose.LoadDefaults();
    const double r = 50.55 / 1.015;
    EXPECT_NEAR(loose.GetSize(4, 1), r * (1.015 - 0.0015), 1e-12) << "one pass without a plan";
    CKaliberplan empty; // no passes yet: counted as one
    loose.SetPlan(&empty);
    EXPECT_TRUE(std::isfinite(loose.GetSize(4, 1)));
    EXPECT_NEAR(loose.GetSize(4, 1), r * (1.015 - 0.0015), 1e-12);
    auto plan = BuildPlan(3, ThreeRounds());
    // After two of three passes, two thirds of the shrinkage is taken off: 1.015 - 0.001 = 1.014,
    // times 49.803 gives about 50.50.
    EXPECT_NEAR(plan->GetStock()->GetSize(4, 2), r * (1.015 - 2 * 0.0015 / 3), 1e-12);
}

TEST(Ausgangsmaterial, ProductData)
{
    auto plan = BuildPlan(1, ThreeRounds());
    SCSData d;
    plan->GetStock()->GetProductData(d, 3);
    EXPECT_EQ(d.type, static_cast<std::uint32_t>(SECTION_ROUND));
    EXPECT_EQ(d.ratio, 1.0);
    EXPECT_EQ(d.flash_corner_radius_front, 5.0);
    EXPECT_EQ(d.leading_groove_depth, 1.0);
    // The 3 selects the same size in both calls, so the target area is that of a circle with this
    // diameter.
    const double size = plan->GetStock()->GetSize(3, 0);
    EXPECT_NEAR(d.target_area, std::numbers::pi / 4 * size * size, 1e-9);
}

TEST(Ausgangsmaterial, SetData)
{
    auto plan = BuildPlan(1, ThreeRounds());
    CRecordingOwner owner;
    plan->SetOwner(&owner);
    CAusgangsmaterial& stock = *plan->GetStock();
    const SRMData before = stock.GetData();

    SRMData n = before;
    EXPECT_EQ(stock.SetData(n), 0) << "nothing changed";
    n.size = 60.0;
    // Equal values are already refused; the shrinkage must be strictly smaller.
    n.thermal_shrinkage = n.thermal_expansion;
    EXPECT_EQ(stock.SetData(n), 0) << "shrinkage not below expansion";
    n.thermal_shrinkage = 0.001;
    n.oxide_layer = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(stock.SetData(n), 0) << "not finite";
    // The refused calls must leave no trace, neither in the data, compared byte for byte, nor as a
    // hint to the owner.
    EXPECT_EQ(std::memcmp(&stock.GetData(), &before, sizeof before), 0);
    EXPECT_TRUE(owner.calls.empty());

    n = before;
    n.density = 7000.0;
    n.weight_per_metre = 1.0; // recomputed anyway
    // Filled first, so that a cache freed by SetData would show up in Freed.
    FillCaches(*plan);
    EXPECT_EQ(stock.SetData(n), 1);
    EXPECT_EQ(Freed(*plan), std::vector<std::string>(2, "")) << "no cache depends on the density";
    // The weight passed in is ignored: 1963.495 * 7000 * 1e-6 is about 13.74.
    EXPECT_NEAR(stock.GetData().weight_per_metre, 1963.495 * 7000.0 * 1e-6, 1e-3);
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_VALUES, -1, -1}}));

    owner.calls.clear();
    n.density = 7100.0;
    n.thermal_expansion = 0.02;
    EXPECT_EQ(stock.SetData(n), 1);
    ASSERT_FALSE(owner.calls.empty());
    EXPECT_EQ(owner.calls.front(), (SHintCall{CP_VALUES, -1, -1}));
    // A new expansion also changes the stock's shape for the owner. The values hint comes first
    // and the shape hint last; what lies between is left open.
    EXPECT_EQ(owner.calls.back(), (SHintCall{CP_STOCK_SHAPE, -1, -1}));
}

// A stock record in the layout read when no document version is set: class header, a 32-bit
// number, the shape, then size, expansion, shrinkage, oxide layer, density and fill factor, and 80
// reserved bytes.
ArchiveBytes Stock282()
{
    ArchiveBytes b;
    b.newClass("CAusgangsmaterial").u32(1).u8(2);
    for (double v : {40.0, 0.02, 0.002, 0.25, 7800.0, 0.95})
        F64(b, v);
    // Rising values make a shifted read visible: the last reserved byte must be 79.
    for (int i = 0; i < 80; ++i)
        b.u8(static_cast<std::uint8_t>(i));
    return b;
}

TEST(Ausgangsmaterial, RecordAt282)
{
    const ArchiveBytes expected = Stock282();
    CArchive in{std::span<const std::uint8_t>(expected.bytes)};
    const auto stock = in.ReadOwnedObjectAs<CAusgangsmaterial>();
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    const SRMData& d = stock->GetData();
    EXPECT_EQ(d.shape, 2);
    EXPECT_EQ(d.size, 40.0);
    EXPECT_EQ(d.thermal_expansion, 0.02);
    EXPECT_EQ(d.thermal_shrinkage, 0.002);
    EXPECT_EQ(d.oxide_layer, 0.25);
    EXPECT_EQ(d.density, 7800.0);
    EXPECT_EQ(d.fill_factor, 0.95);
    EXPECT_EQ(d.reserved[79], 79) << "the reserved block is kept";
    // The weight is not in the record but computed after loading: 0.95 * 40 * 40 * 7800 * 1e-6 =
    // 11.856.
    EXPECT_NEAR(d.weight_per_metre, 0.95 * 1600 * 7800 * 1e-6, 1e-12);
    CArchive out;
    out.WriteObject(stock.get());
    EXPECT_EQ(out.GetData(), expected.bytes);
    // The class header takes 6 bytes plus the 17 letters of the name. The body is 4 + 1 + 6 * 8 +
    // 80 = 133 bytes.
    EXPECT_EQ(expected.bytes.size() - (6 + 17), 133u);
}

TEST(Ausgangsmaterial, RecordAt273)
{
    ArchiveBytes b;
    // This older layout has no leading number, fill factor or reserved block. The missing fill
    // factor becomes 0.968264.
    b.newClass("CAusgangsmaterial").u8(4);
    for (double v : {40.0, 0.02, 0.002, 0.25, 7800.0})
        F64(b, v);
    CArchive in{std::span<const std::uint8_t>(b.bytes)};
    // Must come before the read, since the version decides which layout is expected.
    in.SetDocumentVersion(273);
    const auto stock = in.ReadOwnedObjectAs<CAusgangsmaterial>();
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_EQ(stock->GetData().shape, 4);
    EXPECT_EQ(stock->GetData().size, 40.0);
    EXPECT_EQ(stock->GetData().density, 7800.0);
    EXPECT_EQ(stock->GetData().fill_factor, 0.968264);
    EXPECT_NEAR(stock->GetData().weight_per_metre, 0.968264 * 1600 * 7800 * 1e-6, 1e-12);
}

// Before 259 the stock carries an old section. Old code 8 is a round section whose type word
// reads 0x21: the shape code 1 gives the diameter, not the square formula.
TEST(Ausgangsmaterial, RecordAt258TakesShapeAndSizeFromTheSection)
{
    struct SCase {
        std::uint8_t oldCode;
        const char* cls;
        std::uint8_t shape;
        double size;
    };
    // The area of a circle 50 across. A square with the fill factor 0.968264 needs a side of about
    // 45.03 for the same area.
    const double area = 1963.4954084936207;
    const SCase cases[] = {
        {8, "CKreis", 1, DiameterFromArea(area, 0.0)},
        {0, "CKreis", 1, DiameterFromArea(area, 0.0)},
        {1, "CQuadrat", 2, std::sqrt(area / 0.968264)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.cls);
        ArchiveBytes b;
        b.newClass("CAusgangsmaterial");
        for (double v : {0.02, 0.002, 0.25, 7800.0})
            F64(b, v);
        // The byte 1 says that a section object follows; its own class header and old code come
        // next.
        b.u8(1).newClass(c.cls).u8(c.oldCode);
        F64(F64(F64(b, 0.0), 0.0), area);
        if (c.shape == 1)
            F64(b, 0.0); // the old round record's draft angle
        CArchive in{std::span<const std::uint8_t>(b.bytes)};
        in.SetDocumentVersion(258);
        const auto stock = in.ReadOwnedObjectAs<CAusgangsmaterial>();
        EXPECT_EQ(in.GetBytesLeft(), 0u);
        EXPECT_EQ(stock->GetData().shape, c.shape);
        EXPECT_NEAR(stock->GetData().size, c.size, 1e-9);
        EXPECT_EQ(stock->GetData().thermal_expansion, 0.02);
    }
    ArchiveBytes without;
    without.newClass("CAusgangsmaterial");
    for (double v : {0.02, 0.002, 0.25, 7800.0})
        F64(without, v);
    // With 0 no section follows, so shape and size stay 0.
    without.u8(0);
    CArchive in{std::span<const std::uint8_t>(without.bytes)};
    in.SetDocumentVersion(258);
    const auto stock = in.ReadOwnedObjectAs<CAusgangsmaterial>();
    EXPECT_EQ(stock->GetData().shape, 0);
    EXPECT_EQ(stock->GetData().size, 0.0);
}

TEST(Ausgangsmaterial, DamagedRecordLeavesTheStock)
{
    const ArchiveBytes b = Stock282();
    CAusgangsmaterial stock;
    stock.LoadDefaults();
    const SRMData before = stock.GetData();
    // Serialize is called directly here, so the class header is cut off and the body alone is
    // passed.
    const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(b.bytes).subspan(6 + 17);
    // One byte short at the very end: the values before it can all be read, yet none of them may
    // reach the stock.
    CArchive in{body.first(body.size() - 1)};
    EXPECT_THROW(stock.Serialize(in), CArchiveException);
    EXPECT_EQ(std::memcmp(&stock.GetData(), &before, sizeof before), 0);
}

TEST(Grenzabnahme, BuiltInTable)
{
    CGrenzabnahme limits;
    EXPECT_EQ(limits.GetCount(), 49u);
    // The key holds the shape before in its high hex digit and the one after in its low digit. The
    // type word 0x21 contributes just its 1, so round to oval is 0x18.
    const SLimitRecord roundToOval = limits.Lookup(CGrenzabnahme::Key(0x21, SECTION_OVAL));
    EXPECT_EQ(roundToOval.key, 0x18);
    EXPECT_EQ(roundToOval.min_reduction, 0.0);
    EXPECT_EQ(roundToOval.max_reduction, 0.45);
    EXPECT_EQ(roundToOval.cost, 2);
    const SLimitRecord ovalToLens = limits.Lookup(CGrenzabnahme::Key(SECTION_OVAL, SECTION_LENS));
    EXPECT_EQ(ovalToLens.min_reduction, 0.001);
    EXPECT_EQ(ovalToLens.cost, 4);
    const SLimitRecord rhombToRect = limits.Lookup(CGrenzabnahme::Key(SECTION_RHOMB, SECTION_RECTANGLE));
    EXPECT_EQ(rhombToRect.max_reduction, 0.3);
    EXPECT_EQ(rhombToRect.cost, 5);
    // An unlisted pair gets a fallback that allows almost no reduction, not an error.
    const SLimitRecord missing = limits.Lookup(0x77);
    EXPECT_EQ(missing.min_reduction, 0.0);
    EXPECT_EQ(missing.max_reduction, 0.001);
    EXPECT_EQ(missing.cost, 0);
}

TEST(Grenzabnahme, RecordIsWrittenAscendingAndSkippedOnLoad)
{
    CGrenzabnahme limits;
    CArchive out;
    limits.Serialize(out);
    const std::vector<std::uint8_t>& bytes = out.GetData();
    // A 16-bit count, then 49 entries of 18 bytes: a 16-bit key and two doubles, the smallest and
    // largest reduction. The cost is not written.
    ASSERT_EQ(bytes.size(), 2u + 49u * 18u);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 49);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 0x11) << "round after round first";
    ArchiveBytes first;
    first.u16(0x11);
    F64(F64(first, 0.0), 0.05);
    EXPECT_TRUE(std::equal(first.bytes.begin(), first.bytes.end(), bytes.begin() + 2));

    ArchiveBytes other;
    // The entry has other limits for a known key, so a load that took it over would change the
    // lookup below.
    other.newClass("CGrenzabnahme").u16(1).u16(0x11);
    F64(F64(other, 0.5), 0.9);
    CArchive in{std::span<const std::uint8_t>(other.bytes)};
    const auto loaded = in.ReadOwnedObjectAs<CGrenzabnahme>();
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_EQ(loaded->Lookup(0x11).max_reduction, 0.05) << "the built-in table stays";
    ArchiveBytes short_;
    // Three entries are announced but the bytes end after the first key. Entries are skipped by
    // reading them, so this still throws.
    short_.newClass("CGrenzabnahme").u16(3).u16(0x11);
    CArchive in2{std::span<const std::uint8_t>(short_.bytes)};
    EXPECT_THROW(in2.ReadOwnedObjectAs<CGrenzabnahme>(), CArchiveException);
}

} // namespace
