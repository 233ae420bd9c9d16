// Shared files read, written in every format the exports offer (STEP, IGES, VDA-FS, STL) and read
// again: the same number of faces, the same box and area, and the same geometry, measured between
// the meshes both ways; or the export's log says what it left out (at least as many items as
// faces were lost). Each file is a test of its own, run in a child process under a time limit.
// Built as the program is built (TOLMIR_ROUND_TRIP_WHOLE_COLLECTION) every file of the collection
// runs; under the sanitizers that takes too long: the files of the sample (CollectionSample.h)
// run (TOLMIR_ROUND_TRIP_ALL set: every file; TOLMIR_ROUND_TRIP_ONLY set to a part of a file
// name: only the files whose names hold it).

#include "exchange/CadExport.h"
#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "exchange/ExportReadBack.h"
#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Surface.h"
#include "geometry/surfaces/TrimmedArea.h"
#include "tests/ChildProcess.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"
#include "tests/exchange/MeshDistance.h"
#include "tests/exchange/CollectionSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr double kTripChord = 0.05;
// The share of the part's size the read-back meshes may lie apart.
constexpr double kShareOfSize = 0.005;
// The share of the part's mesh area the read-back meshes' area may differ by: an STL file holds
// the export's own mesh, coarser than the one measured here (a part of round faces came back
// 1.1 % smaller).
constexpr double kShareOfArea = 0.01;
constexpr double kShareOfAreaStl = 0.03;

struct SFormat {
    std::int32_t type;
    const char* extension;
    const char* name;
};
constexpr SFormat kFormats[] = {
    {FILETYPE_STEP, "stp", "STEP"}, {FILETYPE_IGES, "igs", "IGES"}, {FILETYPE_VDA, "vda", "VDA-FS"}, {FILETYPE_STL, "stl", "STL"}};

// Round trips that still differ without a word, as "file format": faults not mended yet. Any
// other silent difference fails the test.
const std::set<std::string> kKnownSilent = {};

// The outcome of one format, two bits a format in the child's exit code.
enum : int { kSame = 0, kReported = 1, kSilent = 2, kNotRun = 3 };

// Every mesh below the geometry: the meshes of the surfaces, and meshes that are geometry of
// their own (an STL read).
void CollectMeshes(const CGeo& geo, std::vector<std::pair<const CTrirep*, const CSurface*>>& out)
{
    if (const auto* group = dynamic_cast<const CGroupArray*>(&geo)) {
        group->ForEachMember([&out](const CGeo& g) { CollectMeshes(g, out); });
        return;
    }
    if (const auto* mesh = dynamic_cast<const CTrirep*>(&geo)) {
        out.emplace_back(mesh, nullptr);
        return;
    }
    if (geo.IsSurface())
        if (const CTrirep* mesh = static_cast<const CSurface&>(geo).GetTrirep())
            out.emplace_back(mesh, static_cast<const CSurface*>(&geo));
}

struct SMeshes {
    std::vector<std::array<CVertex, 3>> triangles;
    // Per triangle, bit k set where corner k is the first use of its mesh point: the points
    // a distance is measured from, each once.
    std::vector<std::uint8_t> firstCorners;
    std::int32_t faces = 0;
    SBox3D box;
    double area = 0.0;
};

// Adds the corners of the mesh's active triangles in space; a surface evaluated once at each of
// its parameter points.
void AddTriangles(const CTrirep& mesh, const CSurface* surface, SMeshes& out)
{
    const auto params = mesh.GetParamPoints();
    const auto points = mesh.GetPoints();
    std::vector<CVertex> evaluated(surface ? params.size() : 0);
    std::vector<bool> seen(surface ? params.size() : points.size(), false);
    for (const CTripel& t : mesh.GetTriangles()) {
        if (!t.active)
            continue;
        std::array<CVertex, 3> c;
        std::uint8_t first = 0;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t index = surface ? t.param[k] : t.point[k];
            if (!seen[index]) {
                seen[index] = true;
                first |= static_cast<std::uint8_t>(1 << k);
                if (surface)
                    evaluated[index] = surface->Evaluate(params[index].x, params[index].y);
            }
            c[k] = surface ? evaluated[index] : points[index];
            out.box.Add(c[k]);
        }
        out.area += 0.5 * (c[1] - c[0]).Cross(c[2] - c[0]).Length();
        out.triangles.push_back(c);
        out.firstCorners.push_back(first);
    }
}

SMeshes MeshesOf(CGeo& geo)
{
    SMeshes m;
    if (auto* group = dynamic_cast<CGroupArray*>(&geo)) {
        GenTrirepMT(*group, CTridesign(kTripChord, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
        if (std::unique_ptr<CGroupArray> s = group->Select([](const CGeo& g) { return g.IsSurface(); }))
            m.faces = s->GetSize();
    }
    std::vector<std::pair<const CTrirep*, const CSurface*>> meshes;
    CollectMeshes(geo, meshes);
    for (const auto& [mesh, surface] : meshes)
        AddTriangles(*mesh, surface, m);
    return m;
}

// The largest distance of a corner (each once) or edge middle of a's triangles from b's
// triangles: each point starts from the triangle the one before it found and is content with
// any within the largest distance so far, so the largest comes out exact at a fraction of the
// searching.
double Deviation(const SMeshes& a, const CTriangleDistance& b)
{
    double worst = 0.0;
    std::uint32_t near = 0;
    for (std::size_t i = 0; i < a.triangles.size(); ++i) {
        const auto& t = a.triangles[i];
        for (int k = 0; k < 3; ++k) {
            if (a.firstCorners[i] & (1 << k))
                worst = std::max(worst, b.Distance(t[k], near, worst));
            worst = std::max(worst, b.Distance(t[k] + (t[(k + 1) % 3] - t[k]) * 0.5, near, worst));
        }
    }
    return worst;
}

// How many items the export's log says it left out: the counts of its entries on items that
// could not be built and meshes not written. An error (the export wrote nothing) covers all.
std::int64_t ReportedLost(const CCadMessageLog& log)
{
    if (log.HasError())
        return INT_MAX;
    std::int64_t lost = 0;
    for (const SCadMessage& m : log.Entries())
        if (m.code == CADMSG_DROPPED || m.code == CADMSG_MESH_NOT_WRITTEN)
            lost += std::max(m.count, 1);
    return lost;
}

bool BoxesAgree(const SBox3D& a, const SBox3D& b, double tolerance)
{
    return std::fabs(a.xmin - b.xmin) <= tolerance && std::fabs(a.xmax - b.xmax) <= tolerance &&
           std::fabs(a.ymin - b.ymin) <= tolerance && std::fabs(a.ymax - b.ymax) <= tolerance &&
           std::fabs(a.zmin - b.zmin) <= tolerance && std::fabs(a.zmax - b.zmax) <= tolerance;
}

int RoundTrip(const fs::path& path)
{
    SetOutputCallback([](std::int32_t, const CString&) {});
    std::unique_ptr<CGeo> first;
    CCadMessageLog firstLog;
    if (!ImportCadFile(CString(path.string()), 0, first, firstLog))
        return 255;
    auto* group = dynamic_cast<CGroupArray*>(first.get());
    if (!group)
        return 255;
    const SMeshes before = MeshesOf(*group);
    if (before.triangles.empty())
        return 255;
    const double size = std::hypot(before.box.xmax - before.box.xmin, before.box.ymax - before.box.ymin,
                                   before.box.zmax - before.box.zmin);
    const double tolerance = kShareOfSize * size + 2.0 * kTripChord;
    const CTriangleDistance beforeTriangles(before.triangles);
    CCadScratch scratch;
    int code = 0;
    std::string row;
    for (std::size_t f = 0; f < std::size(kFormats); ++f) {
        const SFormat& format = kFormats[f];
        const std::string out = scratch.Path(std::string("again.") + format.extension);
        CCadMessageLog exportLog, importLog;
        ExportCadFile(group, CString(out), format.type, S3DExportSettingsTolmir(), exportLog);
        std::unique_ptr<CGeo> again;
        int outcome = kNotRun;
        char cell[160];
        if (!fs::exists(out) || !ImportCadFile(CString(out), format.type, again, importLog) || !again) {
            // Nothing came back: only an error of the export accounts for that.
            outcome = exportLog.HasError() ? kReported : kSilent;
            std::snprintf(cell, sizeof cell, " %s: not read back%s", format.name, outcome == kSilent ? " SILENT" : "");
        } else {
            const SMeshes after = MeshesOf(*again);
            const double there = after.triangles.empty() ? INFINITY : Deviation(before, CTriangleDistance(after.triangles));
            const double back = Deviation(after, beforeTriangles);
            // An STL file holds one mesh, not faces.
            const std::int32_t lost = format.type == FILETYPE_STL ? 0 : before.faces - after.faces;
            const bool facesKept = format.type == FILETYPE_STL || after.faces == before.faces;
            const bool same = facesKept && there <= tolerance && back <= tolerance &&
                              BoxesAgree(before.box, after.box, tolerance) &&
                              std::fabs(after.area - before.area) <=
                                  (format.type == FILETYPE_STL ? kShareOfAreaStl : kShareOfArea) * before.area;
            const bool told = exportLog.Size() > 0 && (lost <= 0 || ReportedLost(exportLog) >= lost);
            outcome = same ? kSame : told ? kReported : kSilent;
            std::snprintf(cell, sizeof cell, " %s: %d faces, %.3g/%.3g, area %+.2g%%%s", format.name, after.faces, there,
                          back, before.area > 0.0 ? 100.0 * (after.area - before.area) / before.area : 0.0,
                          outcome == kSame ? "" : outcome == kReported ? " (reported)" : " SILENT");
        }
        row += cell;
        code |= outcome << (2 * f);
    }
    std::printf("  %-30s %4d faces, tolerance %.3g:%s\n", path.filename().string().c_str(), before.faces, tolerance,
                row.c_str());
    std::fflush(stdout);
    return code;
}

// Every file of the shared collection, or the sample the sanitizer builds take (see the top).
std::vector<fs::path> RoundTripFiles()
{
    std::vector<fs::path> files;
    for (const char* kind : {"step", "iges", "vda", "stl"}) {
        const fs::path folder = cad_data::Folder(kind);
        if (!folder.empty())
            for (const fs::path& p : cad_data::Files(folder, {".stp", ".step", ".igs", ".iges", ".vda", ".stl"}))
                files.push_back(p);
    }
    if (const char* only = std::getenv("TOLMIR_ROUND_TRIP_ONLY")) {
        std::erase_if(files, [only](const fs::path& p) { return p.filename().string().find(only) == std::string::npos; });
        return files;
    }
    if (!cad_data::kSampled || std::getenv("TOLMIR_ROUND_TRIP_ALL"))
        return files;
    files.clear();
    for (const auto& [path, kind] : cad_data::SampleFiles(cad_data::kRoundTrips, {"step", "iges", "vda", "stl"},
                                                          cad_data::kShortRoundTripSample))
        files.push_back(path);
    return files;
}

class SharedFileRoundTrip : public testing::TestWithParam<fs::path> {};

} // namespace

TEST(RoundTrip, SharedCollectionIsThere)
{
    if (RoundTripFiles().empty())
        GTEST_SKIP() << "no folder of real CAD files";
}

TEST_P(SharedFileRoundTrip, ReadsBackTheSameInEveryFormatOrTheExportLogSaysWhatWasLeftOut)
{
    const fs::path& path = GetParam();
    std::cout.flush();
    const int code = RunInChild([&path] { return RoundTrip(path); }, 600);
    if (code == 255) { // the file itself does not import
        EXPECT_FALSE(cad_data::InSample(cad_data::kRoundTrips, path))
            << "a file of the sanitizers' sample imports nothing: name another";
        return;
    }
    ASSERT_GE(code, 0) << "round trip did not finish";
    for (std::size_t f = 0; f < std::size(kFormats); ++f) {
        const int outcome = (code >> (2 * f)) & 3;
        if (!kKnownSilent.count(path.filename().string() + " " + kFormats[f].name))
            EXPECT_NE(outcome, kSilent) << kFormats[f].name;
        else if (outcome != kSilent && outcome != kNotRun)
            ADD_FAILURE() << kFormats[f].name << " is listed as silent but came right: take it off the list";
    }
}

INSTANTIATE_TEST_SUITE_P(Collection, SharedFileRoundTrip, testing::ValuesIn(RoundTripFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.parent_path().filename().string() + "_" +
                                                info.param.filename().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
// Without the collection there is no file to instantiate the round trip with.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SharedFileRoundTrip);

// The STL export welds the faces' meshes at 0.1 mm: a face narrower than that is lost from the
// file, and the export log says so; faces that all come through leave the log empty.
TEST(RoundTrip, StlExportNamesTheFacesItsMeshLost)
{
    SetOutputCallback([](std::int32_t, const CString&) {});
    CCadScratch scratch;
    const auto plane = [](CGroupArray& g, double width, double z) {
        g.Add(std::make_unique<CBezSurf>(CVertex(0, 0, z), CVertex(0, width, z), CVertex(10, 0, z),
                                         CVertex(10, width, z), CString("face")));
    };
    CGroupArray whole;
    plane(whole, 10.0, 0.0);
    CCadMessageLog log;
    ExportCadFile(&whole, CString(scratch.Path("whole.stl")), FILETYPE_STL, S3DExportSettingsTolmir(), log);
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_TRUE(fs::exists(scratch.Path("whole.stl")));

    CGroupArray strip;
    plane(strip, 10.0, 0.0);
    plane(strip, 0.04, 5.0); // narrower than the weld
    ExportCadFile(&strip, CString(scratch.Path("strip.stl")), FILETYPE_STL, S3DExportSettingsTolmir(), log);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, CADMSG_DROPPED);
    EXPECT_EQ(entries[0].count, 1);
    EXPECT_EQ(entries[0].total, 2);
    EXPECT_FALSE(entries[0].IsError());
    EXPECT_TRUE(fs::exists(scratch.Path("strip.stl"))); // the rest is written all the same

    // A part narrower than the weld leaves no triangle: the faces are named and the empty
    // geometry is an error, not a missing file without a word.
    CGroupArray tiny;
    plane(tiny, 0.04, 0.0);
    ExportCadFile(&tiny, CString(scratch.Path("tiny.stl")), FILETYPE_STL, S3DExportSettingsTolmir(), log);
    EXPECT_TRUE(log.HasError());
    EXPECT_FALSE(fs::exists(scratch.Path("tiny.stl")));
}

// The STEP, IGES and VDA-FS exports read their file back and name a face whose loops then
// bound another area. ADVANCED_FACE #179 of bug32596 (a sphere turned from a half circle, both poles
// in the face, a hole across the seam): STEP writes its outer bound through the seam's edge there
// and back; the reader once moved the seam off that loop, through another hole, and brought back
// 348 of its 790 mm^2 (named): now the seam stays where the loop runs along it. VDA-FS writes the rational sphere without weights; the conversion once checked the turn only
// at the poles, left the quarter circles unrefined, the equator 6 % of the radius outside, and
// the face came back 2.4 % larger without a word: now it comes back as written and the log
// names no face, as the IGES export's.
TEST(RoundTrip, ExportsReadTheSphereHoldingBothPolesBackOrNameIt)
{
    const fs::path folder = cad_data::Folder("step");
    const fs::path path = folder / "bug32596_abc_0_13.step";
    if (folder.empty() || !fs::exists(path))
        GTEST_SKIP() << "no folder of real CAD files";
    SetOutputCallback([](std::int32_t, const CString&) {});
    std::unique_ptr<CGeo> first;
    CCadMessageLog importLog;
    ASSERT_TRUE(ImportCadFile(CString(path.string()), 0, first, importLog));
    auto* group = dynamic_cast<CGroupArray*>(first.get());
    ASSERT_NE(group, nullptr);
    std::vector<const CSurface*> written;
    CollectFaces(*group, written);
    const auto sphere = std::find_if(written.begin(), written.end(), [](const CSurface* f) {
        return f->GetName().ToUtf8().find("#179") != std::string::npos;
    });
    ASSERT_NE(sphere, written.end());
    const double area = TrimmedArea(**sphere);
    ASSERT_NEAR(area, 790.0, 8.0);

    struct SCase {
        std::int32_t type;
        const char* extension;
        int percentNamed; // 0: no face named, the sphere read back within 0.5 %
    };
    for (const SCase& c : {SCase{FILETYPE_STEP, "stp", 0}, SCase{FILETYPE_IGES, "igs", 0}, SCase{FILETYPE_VDA, "vda", 0}}) {
        SCOPED_TRACE(c.extension);
        CCadScratch scratch;
        const std::string out = scratch.Path(std::string("again.") + c.extension);
        CCadMessageLog log;
        ExportCadFile(group, CString(out), c.type, S3DExportSettingsTolmir(), log);
        EXPECT_FALSE(log.HasError());
        std::vector<SCadMessage> named;
        for (const SCadMessage& m : log.Entries())
            if (m.code == CADMSG_FACE_AREA_READ_BACK)
                named.push_back(m);
        if (c.percentNamed > 0) {
            ASSERT_EQ(named.size(), 1u);
            EXPECT_NE(named[0].file.ToUtf8().find("#179"), std::string::npos) << named[0].file.ToUtf8();
            EXPECT_NEAR(named[0].count, c.percentNamed, 3);
            continue;
        }
        EXPECT_TRUE(named.empty());
        std::unique_ptr<CGeo> again;
        CCadMessageLog againLog;
        ASSERT_TRUE(ImportCadFile(CString(out), c.type, again, againLog));
        std::vector<const CSurface*> back;
        CollectFaces(*dynamic_cast<CGroupArray*>(again.get()), back);
        ASSERT_EQ(back.size(), written.size());
        // The readers build the faces in the order written.
        const double areaBack = TrimmedArea(*back[static_cast<std::size_t>(sphere - written.begin())]);
        EXPECT_NEAR(areaBack, area, 0.005 * area);
    }
}
