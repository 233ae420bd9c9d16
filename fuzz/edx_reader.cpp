// Reads the bytes as an EDX file from memory and writes what it read back as text, which is read
// once more. Whatever the bytes, reading ends without a crash, a hang or an allocation the
// bytes cannot back; a result comes only without an error in the log, and what the writer makes
// of it reads back without an error too.

#include "FuzzTarget.h"

#include "exchange/CadJob.h"
#include "exchange/edx/EdxFile.h"
#include "foundation/Exceptions.h"
#include "geometry/core/GroupArray.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

TOLMIR_FUZZ_TARGET(edx_reader)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CCadJob job(CString("fuzz.edx"));
    std::unique_ptr<CGroupArray> group;
    try {
        group = ReadEdxBytes(job, bytes);
    } catch (const CExceptionBase&) {
        return 0;
    }
    if (group && job.Log().HasError()) {
        std::fprintf(stderr, "EDX reader broken: a result beside an error\n");
        std::abort();
    }
    if (group && group->GetSize() > 0) {
        CCadJob writer(CString("fuzz.edx"));
        std::string text;
        try {
            if (!WriteEdxText(writer, *group, SWriterNumbers(), text))
                return 0;
        } catch (const CExceptionBase&) {
            return 0;
        }
        CCadJob again(CString("fuzz.edx"));
        if (!ReadEdxBytes(again, text) || again.Log().HasError()) {
            std::fprintf(stderr, "EDX writer broken: its text does not read back\n");
            std::abort();
        }
    }
    return 0;
}
