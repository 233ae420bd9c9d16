/*
 * Checks the plan's archive record in both directions. Plans built in memory are stored, loaded
 * and stored again, and hand-built records of earlier layouts are loaded to see which values come
 * from the record and which stay as the constructor set them. The document version has to be set
 * before reading, because it selects the layout. The hand-built records come from OldPlanBytes, or
 * directly from CPlanArchive where a list entry itself must be wrong. Records that are cut short
 * or contradict themselves must end in a CArchiveException.
 */
#include "rolling/Kaliberplan.h"

#include "PlanArchive.h"
#include "PlanFixtures.h"
#include "platform/Archive.h"
#include "platform/ObArray.h"
#include "rolling/Fertigprodukt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <fstream>

using namespace plantest;

namespace {

// Uses a fresh archive for each call, so object and class numbering starts anew and two records of
// equal plans can be compared byte by byte.
std::vector<std::uint8_t> Store(const CKaliberplan& plan)
{
    CArchive out;
    out.WriteObject(&plan);
    return out.Detach();
}

// Reads one record under the given version; the default is the current layout.
std::unique_ptr<CKaliberplan> Load(const std::vector<std::uint8_t>& bytes, std::uint16_t version = 282)
{
    CArchive in{std::span<const std::uint8_t>(bytes)};
    in.SetDocumentVersion(version);
    auto plan = in.ReadOwnedObjectAs<CKaliberplan>();
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. Leftover bytes fail the test, but the plan is still returned.
    EXPECT_EQ(in.GetBytesLeft(), 0u) << "the record is read to its end";
    return plan;
}

// Hand-built archives also seed the plan reader's fuzz target: with TOLMIR_PLAN_SEED_DIR set,
// each is written there as <name> (two version bytes, then the record).
void Seed(const char* name, std::uint16_t version, const std::vector<std::uint8_t>& bytes)
{
    const char* dir = std::getenv("TOLMIR_PLAN_SEED_DIR");
    if (!dir)
        return;
    std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
    // Low byte first: version 282 is 0x011A and is written as 1A 01.
    const char head[2] = {static_cast<char>(version & 0xFF), static_cast<char>(version >> 8)};
    out.write(head, 2);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The options differ from the constructor's values (flag 1, count 2, no pre-passes, database 1),
// so an option that the record loses shows up as a default after loading.
std::unique_ptr<CKaliberplan> OptionsPlan()
{
    auto plan = BuildPlan(3, ThreeRounds());
    plan->SetFixedPassCountFlag(0);
    plan->SetFixedPassCount(4);
    plan->SetPrePassCount(3);
    plan->SetDatabase(0);
    plan->SetDirty(5);
    plan->SetToolsBuilt(true);
    return plan;
}

TEST(PlanRecord, RoundTripKeepsOptionsProductsAndColdFlag)
{
    for (std::uint8_t cold : {0, 1}) {
        SCOPED_TRACE(cold);
        auto plan = OptionsPlan();
        plan->SetColdDimensions(cold);
        const auto bytes = Store(*plan);
        Seed(cold ? "current_cold" : "current_warm", 282, bytes);
        const auto back = Load(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetFixedPassCountFlag(), 0);
        EXPECT_EQ(back->GetFixedPassCount(), 4);
        EXPECT_EQ(back->GetPrePassCount(), 3);
        EXPECT_EQ(back->GetDatabase(), 0);
        EXPECT_EQ(back->GetColdDimensions(), cold);
        // The plan was stored with dirty flags of 5; reading 27 shows that the value comes from
        // loading and not from the record.
        EXPECT_EQ(back->GetDirty(), 27u) << "dirty flags are not stored";
        EXPECT_FALSE(back->GetToolsBuilt()) << "written with no extra data";
        EXPECT_EQ(back->GetLimits()->GetCount(), 49u);
        // The parts of the loaded plan must point back to the new plan, not to the one that was
        // stored.
        EXPECT_EQ(back->GetStock()->GetPlan(), back.get());
        EXPECT_EQ(back->GetRollDimensions()->GetPlan(), back.get());
        ASSERT_EQ(back->GetPassCount(), 3);
        ASSERT_EQ(back->GetProducts()->size(), 4u);
        // Inclusive bound: three passes have the products 0 to 3.
        for (int k = 0; k <= 3; ++k) {
            SCOPED_TRACE(k);
            const CWalzprodukt* product = back->GetProduct(k);
            EXPECT_EQ(product->GetRuntimeClass(), RUNTIME_CLASS(CWalzprodukt));
            EXPECT_EQ(product->GetPlan(), back.get());
            ASSERT_EQ(product->GetSize(), 3);
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(product->GetAt(j)->GetParams().length, plan->GetProduct(k)->GetAt(j)->GetParams().length);
                EXPECT_EQ(product->GetSectionData(j).target_area, plan->GetProduct(k)->GetSectionData(j).target_area);
                EXPECT_EQ(product->GetSectionData(j).type, plan->GetProduct(k)->GetSectionData(j).type);
            }
        }
        // Also covers fields that are not compared one by one: a value lost while reading would
        // change the second record.
        EXPECT_EQ(Store(*back), bytes) << "written again to the same bytes";
    }
}

TEST(PlanRecord, TechnologyFixturesRoundTrip)
{
    // Holds functions and not plans, so each fixture is built only in its own turn.
    const std::pair<const char*, std::unique_ptr<CKaliberplan> (*)()> fixtures[] = {
        {"round-oval-round", RoundOvalRoundPlan}, {"flat", FlatPlan}, {"fifteen passes", FifteenPassPlan}};
    for (const auto& [name, make] : fixtures) {
        SCOPED_TRACE(name);
        const auto plan = make();
        const auto bytes = Store(*plan);
        const auto back = Load(bytes);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetPassCount(), plan->GetPassCount());
        EXPECT_EQ(back->GetDirty(), 27u);
        for (int k = 0; k <= plan->GetPassCount(); ++k) {
            ASSERT_EQ(back->GetProduct(k)->GetSize(), plan->GetProduct(k)->GetSize());
            for (int j = 0; j < plan->GetProduct(k)->GetSize(); ++j) {
                const SRPParams& p = plan->GetPosition(k, j)->GetParams();
                const SRPParams& q = back->GetPosition(k, j)->GetParams();
                // Exact equality is right here, because the record keeps the doubles in binary and
                // nothing is rounded on the way.
                EXPECT_EQ(q.length, p.length);
                EXPECT_EQ(q.volume, p.volume);
                EXPECT_EQ(back->GetSectionData(k, j).reduction, plan->GetSectionData(k, j).reduction);
                EXPECT_EQ(back->GetSectionData(k, j).type, plan->GetSectionData(k, j).type);
                EXPECT_EQ(back->GetSectionData(k, j).target_area, plan->GetSectionData(k, j).target_area);
            }
        }
        EXPECT_EQ(Store(*back), bytes);
    }
}

TEST(PlanRecord, LoadedPlanTakesTheFileTime)
{
    // The process number keeps test runs that go on at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("plan_record_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "plan.bin";
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    {
        // The inner scope finishes and closes the file before it is opened for loading.
        CArchive out(path, CArchive::store);
        out.WriteObject(OptionsPlan().get());
        out.Close();
    }
    CArchive in(path, CArchive::load);
    const auto plan = in.ReadOwnedObjectAs<CKaliberplan>();
    ASSERT_NE(plan, nullptr);
    // One second of slack on either side allows for a file time that is rounded differently from
    // the clock.
    EXPECT_GE(plan->GetTime(), before - 1);
    EXPECT_LE(plan->GetTime(), static_cast<std::int64_t>(std::time(nullptr)) + 1);
    std::filesystem::remove_all(dir);
}

// The record read piece by piece with the archive's own readers, the finished product of item
// 2 against the plan's last product.
TEST(PlanRecord, LayoutAndColdFinishedProduct)
{
    auto plan = OptionsPlan();
    plan->SetColdDimensions(1);
    const double k = plan->GetWarmFactor();
    // Pins the factor, so that the divisions below are a real scaling and not one by 1.
    ASSERT_NEAR(k, 1.0135, 1e-12);
    CArchive out;
    plan->Serialize(out); // in place, so that the objects inside count from index 1
    const auto bytes = out.Detach();

    // From here the reads follow the order of the record: stock, finished product, limits, rolls,
    // plain values, product list. A part read out of turn would shift what follows.
    CArchive in{std::span<const std::uint8_t>(bytes)};
    EXPECT_NE(in.ReadOwnedObjectAs<CAusgangsmaterial>(), nullptr);
    const auto fp = in.ReadOwnedObjectAs<CFertigprodukt>();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp->GetColdDimensions(), 1);
    const CWalzprodukt* last = plan->GetLastProduct();
    ASSERT_EQ(fp->GetSize(), last->GetSize());
    for (int j = 0; j < fp->GetSize(); ++j) {
        // The cold record holds lengths divided by k and areas divided by k squared: the finished
        // area of 200 is stored as about 194.71.
        EXPECT_DOUBLE_EQ(fp->GetAt(j)->GetParams().length, last->GetAt(j)->GetParams().length / k);
        EXPECT_DOUBLE_EQ(fp->GetSectionData(j).target_area, last->GetSectionData(j).target_area / (k * k));
    }
    EXPECT_EQ(last->GetSectionData(2).target_area, 200.0) << "the plan's own product is not scaled";
    EXPECT_NE(in.ReadOwnedObjectAs<CGrenzabnahme>(), nullptr);
    EXPECT_NE(in.ReadOwnedObjectAs<CWalzenabmessung>(), nullptr);
    // The flag and the database byte start at 9 because 0 is expected for them; a value that was
    // never read would otherwise pass.
    std::uint8_t d = 0, h = 0, x = 0, flag = 9, database = 9;
    std::uint16_t n = 0, pre = 0;
    std::int32_t count = 0;
    in >> d >> h >> x >> n >> flag >> count >> pre >> database;
    EXPECT_EQ((std::vector<int>{d, h, x, n, flag, count, pre, database}), (std::vector<int>{1, 1, 0, 3, 0, 4, 3, 0}));
    // The tag of a class met for the first time: two bytes of marker, two of schema, two of name
    // length, then the eight letters of the name.
    std::vector<std::uint8_t> arrayTag(2 + 2 + 2 + 8);
    in.ReadExact(arrayTag.data(), arrayTag.size());
    EXPECT_EQ(arrayTag, ArchiveBytes().newClass("CObArray", 0).bytes);
    // Puts the tag back, since the object reader needs it to recognise the class.
    in.Unread(arrayTag.size());
    const auto list = in.ReadOwnedObjectAs<CObArray>();
    ASSERT_NE(list, nullptr);
    // Three passes make four list entries.
    EXPECT_EQ(list->GetLoadedCount(), 4u);
    EXPECT_EQ(in.GetBytesLeft(), 0u);
}

TEST(PlanRecord, OldLayouts)
{
    struct Case {
        std::uint16_t version;
        const char* why;
    };
    const Case cases[] = {
        {258, "no options: the constructor's stay; old stock and sections; reduction table"},
        {260, "options; reduction table; old volumes after the time"},
        {264, "no tables; two group lists after the time"},
        {280, "database byte not yet stored"},
        {281, "database byte"},
        {282, "current"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SOldPlan s;
        s.version = c.version;
        s.extra = 1;
        // Stand for positions 1 and 2; position 0 has no stored volume and is expected to be 0.
        s.volumes = {7000.0, 8000.0};
        const auto bytes = OldPlanBytes(s);
        Seed(("old_" + std::to_string(c.version)).c_str(), c.version, bytes);
        const auto plan = Load(bytes, c.version);
        ASSERT_NE(plan, nullptr);
        // Options are stored from 259 on. For 258 the expected values are therefore those of the
        // constructor.
        const bool options = c.version >= 259;
        EXPECT_EQ(plan->GetFixedPassCountFlag(), options ? 0 : 1);
        EXPECT_EQ(plan->GetFixedPassCount(), options ? 4 : 2);
        EXPECT_EQ(plan->GetPrePassCount(), options ? 2 : 0);
        // The byte exists only from 281 on, where the record holds 0; below that the constructor's
        // 1 stays.
        EXPECT_EQ(plan->GetDatabase(), c.version >= 281 ? 0 : 1);
        // The extra byte, which the stored reductions of old files clear again.
        EXPECT_EQ(plan->GetToolsBuilt(), c.version > 260);
        EXPECT_EQ(plan->GetTime(), 1234567890);
        EXPECT_EQ(plan->GetLimits()->GetCount(), 49u) << "the built-in table";
        EXPECT_EQ(plan->GetStock()->GetData().shape, c.version >= 259 ? 1 : 0);
        ASSERT_EQ(plan->GetPassCount(), 2);
        for (int k = 0; k <= 2; ++k) {
            ASSERT_EQ(plan->GetProduct(k)->GetSize(), 3);
            // Masked, because the type can carry other bits besides the shape.
            EXPECT_EQ(plan->GetProduct(k)->GetSectionData(2).type & SECTION_SHAPE_MASK, SECTION_ROUND);
            // Only the layouts up to 260 keep the volumes apart from the positions, so only there
            // can the values 7000 and 8000 arrive.
            if (c.version <= 260) {
                EXPECT_EQ(plan->GetPosition(k, 0)->GetParams().volume, 0.0);
                EXPECT_EQ(plan->GetPosition(k, 1)->GetParams().volume, 7000.0);
                EXPECT_EQ(plan->GetPosition(k, 2)->GetParams().volume, 8000.0);
            }
        }
    }
}

TEST(PlanRecord, StoredReductionsOfOldFilesAreApplied)
{
    SOldPlan s;
    s.version = 260;
    s.passCount = 3;
    // Position-major: three stored passes per position; passes 1..3 take stored 0..2.
    s.reductions = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.21, 0.22, 0.23};
    const auto plan = Load(OldPlanBytes(s), 260);
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->GetPassCount(), 3);
    // Column 2 keeps the stored reductions of passes 1 and 2; the last pass takes what is left
    // to reach the finished area.
    EXPECT_DOUBLE_EQ(plan->GetSectionData(1, 2).reduction, 0.21);
    // Position 2 starts at index 2 * 3 = 6 of the stored table, so pass 2 takes index 7, which
    // holds 0.22.
    EXPECT_DOUBLE_EQ(plan->GetSectionData(2, 2).reduction, 0.22);
    // The 0.23 stored for pass 3 is not what decides here: the last pass must end at the finished
    // area of 250.
    EXPECT_DOUBLE_EQ(plan->GetSectionData(3, 2).target_area, 250.0);
}

TEST(PlanRecord, OldFileWithManyPassesReadsItsWholeTable)
{
    // More than seven stored passes overflowed a fixed table before.
    SOldPlan s;
    s.version = 259;
    // Nine passes go beyond the seven the old table had room for, and they need ten products.
    s.passCount = 9;
    const auto bytes = OldPlanBytes(s);
    Seed("old_259_nine_passes", 259, bytes);
    const auto plan = Load(bytes, 259);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->GetPassCount(), 9);
    EXPECT_EQ(plan->GetProducts()->size(), 10u);
}

TEST(PlanRecord, WithoutPlanDataThePassesAreDesigned)
{
    for (std::uint8_t cold : {0, 1}) {
        SCOPED_TRACE(cold);
        SOldPlan s;
        // The record then has no product list, and loading has to create the passes from the stock
        // and the finished product.
        s.planData = 0;
        s.cold = cold;
        const auto bytes = OldPlanBytes(s);
        if (cold)
            Seed("no_plan_data", 282, bytes);
        const auto plan = Load(bytes);
        ASSERT_NE(plan, nullptr);
        // The constructor's options: a fixed count of 2.
        ASSERT_EQ(plan->GetPassCount(), 2);
        ASSERT_EQ(plan->GetProducts()->size(), 3u);
        EXPECT_EQ(plan->GetColdDimensions(), cold);
        const CWalzprodukt* last = plan->GetLastProduct();
        EXPECT_EQ(last->GetRuntimeClass(), RUNTIME_CLASS(CWalzprodukt));
        ASSERT_EQ(last->GetSize(), 3);
        // Cold dimensions are brought back to warm ones on loading, the reverse of what storing
        // does: lengths times k, areas times k squared. With a k of 1.01, an area of 250 would
        // become 255.025.
        const double k = cold ? plan->GetWarmFactor() : 1.0;
        EXPECT_DOUBLE_EQ(last->GetSectionData(2).target_area, 250.0 * k * k);
        EXPECT_DOUBLE_EQ(last->GetAt(2)->GetParams().length, 60.0 * k);
        // The designed products take over the position count of the finished product.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(plan->GetProduct(pass)->GetSize(), 3);
    }
}

TEST(PlanRecord, WithoutPlanDataAStockWithoutShapeFailsTheOpen)
{
    // Files before 259 that stored no section for the stock have no stock shape to design from.
    SOldPlan s;
    // Version 258 alone is no error: with plan data such a record loads and the shape stays 0.
    // Only the design of new passes needs the shape.
    s.version = 258;
    s.planData = 0;
    const auto bytes = OldPlanBytes(s);
    CArchive in{std::span<const std::uint8_t>(bytes)};
    in.SetDocumentVersion(258);
    EXPECT_THROW(in.ReadOwnedObjectAs<CKaliberplan>(), CArchiveException);
}

TEST(PlanRecord, FinishedProductInTheListBecomesAPlainProduct)
{
    SOldPlan s;
    // Writes the last list entry as a CFertigprodukt, which is to be replaced by a plain product
    // on loading.
    s.lastAsFinished = true;
    const auto bytes = OldPlanBytes(s);
    Seed("list_ends_in_finished_product", 282, bytes);
    const auto plan = Load(bytes);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->GetLastProduct()->GetRuntimeClass(), RUNTIME_CLASS(CWalzprodukt));
    // The replacement must stand in the list at the same index, since the pass number is found
    // through it.
    EXPECT_EQ(plan->GetPassIndex(plan->GetLastProduct()), 2);
    EXPECT_EQ(plan->GetLastProduct()->GetSize(), 3);
}

TEST(PlanRecord, ListsThatDoNotMatchTheirPassCountFailTheOpen)
{
    struct Case {
        int listCount;
        bool shortProduct;
        const char* why;
    };
    const Case cases[] = {
        {2, false, "one product missing: entry N"},
        {4, false, "one product too many"},
        {0, false, "no product at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SOldPlan s;
        // The default record has two passes and so needs three entries; 2, 4 and 0 each contradict
        // that count.
        s.listCount = c.listCount;
        const auto bytes = OldPlanBytes(s);
        CArchive in{std::span<const std::uint8_t>(bytes)};
        EXPECT_THROW(in.ReadOwnedObjectAs<CKaliberplan>(), CArchiveException);
    }

    // A product of another position count, and a null entry, hand-built at the list.
    for (int broken : {0, 1}) {
        SCOPED_TRACE(broken ? "null entry" : "short product");
        // Written by hand in the order of the record, because here the list length is right and
        // only one entry is wrong.
        CPlanArchive a(282);
        a.Object("CKaliberplan");
        a.Stock();
        const std::vector<SOldPosition> three = {{0.0, 300.0, 0.0}, {40.0, 300.0, 0.0}, {60.0, 250.0, 0.0}};
        a.Product("CFertigprodukt", three, 1.0, 0);
        a.Limits();
        a.Rolls();
        // The pass count in this row is the 16-bit 1, which matches the two list entries below.
        // The failure can then come only from the content of an entry.
        a.b.u8(1).u8(1).u8(0).u16(1).u8(1).u32(2).u16(0).u8(1);
        a.Object("CObArray");
        a.b.u16(2);
        if (broken)
            a.b.nullObject();
        else
            a.Product("CWalzprodukt", {three[0], three[1]}, 1.0);
        // The last entry has the three positions of the finished product, so the first one is the
        // only cause of the exception.
        a.Product("CWalzprodukt", three, 1.0);
        CArchive in{std::span<const std::uint8_t>(a.b.bytes)};
        EXPECT_THROW(in.ReadOwnedObjectAs<CKaliberplan>(), CArchiveException);
    }
}

TEST(PlanRecord, TruncatedRecordsFailWithTheArchiveException)
{
    SOldPlan s;
    s.version = 260;
    s.extra = 1;
    const auto bytes = OldPlanBytes(s);
    // Cuts near the start, in the middle and one byte before the end. The last one shows that the
    // final byte belongs to the record and that its absence is noticed.
    for (std::size_t cut : {std::size_t{20}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        CArchive in{std::span<const std::uint8_t>(part)};
        in.SetDocumentVersion(260);
        // The type matters: running out of bytes must surface as the archive's own exception, not
        // as another one or as a half-filled plan.
        EXPECT_THROW(in.ReadOwnedObjectAs<CKaliberplan>(), CArchiveException);
    }
}

} // namespace
