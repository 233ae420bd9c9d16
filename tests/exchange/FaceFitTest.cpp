// Every face of every shared CAD file is the face its file describes, or the import's log names
// it: per face, the mesh's area against the area its trim loops bound and the mesh's border
// against the face's own edges (see FaceFitCheck.h). Faces still wrong are named in a table
// here until they are mended. Each file runs in a child process under a time limit; one line a
// file gives the figures.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Output.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/mesh/GroupTessellation.h"
#include "tests/ChildProcess.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/FaceFitCheck.h"
#include "testsupport/geometry/FlatPatch.h"
#include "tests/exchange/CollectionSample.h"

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
namespace face_fit_sweep {

enum : int { kRight = 0, kNamed = 1, kWrongSilently = 2, kNotChecked = cad_data::kNotChecked };

// A face's mesh may differ from its loops' area by this share (the mesh's chords on a curved
// surface, the sampling of the loops).
constexpr double kAreaShare = 0.03;
// A face's border may lie off its edges by this share of the part's size, beside the chord.
constexpr double kOffShare = 0.005;
// A face whose mesh border lies more than this share of its length on the outer side of the
// face's edges (the right, seen from the face's normal) kept the part of its surface beyond them.
constexpr double kWrongSideShare = 0.5;
// The meshes' chord as a share of the part's size, and the least chord.
constexpr double kChordShare = 0.0005;
constexpr double kLeastChord = 0.01;
// A face whose mesh is off its loops' area is meshed again with a chord this many times finer.
// A face narrower than a few chords is meshed with one chord across each curved side, and a
// chord bowing outwards cuts beyond the face: its area then says how coarse the mesh is, and
// comes right with finer chords, while a face built wrong stays off.
constexpr double kFinerChord = 10.0;
// The readers' border check allows a face's border a twentieth of its size off its edges; as
// first written it allowed a fiftieth. The faces of the shared files between the two, which
// only the wider share builds (the sweep fails for any other):
constexpr double kStrictBorderShare = 0.02;
const std::set<std::string> kWiderBorder = {
    "trj10_b2-oc-214.stp ADVANCED_FACE (#2304) line 2642",
    "trj4_k1_top-ec-214.stp ADVANCED_FACE (#1640) line 2520",
    "trj4_k1_top-ec-214.stp ADVANCED_FACE (#3166) line 4591",
    // A sphere less the part a circle a hundredth of the radius from both poles bounds: the
    // circle's image swings half round the poles between two of its samples.
    "trj4_k1_top-ec-214.stp ADVANCED_FACE (#7409) line 10251",
    "bearing.iges T144 line 2135",
    "bearing.iges T144 line 2653",
    "bearing.iges T144 line 2677",
    "bearing.iges T144 line 3013",
    "bearing.iges T144 line 3375",
    "bearing.iges T144 line 3399",
    "bearing.iges T144 line 3657",
    "bearing.iges T144 line 3681",
    "bearing.iges T144 line 3731",
    "bearing.iges T144 line 3755",
    "bearing.iges T144 line 3857",
    "bearing.iges T144 line 3907",
    "bearing.iges T144 line 3931",
    "bearing.iges T144 line 3981",
    "bearing.iges T144 line 4005",
    "bearing.iges T144 line 4029",
};

// Faces handed on with their mesh off their loops' area or past their edges, not mended yet:
// each a fault, named here until it is mended (the sweep fails for any other).
const std::set<std::string> kKnownWrong = {
    // Hemispheres over the pole of their sphere (an outer and an inner one), bounded by the
    // equator alone: meshed this fine, the mesh keeps the ring the sphere's pole is opened by, a
    // tenth of a millimetre across, which no edge bounds. Their area and box are the reference's.
    "trj4_s1-ug-214.stp ADVANCED_FACE (#955) line 1266",
    "trj4_s1-ug-214.stp ADVANCED_FACE (#957) line 1268",
};

using cad_data::NotChecked;

// The faces of a VDA-FS file as the import gives them: areas only, its faces keep no edges apart.
int CheckImported(const fs::path& path)
{
    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    if (!ImportCadFile(CString(path.string()), 0, geometry, log))
        return NotChecked(path, "the import fails");
    auto* group = dynamic_cast<CGroupArray*>(geometry.get());
    std::unique_ptr<CGroupArray> surfaces = group ? group->Select([](const CGeo& g) { return g.IsSurface(); }) : nullptr;
    if (!surfaces || surfaces->GetSize() == 0)
        return NotChecked(path, "no surfaces (meshes or curves only)");
    const SBox3D box = group->GetBoundingBox();
    const double size = std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    const CTridesign design(std::max(kLeastChord, kChordShare * size), 1000.0, 0.26, 1, TRIDESIGN_DEFAULT);
    GenTrirepMT(*group, design);
    int faces = 0, failing = 0;
    surfaces->ForEachMember([&](const CGeo& g) {
        const auto& s = static_cast<const CSurface&>(g);
        ++faces;
        const double mesh = face_fit::MeshArea(s), loops = face_fit::LoopArea(s);
        if (std::fabs(mesh - loops) > kAreaShare * loops) {
            ++failing;
            std::printf("      %s: area %.6g of %.6g\n", s.GetName().ToUtf8().c_str(), mesh, loops);
        }
    });
    std::printf("  %-36s %4d faces, %4d built, %3d refused, %3d failing\n", path.filename().string().c_str(), faces,
                faces, 0, failing);
    std::fflush(stdout);
    return failing == 0 ? kRight : kWrongSilently;
}

// A face as the sweep lines and the tables name it: file, face and line.
std::string FaceKey(const fs::path& path, const face_fit::SFace& f)
{
    return path.filename().string() + " " + f.name + " line " + std::to_string(f.line);
}

bool AreaOff(const face_fit::SFaceFigures& m)
{
    return std::fabs(m.meshArea - m.loopArea) > kAreaShare * m.loopArea;
}

int CheckFaceFit(const fs::path& path, const std::string& kind)
{
    SetOutputCallback([](std::int32_t, const CString&) {});
    if (kind == "vda" || kind == "stl")
        return CheckImported(path);
    std::vector<face_fit::SFace> faces;
    std::vector<std::pair<std::string, std::int32_t>> namedList;
    std::int32_t unreached = 0;
    if (!(kind == "iges" ? face_fit::IgesFaces(path, faces, namedList)
                         : face_fit::StepFaces(path, faces, unreached, namedList)))
        return NotChecked(path, "it does not read");
    if (faces.empty())
        return NotChecked(path, "no faces (" + std::to_string(unreached) + " not part of the product read)");
    SBox3D box;
    for (const face_fit::SFace& f : faces)
        for (const auto& e : f.edges) {
            const SBox3D b = e->GetBoundingBox();
            if (!b.IsEmpty()) {
                box.Add(CVertex(b.xmin, b.ymin, b.zmin));
                box.Add(CVertex(b.xmax, b.ymax, b.zmax));
            }
        }
    if (box.IsEmpty())
        return NotChecked(path, "no edges");
    const double size = std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    const double chord = std::max(kLeastChord, kChordShare * size);
    const double reach = kOffShare * size + 2.0 * chord;
    const CTridesign design(chord, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT);
    const CTridesign fine(chord / kFinerChord, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT);
    const std::set<std::pair<std::string, std::int32_t>> named(namedList.begin(), namedList.end());

    int built = 0, refused = 0, failing = 0, silent = 0, wider = 0, widerUnlisted = 0;
    std::string lines;
    for (face_fit::SFace& f : faces) {
        const bool isNamed = named.count({f.name, f.line}) != 0;
        const std::string key = FaceKey(path, f);
        if (!f.surface) {
            ++refused;
            silent += isNamed ? 0 : 1;
            lines += "      " + key + (isNamed ? " (named)" : "") + ": not built\n";
            continue;
        }
        ++built;
        char line[400];
        if (const double share = face_fit::BorderShare(f); share > kStrictBorderShare) {
            ++wider;
            const bool listed = kWiderBorder.count(key) != 0;
            widerUnlisted += listed ? 0 : 1;
            std::snprintf(line, sizeof line, "      %s: border off its edges by %.4f of its size%s\n", key.c_str(), share,
                          listed ? "" : " (not listed)");
            lines += line;
        }
        f.surface->GenTrirep(design);
        face_fit::SFaceFigures m = face_fit::Measure(*f.surface, f.edges, chord, reach);
        if (AreaOff(m)) { // coarse chords, or a face built wrong: a finer mesh tells them apart
            f.surface->GenTrirep(fine);
            m = face_fit::Measure(*f.surface, f.edges, chord, reach);
        }
        const bool areaOff = AreaOff(m);
        const face_fit::SMeshSides sides =
            face_fit::MeshSides(*f.surface, f.loopEdges, chord, reach, chord / 100.0, f.sphereCentre, f.sphereSense);
        const bool wrongSide = sides.RightShare() > kWrongSideShare;
        if (!areaOff && m.outside <= reach && !wrongSide)
            continue;
        ++failing;
        const bool known = kKnownWrong.count(key) != 0;
        silent += isNamed || known ? 0 : 1;
        std::snprintf(line, sizeof line,
                      "      %s%s: area %.6g of %.6g (%.3f), border off its edges by %.3g at (%.5g, %.5g, %.5g)%s\n",
                      key.c_str(), isNamed ? " (named)" : known ? " (known)" : "", m.meshArea, m.loopArea,
                      m.loopArea > 0.0 ? m.meshArea / m.loopArea : 0.0, m.outside, m.outsideAt.x, m.outsideAt.y,
                      m.outsideAt.z, wrongSide ? ", mesh on the outer side of its edges" : "");
        lines += line;
    }
    std::printf("  %-36s %4zu faces, %4d built, %3d refused, %3d failing, %d faces not named, %d needing the wider "
                "border (%d not listed), tolerance %.3g\n%s",
                path.filename().string().c_str(), faces.size(), built, refused, failing, silent, wider, widerUnlisted,
                reach, lines.c_str());
    std::fflush(stdout);
    if (widerUnlisted > 0 || silent > 0)
        return kWrongSilently;
    return failing + refused == 0 ? kRight : kNamed;
}


// The check itself on a flat face with parameters x and y: the area its loops bound, the side of
// its edges its mesh lies on, a mesh that lost triangles, and a face whose edges say it ends
// further in than its mesh does.
TEST(FaceFit, FindsLostAreaAndBorderPastTheEdges)
{
    const CVertexArray outer({{0.2, 0.1, 0}, {1.8, 0.1, 0}, {1.8, 0.9, 0}, {0.2, 0.9, 0}, {0.2, 0.1, 0}});
    const CVertexArray hole({{0.8, 0.4, 0}, {0.8, 0.6, 0}, {1.2, 0.6, 0}, {1.2, 0.4, 0}, {0.8, 0.4, 0}});
    const CVertexArray triangle({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}});
    CBezSurf ring = testsupport::FlatStrip();
    ASSERT_EQ(ring.SetOuterTrimLoop(&outer), 1);
    ASSERT_EQ(ring.AddInnerTrimLoop(&hole), 1);
    EXPECT_NEAR(face_fit::LoopArea(ring), 1.6 * 0.8 - 0.4 * 0.2, 1e-3);
    CBezSurf half = testsupport::FlatStrip();
    ASSERT_EQ(half.SetOuterTrimLoop(&triangle), 1);
    EXPECT_NEAR(face_fit::LoopArea(half), 1.0, 2e-3);

    // The ring's own edges: its two loops as straight segments in space.
    const auto edgesOf = [](const std::vector<const CVertexArray*>& loops) {
        std::vector<std::shared_ptr<const CGeo>> edges;
        for (const CVertexArray* loop : loops)
            for (std::int64_t k = 0; k + 1 < loop->GetSize(); ++k) {
                CPointGrid grid(2, 1);
                grid(0, 0) = (*loop)[k];
                grid(1, 0) = (*loop)[k + 1];
                edges.push_back(std::make_shared<CCseg>(grid, 1, 1));
            }
        return edges;
    };
    ring.GenTrirep(CTridesign(0.01, 0.05, 0.26, 1, TRIDESIGN_DEFAULT));
    const face_fit::SFaceFigures right = face_fit::Measure(ring, edgesOf({&outer, &hole}), 0.01, 0.02);
    EXPECT_NEAR(right.meshArea, right.loopArea, 1e-3);
    EXPECT_LT(right.outside, 0.02);

    // The ring's edges run with the ring on their left, seen from its normal (+z): the outer loop
    // counterclockwise, the hole clockwise. Turned round they have it on their right, as a face
    // that kept the other side of its edges has: its border is the same.
    const double borderLength = 2 * (1.6 + 0.8) + 2 * (0.4 + 0.2);
    const face_fit::SMeshSides sides = face_fit::MeshSides(ring, edgesOf({&outer, &hole}), 0.01, 0.02, 1e-4);
    EXPECT_NEAR(sides.left, borderLength, 0.01);
    EXPECT_EQ(sides.right, 0.0);
    const auto turned = [](const CVertexArray& loop) {
        CVertexArray out;
        for (std::int64_t k = loop.GetSize() - 1; k >= 0; --k)
            out.Add(loop[k]);
        return out;
    };
    const CVertexArray outerTurned = turned(outer), holeTurned = turned(hole);
    const face_fit::SMeshSides other =
        face_fit::MeshSides(ring, edgesOf({&outerTurned, &holeTurned}), 0.01, 0.02, 1e-4);
    EXPECT_NEAR(other.right, borderLength, 0.01);
    EXPECT_EQ(other.left, 0.0);

    // Edges a tenth further in on the left: the mesh runs past them there, beyond the reach.
    const CVertexArray inner({{0.3, 0.1, 0}, {1.8, 0.1, 0}, {1.8, 0.9, 0}, {0.3, 0.9, 0}, {0.3, 0.1, 0}});
    const face_fit::SFaceFigures past = face_fit::Measure(ring, edgesOf({&inner, &hole}), 0.01, 0.02);
    EXPECT_GT(past.outside, 0.02);
    EXPECT_NEAR(past.outsideAt.x, 0.2, 1e-6);

    // A mesh that lost its triangles right of x = 1.5: a fifth of the area gone.
    CTrirep* mesh = ring.GetTrirep();
    ASSERT_NE(mesh, nullptr);
    const auto params = mesh->GetParamPoints();
    for (CTripel& t : mesh->Triangles())
        if (params[t.param[0]].x > 1.5 && params[t.param[1]].x > 1.5 && params[t.param[2]].x > 1.5)
            t.active = 0;
    const face_fit::SFaceFigures lost = face_fit::Measure(ring, edgesOf({&outer, &hole}), 0.01, 0.02);
    EXPECT_LT(lost.meshArea, 0.85 * lost.loopArea);
    EXPECT_NEAR(lost.loopArea, 1.2, 1e-3);
    EXPECT_GT(lost.outside, 0.02); // the new border at x = 1.5 lies on no edge
}

TEST(FaceFit, EverySharedFaceFitsItsLoopsAndEdgesOrTheLogNamesIt)
{
    std::vector<std::pair<fs::path, std::string>> files;
    if (cad_data::kSampled) {
        files = cad_data::SampleFiles(cad_data::kFaceSweeps, {"step", "iges", "vda", "stl"}, cad_data::kShortFaceSample);
    } else {
        for (const char* kind : {"step", "iges", "vda", "stl"}) {
            const fs::path folder = cad_data::Folder(kind);
            if (folder.empty())
                continue;
            const std::string k = kind;
            for (const fs::path& p : k == "iges"   ? cad_data::Files(folder, {".igs", ".iges"})
                                     : k == "step" ? cad_data::Files(folder, {".stp", ".step"})
                                     : k == "vda"  ? cad_data::Files(folder, {".vda"})
                                                   : cad_data::Files(folder, {".stl"}))
                files.emplace_back(p, k);
        }
    }
    if (files.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    int counts[4] = {0, 0, 0, 0};
    int unfinished = 0;
    for (const auto& [path, kind] : files) {
        SCOPED_TRACE(path.string());
        std::cout.flush();
        const std::string k = kind;
        const fs::path p = path;
        const int code = RunInChild([&p, &k] { return CheckFaceFit(p, k); }, 300);
        if (code < 0 || code > kNotChecked) {
            ++unfinished;
            std::printf("  %-36s did not finish (%d)\n", path.filename().string().c_str(), code);
            continue;
        }
        ++counts[code];
        EXPECT_NE(code, kWrongSilently);
        if (cad_data::InSample(cad_data::kFaceSweeps, path))
            EXPECT_NE(code, kNotChecked) << "a file of the sanitizers' sample gives nothing to check: name another";
    }
    std::printf("  %d files right, %d with faces named in the log or listed as known faults, %d with faces "
                "wrong without a word, %d not "
                "checked, %d not finished\n",
                counts[kRight], counts[kNamed], counts[kWrongSilently], counts[kNotChecked], unfinished);
    EXPECT_EQ(unfinished, 0);
}

} // namespace face_fit_sweep
