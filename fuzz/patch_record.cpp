// Loads a Bezier patch from arbitrary bytes, in place as a surface's patch slots hand it over
// (first byte even) or as an object record with its class tag (first byte odd), then
// evaluates, differentiates and re-stores it. A net the evaluation cannot take must be
// refused by the loader with an archive exception; nothing may crash, read past the
// Bernstein tables or allocate what the data cannot back.

#include "FuzzTarget.h"

#include "geometry/surfaces/Patch.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

void Use(const CPatch& patch)
{
    for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.7, 1.0}) {
            patch.Evaluate(u, v);
            CVektor d[5];
            patch.GetDerivs(u, v, d);
            CVektor n[3];
            patch.GetDerivsAndNormal(u, v, n);
        }
    patch.IsPlanar();
    patch.GetBoundingBox();
    CVertex centroid;
    double area = 0;
    patch.GetCornerCentroid(centroid, area);

    CPatch edited = patch;
    edited.ElevateDegreeU(CPatch::kMaxDegree);
    edited.ReduceDegreeU();
    edited.SwapUV();
    edited.ElevateDegreeV(CPatch::kMaxDegree);

    // What was loaded stores and loads back to the same bytes.
    CArchive out(CArchive::store);
    CPatch copy = patch;
    copy.Serialize(out);
    const std::vector<std::uint8_t> bytes = out.GetData();
    CPatch again;
    try {
        CArchive in(bytes);
        again.Serialize(in);
    } catch (const CArchiveException&) {
        std::fprintf(stderr, "a stored patch is refused on loading\n");
        std::abort();
    }
    CArchive out2(CArchive::store);
    again.Serialize(out2);
    if (out2.GetData() != bytes) {
        std::fprintf(stderr, "patch does not survive storing and loading\n");
        std::abort();
    }
}

} // namespace

TOLMIR_FUZZ_TARGET(patch_record)
{
    if (size == 0)
        return 0;
    const bool asObject = (data[0] & 1) != 0;
    CArchive ar(std::span<const std::uint8_t>(data + 1, size - 1));
    try {
        if (asObject) {
            if (const auto patch = ar.ReadOwnedObjectAs<CPatch>())
                Use(*patch);
        } else {
            CPatch patch;
            patch.Serialize(ar);
            Use(patch);
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}
