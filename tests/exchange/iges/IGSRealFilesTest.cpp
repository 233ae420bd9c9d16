#include "exchange/iges/IGSFile.h"

#include "exchange/CadJob.h"
#include "tests/exchange/CadDataFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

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
