#include "geometry/core/VertexMatrix.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/Solvers.h"
#include "platform/Archive.h"

#include <memory>

IMPLEMENT_SERIAL(CVertexMatrix, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

// The least a row can take in the data: a class tag (2 bytes) and the two int32 words of an
// empty array. Null rows and references are refused, so every accepted row takes this much.
constexpr std::uint64_t kMinRowBytes = 2 + 4 + 4;

} // namespace

CVertexArray::CVertexArray(const CVertexMatrix& matrix)
{
    std::size_t total = 0;
    for (const CVertexArray& row : matrix.Rows())
        total += row.Points().size();
    m_points.reserve(total);
    for (const CVertexArray& row : matrix.Rows())
        m_points.insert(m_points.end(), row.Points().begin(), row.Points().end());
}

void CVertexMatrix::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_rows.size());
        for (const CVertexArray& row : m_rows)
            ar.WriteObject(&row);
        return;
    }
    const std::uint64_t count = ar.ReadCount(kMinRowBytes);
    std::vector<CVertexArray> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        // Owned: the row's points move into the matrix and the object the archive made is
        // deleted, so the archive must never hand it out again to a later reference.
        std::unique_ptr<CVertexArray> row = ar.ReadOwnedObjectAs<CVertexArray>();
        if (!row)
            throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
        rows.push_back(std::move(*row));
    }
    m_rows.swap(rows);
}

SBox3D CVertexMatrix::GetBoundingBox() const
{
    SBox3D box;
    for (const CVertexArray& row : m_rows)
        box.Add(row.GetBoundingBox());
    return box;
}

void CVertexMatrix::ScaleAbout(const CVertex& factors, const CVertex& centre)
{
    const CVektor toCentre(centre.x, centre.y, centre.z);
    CMatrix m = CMatrix::Identity4();
    m.Translate(toCentre);
    m.Scale(CVektor(factors.x, factors.y, factors.z));
    m.Translate(-toCentre);
    for (CVertexArray& row : m_rows)
        row.Transform(m);
}

void CVertexMatrix::SelectAxes(int a, int b)
{
    const int ia = AxisIndexFromCode(a);
    const int ib = AxisIndexFromCode(b);
    const auto pick = [](const CVertex& p, int index) { return index < 0 ? 0.0 : p[index % 3]; };
    for (CVertexArray& row : m_rows)
        for (CVertex& p : row)
            p = CVertex(pick(p, ia), pick(p, ib), 0.0);
}
