// The project file: the header as written, every version's header and object thresholds as
// read, a write-read-write round trip, and the failures that must end an open.

#include "DocFixtures.h"

#include "massdist/Massenverteilung.h"
#include "platform/DocumentVersion.h"
#include "rolling/Kaliberplan.h"

#include <ctime>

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
