// Every face of every shared STEP and IGES file against an independent kernel: the reference
// reader (testsupport/exchange/PeerFaces.h) gives each face's exact area and tight box, and each
// face of our import, meshed as the program meshes it, must be one of them, or the import's log
// must name it. Faces are paired by what they are (box and area), not by name: the two readers
// order and name faces each their own way.
//
// A face of ours is right when a face of the reference has its box (within the chord and a
// share of the part's size) and its area (within a share and the chord along its border). A face
// of ours without such a partner is wrong; it is named when the log names it (not built, read
// back short, or cut short of its bounds). A face the log names cut short whose faces of ours
// are all right (an assembly places copies of one face) is printed and counted as a false
// alarm. Faces of the reference left over beyond our wrong faces are faces we lost; the log's
// faces not built (that are none of our faces) account for them. Faces still wrong are listed
// with what is wrong until they are mended; files where the reference is wrong, with the
// reason. A file the import refuses (its log holds the error) and one whose product structure
// the reader does not follow (its log counts the faces it left out of the product read, or the
// occurrences it could not place) are counted apart. Each file runs in a child process
// under a time limit; one line a file gives the figures, the last line the totals.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Output.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"
#include "tests/ChildProcess.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CollectionSample.h"
#include "testsupport/exchange/PeerFaces.h"
#include "testsupport/geometry/MeshFigures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace peer_sweep {

// A face's mesh area may differ from the exact area by this share, beside its chord.
constexpr double kAreaShare = 0.03;
// A face's box may differ from the exact box by this share of the part's size, beside its chord.
constexpr double kBoxShare = 0.005;
// The meshes' chord as a share of the part's size, and the least chord; a face off is meshed
// again this many times finer before it counts as wrong (a narrow face meshed with one chord
// across its curved sides is off by its chord, a face built wrong stays off).
constexpr double kChordShare = 0.0005;
constexpr double kLeastChord = 0.01;
constexpr double kFinerChord = 10.0;

// Files where the reference kernel is wrong and our faces are right, with the reason: their
// faces are not compared.
const std::map<std::string, std::string> kReferenceWrong = {
    {"bug25415_part_of_hdrv8w64p254_4x2_1016x502h838p.stp",
     "the kernel makes 16 faces of the file's 14, five of them of negative or zero area (their wires "
     "run against their faces); ours fit their own loops and edges (the face-fit sweep)"},
};

// Faces of ours still wrong, by file and face, with what is wrong: each a fault, named here until
// it is mended (the sweep fails for any other).
const std::map<std::string, std::string> kKnownWrong = {
    {"trj10_b2-oc-214.stp ADVANCED_FACE (#3096)",
     "a plane face 0.1 mm2 short whose box stops 1.16 mm short of the reference's, which its mesh confirms: the "
     "face is a crescent between two circles that touch at its tip (r 26 about the origin, r 29 about (3, 0)), and "
     "the last 1.16 mm of the tip, under 3 um wide, is not kept by the trimming"},
    {"trj10_b2-oc-214.stp ADVANCED_FACE (#10744)", "as #3096, its mirror image"},
};

struct SOurFace {
    std::string name;
    double area = 0.0;
    CVertex low, high;
    const CSurface* surface = nullptr;
};

struct SFigures {
    int faces = 0;      // faces of the reference compared
    int right = 0;      // ours paired with one of them
    int named = 0;      // wrong or lost, and named in the log
    int known = 0;      // wrong, and listed in kKnownWrong
    int unfollowed = 0; // faces of the reference in files whose product structure the reader does not follow
    int silent = 0;     // wrong or lost without a word
    int notChecked = 0; // files that could not be compared (1 each)
    int falseAlarms = 0; // faces the log names cut short whose faces of ours are all right
};

double BoxGap(const CVertex& aLow, const CVertex& aHigh, const peer::SFace& b)
{
    return std::max({std::fabs(aLow.x - b.low.x), std::fabs(aLow.y - b.low.y), std::fabs(aLow.z - b.low.z),
                     std::fabs(aHigh.x - b.high.x), std::fabs(aHigh.y - b.high.y), std::fabs(aHigh.z - b.high.z)});
}

// The area a face's mesh may differ by: a share, and the chord along a border as long as the
// box's extents twice over.
double AreaAllowance(const peer::SFace& f, double chord)
{
    const double border = 2.0 * ((f.high.x - f.low.x) + (f.high.y - f.low.y) + (f.high.z - f.low.z));
    return kAreaShare * f.area + chord * border;
}

// Whether the log names the face: a face not built (code 33), read back short (34) or cut short
// (38) by its name.
bool LogNames(const std::vector<SCadMessage>& log, const std::string& name)
{
    for (const SCadMessage& m : log) {
        if (m.code != CADMSG_FACE_NOT_BUILT && m.code != CADMSG_FACE_AREA_READ_BACK && m.code != CADMSG_FACE_CUT_SHORT)
            continue;
        const std::string logged = m.file.ToUtf8();
        if (logged == name || logged.rfind("'" + name + "' (#", 0) == 0)
            return true;
    }
    return false;
}

// Imports and compares one file; writes its figures to `out` (a pipe to the parent).
int CompareFile(const fs::path& path, const peer::SRead& reference, int out)
{
    SetOutputCallback([](std::int32_t, const CString&) {});
    SFigures figures;
    const auto finish = [&](int code) {
        std::fflush(stdout);
        const ssize_t written = ::write(out, &figures, sizeof figures);
        return written == static_cast<ssize_t>(sizeof figures) ? code : 3;
    };
    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    const bool imported = ImportCadFile(CString(path.string()), 0, geometry, log);
    auto* group = dynamic_cast<CGroupArray*>(geometry.get());
    if (!imported || !group) {
        if (reference.faces.empty()) {
            std::printf("  %-36s no faces either side\n", path.filename().string().c_str());
            return finish(0);
        }
        std::string why;
        for (const SCadMessage& m : log.Entries())
            if (m.IsError())
                why += " [" + std::to_string(m.code) + " " + m.file.ToUtf8() + "]";
        std::printf("  %-36s not imported%s, the reference has %zu faces\n", path.filename().string().c_str(),
                    why.c_str(), reference.faces.size());
        figures.notChecked = 1;
        return finish(0);
    }
    const SBox3D box = group->GetBoundingBox();
    const double size = box.IsEmpty() ? 0.0 : std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    const double chord = std::max(kLeastChord, kChordShare * size);
    const double reach = kBoxShare * size + 2.0 * chord;
    GenTrirepMT(*group, CTridesign(chord, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    std::vector<SOurFace> ours;
    std::unique_ptr<CGroupArray> surfaces = group->Select([](const CGeo& g) { return g.IsSurface(); });
    if (surfaces)
        surfaces->ForEachMember([&](const CGeo& g) {
            SOurFace f;
            f.surface = static_cast<const CSurface*>(&g);
            f.name = g.GetName().ToUtf8();
            ours.push_back(f);
        });
    const auto measure = [](SOurFace& f) {
        const testsupport::SMeshFigures mesh = testsupport::MeshFigures(*f.surface);
        constexpr double inf = std::numeric_limits<double>::infinity();
        f.area = mesh.area;
        f.low = mesh.box.IsEmpty() ? CVertex(inf, inf, inf) : CVertex(mesh.box.xmin, mesh.box.ymin, mesh.box.zmin);
        f.high = mesh.box.IsEmpty() ? CVertex(-inf, -inf, -inf) : CVertex(mesh.box.xmax, mesh.box.ymax, mesh.box.zmax);
    };
    for (SOurFace& f : ours)
        measure(f);

    // Pairs of a face of ours and one of the reference that agree, nearest box first.
    const auto agrees = [&](const SOurFace& o, const peer::SFace& p) {
        return BoxGap(o.low, o.high, p) <= reach && std::fabs(o.area - p.area) <= AreaAllowance(p, chord);
    };
    std::vector<bool> ourPaired(ours.size(), false), refPaired(reference.faces.size(), false);
    const auto pairAll = [&] {
        std::vector<std::array<double, 3>> candidates; // gap, ours, reference
        for (std::size_t i = 0; i < ours.size(); ++i)
            for (std::size_t j = 0; !ourPaired[i] && j < reference.faces.size(); ++j)
                if (!refPaired[j] && agrees(ours[i], reference.faces[j]))
                    candidates.push_back({BoxGap(ours[i].low, ours[i].high, reference.faces[j]) +
                                              std::fabs(ours[i].area - reference.faces[j].area) / (1.0 + size),
                                          double(i), double(j)});
        std::sort(candidates.begin(), candidates.end());
        for (const auto& [gap, i, j] : candidates)
            if (!ourPaired[std::size_t(i)] && !refPaired[std::size_t(j)])
                ourPaired[std::size_t(i)] = refPaired[std::size_t(j)] = true;
    };
    pairAll();
    // Faces left over: meshed finer, in case the chord made them differ.
    bool remeshed = false;
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (!ourPaired[i]) {
            const_cast<CSurface*>(ours[i].surface)->GenTrirep(CTridesign(chord / kFinerChord, 1000.0, 0.26, 1,
                                                                           TRIDESIGN_DEFAULT));
            measure(ours[i]);
            remeshed = true;
        }
    if (remeshed)
        pairAll();
    // A face the reference splits in two (its healing parts a face whose loop touches itself):
    // ours against the two, their boxes joined and their areas summed.
    for (std::size_t i = 0; i < ours.size(); ++i)
        for (std::size_t j = 0; !ourPaired[i] && j < reference.faces.size(); ++j)
            for (std::size_t k = j + 1; !ourPaired[i] && !refPaired[j] && k < reference.faces.size(); ++k) {
                if (refPaired[k])
                    continue;
                const peer::SFace& a = reference.faces[j];
                const peer::SFace& b = reference.faces[k];
                peer::SFace joined;
                joined.area = a.area + b.area;
                joined.low = CVertex(std::min(a.low.x, b.low.x), std::min(a.low.y, b.low.y), std::min(a.low.z, b.low.z));
                joined.high =
                    CVertex(std::max(a.high.x, b.high.x), std::max(a.high.y, b.high.y), std::max(a.high.z, b.high.z));
                if (agrees(ours[i], joined)) {
                    ourPaired[i] = refPaired[j] = refPaired[k] = true;
                    ++figures.faces; // two of the reference, one of ours: counted as one face
                }
            }

    const std::vector<SCadMessage> entries = log.Entries();
    if (const auto it = kReferenceWrong.find(path.filename().string()); it != kReferenceWrong.end()) {
        std::printf("  %-36s not compared: %s\n", path.filename().string().c_str(), it->second.c_str());
        figures = SFigures();
        return finish(0);
    }
    // Faces the reader leaves out of the product read (code 28: faces the product structure does
    // not reach) and occurrences of an assembly it could not place (code 40) are said in the log by
    // their count; such a file's faces are not held against ours.
    bool unfollowed = false;
    for (const SCadMessage& m : entries)
        unfollowed = unfollowed || (m.code == CADMSG_NOT_PLACED && m.count > 0) ||
                     (m.code == CADMSG_NOT_READ && m.count > 0 &&
                      (m.file.ToUtf8() == "ADVANCED_FACE" || m.file.ToUtf8() == "FACE_SURFACE"));
    figures.faces = static_cast<int>(reference.faces.size()) - figures.faces;
    std::string lines;
    int wrong = 0;
    std::set<std::string> wrongNames;
    // A face the log names cut short is a false alarm when every face of ours of its name is
    // right (faces of one name are the copies an assembly places, or faces named alike).
    for (const SCadMessage& m : entries) {
        if (m.code != CADMSG_FACE_CUT_SHORT)
            continue;
        bool any = false, allRight = true;
        for (std::size_t i = 0; i < ours.size(); ++i)
            if (LogNames({m}, ours[i].name)) {
                any = true;
                allRight = allRight && ourPaired[i];
            }
        if (any && allRight) {
            ++figures.falseAlarms;
            lines += "      " + m.file.ToUtf8() + " is right, and the log names it cut short\n";
        }
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (ourPaired[i]) {
            ++figures.right;
            continue;
        }
        const std::string key = path.filename().string() + " " + ours[i].name;
        ++wrong;
        wrongNames.insert(ours[i].name);
        const bool named = LogNames(entries, ours[i].name);
        const bool known = !named && kKnownWrong.count(key) != 0;
        if (!unfollowed)
            (named ? figures.named : known ? figures.known : figures.silent) += 1;
        // The reference face nearest by box, for the line.
        double best = std::numeric_limits<double>::infinity();
        const peer::SFace* nearest = nullptr;
        for (std::size_t j = 0; j < reference.faces.size(); ++j)
            if (!refPaired[j])
                if (const double gap = BoxGap(ours[i].low, ours[i].high, reference.faces[j]); gap < best) {
                    best = gap;
                    nearest = &reference.faces[j];
                }
        char line[400];
        std::snprintf(line, sizeof line,
                      "      %s%s: area %.6g, box (%.4g %.4g %.4g)-(%.4g %.4g %.4g); nearest reference face: area "
                      "%.6g (%.3f), box off by %.3g\n",
                      ours[i].name.c_str(), named ? " (named)" : known ? " (known)" : "", ours[i].area, ours[i].low.x, ours[i].low.y,
                      ours[i].low.z, ours[i].high.x, ours[i].high.y, ours[i].high.z, nearest ? nearest->area : 0.0,
                      nearest && nearest->area > 0.0 ? ours[i].area / nearest->area : 0.0, best);
        lines += line;
    }
    // Faces of the reference we have no face for: the log's faces not built that are none of ours
    // account for them.
    int unpairedReference = 0;
    for (std::size_t j = 0; j < reference.faces.size(); ++j)
        unpairedReference += refPaired[j] ? 0 : 1;
    int notBuilt = 0;
    for (const SCadMessage& m : entries)
        if (m.code == CADMSG_FACE_NOT_BUILT) {
            bool ofOurs = false;
            for (const std::string& n : wrongNames)
                ofOurs = ofOurs || LogNames({m}, n);
            notBuilt += ofOurs ? 0 : 1;
        }
    const int lost = std::max(0, unpairedReference - wrong);
    const int lostNamed = std::min(lost, notBuilt);
    if (unfollowed) {
        figures.unfollowed = figures.faces;
        figures.faces = figures.right = 0;
    } else {
        figures.named += lostNamed;
        figures.silent += lost - lostNamed;
    }
    if (lost > 0) {
        char line[200];
        std::snprintf(line, sizeof line, "      %d faces of the reference without a face of ours, %d named not built\n",
                      lost, notBuilt);
        lines += line;
    }
    if (figures.silent > 0)
        for (const SCadMessage& m : entries) {
            char line[300];
            std::snprintf(line, sizeof line, "      log: code %d %s line %d count %d of %d\n", m.code,
                          m.file.ToUtf8().c_str(), m.line, m.count, m.total);
            lines += line;
        }
    if (unfollowed)
        std::printf("  %-36s %4d reference faces, %4zu ours: parts of its product structure not read (log: code %d), "
                    "not compared\n%s",
                    path.filename().string().c_str(), figures.unfollowed, ours.size(), CADMSG_NOT_READ, lines.c_str());
    else
        std::printf("  %-36s %4d reference faces, %4zu ours, %4d right, %3d named, %3d known, %3d wrong without a "
                    "word%s\n%s",
                    path.filename().string().c_str(), figures.faces, ours.size(), figures.right, figures.named,
                    figures.known, figures.silent, remeshed ? " (some meshed finer)" : "", lines.c_str());
    std::fflush(stdout);
    return finish(figures.silent == 0 ? 0 : 1);
}

} // namespace peer_sweep

using peer_sweep::SFigures;

TEST(PeerFaceSweep, EverySharedFaceIsTheReferenceFaceOrTheLogNamesIt)
{
    if (!peer::Available())
        GTEST_SKIP() << "no reference reader in this build";
    // Every STEP and IGES file in the build the program ships from; the face sweeps' sample
    // under the sanitizers.
    std::vector<fs::path> files;
    if (cad_data::kSampled) {
        for (const auto& file : cad_data::SampleFiles(cad_data::kFaceSweeps, {"step", "iges"}, cad_data::kShortFaceSample))
            files.push_back(file.first);
    } else {
        if (const fs::path folder = cad_data::Folder("step"); !folder.empty())
            files = cad_data::Files(folder, {".stp", ".step"});
        if (const fs::path folder = cad_data::Folder("iges"); !folder.empty())
            for (const fs::path& p : cad_data::Files(folder, {".igs", ".iges"}))
                files.push_back(p);
    }
    if (files.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    SFigures total;
    int compared = 0, unfinished = 0, referenceFailed = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const peer::SRead reference = peer::ReadFaces(path);
        if (!reference.ok) {
            ++referenceFailed;
            std::printf("  %-36s the reference does not read it: %s\n", path.filename().string().c_str(),
                        reference.status.c_str());
            continue;
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::cout.flush();
        const int code = RunInChild([&] { return peer_sweep::CompareFile(path, reference, fds[1]); }, 300);
        ::close(fds[1]);
        SFigures figures;
        const bool got = ::read(fds[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        ::close(fds[0]);
        if (code < 0 || code > 1 || !got) {
            ++unfinished;
            std::printf("  %-36s did not finish (%d)\n", path.filename().string().c_str(), code);
            continue;
        }
        ++compared;
        total.faces += figures.faces;
        total.right += figures.right;
        total.named += figures.named;
        total.silent += figures.silent;
        total.known += figures.known;
        total.unfollowed += figures.unfollowed;
        total.notChecked += figures.notChecked;
        total.falseAlarms += figures.falseAlarms;
        EXPECT_EQ(figures.silent, 0);
    }
    std::printf("  %d files compared (%d the reference does not read, %d not imported), %d faces compared, %d "
                "right, %d named in the log, %d listed as known faults, %d wrong without a word; %d faces in files "
                "whose product structure is not followed; %d not finished; %d right faces named cut short\n",
                compared, referenceFailed, total.notChecked, total.faces, total.right, total.named, total.known,
                total.silent, total.unfollowed, unfinished, total.falseAlarms);
    EXPECT_EQ(unfinished, 0);
}
