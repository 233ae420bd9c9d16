// Every real file that imports goes read, write, read: the same surfaces with the same colours
// and boxes. Each file runs in a child process under a time limit.

#include "exchange/CadJob.h"
#include "exchange/step/STEPExport.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPReader.h"
#include "foundation/Output.h"
#include "geometry/core/Box.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/Surface.h"
#include "tests/ChildProcess.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

enum : int { kSame = 0, kDifferent = 1, kNotRead = 2, kNotWritten = 3 };

// Boxes of re-read surfaces may differ by the printing of the control points only; this is
// the tolerance the exported files state for the boundaries.
constexpr double kBoxTolerance = 0.1;

std::vector<const CSurface*> Surfaces(CGroupArray& group, std::unique_ptr<CGroupArray>& keep)
{
    std::vector<const CSurface*> out;
    keep = group.SelectByClass(RUNTIME_CLASS(CSurface));
    if (keep)
        for (std::int32_t i = 0; i < keep->GetSize(); ++i)
            if (const auto* s = dynamic_cast<const CSurface*>(keep->GetAt(i)))
                out.push_back(s);
    return out;
}

// The box of the face's boundary images: a plane is re-fitted to its loops on reading, so the
// patch itself may change while the face does not. Every chain of a loop counts: a loop whose
// pieces do not join has more than one, and its first alone is not the face.
SBox3D FaceBox(const CSurface& surface)
{
    SBox3D box;
    if (surface.GetTrimLoopCount() == 0) {
        if (std::unique_ptr<CGeo> curve = surface.GetTrimBoundaryCurve(0, kBoxTolerance))
            box.Add(curve->GetBoundingBox());
        return box;
    }
    for (std::int32_t i = 0; i < surface.GetTrimLoopCount(); ++i) {
        const CVertexArray* loop = surface.GetTrimLoop(i);
        if (!loop)
            continue;
        CGroupArray chains;
        surface.LoopToChains(*loop, kBoxTolerance, chains);
        for (std::int32_t c = 0; c < chains.GetSize(); ++c)
            box.Add(chains.GetAt(c)->GetBoundingBox());
    }
    return box;
}

double BoxDeviation(const SBox3D& a, const SBox3D& b)
{
    return std::max({std::abs(a.xmin - b.xmin), std::abs(a.xmax - b.xmax), std::abs(a.ymin - b.ymin),
                     std::abs(a.ymax - b.ymax), std::abs(a.zmin - b.zmin), std::abs(a.zmax - b.zmax)});
}

} // namespace

TEST(STEPWriteRealFiles, ReadWriteReadKeepsFacesColoursAndBoxes)
{
    const fs::path folder = cad_data::Folder("step");
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no folder of real CAD files";
    std::size_t same = 0, notRead = 0;
    // A few small files by default; every file with TOLMIR_STEP_ROUND_TRIP_ALL set (minutes under ASan).
    std::vector<fs::path> files = cad_data::Files(folder, {".stp", ".step"});
    if (!std::getenv("TOLMIR_STEP_ROUND_TRIP_ALL"))
        std::erase_if(files, [](const fs::path& p) {
            const std::string name = p.filename().string();
            return name != "trj9_c2-oc-214.stp" && name != "xr1-tc-rod.stp" && name != "trj7_c2-tu-203.stp" &&
                   name != "trj6_c1-pe-214.stp";
        });
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        std::cout.flush();
        const int code = RunInChild(
            [&path] {
                SetOutputCallback([](std::int32_t, const CString&) {});
                std::unique_ptr<CGroupArray> first;
                try {
                    CSTEPReader reader(path.string());
                    ReadStepFile(reader, first);
                } catch (const CSTEPException&) {
                    return int{kNotRead};
                }
                std::unique_ptr<CGroupArray> keepFirst;
                const std::vector<const CSurface*> before = Surfaces(*first, keepFirst);
                if (before.empty())
                    return int{kNotRead};
                CCadScratch scratch;
                const std::string out = scratch.Path("again.stp");
                CCadJob job{CString(out)};
                try {
                    if (!WriteStepFile(CSTEPReader(out), *first, job))
                        return int{kNotWritten};
                } catch (const CSTEPException& e) {
                    std::cout << "  " << path.filename().string() << ": " << e.GetErrorMessage() << std::endl;
                    return int{kNotWritten};
                }
                std::unique_ptr<CGroupArray> second;
                CSTEPReader again(out);
                ReadStepFile(again, second);
                std::unique_ptr<CGroupArray> keepSecond;
                const std::vector<const CSurface*> after = Surfaces(*second, keepSecond);
                double worst = 0;
                int colours = 0;
                bool ok = after.size() == before.size();
                // Faces are written under the names they were read with, and the reader takes
                // them shell by shell: the same face is found by its name where the names differ.
                std::map<std::string, const CSurface*> byName;
                for (const CSurface* face : after)
                    byName.emplace(face->GetName().ToUtf8(), face);
                const bool named = byName.size() == after.size();
                for (std::size_t i = 0; ok && i < before.size(); ++i) {
                    const auto it = byName.find(before[i]->GetName().ToUtf8());
                    const CSurface* again = named ? (it != byName.end() ? it->second : nullptr) : after[i];
                    if (!again) {
                        ok = false;
                        break;
                    }
                    worst = std::max(worst, BoxDeviation(FaceBox(*before[i]), FaceBox(*again)));
                    const bool own = (before[i]->GetColor() & GEO_COLOR_DEFAULT) == 0;
                    colours += own;
                    if (own && (again->GetColor() & 0xFFFFFFu) != (before[i]->GetColor() & 0xFFFFFFu))
                        ok = false;
                }
                ok = ok && worst <= kBoxTolerance;
                std::cout << "  " << path.filename().string() << ": " << before.size() << " faces, " << after.size()
                          << " read back, " << colours << " coloured, largest box deviation " << worst << " mm"
                          << (ok ? "" : "  DIFFERENT") << std::endl;
                return ok ? int{kSame} : int{kDifferent};
            },
            120);
        EXPECT_TRUE(code == kSame || code == kNotRead) << "exit " << code;
        same += code == kSame;
        notRead += code == kNotRead;
    }
    std::cout << "  " << same << " files read, written and read back the same; " << notRead
              << " not read or without surfaces\n";
}
