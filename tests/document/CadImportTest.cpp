// The CAD document: message texts, adding and replacing imported geometry, the import command
// end to end on a real STEP part and on an STL box, and the parallel meshing with its reports,
// its pump and its stop.

#include "DocFixtures.h"

#include "../exchange/CadDataFolder.h"
#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/mesh/Trirep.h"
#include "foundation/settings/Tridesign.h"
#include "platform/ParallelFor.h"
#include "testsupport/exchange/StlBox.h"

using namespace doctest;

namespace {

// Runs each test on its own document with a fake shell, collected output lines and a temporary
// folder. The mesh settings are global to the process, so the fixture changes them for one test
// and puts them back afterwards. Without that, later tests in the same run would mesh with the
// coarse values.
struct Import : ::testing::Test {
    SShellScope shell;
    SProjectOutput output;
    STempFolder folder;
    CTestDoc doc;
    // Copied while the fixture is constructed, so it holds the settings from before SetUp changes
    // them. TearDown depends on that order.
    CTridesign saved = GetGlobalTridesign();
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        // Coarse meshes: the tests are about who meshes and reports, not about mesh quality.
        CTridesign coarse = saved;
        coarse.sektol = 2.0;
        SetGlobalTridesign(coarse);
    }
    void TearDown() override
    {
        // Also runs when the assertion in SetUp fails, since googletest calls TearDown regardless;
        // the copy is already taken by then, so restoring it is still correct.
        SetGlobalTridesign(saved);
        Idle();
    }
    // Every surface below the group, members of member groups included.
    static std::vector<CGeo*> Surfaces(CGroupArray& group)
    {
        // The pointers are borrowed from the group and must not be used after its members are
        // gone. A null selection ends the loop before its first step and gives an empty list.
        std::vector<CGeo*> list;
        const auto selection = group.Select([](const CGeo& g) { return g.IsSurface(); });
        for (std::int32_t i = 0; selection && i < selection->GetSize(); ++i)
            list.push_back(selection->GetAt(i));
        return list;
    }

    std::filesystem::path StepPart() const
    {
        // An empty folder is returned as it is: joining the file name to it would give a relative
        // path that could match something in the working directory. Callers skip their test on an
        // empty path or an absent file.
        const std::filesystem::path folder = cad_data::Folder("step");
        return folder.empty() ? folder : folder / "trj1_t4m-pe.stp";
    }
    // A closed box of 12 triangles as ASCII STL.
    std::filesystem::path StlBox() const { return testsupport::WriteStlBox(folder.path / "box.stl", 1, 1, 1); }
    // An empty group with a name is enough where a test only follows which geometry is kept and in
    // what order.
    static std::unique_ptr<CGeo> Named(const char* name) { return std::make_unique<CGroupArray>(CString(name)); }
};

} // namespace

TEST(CadMessages, TextsOfTheCodeTableWithTheFileNameOnly)
{
    // The name is cut after its last slash or backslash, so "C:\cad\part.igs" becomes part.igs.
    // Code 13 cuts too, turning dir/face7 into face7. Codes 8 and 15 print no name at all,
    // whatever is passed.
    struct SCase {
        std::int32_t code;
        const char* file;
        std::int32_t line;
        const char* text;
    } cases[] = {
        {1, "/data/in/part.stp", 0, "Invalid path for file: part.stp"},
        {2, "C:\\cad\\part.igs", 0, "Cannot open File: part.igs"},
        {4, "a/b.vda", 0, "Unknown error in file: b.vda"},        // a code outside the table's texts
        {99, "b.vda", 0, "Unknown error in file: b.vda"},
        {8, "x", 0, "File operation aborted by user."},
        {13, "dir/face7", 12, "Maximum spline degree exceeded in surface face7, line 12."},
        {15, "x", 40, "Surface with zero area - deleted, line: 40."},
        {16, "m.edx", 3, "Syntax error in m.edx, line: 3"},
        {21, "m.igs", 5, "Error in Start-section, line: 5"},
        {27, "/w/p.stp", 0, "Another CAD import or export is running: p.stp"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CCADDocEx::FormatCADError(c.code, CString(c.file), c.line).ToUtf8(), c.text);
    }
    SCadMessage dropped;
    // This text takes both numbers: count 2 and total 9 give "2 of 9".
    dropped.code = 26;
    dropped.file = CString("faces");
    dropped.count = 2;
    dropped.total = 9;
    EXPECT_EQ(CCADDocEx::FormatCADMessage(dropped).ToUtf8(), "2 of 9 faces could not be built.");

    // A face left out, by its whole name (a slash in it is no folder) and its line.
    SCadMessage face;
    // Only the code changes between the following checks; name and line carry over. Unlike
    // dir/face7 in the table above, the slash in 'flange/top' must survive.
    face.code = 33;
    face.file = CString("'flange/top' (#212)");
    face.line = 480;
    EXPECT_EQ(CCADDocEx::FormatCADMessage(face).ToUtf8(), "Face 'flange/top' (#212), line 480, could not be built.");
    EXPECT_FALSE(face.IsError());
    // A face kept but cut short of its bounds, named alike: a warning, not an error.
    face.code = CADMSG_FACE_CUT_SHORT;
    EXPECT_EQ(CCADDocEx::FormatCADMessage(face).ToUtf8(),
              "Face 'flange/top' (#212), line 480, is cut short: part of its bounds lies off its border.");
    EXPECT_FALSE(face.IsError());
    // One built from its model curves, named the same way.
    face.code = CADMSG_FACE_FROM_MODEL_CURVES;
    EXPECT_EQ(CCADDocEx::FormatCADMessage(face).ToUtf8(),
              "Face 'flange/top' (#212), line 480, was built from its model-space curves: its parameter curves could not be used.");
    EXPECT_FALSE(face.IsError());

    // The counted warnings: shapeless STEP kinds, meshes an export leaves out, binary STL
    // records beyond the count, a face the STEP export reads back with another area, occurrences
    // of an assembly left out.
    const struct {
        // The meaning of count and total depends on the code. Code 30 reads them as 41 instances
        // of 7 types, code 32 as 3 records beyond 12, and code 34 takes count as a percentage and
        // leaves total unused.
        std::int32_t code;
        const char* file;
        std::int32_t count, total;
        const char* text;
    } counted[] = {
        {30, "", 41, 7, "41 instances of 7 entity types that carry no shape were not read."},
        {31, "VDA-FS", 2, 0, "2 meshes not written: VDA-FS files hold no meshes."},
        {32, "/in/part.stl", 3, 12,
         "File part.stl holds 3 facet records beyond the 12 its header counts; they were not read."},
        {34, "'sphere/top' (#179)", 44, 0, "Face 'sphere/top' (#179) reads back with 44 percent of the area written."},
        {35, "'hub/rim' (#80)", 12, 0, "Face 'hub/rim' (#80) reads back 12 percent of its size away from where it was written."},
        {36, "", 2, 40, "2 faces read back beyond the 40 written."},
        {40, "NEXT_ASSEMBLY_USAGE_OCCURRENCE", 1, 13,
         "1 of 13 NEXT_ASSEMBLY_USAGE_OCCURRENCE could not be placed: the parts they place were left out."},
    };
    for (const auto& c : counted) {
        // A fresh message for each row, so no field of the row before can leak into the text.
        SCadMessage m;
        m.code = c.code;
        m.file = CString(c.file);
        m.count = c.count;
        m.total = c.total;
        EXPECT_EQ(CCADDocEx::FormatCADMessage(m).ToUtf8(), c.text);
        EXPECT_FALSE(m.IsError());
    }
}

TEST_F(Import, ImportsWithoutReplaceGatherIntoGroupsInImportOrder)
{
    doc.AddImportedGeometry(Named("one"));
    EXPECT_EQ(doc.GetGeometry()->GetName().ToUtf8(), "one") << "the first import is taken as it is";
    // The second import wraps the existing geometry and the new one in a group named Groups. The
    // third is appended to that group, not wrapped again, which is why the size goes to 3 and does
    // not stay at 2.
    doc.AddImportedGeometry(Named("two"));
    ASSERT_EQ(doc.GetGeometry()->GetName().ToUtf8(), "Groups");
    ASSERT_EQ(doc.GetGeometry()->GetSize(), 2);
    doc.AddImportedGeometry(Named("three"));
    ASSERT_EQ(doc.GetGeometry()->GetSize(), 3);
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(doc.GetGeometry()->GetAt(i)->GetName().ToUtf8(), names[i]);
    doc.SetGeometryFromObject(Named("four"));
    EXPECT_EQ(doc.GetGeometry()->GetName().ToUtf8(), "four");
    // Size 2 means "four" and "five" only; a group still holding the earlier three imports would
    // be larger.
    doc.AddImportedGeometry(Named("five"));
    EXPECT_EQ(doc.GetGeometry()->GetSize(), 2) << "a replaced geometry starts a new Groups group";
}

TEST_F(Import, CancelledDialogReportsAndLeavesTheGeometry)
{
    doc.SetGeometryFromObject(Named("kept"));
    // The same code 8 that the message table turns into the text expected below.
    shell.shell.dialogCode = 8;
    EXPECT_FALSE(doc.OnImportCADGeometry());
    EXPECT_TRUE(output.Has("File operation aborted by user."));
    EXPECT_EQ(doc.GetGeometry()->GetName().ToUtf8(), "kept");
}

TEST_F(Import, StlBoxReportsTrianglesSolidsAndGaps)
{
    ASSERT_TRUE(doc.ImportCADFile(CString(StlBox().string()), 4, true));
    EXPECT_TRUE(output.Has("Open File: box.stl"));
    EXPECT_TRUE(output.Has("Reading file: box.stl -done"));
    // Six sides of two triangles each make the 12.
    EXPECT_TRUE(output.Has("12 triangles in geometry: box.stl"));
    EXPECT_TRUE(output.Has("1 Solid(s), 0 gaps in Geometry"));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_NE(doc.GetGeometry(), nullptr);
}

TEST_F(Import, RealStepPartIsMeshedWithNormalsEverywhereAndReported)
{
    const auto path = StepPart();
    if (path.empty() || !std::filesystem::exists(path))
        GTEST_SKIP() << "shared CAD files absent";
    // The fake dialog hands back this path, type and flag, the same three values other tests pass
    // straight to ImportCADFile.
    shell.shell.choice = {CString(path.string()), 5, true};
    ASSERT_TRUE(doc.OnImportCADGeometry());
    ASSERT_NE(doc.GetGeometry(), nullptr);
    const std::int32_t surfaces = doc.GetGeometry()->Count(GEO_SPLINE_SURFACE);
    ASSERT_GT(surfaces, 0);
    bool statistics = false;
    // A search limited to position 0 tests for a prefix. The comma after the number keeps a count
    // of 12 from matching a line that says 120.
    for (const auto& line : output.lines)
        statistics |= line.rfind("Number of surfaces: " + std::to_string(surfaces) + ",", 0) == 0;
    EXPECT_TRUE(statistics);
    int meshed = 0, normals = 0;
    for (CGeo* g : Surfaces(*doc.GetGeometry())) {
        const CTrirep* mesh = g->GetTrirep();
        // Adds 1 or 0 per surface; a missing mesh counts as 0 because the null test comes first.
        meshed += mesh && mesh->GetTriangleCount() > 0 && !mesh->GetPoints().empty();
        normals += mesh && !mesh->GetNormals().empty();
    }
    EXPECT_EQ(meshed, surfaces);
    EXPECT_EQ(normals, surfaces);
    EXPECT_GT(shell.shell.pumps, 0) << "the import and the meshing serve the shell's messages";
}

TEST_F(Import, ParallelMeshingReportsFromTheCallerOnlyAtMostAHundredTimes)
{
    const auto path = StepPart();
    if (path.empty() || !std::filesystem::exists(path))
        GTEST_SKIP() << "shared CAD files absent";
    // One list of triangle counts per run, indexed by thread count minus one.
    std::vector<std::size_t> triangles[2];
    CCadMessageLog log;
    std::unique_ptr<CGeo> read;
    ASSERT_TRUE(ImportCadFile(CString(path.string()), 5, read, log));
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        // Meshing writes into the surfaces, so each run gets its own copy of the part, which is
        // read only once. Otherwise the second run would start from the meshes of the first.
        std::unique_ptr<CGeo> geo = CGeo::Clone(read.get());
        auto& group = dynamic_cast<CGroupArray&>(*geo);
        int pumps = 0;
        const SProcessImportedCounts counts =
            ProcessImportedParallel(group, kProcessTessellate, [&] { return ++pumps, false; }, threads);
        EXPECT_GT(counts.surfaces, 0);
        EXPECT_LE(counts.reports, 100);
        EXPECT_GE(counts.reports, 1);
        EXPECT_EQ(counts.failed, 0);
        EXPECT_FALSE(counts.stopped);
        // One thread must pump at least once per surface. With two threads only a single pump is
        // required.
        EXPECT_GE(pumps, threads == 1 ? counts.surfaces : 1);
        for (CGeo* g : Surfaces(group))
            triangles[threads - 1].push_back(g->GetTrirep() ? std::size_t(g->GetTrirep()->GetTriangleCount()) : 0);
    }
    // Compares the number of triangles surface by surface, in the order of the group; both lists
    // come from clones of the same part.
    EXPECT_EQ(triangles[0], triangles[1]) << "the meshes do not depend on the thread count";
}

TEST_F(Import, AQuitRequestWhilePumpingDropsTheImport)
{
    const auto path = StepPart();
    if (path.empty() || !std::filesystem::exists(path))
        GTEST_SKIP() << "shared CAD files absent";
    doc.SetGeometryFromObject(Named("kept"));
    // Cleared after the geometry is set, so that a modified document at the end could only come
    // from the dropped import.
    doc.SetModifiedFlag(false);
    shell.shell.quitAfterPumps = 0;
    EXPECT_FALSE(doc.ImportCADFile(CString(path.string()), 5, true));
    EXPECT_EQ(doc.GetGeometry()->GetName().ToUtf8(), "kept");
    EXPECT_FALSE(doc.IsModified());
    // The dropped import must give up its running state too, or later imports would be refused as
    // a second one.
    EXPECT_FALSE(CCADDocEx::ImportRunning());

    // Stopping the meshing itself: surfaces not started are skipped.
    shell.shell.quitAfterPumps = -1;
    CCadMessageLog log;
    std::unique_ptr<CGeo> geo;
    ASSERT_TRUE(ImportCadFile(CString(path.string()), 5, geo, log));
    // The callback asks for a stop at its first call. On one thread that comes after the first
    // surface is meshed, hence exactly one mesh below.
    const SProcessImportedCounts counts =
        ProcessImportedParallel(dynamic_cast<CGroupArray&>(*geo), kProcessTessellate, [] { return true; }, 1);
    EXPECT_TRUE(counts.stopped);
    int meshed = 0;
    for (CGeo* g : Surfaces(dynamic_cast<CGroupArray&>(*geo)))
        meshed += g->GetTrirep() != nullptr;
    EXPECT_EQ(meshed, 1) << "one surface on one thread, then the stop";
}

TEST_F(Import, ASecondImportStartedWhilePumpingIsRefused)
{
    // Starts another import from inside the pump, while the outer one is still running.
    struct CReentrantShell : CFakeShell {
        CTolmirDoc* doc = nullptr;
        CString path;
        bool inner = true;
        bool PumpWaitingMessages() override
        {
            if (doc && inner) {
                // Cleared before the nested call, so a pump made during that call cannot start a
                // third import.
                inner = false;
                EXPECT_FALSE(doc->ImportCADFile(path, 4, true));
            }
            return false;
        }
    } reentrant;
    reentrant.doc = &doc;
    reentrant.path = CString(StlBox().string());
    SetDocumentShell(&reentrant);
    // The reader sleeps for 100 ms to keep the import running long enough for the pump to be
    // called. It returns no geometry, since only the refusal of the inner import matters.
    SetCadReaderOverride(4, [](CCadJob&) -> std::unique_ptr<CGeo> {
        auto group = std::make_unique<CGroupArray>(CString("slow"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return nullptr;
    });
    doc.ImportCADFile(reentrant.path, 4, true);
    // The reader override and the shell outlive this test unless reset, and the shell is a local
    // object that would leave a dangling pointer behind.
    SetCadReaderOverride(4, {});
    SetDocumentShell(&shell.shell);
    // Without this check the test could pass over the expectation inside the pump without ever
    // reaching it.
    EXPECT_FALSE(reentrant.inner) << "the pump ran";
    bool refused = false;
    for (const auto& line : output.lines)
        refused |= line.rfind("Another CAD import or export is running", 0) == 0;
    EXPECT_TRUE(refused);
}

namespace {

// A surface whose meshing is refused, or one that counts its meshing.
struct CFakeSurface : CGeo {
    bool refuse;
    // Owned by the test and shared by its surfaces; atomic because two threads may count at once.
    std::atomic<int>* meshed;
    CFakeSurface(bool r, std::atomic<int>* m) : refuse(r), meshed(m) {}
    bool IsSurface() const override { return true; }
    void GenTrirep(const CTridesign&) override
    {
        // Throws before counting, so the counter holds completed meshings only.
        if (refuse)
            throw CGeoException("refused for the test");
        ++*meshed;
    }
};

} // namespace

TEST(ProcessImported, ASurfaceWhoseMeshingIsRefusedStaysUnmeshedAndTheOthersGoOn)
{
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        std::atomic<int> meshed {0};
        CGroupArray group(CString("g"));
        group.Add(std::make_unique<CFakeSurface>(false, &meshed));
        // The refused surface sits in the middle, so the one after it shows that the run
        // continues. Three surfaces with one failure leave a count of 2.
        group.Add(std::make_unique<CFakeSurface>(true, &meshed));
        group.Add(std::make_unique<CFakeSurface>(false, &meshed));
        // An empty callback is passed: the meshing has to work without a pump.
        const SProcessImportedCounts counts = ProcessImportedParallel(group, kProcessTessellate, {}, threads);
        EXPECT_EQ(counts.surfaces, 3);
        EXPECT_EQ(counts.failed, 1);
        EXPECT_EQ(meshed.load(), 2);
    }
}
