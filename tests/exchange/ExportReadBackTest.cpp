// What the writers write, our reader reads back: every face, at its place and its size, or the
// export log names the faces the writer could not keep. A face that comes back without a word
// at export is lost silently, found only at the next import or never.
//
// The sweep over the whole shared collection prints per file and writer the faces read back, the
// area and box against the original, what the export log said and what the independent reader
// read (TOLMIR_EXPORT_KEEP names a folder to keep the written files in); the test after it holds
// the files that once lost faces silently.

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
#include "testsupport/exchange/PeerFaces.h"
#include "testsupport/geometry/MeshFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Every test here takes large shared files: they run in the build the program ships from (under
// the sanitizers the round trips take their sample of the collection, RoundTripTest.cpp).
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
constexpr SWriter kWriters[] = {
    {FILETYPE_STEP, "stp", "STEP"}, {FILETYPE_IGES, "igs", "IGES"}, {FILETYPE_VDA, "vda", "VDA-FS"}, {FILETYPE_EDX, "edx", "EDX"}};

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
    const testsupport::SMeshFigures mesh = testsupport::MeshFigures(surface);
    out.area += mesh.area;
    out.box.Add(mesh.box); // an empty box adds nothing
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
    // The independent reader's read of the file (STEP and IGES), when the build has it.
    bool peerTried = false;
    peer::SRead peerRead;
    double peerArea = 0.0;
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
    if (peer::Available() && (writer.type == FILETYPE_STEP || writer.type == FILETYPE_IGES) && fs::exists(path)) {
        out.peerTried = true;
        out.peerRead = peer::ReadFaces(path);
        for (const peer::SFace& face : out.peerRead.faces)
            out.peerArea += face.area;
    }
    return out;
}

// Whether the independent reader read the file with the area written, within kAreaShare.
bool PeerReadsTheArea(const SFaces& before, const SWriterReadBack& after)
{
    return after.peerRead.ok && std::fabs(after.peerArea - before.area) <= kAreaShare * before.area;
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

// A file's row of the sweep; the exit code holds a bit per writer that lost faces silently, and
// from bit 4 on a bit per writer whose file the independent reader read with another area (or
// not at all); 255 when the file itself does not import. TOLMIR_EXPORT_WRITERS, when set, names
// the writers to take (a part of their names: "STEP").
int SweepFile(const fs::path& path)
{
    SetOutputCallback([](std::int32_t, const CString&) {});
    std::unique_ptr<CGroupArray> part = Import(path);
    if (!part)
        return 255;
    const SFaces before = FacesOf(*part);
    if (before.count == 0)
        return 255;
    std::printf("%-34s %4d faces %10.4g mm2\n", path.filename().string().c_str(), before.count, before.area);
    CCadScratch scratch;
    int code = 0;
    const char* writers = std::getenv("TOLMIR_EXPORT_WRITERS");
    for (std::size_t w = 0; w < std::size(kWriters); ++w) {
        if (writers && !std::string(kWriters[w].name).starts_with(writers))
            continue;
        const SWriterReadBack after = WriteAndRead(*part, kWriters[w], scratch, path.filename().string());
        const bool silent = Silent(before, after);
        code |= silent ? 1 << w : 0;
        std::string peerRow;
        if (after.peerTried) {
            code |= PeerReadsTheArea(before, after) ? 0 : 16 << w;
            peerRow = " | peer: " + std::to_string(after.peerRead.faces.size()) + " faces, area " +
                      std::to_string(before.area > 0 ? after.peerArea / before.area : 0.0) +
                      (after.peerRead.ok ? "" : " (" + after.peerRead.status + ")");
        }
        std::printf("    %-6s %4d faces, area %.4f, box %.3g%s | export:%s | import:%s%s\n", kWriters[w].name,
                    after.faces.count, before.area > 0 ? after.faces.area / before.area : 0.0,
                    BoxDifference(after.faces.box, before.box), silent ? " SILENT" : "", after.exportLog.c_str(),
                    after.importLog.c_str(), peerRow.c_str());
    }
    std::fflush(stdout);
    return code;
}

// The files whose export the independent reader reads with another area than we wrote, by
// writer, and why: faults of our writers still to mend, listed so that a new one fails and a
// mended one is taken off the list.
struct SPeerMiss {
    const char* writer;
    const char* file;
    const char* why;
};
constexpr SPeerMiss kPeerMisses[] = {
    {"STEP", "bug32596_abc_0_13.step",
     "a sphere zone whose cut crosses its surface's seam between both poles: the reader shifts the loop's halves "
     "across the seam and keeps the zone's complement, 1,107 of 790 mm2: 1.044"},
};

bool ListedPeerMiss(const char* writer, const std::string& file)
{
    for (const SPeerMiss& m : kPeerMisses)
        if (file == m.file && std::string(writer) == m.writer)
            return true;
    return false;
}

} // namespace

// Every shared file through every writer: our reader reads each file back with every face at its
// place and size or the export log names what was lost, and the independent reader reads the
// STEP and IGES files with the area we wrote (within 1 %) but for the listed misses.
// TOLMIR_EXPORT_SWEEP (a part of a file name) narrows it to some files.
TEST(ExportReadBack, EverySharedFileReadsBackAsWrittenByUsAndTheIndependentReader)
{
    const char* only = std::getenv("TOLMIR_EXPORT_SWEEP");
    std::vector<fs::path> files;
    for (const char* kind : {"step", "iges", "vda"}) {
        const fs::path folder = cad_data::Folder(kind);
        if (!folder.empty())
            for (const fs::path& p : cad_data::Files(folder, {".stp", ".step", ".igs", ".iges", ".vda"}))
                if (!only || p.filename().string().find(only) != std::string::npos)
                    files.push_back(p);
    }
    if (files.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    int swept = 0;
    std::vector<std::string> peerMissesSeen;
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        const int code = RunInChild([&path] { return SweepFile(path); }, 900);
        if (code == 255)
            continue;
        EXPECT_GE(code, 0) << name << " did not finish";
        if (code < 0)
            continue;
        ++swept;
        for (std::size_t w = 0; w < std::size(kWriters); ++w) {
            EXPECT_EQ((code >> w) & 1, 0) << name << ": the " << kWriters[w].name
                                          << " export lost or changed faces without a word";
            const bool peerOff = ((code >> (4 + w)) & 1) != 0;
            const bool listed = ListedPeerMiss(kWriters[w].name, name);
            EXPECT_EQ(peerOff, listed) << name << ": the independent reader reads the " << kWriters[w].name
                                       << (listed ? " export right now: take it off the list of misses"
                                                  : " export with another area than we wrote");
        }
    }
    std::printf("%d files through every writer\n", swept);
    EXPECT_GT(swept, 0) << "no shared file imported";
}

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
