// The project file: the header as written, every version's header and object thresholds as
// read, a write-read-write round trip, and the failures that must end an open.

#include "DocFixtures.h"

#include "massdist/Massenverteilung.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "platform/DocumentVersion.h"
#include "rolling/Kaliberplan.h"
#include "rolling/CPOwner.h"
#include "foundation/Exceptions.h"
#include "platform/ArchiveException.h"
#include "testsupport/TechnologyPlan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <sys/stat.h>

using namespace doctest;

namespace {

struct ProjectFile_ : ::testing::Test {
    SShellScope shell;
    SProjectOutput output;
    STempFolder folder;
    void TearDown() override { Idle(); }

    std::filesystem::path Path(const char* name) const { return folder.path / name; }

    // A new project saved to `path`.
    void SaveNew(const std::filesystem::path& path)
    {
        CTestDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_TRUE(doc.OnSaveDocument(path)) << doc.GetLastError().ToUtf8();
    }
};

} // namespace

TEST_F(ProjectFile_, WrittenHeaderIsMagicVersionSaveTimeAndKindThenThePlanClass)
{
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    SaveNew(Path("a.prj"));
    const auto after = static_cast<std::int64_t>(std::time(nullptr));
    const std::vector<std::uint8_t> bytes = Bytes(Path("a.prj"));
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4)), (std::vector<std::uint8_t> {0x53, 0x4D, 0x1A, 0x01}));
    std::int64_t time = 0;
    for (int i = 11; i >= 4; --i)
        time = time << 8 | bytes[std::size_t(i)];
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
    ArchiveBytes rest;
    rest.u16(2).newClass("CKaliberplan");
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 12 + long(rest.bytes.size())), rest.bytes);
    EXPECT_EQ(GetDocumentVersion(), CURRENT_DOCUMENT_VERSION);
}

TEST_F(ProjectFile_, WriteReadWriteGivesTheSameBytesButTheSaveTime)
{
    SaveNew(Path("first.prj"));
    CTestDoc doc;
    doc.SetBuildOnRead(false);
    ASSERT_TRUE(doc.OnOpenDocument(Path("first.prj"))) << doc.GetLastError().ToUtf8();
    ASSERT_TRUE(doc.OnSaveDocument(Path("second.prj")));
    auto a = Bytes(Path("first.prj"));
    auto b = Bytes(Path("second.prj"));
    ASSERT_EQ(a.size(), b.size());
    std::fill(a.begin() + 4, a.begin() + 12, 0);
    std::fill(b.begin() + 4, b.begin() + 12, 0);
    EXPECT_TRUE(a == b);
}

TEST_F(ProjectFile_, EveryVersionReadsItsHeaderAndObjects)
{
    STemplateLayout changed;
    changed.showFrame = 0;
    struct SCase {
        std::uint16_t version;
        std::uint16_t kind;
        bool sheetRead;
        const char* why;
    } cases[] = {
        {259, 2, true, "sheet settings without document options, no save time"},
        {262, 2, true, "no save time and no kind: the plan follows the version word"},
        {270, 2, true, "a 4-byte save time"},
        {278, 2, true, "an 8-byte save time"},
        {282, 2, true, "the current version"},
        {282, 3, true, "file kind 3 reads like 2"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SFileSpec spec;
        spec.version = c.version;
        spec.kind = c.kind;
        spec.layout = changed;
        WriteBytes(Path("v.prj"), ProjectFile(spec));
        CTestDoc doc;
        doc.SetBuildOnRead(false);
        ASSERT_TRUE(doc.OnOpenDocument(Path("v.prj"))) << doc.GetLastError().ToUtf8();
        ASSERT_NE(doc.GetKaliberplan(), nullptr);
        EXPECT_EQ(doc.GetKaliberplan()->GetPassCount(), 2);
        EXPECT_EQ(doc.GetKaliberplan()->GetOwner(), static_cast<CCPOwner*>(&doc));
        ASSERT_NE(doc.GetMassenverteilung(), nullptr);
        EXPECT_TRUE(doc.GetMassenverteilung()->HasElongation());
        EXPECT_EQ(doc.GetSheetContainer()->GetLayout().showFrame, 0) << "the layout read replaces the default";
        EXPECT_EQ(GetDocumentVersion(), c.version) << "the file's version stays in force after reading";
        EXPECT_TRUE(shell.shell.messages.empty());
        doc.OnCloseDocument();
    }
}

TEST_F(ProjectFile_, NewerVersionWarnsNamingItsVersionAndReadsOn)
{
    SaveNew(Path("a.prj"));
    auto bytes = Bytes(Path("a.prj"));
    bytes[2] = 0x1B; // 283
    WriteBytes(Path("newer.prj"), bytes);
    CTestDoc doc;
    doc.SetBuildOnRead(false);
    ASSERT_TRUE(doc.OnOpenDocument(Path("newer.prj"))) << doc.GetLastError().ToUtf8();
    ASSERT_EQ(shell.shell.messages.size(), 1u);
    EXPECT_NE(shell.shell.messages[0].find("Tolmir Version 283"), std::string::npos) << shell.shell.messages[0];
    EXPECT_EQ(GetDocumentVersion(), 283);
    ASSERT_TRUE(doc.OnSaveDocument(Path("again.prj")));
    EXPECT_EQ(GetDocumentVersion(), CURRENT_DOCUMENT_VERSION);
    EXPECT_EQ(Bytes(Path("again.prj"))[2], 0x1A);
}

TEST_F(ProjectFile_, UnsupportedKindAndDamagedFilesFailTheOpen)
{
    SFileSpec spec;
    spec.kind = 4;
    WriteBytes(Path("kind.prj"), ProjectFile(spec));
    {
        CTestDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(Path("kind.prj")));
        EXPECT_EQ(doc.GetKaliberplan(), nullptr);
        ASSERT_EQ(shell.shell.messages.size(), 1u);
        EXPECT_NE(shell.shell.messages[0].find("unsupported kind (4)"), std::string::npos);
        EXPECT_FALSE(doc.GetLastError().IsEmpty());
    }
    const auto whole = ProjectFile(SFileSpec {});
    for (std::size_t cut : {std::size_t(3), std::size_t(13), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        WriteBytes(Path("cut.prj"), std::vector<std::uint8_t>(whole.begin(), whole.begin() + long(cut)));
        CTestDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(Path("cut.prj")));
    }
    CTestDoc missing;
    EXPECT_FALSE(missing.OnOpenDocument(Path("none.prj")));
}

TEST_F(ProjectFile_, AFailedSaveKeepsTheOldFile)
{
    SaveNew(Path("keep.prj"));
    const auto old = Bytes(Path("keep.prj"));
    CTestDoc doc; // never set up: no plan, so the write is refused half-way
    EXPECT_FALSE(doc.OnSaveDocument(Path("keep.prj")));
    EXPECT_EQ(Bytes(Path("keep.prj")), old);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        EXPECT_EQ(entry.path().filename(), "keep.prj") << "no temporary file left";
}

TEST_F(ProjectFile_, ReadPlanFromArchiveTakesThePlanOnlyAndNeverFails)
{
    SFileSpec spec;
    WriteBytes(Path("p.prj"), ProjectFile(spec));
    {
        CTestDoc doc;
        CArchive ar(Path("p.prj"), CArchive::load);
        EXPECT_TRUE(CTolmirDoc::ReadPlanFromArchive(doc, ar));
        ASSERT_NE(doc.GetKaliberplan(), nullptr);
        EXPECT_EQ(doc.GetKaliberplan()->GetPassCount(), 2);
    }
    const std::vector<std::vector<std::uint8_t>> unusable = {
        {0x01, 0x02, 0x03, 0x04},             // no magic
        {0x53, 0x4D, 0x1B, 0x01, 0, 0},       // newer than ours
        {0x53, 0x4D, 0x1A, 0x01, 1, 2, 3},    // ends inside the time
    };
    for (const auto& bytes : unusable) {
        WriteBytes(Path("u.prj"), bytes);
        CTestDoc doc;
        CArchive ar(Path("u.prj"), CArchive::load);
        EXPECT_TRUE(CTolmirDoc::ReadPlanFromArchive(doc, ar));
        EXPECT_EQ(doc.GetKaliberplan(), nullptr);
    }
}

namespace {

// Where the 8 bytes of `value` stand in `bytes` (all places).
std::vector<std::size_t> Places(const std::vector<std::uint8_t>& bytes, double value)
{
    std::uint8_t pattern[8];
    std::memcpy(pattern, &value, 8);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, pattern, 8) == 0)
            at.push_back(i);
    return at;
}

// A new project whose plan and curves hold values found nowhere else in its file.
struct SMarkedProject {
    static constexpr double kDensity = 7851.123456789;       // stock record
    static constexpr double kInnerDiameter = 241.987654321;  // roll dimensions record
    static constexpr double kLength = 123.456789123;         // a position record
    static constexpr double kHeightCorrection = 1.70987654321; // a section record
    static constexpr double kCurvePoint = 4567.891234567;    // a mass-distribution curve point
    static constexpr double kCurveStart = 12.3456789012345;  // a curve's start position
    static constexpr double kFilterFactor = 1.23456789012;   // a curve filter
    static constexpr double kSheetScale = 0.123456789;       // the sheet's centre-section scale

    CTestDoc doc;
    void Make()
    {
        ASSERT_TRUE(doc.OnNewDocument());
        Idle();
        doc.Lock();
        CKaliberplan* plan = doc.GetKaliberplan();
        CAusgangsmaterial* stock = plan->GetStock();
        SRMData s = stock->GetData();
        s.density = kDensity;
        stock->SetDataDirect(s);
        CWalzenabmessung* rolls = plan->GetRollDimensions();
        STDData r = rolls->GetData();
        r.inner_diameter = kInnerDiameter;
        rolls->SetDataDirect(r);
        CWalzposition* position = plan->GetPosition(1, 0);
        SRPParams p = position->GetParams();
        p.length = kLength;
        position->SetParamsDirect(p);
        SCSData d = position->GetQuerschnitt()->GetCSdata();
        d.height_correction = kHeightCorrection;
        position->GetQuerschnitt()->OverwriteCSdata(d);
        CMassenverteilung* md = doc.GetMassenverteilung();
        SMDCurveProps props;
        props.dStart = kCurveStart;
        CMasListItem curve(md, props);
        curve.PointsForUpdate().Points() = {CPoint2D(0.0, 1.0), CPoint2D(kCurvePoint, 2.0)};
        CFilterArray filters;
        CFilter filter;
        filter.m_dFactor = kFilterFactor;
        filters.m_filters.push_back(filter);
        curve.SetFilters(filters);
        md->InsertCurve(md->Curves().GetSize(), curve);
        STemplateLayout layout = doc.GetSheetContainer()->GetLayout();
        layout.toolCenterSectionScale = kSheetScale;
        doc.GetSheetContainer()->ApplyLayout(layout);
        doc.Unlock();
    }
};

} // namespace

// A number of the plan, of a curve or of the sheet that is NaN or infinite is damaged data: the
// open ends in the archive's error, which names the value. Before, such files were opened,
// built on and saved again.
TEST_F(ProjectFile_, NonFiniteNumbersOfThePlanTheCurvesAndTheSheetFailTheOpen)
{
    SMarkedProject marked;
    marked.Make();
    ASSERT_TRUE(marked.doc.OnSaveDocument(Path("marked.prj"))) << marked.doc.GetLastError().ToUtf8();
    const std::vector<std::uint8_t> bytes = Bytes(Path("marked.prj"));
    {
        CTestDoc doc;
        doc.SetBuildOnRead(false);
        ASSERT_TRUE(doc.OnOpenDocument(Path("marked.prj"))) << doc.GetLastError().ToUtf8();
    }
    // Each marked value with where a loaded project holds it. A value may also be copied into
    // slots that loading skips (the roll dimensions go with every product): damage there is
    // not taken over, and the open keeps the value from its own record.
    struct Marked {
        double value;
        std::function<double(CTestDoc&)> held;
    };
    const Marked marks[] = {
        {SMarkedProject::kDensity, [](CTestDoc& d) { return d.GetKaliberplan()->GetStock()->GetData().density; }},
        {SMarkedProject::kInnerDiameter,
         [](CTestDoc& d) { return d.GetKaliberplan()->GetRollDimensions()->GetData().inner_diameter; }},
        {SMarkedProject::kLength, [](CTestDoc& d) { return d.GetKaliberplan()->GetPosition(1, 0)->GetParams().length; }},
        {SMarkedProject::kHeightCorrection,
         [](CTestDoc& d) { return d.GetKaliberplan()->GetPosition(1, 0)->GetQuerschnitt()->GetCSdata().height_correction; }},
        {SMarkedProject::kCurvePoint,
         [](CTestDoc& d) {
             const CMasListArray& c = d.GetMassenverteilung()->Curves();
             return c[c.GetSize() - 1].GetPoints().Points()[1].x;
         }},
        {SMarkedProject::kCurveStart,
         [](CTestDoc& d) {
             const CMasListArray& c = d.GetMassenverteilung()->Curves();
             return c[c.GetSize() - 1].GetProperties().dStart;
         }},
        {SMarkedProject::kFilterFactor,
         [](CTestDoc& d) {
             const CMasListArray& c = d.GetMassenverteilung()->Curves();
             return c[c.GetSize() - 1].GetFilters().m_filters.at(0).m_dFactor;
         }},
        {SMarkedProject::kSheetScale, [](CTestDoc& d) { return d.GetSheetContainer()->GetLayout().toolCenterSectionScale; }},
    };
    const auto damageText = [](double v) { return std::isnan(v) ? "NaN" : v > 0 ? "infinity" : "-infinity"; };
    const double damaged[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (const Marked& mark : marks) {
        const std::vector<std::size_t> at = Places(bytes, mark.value);
        ASSERT_FALSE(at.empty()) << mark.value;
        int refused = 0;
        for (const std::size_t place : at)
            for (const double bad : damaged) {
                SCOPED_TRACE(testing::Message() << mark.value << " at " << place << " as " << bad);
                std::vector<std::uint8_t> copy = bytes;
                std::memcpy(copy.data() + place, &bad, 8);
                WriteBytes(Path("bad.prj"), copy);
                CTestDoc doc;
                doc.SetBuildOnRead(false);
                if (doc.OnOpenDocument(Path("bad.prj"))) {
                    EXPECT_EQ(mark.held(doc), mark.value) << "a damaged copy was taken over";
                    continue;
                }
                ++refused;
                const std::string error = doc.GetLastError().ToUtf8();
                EXPECT_TRUE(error.starts_with("Not a finite number in archive: " + Path("bad.prj").string() + ": value "))
                    << error;
                EXPECT_TRUE(error.ends_with(std::string(" is ") + damageText(bad) + ".")) << error;
            }
        EXPECT_GE(refused, 3) << mark.value << ": its own record refuses each damage";
    }
}

// What the open refuses is never written: a plan, a curve or a sheet holding NaN or an
// infinity fails the save with an error that says which value it is, and leaves the old file
// as it was.
TEST_F(ProjectFile_, NonFiniteNumbersAreNotWrittenAndTheErrorNamesThem)
{
    SaveNew(Path("keep.prj"));
    const auto old = Bytes(Path("keep.prj"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* where;
        std::function<void(CTestDoc&)> damage;
        const char* error; // after "<cause>: <file>: "
    } cases[] = {
        {"position length",
         [nan](CTestDoc& d) {
             CWalzposition* position = d.GetKaliberplan()->GetPosition(1, 0);
             SRPParams p = position->GetParams();
             p.length = nan;
             position->SetParamsDirect(p);
         },
         "value 1 of CWalzposition in the calibration plan (Pass 1, Cross-section 1: Length) is NaN."},
        {"curve point",
         [nan](CTestDoc& d) {
             CMassenverteilung* md = d.GetMassenverteilung();
             md->Curves()[md->Curves().GetSize() - 1].PointsForUpdate().Points()[1].y = nan;
         },
         "value 4 of CPoint2DArray in the mass distribution is NaN."},
        {"sheet scale",
         [inf](CTestDoc& d) {
             STemplateLayout layout = d.GetSheetContainer()->GetLayout();
             layout.toolCenterSectionScale = -inf;
             d.GetSheetContainer()->ApplyLayout(layout);
         },
         "value 3 of CSchablonenbau in the sheet (Tool center section scale) is -infinity."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        SMarkedProject marked;
        marked.Make();
        marked.doc.Lock();
        c.damage(marked.doc);
        marked.doc.Unlock();
        EXPECT_FALSE(marked.doc.OnSaveDocument(Path("keep.prj")));
        EXPECT_EQ(marked.doc.GetLastError().ToUtf8(),
                  "Not a finite number in archive: " + Path("keep.prj").string() + ": " + c.error);
        EXPECT_EQ(Bytes(Path("keep.prj")), old);
    }
}

// A FIFO or a folder under a project's name fails the open at once with a clear error.
TEST_F(ProjectFile_, AnythingButARegularFileFailsTheOpen)
{
    ASSERT_EQ(::mkfifo(Path("pipe.prj").c_str(), 0600), 0);
    std::filesystem::create_directories(Path("folder.prj"));
    for (const char* name : {"pipe.prj", "folder.prj"}) {
        CTestDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(Path(name)));
        EXPECT_EQ(doc.GetLastError().ToUtf8(), "Not a readable file: " + Path(name).string());
        EXPECT_EQ(doc.GetKaliberplan(), nullptr);
    }
}

namespace {

// The project as opening reads it and as saving writes it, with the save time cleared; nothing
// when the bytes are refused. The builds after reading are left out: they refit the pass lengths
// to the finished product's volumes, which is not a matter of the file.
std::optional<std::vector<std::uint8_t>> OpenAndSave(const std::vector<std::uint8_t>& bytes)
{
    CTestDoc doc;
    doc.SetBuildOnRead(false);
    try {
        CArchive in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        doc.Serialize(in);
    } catch (const CExceptionBase&) {
        return std::nullopt;
    }
    CArchive out(CArchive::store);
    doc.Serialize(out);
    out.Flush();
    std::vector<std::uint8_t> saved = out.GetData();
    std::fill(saved.begin() + 4, saved.begin() + 12, 0);
    return saved;
}

} // namespace

TEST_F(ProjectFile_, ADamagedFileThatOpensSettlesOnItsFirstSaveAndAnUndamagedOneKeepsItsBytes)
{
    // A plan of five positions with a finished product entered cold, whose record is written
    // brought back by 1/k and read again by k when the file holds no product list.
    std::vector<std::uint8_t> file;
    {
        CTestDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        {
            std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
            plan->TakeSnapshot();
            CCPOwnerLock lock(&doc);
            lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
            lock.GetPlan()->SetColdDimensions(1);
        }
        CArchive out(CArchive::store);
        doc.Serialize(out);
        out.Flush();
        file = out.GetData();
        std::fill(file.begin() + 4, file.begin() + 12, 0);
        doc.OnCloseDocument();
    }
    const auto again = OpenAndSave(file);
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == file) << "an undamaged project re-saves to other bytes";

    // Every damage that still opens is settled by the first save: the second writes its bytes.
    int opened = 0;
    for (std::size_t at = 12; at < file.size(); at += 13) {
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
            std::vector<std::uint8_t> damaged = file;
            damaged[at] ^= flip;
            const auto first = OpenAndSave(damaged);
            if (!first)
                continue;
            ++opened;
            const auto second = OpenAndSave(*first);
            ASSERT_TRUE(second) << "byte " << at << ": the first save does not open";
            EXPECT_TRUE(*second == *first) << "byte " << at << " ^ " << int(flip) << ": the second save differs";
        }
    }
    EXPECT_GT(opened, 100);

    // A file without a product list and with its finished product entered cold: reading scales
    // the product by k and saving by 1/k, which may move its numbers by an ulp once; the second
    // save writes the first one's bytes.
    SFileSpec spec;
    std::vector<std::uint8_t> listless = ProjectFile(spec);
    plantest::SOldPlan plan;
    plan.cold = 1;
    plan.hasList = 0;
    const std::vector<std::uint8_t> planBytes = plantest::OldPlanBytes(plan);
    const std::vector<std::uint8_t> defaultPlan = plantest::OldPlanBytes(plantest::SOldPlan{});
    ASSERT_TRUE(std::equal(defaultPlan.begin(), defaultPlan.end(), listless.begin() + 14));
    listless.erase(listless.begin() + 14, listless.begin() + 14 + static_cast<long>(defaultPlan.size()));
    listless.insert(listless.begin() + 14, planBytes.begin(), planBytes.end());
    const auto first = OpenAndSave(listless);
    ASSERT_TRUE(first);
    const auto second = OpenAndSave(*first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(*second == *first);
}

// An unchanged project saves the numbers it read: opening (which builds the products and fits
// the lengths of every pass to the finished product's volumes) and saving write the bytes of the
// file, for plans of two, three and five cross-sections with an oval pass.
TEST_F(ProjectFile_, OpenAndSaveOfAnUnchangedProjectWritesTheBytesItRead)
{
    struct SCase {
        const char* name;
        std::function<std::unique_ptr<CKaliberplan>()> plan;
    };
    const SCase cases[] = {
        {"two cross-sections, oval pass 1",
         [] {
             return testsupport::BuildTechnologyPlan(SECTION_ROUND, {SECTION_OVAL, SECTION_ROUND},
                                                     {{0.0, 0.0}, {0.0, 30.0}});
         }},
        {"three cross-sections, oval pass 2",
         [] {
             return testsupport::BuildTechnologyPlan(SECTION_ROUND, {SECTION_ROUND, SECTION_OVAL, SECTION_ROUND},
                                                     {{0.0, 0.0}, {0.0, 30.0}, {1200.0, 60.0}});
         }},
        {"five cross-sections, oval pass 1", [] { return testsupport::RoundOvalRoundPlan(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Saved as the program saves it: after rebuild passes built the products (the first
            // pass after an edit adopts fillet radii from areas that pass computes; the next one
            // keeps them).
            CTestDoc doc;
            ASSERT_TRUE(doc.OnNewDocument());
            {
                std::unique_ptr<CKaliberplan> plan = c.plan();
                plan->TakeSnapshot();
                CCPOwnerLock lock(&doc);
                lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
                for (int pass = 0; pass < 2; ++pass) {
                    lock.GetPlan()->BuildProductsExact();
                    lock.GetPlan()->Build3DProducts();
                    lock.GetPlan()->Build3DToolSegments();
                }
            }
            ASSERT_TRUE(doc.OnSaveDocument(Path("first.prj"))) << doc.GetLastError().ToUtf8();
            doc.OnCloseDocument();
        }
        Idle();
        {
            CTestDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(Path("first.prj"))) << doc.GetLastError().ToUtf8();
            ASSERT_TRUE(doc.OnSaveDocument(Path("second.prj"))) << doc.GetLastError().ToUtf8();
            doc.OnCloseDocument();
        }
        Idle();
        std::vector<std::uint8_t> first = Bytes(Path("first.prj"));
        std::vector<std::uint8_t> second = Bytes(Path("second.prj"));
        ASSERT_EQ(first.size(), second.size());
        std::fill(first.begin() + 4, first.begin() + 12, 0); // the save times
        std::fill(second.begin() + 4, second.begin() + 12, 0);
        const auto differing = std::inner_product(first.begin(), first.end(), second.begin(), std::size_t{0},
                                                  std::plus<>(), std::not_equal_to<>());
        EXPECT_EQ(differing, 0u) << "bytes the re-save changed";
    }
}

// A refused number is named as the pages name it: the pass (or the finished product), the
// cross-section and the field, so that the user knows what to fix.
TEST_F(ProjectFile_, ARefusedNumberNamesItsPassCrossSectionAndField)
{
    SMarkedProject marked;
    marked.Make();
    int passCount = 0;
    {
        CCPOwnerLock lock(&marked.doc);
        passCount = lock.GetPlan()->GetPassCount();
    }
    ASSERT_TRUE(marked.doc.OnSaveDocument(Path("marked.prj"))) << marked.doc.GetLastError().ToUtf8();
    const std::vector<std::uint8_t> bytes = Bytes(Path("marked.prj"));
    // The places a value may be written: pass 1, and the finished product when pass 1 is the last.
    const auto placesOf = [passCount](const std::string& field) {
        std::vector<std::string> places = {"(Pass 1, Cross-section 1: " + field + ")"};
        if (passCount == 1)
            places.push_back("(Finished product, Cross-section 1: " + field + ")");
        return places;
    };
    struct SCase {
        double value;
        std::vector<std::string> named;
    };
    const SCase cases[] = {
        {SMarkedProject::kLength, placesOf("Length")},
        {SMarkedProject::kHeightCorrection, placesOf("Height correction")},
        {SMarkedProject::kSheetScale, {"(Tool center section scale)"}},
    };
    for (const SCase& c : cases) {
        const std::vector<std::size_t> at = Places(bytes, c.value);
        ASSERT_FALSE(at.empty()) << c.value;
        int refused = 0;
        for (const std::size_t place : at) {
            SCOPED_TRACE(testing::Message() << c.value << " at " << place);
            std::vector<std::uint8_t> copy = bytes;
            const double bad = std::numeric_limits<double>::quiet_NaN();
            std::memcpy(copy.data() + place, &bad, 8);
            WriteBytes(Path("bad.prj"), copy);
            CTestDoc doc;
            doc.SetBuildOnRead(false);
            if (doc.OnOpenDocument(Path("bad.prj")))
                continue; // a copy the open does not take over
            ++refused;
            const std::string error = doc.GetLastError().ToUtf8();
            EXPECT_TRUE(std::any_of(c.named.begin(), c.named.end(),
                                    [&](const std::string& name) { return error.find(name + " is NaN.") != std::string::npos; }))
                << error;
        }
        EXPECT_GE(refused, 1) << c.value;
    }
}
