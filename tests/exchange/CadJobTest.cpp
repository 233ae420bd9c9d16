// The driver's own duties: one operation at a time, stopping a read when the application quits,
// the job's messages handed to the caller, the code table and the export number table.

#include "exchange/CadExport.h"
#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/step/STEPByteSource.h"
#include "exchange/step/STEPReader.h"
#include "exchange/text/TextLines.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "platform/ParallelFor.h"
#include "geometry/surfaces/Surface.h"
#include "tests/FileContent.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A reader that blocks until its job is asked to stop, as a long read of a big file does.
std::unique_ptr<CGeo> BlockingReader(CCadJob& job)
{
    while (!job.Stopped())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto mesh = std::make_unique<CTrirep>();
    mesh->AddTriangle(CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 1, 0), CVektor(0, 0, 1));
    return mesh; // must not reach the caller: a stopped read yields nothing
}

struct SOverride {
    explicit SOverride(CadReaderOverride reader) { SetCadReaderOverride(FILETYPE_EDX, std::move(reader)); }
    ~SOverride()
    {
        SetCadReaderOverride(FILETYPE_EDX, {});
        SetCadImportHooks({}, {});
    }
};

} // namespace

TEST(CadJob, NestedImportFromTheWaitHookIsRefusedAndQuittingStopsTheBlockingRead)
{
    const SOverride reader(BlockingReader);
    CCadMessageLog nestedLog;
    bool nestedResult = true;
    int rounds = 0;
    SetCadImportHooks(
        [&] {
            if (++rounds == 1) {
                std::unique_ptr<CGeo> nested;
                nestedResult = ImportCadFile(CString("/tmp/nested.edx"), 0, nested, nestedLog);
                return false;
            }
            return true; // quitting
        },
        {});
    CCadMessageLog log;
    std::unique_ptr<CGeo> geometry;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ImportCadFile(CString("/tmp/outer.edx"), 0, geometry, log));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(geometry, nullptr);

    EXPECT_FALSE(nestedResult);
    const auto nested = nestedLog.Entries();
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].code, CADMSG_BUSY);
    EXPECT_TRUE(nested[0].IsError());
    EXPECT_EQ(nested[0].file, CString("/tmp/nested.edx"));

    // The first import's log holds its own stop and nothing of the refused one.
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, CADMSG_ABORTED);
    EXPECT_EQ(entries[0].file, CString("/tmp/outer.edx"));

    // Once it is over, the next import runs again.
    SetCadImportHooks({}, {});
    SetCadReaderOverride(FILETYPE_EDX, [](CCadJob&) {
        auto mesh = std::make_unique<CTrirep>();
        mesh->AddTriangle(CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 1, 0), CVektor(0, 0, 1));
        return std::unique_ptr<CGeo>(std::move(mesh));
    });
    EXPECT_TRUE(ImportCadFile(CString("/tmp/after.edx"), 0, geometry, log));
    EXPECT_EQ(log.Size(), 0u);
}

TEST(CadJob, ExportDuringAnImportIsRefused)
{
    CCadMessageLog exportLog;
    const SOverride reader([&exportLog](CCadJob&) -> std::unique_ptr<CGeo> {
        CGroupArray group;
        ExportCadFile(&group, CString("/tmp/x.stl"), FILETYPE_STL, S3DExportSettingsTolmir(), exportLog);
        return nullptr;
    });
    CCadMessageLog log;
    std::unique_ptr<CGeo> geometry;
    EXPECT_FALSE(ImportCadFile(CString("/tmp/a.edx"), 0, geometry, log));
    EXPECT_EQ(log.Size(), 0u); // nothing read, no message: no geometry
    ASSERT_EQ(exportLog.Size(), 1u);
    EXPECT_EQ(exportLog.Entries()[0].code, CADMSG_BUSY);
}

TEST(CadJob, ProgressIsDueOncePerWholePercentAndDroppedKindsAreReportedOnce)
{
    CCadJob job(CString("C:\\parts\\a.stl"));
    EXPECT_EQ(job.FileName(), CString("a.stl"));
    job.BeginProgress(1000);
    int due = 0;
    for (int done = 0; done <= 1000; ++done)
        due += job.ProgressDue(done) ? 1 : 0;
    EXPECT_EQ(due, 101);

    job.CountRead("facets", 10);
    job.CountDropped("facets", 3);
    job.CountRead("CURVE", 4);
    job.ReportDropped();
    const auto entries = job.Log().Entries();
    ASSERT_EQ(entries.size(), 1u); // nothing dropped of CURVE: no message
    EXPECT_EQ(entries[0].code, CADMSG_DROPPED);
    EXPECT_EQ(entries[0].file, CString("facets"));
    EXPECT_EQ(entries[0].count, 3);
    EXPECT_EQ(entries[0].total, 10);
    EXPECT_FALSE(entries[0].IsError());

    std::stop_source stop;
    CCadJob stopped(CString("b.stl"), stop.get_token());
    EXPECT_FALSE(stopped.Stopped());
    stop.request_stop();
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_EQ(stopped.Log().Size(), 1u); // code 8 once
}

TEST(CadMessageTable, TextsOfTheNewCodes)
{
    EXPECT_STREQ(CadMessageText(26).text, "%d of %d %s could not be built.");
    EXPECT_FALSE(CadMessageText(26).error);
    EXPECT_STREQ(CadMessageText(27).text, "Another CAD import or export is running: %s");
    EXPECT_TRUE(CadMessageText(27).error);
    EXPECT_EQ(CadMessageText(11).stringId, 30582);
    EXPECT_STREQ(CadMessageText(99).text, "Unknown error in file: %s");
    EXPECT_FALSE((SCadMessage{CString(), 99, -1}.IsError()));
}

TEST(CadExport, DigitsAndIntegerTolerancePerFormat)
{
    struct SRow {
        std::int32_t type;
        std::uint8_t precision;
        std::int32_t digits;
        double tolerance;
        const char* why;
    };
    const SRow rows[] = {
        {FILETYPE_EDX, 0, 0, 1e-8, "EDX at precision 0"},
        {FILETYPE_IGES, 0, 0, 1e-8, "IGES at precision 0"},
        {FILETYPE_IGES, 3, 3, 1.0 / 1000.0, "10^-n as 1 / 10^n"},
        {FILETYPE_VDA, 0, 0, 1e-10, "VDA-FS at precision 0"},
        {FILETYPE_VDA, 20, 16, 1.0 / 1e16, "VDA-FS caps at 16 digits"},
        {FILETYPE_STL, 0, 0, 1.0, "STL at 0: exact integers only"},
        {FILETYPE_STL, 20, 20, 1.0 / 1e20, "STL keeps all digits"},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.why);
        const SWriterNumbers n = ExportNumbers(row.type, row.precision, true);
        EXPECT_EQ(n.digits, row.digits);
        EXPECT_DOUBLE_EQ(n.integerTolerance, row.tolerance);
    }
    S3DExportSettingsTolmir settings;
    settings.stl_sektol = 0;
    settings.stl_trisize = 0;
    const CTridesign design = StlExportDesign(settings);
    EXPECT_DOUBLE_EQ(design.sektol, 0.001);
    EXPECT_DOUBLE_EQ(design.trisize, 0.01);
    EXPECT_DOUBLE_EQ(design.tanangle, 0.5235987755982988);
    EXPECT_EQ(design.criteria, 0x3FDF);
}

TEST(CadExport, TwoExportsInARowAndAGroupWithoutMeshesWritesNothing)
{
    CCadScratch scratch;
    CCadMessageLog log;
    CGroupArray empty;
    const std::string target = scratch.Path("none.stl");
    ExportCadFile(&empty, CString(target), FILETYPE_STL, S3DExportSettingsTolmir(), log);
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(target));

    CGroupArray group;
    auto mesh = std::make_unique<CTrirep>();
    mesh->AddTriangle(CVertex(0, 0, 0), CVertex(10, 0, 0), CVertex(0, 10, 0), CVektor(0, 0, 1));
    group.Add(std::move(mesh));
    ExportCadFile(&group, CString(scratch.Path("no/such/folder/a.stl")), FILETYPE_STL, S3DExportSettingsTolmir(), log);
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_CANNOT_OPEN);
    ExportCadFile(&group, CString(scratch.Path("b.stl")), FILETYPE_STL, S3DExportSettingsTolmir(), log);
    EXPECT_EQ(log.Size(), 0u); // only the second export's messages
    EXPECT_EQ(std::filesystem::file_size(scratch.Path("b.stl")), 84u + 50u);
}

// STEP and VDA-FS files as written hold no meshes: an exported mesh (an imported STL) is named
// in the log as left out (a warning); IGES and STL write it and say nothing.
TEST(CadExport, MeshesThatTheFormatCannotHoldAreNamed)
{
    CCadScratch scratch;
    CGroupArray group;
    auto mesh = std::make_unique<CTrirep>(CString("part.stl"));
    mesh->AddTriangle(CVertex(0, 0, 0), CVertex(10, 0, 0), CVertex(0, 10, 0), CVektor(0, 0, 1));
    auto inner = std::make_unique<CGroupArray>();
    inner->Add(CGeo::Clone(mesh.get()));
    group.Add(std::move(mesh));
    group.Add(std::move(inner));
    const struct {
        std::int32_t type;
        const char* name;
        const char* format; // null: no message
    } rows[] = {{FILETYPE_STEP, "a.stp", "STEP"}, {FILETYPE_VDA, "a.vda", "VDA-FS"}, {FILETYPE_STL, "a.stl", nullptr},
                {FILETYPE_IGES, "a.igs", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CCadMessageLog log;
        ExportCadFile(&group, CString(scratch.Path(row.name)), row.type, S3DExportSettingsTolmir(), log);
        const auto entries = log.Entries();
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [](const SCadMessage& m) { return m.code == CADMSG_MESH_NOT_WRITTEN; });
        if (!row.format) {
            EXPECT_EQ(it, entries.end());
            continue;
        }
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->count, 2);
        EXPECT_EQ(it->file, CString(row.format));
        EXPECT_FALSE(it->IsError());
    }
    // A hidden mesh is not exported to VDA-FS anyway: nothing to name.
    group.GetAt(0)->SetVisible(0);
    CCadMessageLog log;
    ExportCadFile(&group, CString(scratch.Path("b.vda")), FILETYPE_VDA, S3DExportSettingsTolmir(), log);
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].count, 1);
}

TEST(CadJob, StepReadEndsAtItsFirstProgressPointOnceStopped)
{
    CCadScratch scratch;
    std::stop_source stop;
    stop.request_stop();
    CSTEPReader reader{scratch.Write("a.stp", "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n"),
                       stop.get_token()};
    std::unique_ptr<CGroupArray> group;
    try {
        ReadStepFile(reader, group);
        ADD_FAILURE() << "a stopped read went on";
    } catch (const CSTEPException& e) {
        EXPECT_NE(std::string(e.GetErrorMessage()).find(kStepStoppedText), std::string::npos);
    }
    EXPECT_EQ(group, nullptr);
}

// A FIFO named as a CAD file is refused as a file that cannot be opened, for every reader,
// instead of waiting for a writer for ever; so is a folder.
TEST(CadJob, AnythingButARegularFileCannotBeOpened)
{
    const CCadScratch scratch;
    for (const char* name : {"part.igs", "part.vda", "part.stl", "part.edx", "part.stp"}) {
        SCOPED_TRACE(name);
        const std::string fifo = scratch.Path(std::string("pipe-") + name);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string folder = scratch.Path(std::string("folder-") + name);
        std::filesystem::create_directories(folder);
        for (const std::string& path : {fifo, folder}) {
            SFileBytes bytes;
            EXPECT_FALSE(ReadFileBytes(path, bytes));
            EXPECT_FALSE(CSTEPFileSource(path).IsOpen());
            if (std::strcmp(name, "part.stp") == 0)
                continue; // a failed STEP read goes to the report hook
            std::unique_ptr<CGeo> result;
            CCadMessageLog log;
            EXPECT_FALSE(ImportCadFile(CString(path), 0, result, log));
            EXPECT_EQ(result, nullptr);
            const std::vector<SCadMessage> entries = log.Entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].code, CADMSG_CANNOT_OPEN);
        }
    }
}

// A file is read whole and byte for byte at every size around the read's blocks of 2 MiB and
// at every thread count: the blocks land in their places, the short last one included.
TEST(CadJob, FilesAreReadByteForByteAtEveryThreadCount)
{
    const CCadScratch scratch;
    constexpr std::size_t kBlock = std::size_t(1) << 21;
    for (const std::size_t size : {std::size_t(0), std::size_t(1), kBlock - 1, kBlock, kBlock + 1, 5 * kBlock / 2 + 7}) {
        std::string written(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            written[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
        const std::string path = scratch.Write("bytes-" + std::to_string(size) + ".bin", written);
        for (const int threads : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(threads) + " threads");
            platform::SetParallelThreadCount(threads);
            SFileBytes bytes;
            ASSERT_TRUE(ReadFileBytes(path, bytes));
            EXPECT_EQ(bytes.size, size);
            EXPECT_TRUE(bytes.View() == written);
        }
    }
    platform::SetParallelThreadCount(0);
}

// Logs gathered one after another keep every message in order.
TEST(CadMessageLog, TakeFromAppendsAndEmptiesTheOther)
{
    CCadMessageLog log, page1, page2;
    page1.Append({CString("a_1.igs"), CADMSG_CANNOT_OPEN, -1});
    page2.Append({CString("a_2.igs"), CADMSG_FAILED, -1});
    page2.Append({CString("a_2.igs"), CADMSG_GEOMETRY_EMPTY, -1});
    log.TakeFrom(page1);
    log.TakeFrom(page2);
    log.TakeFrom(log);
    const std::vector<SCadMessage> entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].file.ToUtf8(), "a_1.igs");
    EXPECT_EQ(entries[1].code, CADMSG_FAILED);
    EXPECT_EQ(entries[2].code, CADMSG_GEOMETRY_EMPTY);
    EXPECT_EQ(page1.Size(), 0u);
    EXPECT_EQ(page2.Size(), 0u);
}

// An STL export meshes the part with its own design. Those meshes stayed on the user's surfaces:
// a later EDX or VDA-FS export of the same part wrote another file (a ten-face part's EDX grew
// from 2.0 to 4.5 MB). An export changes nothing it exports.
TEST(CadJob, AnStlExportLeavesThePartAsItWas)
{
    const std::filesystem::path file = cad_data::File("step", "trj4_k1_top-ec-214.stp");
    if (file.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    std::unique_ptr<CGeo> part;
    CCadMessageLog readLog;
    ASSERT_TRUE(ImportCadFile(CString(file.string()), 0, part, readLog));
    auto* group = dynamic_cast<CGroupArray*>(part.get());
    ASSERT_NE(group, nullptr);
    const auto meshes = [group] {
        std::vector<const CGeo*> out;
        const std::unique_ptr<CGroupArray> surfaces = group->SelectByClass(RUNTIME_CLASS(CSurface));
        for (std::int32_t i = 0; surfaces && i < surfaces->GetSize(); ++i)
            out.push_back(surfaces->GetAt(i)->GetTrirepGeo());
        return out;
    };
    const std::vector<const CGeo*> before = meshes();
    ASSERT_FALSE(before.empty());
    CCadScratch scratch;
    const auto write = [&](std::int32_t type, const char* name) {
        CCadMessageLog log;
        ExportCadFile(group, CString(scratch.Path(name)), type, S3DExportSettingsTolmir(), log);
        return FileContent(scratch.Path(name));
    };
    const std::string edx = write(FILETYPE_EDX, "before.edx"), vda = write(FILETYPE_VDA, "before.vda");
    ASSERT_FALSE(edx.empty());
    ASSERT_FALSE(write(FILETYPE_STL, "part.stl").empty());
    EXPECT_EQ(meshes(), before);
    EXPECT_TRUE(write(FILETYPE_EDX, "after.edx") == edx);
    // (The VDA-FS header holds the file's name and time: the sets are compared.)
    const auto sets = [](const std::string& text) { return text.substr(std::min(text.find("BEGINSET"), text.size())); };
    ASSERT_NE(vda.find("BEGINSET"), std::string::npos);
    EXPECT_TRUE(sets(write(FILETYPE_VDA, "after.vda")) == sets(vda));
}
