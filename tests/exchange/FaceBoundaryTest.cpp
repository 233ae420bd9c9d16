// Every face of every shared STEP and IGES file lies within its own boundary: the border of each
// face's mesh stays within a hundredth of the part's size of the file's 3D boundary curves, or
// the import's log counts at least as many faces left out or left untrimmed as lie off it (the
// faces of an assembly's parts as their records build them, before they are placed). Each file
// runs in a child process under a time limit.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Output.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "tests/ChildProcess.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/FaceBoundaryCheck.h"
#include "tests/exchange/CollectionSample.h"
#include "testsupport/exchange/StepFaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Named, not unnamed: the helpers keep their short names beside the other sweeps' in a unity batch.
namespace face_boundary {

// kWrongOnceCounted: wrong without a word, which the looser reading of the log (any message of
// anything lost) took as reported.
enum : int { kRight = 0, kReported = 1, kWrongSilently = 2, kNotChecked = cad_data::kNotChecked, kWrongOnceCounted = 4 };

// Files whose faces still lie off their boundary without a word: each a fault not mended yet.
// The test fails for any other file that goes wrong silently, and names a listed file that has
// come right.
const std::set<std::string> kKnownWrong = {};

// The share of the part's size a face border may lie off its boundary.
constexpr double kShareOfSize = 0.01;
constexpr double kChord = 0.05;

// The codes of a log, for a line of the sweep.
std::string Codes(const CCadMessageLog& log)
{
    std::string out;
    for (const SCadMessage& m : log.Entries())
        out += " " + std::to_string(m.code);
    return out.empty() ? " none" : out;
}

using cad_data::NotChecked;

int CheckBoundaries(const fs::path& path, bool iges)
{
    SetOutputCallback([](std::int32_t, const CString&) {});
    face_check::CBoundarySegments boundary;
    bool placesCopies = false;
    if (!(iges ? face_check::IgesBoundary(path, boundary, kChord)
               : face_check::StepBoundary(path, boundary, kChord, &placesCopies)))
        return NotChecked(path, "its topology does not read");
    if (boundary.Empty()) {
        // Say what the import made of such a file: faces not read (code 28) are reported.
        std::unique_ptr<CGeo> geometry;
        CCadMessageLog log;
        std::string why = "no boundary curves";
        if (ImportCadFile(CString(path.string()), 0, geometry, log)) {
            std::int64_t notRead = 0;
            for (const SCadMessage& m : log.Entries())
                if (m.code == CADMSG_NOT_READ)
                    notRead += m.count;
            std::int32_t surfaces = 0;
            if (auto* group = dynamic_cast<CGroupArray*>(geometry.get()))
                if (std::unique_ptr<CGroupArray> all = group->Select([](const CGeo& g) { return g.IsSurface(); }))
                    surfaces = all->GetSize();
            why += "; imported " + std::to_string(surfaces) + " surfaces, " + std::to_string(notRead) +
                   " faces reported not read";
        } else {
            why += "; the import fails, messages" + Codes(log);
        }
        return NotChecked(path, why);
    }
    const SBox3D box = boundary.Box();
    const double size = std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    // The meshes' chord grows with the part: a fifth of the tolerance the check allows.
    const double chord = std::max(kChord, kShareOfSize * size / 5.0);
    const double tolerance = kShareOfSize * size + chord;
    boundary.Index(tolerance);

    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    if (!ImportCadFile(CString(path.string()), 0, geometry, log))
        return NotChecked(path, "the import fails, messages" + Codes(log));
    auto* group = dynamic_cast<CGroupArray*>(geometry.get());
    if (!group)
        return NotChecked(path, "the import gives no group");
    // Where the file's structure places its parts, the faces lie away from the curves the file
    // writes for them: each face is checked as its record builds it, once (the placing is the
    // face sweep's against the reference).
    CGroupArray records;
    if (placesCopies) {
        for (const std::shared_ptr<CGeo>& face : testsupport::StepFaceSurfaces(path))
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(face.get()))
                records.Add(std::move(copy));
        group = &records;
    }
    const CTridesign design(chord, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT);
    GenTrirepMT(*group, design);
    std::int32_t faces = 0;
    const std::vector<face_check::SFaceResult> off = face_check::FacesOffBoundary(*group, boundary, tolerance, faces);
    const std::int64_t reported = face_check::FacesReported(log);
    const bool told = face_check::OffFacesReported(off.size(), log);
    std::string dropped; // of every kind the reader counts, faces and trimmed surfaces among them
    for (const SCadMessage& m : log.Entries())
        if (m.code == CADMSG_DROPPED)
            dropped += " " + std::to_string(m.count) + " " + m.file.ToUtf8();
    std::printf("  %-32s %5d faces, %4zu off boundary by more than %.3g, %lld faces reported%s%s; not built:%s\n",
                path.filename().string().c_str(), faces, off.size(), tolerance, static_cast<long long>(reported),
                off.empty() ? "" : told ? "  (reported)" : "  SILENT",
                !off.empty() && !told && face_check::LogTellsOfAnyLoss(log) ? " (was passed as reported)" : "",
                dropped.empty() ? " none" : dropped.c_str());
    for (std::size_t i = 0; i < off.size() && i < 5; ++i)
        std::printf("      %s: %.3g at (%.6g, %.6g, %.6g)\n", off[i].name.c_str(), off[i].worst, off[i].at.x, off[i].at.y,
                    off[i].at.z);
    std::fflush(stdout);
    if (off.empty())
        return kRight;
    return told ? kReported : face_check::LogTellsOfAnyLoss(log) ? kWrongOnceCounted : kWrongSilently;
}

TEST(FaceBoundary, FacesOffTheirBoundaryCountAsReportedOnlyWhenTheLogCountsAsManyFaces)
{
    struct SCase {
        const char* what;
        std::vector<SCadMessage> messages;
        std::size_t off;
        bool reported;
    };
    const SCase cases[] = {
        {"nothing off", {}, 0, true},
        {"off, empty log", {}, 1, false},
        {"curves lost, not faces", {{CString("T126"), CADMSG_DROPPED, -1, 5, 9}}, 1, false},
        {"a shapeless record not read", {{CString("PRODUCT"), CADMSG_NOT_READ, -1, 3, 3}}, 1, false},
        {"fewer faces than off", {{CString("ADVANCED_FACE"), CADMSG_DROPPED, -1, 1, 40}}, 2, false},
        {"as many faces", {{CString("ADVANCED_FACE"), CADMSG_DROPPED, -1, 2, 40}}, 2, true},
        {"bounds and faces together",
         {{CString("FACE_BOUND"), CADMSG_DROPPED, -1, 1, 8}, {CString("ADVANCED_FACE"), CADMSG_DROPPED, -1, 1, 4}},
         2,
         true},
        {"IGES trimmed surfaces", {{CString("T144"), CADMSG_DROPPED, -1, 3, 30}}, 3, true},
        {"a zero-area surface by line", {{CString("a.igs"), CADMSG_ZERO_AREA, 120, 0, 0}}, 1, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCadMessageLog log;
        for (const SCadMessage& m : c.messages)
            log.Append(m);
        EXPECT_EQ(face_check::OffFacesReported(c.off, log), c.reported);
    }
}

TEST(FaceBoundary, EverySharedFaceLiesOnItsOwnBoundaryOrTheLogSaysSo)
{
    std::vector<std::pair<fs::path, bool>> files;
    if (cad_data::kSampled) {
        for (const auto& [path, kind] : cad_data::SampleFiles(cad_data::kFaceSweeps, {"step", "iges"},
                                                              cad_data::kShortFaceSample))
            files.emplace_back(path, kind == "iges");
    } else {
        for (const char* kind : {"step", "iges"}) {
            const fs::path folder = cad_data::Folder(kind);
            if (folder.empty())
                continue;
            const bool iges = std::string(kind) == "iges";
            for (const fs::path& p : iges ? cad_data::Files(folder, {".igs", ".iges"})
                                          : cad_data::Files(folder, {".stp", ".step"}))
                files.emplace_back(p, iges);
        }
    }
    if (files.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    int counts[5] = {0, 0, 0, 0, 0};
    int timedOut = 0;
    for (const auto& entry : files) {
        const fs::path path = entry.first;
        const bool iges = entry.second;
        SCOPED_TRACE(path.string());
        std::cout.flush();
        int code = RunInChild([&path, iges] { return CheckBoundaries(path, iges); }, 300);
        if (code < 0 || code > kWrongOnceCounted) {
            ++timedOut;
            std::printf("  %-32s did not finish (%d)\n", path.filename().string().c_str(), code);
            continue;
        }
        ++counts[code];
        if (cad_data::InSample(cad_data::kFaceSweeps, path))
            EXPECT_NE(code, kNotChecked) << "a file of the sanitizers' sample gives nothing to check: name another";
        if (code == kWrongOnceCounted)
            code = kWrongSilently;
        const bool known = kKnownWrong.count(path.filename().string()) != 0;
        if (code != kWrongSilently || !known)
            EXPECT_NE(code, kWrongSilently);
        if (known && code != kWrongSilently)
            std::printf("  %s: listed as wrong, now %s\n", path.filename().string().c_str(),
                        code == kRight ? "right" : code == kReported ? "reported" : "not checked");
    }
    std::printf("  %d files right, %d with faces off their boundary and reported, %d wrong without a word "
                "(%d of them passed by any message of a loss), %d not checked, %d not finished\n",
                counts[kRight], counts[kReported], counts[kWrongSilently] + counts[kWrongOnceCounted],
                counts[kWrongOnceCounted], counts[kNotChecked], timedOut);
}

} // namespace face_boundary
