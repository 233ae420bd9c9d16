// Loads a point array, a tabulated curve, a knot vector or a matrix of point rows from
// arbitrary bytes. The first byte picks the class (low two bits) and whether it comes as an object record with its
// class tag (bit 7) or in place, as its owners read it. Damaged data must end in an archive
// exception, never in a crash, a hang or an allocation the data cannot back.

#include "FuzzTarget.h"

#include "geometry/core/Point2DArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Knotenvektor.h"
#include "FuzzLoad.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace {

// A few cheap uses of what was loaded: it must be complete and consistent.
void Use(const CVertexArray& a)
{
    a.GetBoundingBox();
    if (!a.IsEmpty())
        a.ClosureGap();
}

void Use(const CPoint2DArray& t)
{
    t.GetBoundingBox();
    t.Interpolate(0.5);
}

void Use(const CKnotenvektor& k)
{
    k.GetKnot(k.GetCount() - 1);
    // An explicit vector without knots has no span to find (the default vector, shifted).
    if (k.IsUniform() || k.GetCount() > 0)
        k.FindSpan(0.5);
}

void Use(const CVertexMatrix& m)
{
    m.GetBoundingBox();
    for (const CVertexArray& row : m.Rows())
        Use(row);
    const CVertexArray all(m);
    if (m.Rows().empty())
        return;
    std::vector<double> intervals;
    m.GetScanIntervals(2, 0.5, intervals);
    // Joining searches all pairs per join: a few rows are enough to reach every branch.
    const bool joinable = m.Rows().size() <= 16 &&
                          std::none_of(m.Rows().begin(), m.Rows().end(), [](const CVertexArray& r) { return r.IsEmpty(); });
    if (joinable) {
        CVertexMatrix joined = m;
        joined.JoinNearestRows(0.5);
    }
}

template <class T>
void LoadAndUse(CArchive& ar, bool asObject)
{
    FuzzLoadAndUse<T>(ar, asObject, [](const T& obj) { Use(obj); });
}

} // namespace

TOLMIR_FUZZ_TARGET(archive_arrays)
{
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const bool asObject = (selector & 0x80) != 0;
    CArchive ar(std::span<const std::uint8_t>(data + 1, size - 1));
    try {
        switch (selector & 3) {
        case 0: LoadAndUse<CVertexArray>(ar, asObject); break;
        case 1: LoadAndUse<CPoint2DArray>(ar, asObject); break;
        case 2: LoadAndUse<CKnotenvektor>(ar, asObject); break;
        default: LoadAndUse<CVertexMatrix>(ar, asObject); break;
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}
