// Reads the bytes as a VDA-FS file from memory and writes what it read back out. Whatever the
// bytes, reading ends without a crash, a hang or an allocation the bytes cannot back; a result
// comes only without an error in the log, and the writer takes whatever the reader built.

#include "FuzzTarget.h"

#include "exchange/CadJob.h"
#include "exchange/vdafs/VDAFile.h"
#include "foundation/Exceptions.h"
#include "geometry/core/GroupArray.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

TOLMIR_FUZZ_TARGET(vdafs_reader)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CCadJob job(CString("fuzz.vda"));
    std::unique_ptr<CGroupArray> group;
    try {
        group = ReadVdaBytes(job, bytes);
    } catch (const CExceptionBase&) {
        return 0;
    }
    if (group && job.Log().HasError()) {
        std::fprintf(stderr, "VDA-FS reader broken: a result beside an error\n");
        std::abort();
    }
    if (group && group->GetSize() > 0) {
        static const std::string target =
            (std::filesystem::temp_directory_path() / ("tolmir-fuzz-vda-" + std::to_string(::getpid()) + ".vda")).string();
        CCadJob writer{CString(target)};
        try {
            WriteVdaFile(writer, *group, SWriterNumbers());
        } catch (const CExceptionBase&) {
        }
    }
    return 0;
}
