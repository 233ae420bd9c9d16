// What the writers write, our reader reads back: every face, at its place and its size, or the
// export log names the faces the writer could not keep. A face that comes back without a word
// at export is lost silently, found only at the next import or never.
// Every shared file goes through every writer and back in the round trips (RoundTripTest.cpp);
// the tests here hold the files that once lost faces silently (TOLMIR_EXPORT_KEEP names a folder
// to keep the written files in).

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"
#include "tests/ChildProcess.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#ifdef TOLMIR_ROUND_TRIP_WHOLE_COLLECTION
namespace {

constexpr double kChord = 0.05;
// How far the read-back area and box may differ, as a share of the original's.
constexpr double kAreaShare = 0.01;
constexpr double kBoxShare = 0.01;

struct SWriter {
    std::int32_t type;
    const char* extension;
    const char* name;
};
constexpr SWriter kWriters[] = {{FILETYPE_STEP, "stp", "STEP"}, {FILETYPE_IGES, "igs", "IGES"}, {FILETYPE_VDA, "vda", "VDA-FS"}};

// The faces of a part as its meshes show them.
struct SFaces {
    std::int32_t count = 0;
    double area = 0.0;
    SBox3D box;
};

// Adds a surface's face: its count, its mesh's area in space and the mesh's box.
void AddFace(const CSurface& surface, SFaces& out)
{
    ++out.count;
    const CTrirep* mesh = surface.GetTrirep();
    if (!mesh)
        return;
    const auto params = mesh->GetParamPoints();
    for (const CTripel& t : mesh->GetTriangles()) {
        if (!t.active)
            continue;
        CVertex c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = surface.Evaluate(params[t.param[k]].x, params[t.param[k]].y);
            out.box.Add(c[k]);
        }
        const CVektor a = c[1] - c[0], b = c[2] - c[0];
        out.area += 0.5 * std::hypot(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
}

void AddFaces(const CGeo& geo, SFaces& out)
{
    if (const auto* group = dynamic_cast<const CGroupArray*>(&geo))
        group->ForEachMember([&out](const CGeo& g) { AddFaces(g, out); });
    else if (geo.IsSurface())
        AddFace(static_cast<const CSurface&>(geo), out);
}

SFaces FacesOf(CGeo& geo)
{
    SFaces out;
    auto* group = dynamic_cast<CGroupArray*>(&geo);
    if (!group)
        return out;
    GenTrirepMT(*group, CTridesign(kChord, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    AddFaces(*group, out);
    return out;
}

double Size(const SBox3D& b)
{
    return std::hypot(b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin);
}

// The largest distance between the corresponding sides of the two boxes.
double BoxDifference(const SBox3D& a, const SBox3D& b)
{
    return std::max({std::fabs(a.xmin - b.xmin), std::fabs(a.xmax - b.xmax), std::fabs(a.ymin - b.ymin),
                     std::fabs(a.ymax - b.ymax), std::fabs(a.zmin - b.zmin), std::fabs(a.zmax - b.zmax)});
}

std::string Said(const CCadMessageLog& log)
{
    std::string out;
    for (const SCadMessage& m : log.Entries())
        out += " " + std::to_string(m.code) + (m.count ? ":" + std::to_string(m.count) + "/" + std::to_string(m.total) : "") +
               ((m.code == CADMSG_DROPPED || m.code == CADMSG_FACE_AREA_READ_BACK) ? "(" + m.file.ToUtf8() + ")" : "") +
               (m.code == CADMSG_FACE_NOT_BUILT ? "(" + m.file.ToUtf8() + " line " + std::to_string(m.line) + ")" : "");
    return out;
}

// One writer's read-back of a part.
struct SWriterReadBack {
    bool read = false;
    SFaces faces;
    bool exportSaid = false;
    std::int64_t exportDropped = 0; // the faces the export log names as lost
    std::string exportLog, importLog;
};

SWriterReadBack WriteAndRead(CGroupArray& part, const SWriter& writer, CCadScratch& scratch, const std::string& stem = "part")
{
    SWriterReadBack out;
    const std::string path = scratch.Path(std::string("again.") + writer.extension);
    CCadMessageLog exportLog, importLog;
    ExportCadFile(&part, CString(path), writer.type, S3DExportSettingsTolmir(), exportLog);
    out.exportSaid = exportLog.Size() > 0;
    for (const SCadMessage& m : exportLog.Entries())
        if (m.code == CADMSG_DROPPED)
            out.exportDropped += m.count;
    out.exportLog = Said(exportLog);
    // TOLMIR_EXPORT_KEEP names a folder the written files are copied to, to look at them.
    if (const char* keep = std::getenv("TOLMIR_EXPORT_KEEP"); keep && fs::exists(path)) {
        std::error_code ec;
        fs::copy_file(path, fs::path(keep) / (stem + "." + writer.extension),
                      fs::copy_options::overwrite_existing, ec);
    }
    std::unique_ptr<CGeo> again;
    if (fs::exists(path) && ImportCadFile(CString(path), writer.type, again, importLog) && again) {
        out.read = true;
        out.faces = FacesOf(*again);
    }
    out.importLog = Said(importLog);
    return out;
}

// Faces the read-back lost, grew or shrank without a word at export.
bool Silent(const SFaces& before, const SWriterReadBack& after)
{
    if (after.exportSaid)
        return false;
    if (!after.read || after.faces.count != before.count)
        return true;
    return std::fabs(after.faces.area - before.area) > kAreaShare * before.area ||
           BoxDifference(after.faces.box, before.box) > kBoxShare * Size(before.box);
}

std::unique_ptr<CGroupArray> Import(const fs::path& path)
{
    std::unique_ptr<CGeo> geo;
    CCadMessageLog log;
    if (!ImportCadFile(CString(path.string()), 0, geo, log))
        return nullptr;
    auto* group = dynamic_cast<CGroupArray*>(geo.get());
    if (!group)
        return nullptr;
    geo.release();
    return std::unique_ptr<CGroupArray>(group);
}

} // namespace

// Two parts whose STEP export our reader built short (faces whose edges it trims off their
// surface): the export reads its file back and names as many faces as the import lacks, none
// when every face comes back (bug33398's do since a chain keeps its own corners where another
// face's vertex only lies near them). Both
// files are large: checked in the build the program ships from (under the sanitizers one
// takes minutes; the round trips there take their sample of the collection).
TEST(ExportReadBack, StepFacesOurReaderCannotBuildAreNamedAtExport)
{
    const struct {
        const char* kind;
        const char* file;
    } parts[] = {{"iges", "bearing.iges"}, {"step", "bug33398.step"}};
    bool any = false;
    for (const auto& p : parts) {
        const fs::path folder = cad_data::Folder(p.kind);
        if (folder.empty() || !fs::exists(folder / p.file))
            continue;
        any = true;
        const fs::path path = folder / p.file;
        const int code = RunInChild(
            [&path, &p] {
                static_assert(kWriters[0].type == FILETYPE_STEP);
                SetOutputCallback([](std::int32_t, const CString&) {});
                std::unique_ptr<CGroupArray> part = Import(path);
                if (!part)
                    return 10;
                const SFaces before = FacesOf(*part);
                CCadScratch scratch;
                const SWriterReadBack after = WriteAndRead(*part, kWriters[0], scratch);
                if (!after.read)
                    return 11;
                const std::int64_t lost = before.count - after.faces.count;
                std::printf("  %s: %d of %d faces read back, %lld named at export\n", p.file, after.faces.count,
                            before.count, static_cast<long long>(after.exportDropped));
                return lost >= 0 && after.exportDropped == lost && !Silent(before, after) ? 0 : 12;
            },
            600);
        EXPECT_EQ(code, 0) << p.file;
    }
    if (!any)
        GTEST_SKIP() << "no folder of real CAD files";
}
#endif
