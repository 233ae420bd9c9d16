#include "exchange/iges/IGSFile.h"

#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "foundation/StringHelpers.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/Surface.h"
#include "tests/exchange/CadDataFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The sections of every shared IGES file: global and directory read without a message.
TEST(IGSRealFiles, SectionsRead)
{
    const std::filesystem::path folder = cad_data::Folder("iges");
    if (folder.empty())
        GTEST_SKIP() << "no shared IGES files";
    for (const auto& path : cad_data::Files(folder, {".igs", ".iges"})) {
        SCOPED_TRACE(path.filename().string());
        CCadJob job(CString(path.string().c_str()));
        CIGSFile file(job);
        EXPECT_TRUE(file.ReadSections());
        EXPECT_FALSE(job.Log().HasError());
        // Every entry's parameters start with its type, whatever the order of the seeks.
        std::size_t supported = 0;
        for (const CIgesDirEntry& e : file.Entries()) {
            supported += IsSupportedIgesType(e.type) ? 1 : 0;
            std::int32_t type = 0;
            EXPECT_EQ(file.SeekParameterData(e.parameterPointer), 1);
            EXPECT_EQ(file.ReadInt(type), 1);
            EXPECT_EQ(type, e.type);
        }
        EXPECT_FALSE(job.Log().HasError());
        std::printf("%-28s entries %6zu supported %6zu unit %g messages %zu\n", path.filename().string().c_str(),
                    file.Entries().size(), supported, file.UnitFactor(), job.Log().Size());
    }
}

namespace {

// Name and box of each result member, the result's fingerprint.
std::vector<std::string> Fingerprint(const CGeo* result)
{
    std::vector<std::string> lines;
    const auto* group = dynamic_cast<const CGroupArray*>(result);
    for (std::int32_t i = 0; group && i < group->GetSize(); ++i) {
        const CGeo* g = group->GetAt(i);
        const SBox3D b = g->GetBoundingBox();
        char line[256];
        std::snprintf(line, sizeof line, "%s %.9g %.9g %.9g %.9g %.9g %.9g", g->GetName().ToUtf8().c_str(), b.xmin,
                      b.xmax, b.ymin, b.ymax, b.zmin, b.zmax);
        lines.emplace_back(line);
    }
    return lines;
}

// Surfaces in the result, and how many of them carry trim loops.
void CountSurfaces(const CGeo* geo, int& surfaces, int& trimmed)
{
    if (const auto* group = dynamic_cast<const CGroupArray*>(geo)) {
        for (std::int32_t i = 0; i < group->GetSize(); ++i)
            CountSurfaces(group->GetAt(i), surfaces, trimmed);
    } else if (const auto* surface = dynamic_cast<const CSurface*>(geo)) {
        ++surfaces;
        trimmed += surface->GetTrimType() != TRIM_NONE ? 1 : 0;
    }
}

} // namespace

// Every shared IGES file through the reader at 1 and 4 threads (the same result), and through
// the CAD driver: what is read, failed, dropped, and the trimmed surfaces.
TEST(IGSRealFiles, Import)
{
    const std::filesystem::path folder = cad_data::Folder("iges");
    if (folder.empty())
        GTEST_SKIP() << "no shared IGES files";
    for (const auto& path : cad_data::Files(folder, {".igs", ".iges"})) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        std::vector<std::string> first;
        for (int threads : {1, 4}) {
            CCadJob job(CString(path.string().c_str()));
            SIgesReadStats stats;
            const std::unique_ptr<CGeo> result = ReadIgesFile(job, threads, &stats);
            ASSERT_NE(result, nullptr);
            const std::vector<std::string> print = Fingerprint(result.get());
            if (threads == 1) {
                first = print;
                int surfaces = 0, withLoops = 0;
                CountSurfaces(result.get(), surfaces, withLoops);
                std::string messages = " surfaces " + std::to_string(surfaces) + " with loops " + std::to_string(withLoops);
                for (const SCadMessage& m : job.Log().Entries())
                    messages += " code " + std::to_string(m.code) + (m.code == CADMSG_DROPPED ? ":" + m.file.ToUtf8() : "");
                std::printf("%-22s read %5lld failed %3lld dropped %3lld trimmed %4lld results %4zu passes %d%s\n",
                            name.c_str(), static_cast<long long>(stats.read), static_cast<long long>(stats.failed),
                            static_cast<long long>(stats.dropped), static_cast<long long>(stats.trimmed), print.size(),
                            stats.passes, messages.c_str());
                if (name == "bearing.iges") {
                    EXPECT_EQ(stats.trimmed, 213);
                }
            } else {
                EXPECT_EQ(print, first);
            }
        }
        // Through the driver: a file whose only surface is blanked yields nothing to import.
        CCadMessageLog log;
        std::unique_ptr<CGeo> imported;
        const bool ok = ImportCadFile(CString(path.string().c_str()), FILETYPE_IGES, imported, log);
        EXPECT_EQ(ok, name != "PRO20360-T6.igs");
        EXPECT_EQ(ok, imported != nullptr);
    }
}
