// Reads the bytes as an IGES file from memory: the global and directory sections, then every
// entry's parameters token by token in directory order, then the whole read with the entity
// build on one thread. Whatever the bytes, reading ends without a crash, a hang or an
// allocation the bytes cannot back.

#include "FuzzTarget.h"

#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "geometry/core/GroupArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

TOLMIR_FUZZ_TARGET(iges_reader)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CCadJob job(CString("fuzz.igs"));
    CIGSFile file(job);
    file.SetBytes(bytes);
    if (!file.ReadGlobalSection() || !file.ReadDirectorySection())
        return 0;
    const std::size_t entries = file.Entries().size();
    for (std::size_t i = 0; i < entries; ++i) {
        if (!file.SeekParameterData(file.Entries()[i].parameterPointer))
            continue;
        // A few tokens of each kind; a count read from the data goes to the pointer reader,
        // which must refuse what the bytes cannot hold.
        std::int32_t n = 0;
        double x = 0.0;
        std::string s;
        std::vector<std::int32_t> pointers;
        for (int k = 0; k < 4; ++k) {
            if (!file.ReadInt(n) || !file.ReadReal(x) || !file.ReadString(s))
                break;
            file.ReadPointers(n, pointers);
        }
    }
    CCadJob buildJob(CString("fuzz.igs"));
    CIGSFile build(buildJob);
    build.SetThreadCount(1);
    build.SetBytes(bytes);
    if (build.ReadGlobalSection() && build.ReadDirectorySection())
        build.ReadEntitiesAndBuild();
    return 0;
}
