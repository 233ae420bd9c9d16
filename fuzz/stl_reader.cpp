// Reads the bytes as an STL file from memory, text or binary as detected. Whatever the bytes,
// the read ends without a crash, a hang or an allocation the bytes cannot back; a mesh comes
// only without an error in the log, and its triangles index points that exist.

#include "FuzzTarget.h"

#include "exchange/CadJob.h"
#include "exchange/stl/STLFile.h"
#include "foundation/Exceptions.h"
#include "geometry/mesh/Trirep.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

TOLMIR_FUZZ_TARGET(stl_reader)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CCadJob job(CString("fuzz.stl"));
    std::unique_ptr<CTrirep> mesh;
    try {
        mesh = ReadStlBytes(job, bytes);
    } catch (const CExceptionBase&) {
        return 0;
    }
    if (mesh && job.Log().HasError()) {
        std::fprintf(stderr, "STL reader broken: a mesh beside an error\n");
        std::abort();
    }
    if (mesh) {
        const std::size_t points = mesh->GetPoints().size();
        for (const CTripel& t : mesh->GetTriangles())
            for (int k = 0; k < 3; ++k)
                if (t.active && (t.point[k] < 0 || static_cast<std::size_t>(t.point[k]) >= points)) {
                    std::fprintf(stderr, "STL reader broken: a corner outside the points\n");
                    std::abort();
                }
    }
    return 0;
}
