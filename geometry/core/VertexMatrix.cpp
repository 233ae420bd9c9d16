#include "geometry/core/VertexMatrix.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/PolylineAlgorithms.h"
#include "geometry/core/Solvers.h"
#include "platform/Archive.h"
#include "platform/SubscriptError.h"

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

void CVertexMatrix::JoinNearestRows(double tol)
{
    const double limit = tol * tol;
    while (m_rows.size() >= 2) {
        double best = -1.0;
        std::size_t bestJ = 0;
        std::size_t bestK = 0;
        for (std::size_t j = 0; j + 1 < m_rows.size() && best != 0.0; ++j) {
            const CVertexArray& a = m_rows[j];
            const CVertex& first = a.GetAt(0);
            const CVertex& last = a.GetAt(a.GetSize() - 1);
            for (std::size_t k = j + 1; k < m_rows.size() && best != 0.0; ++k) {
                const CVertexArray& b = m_rows[k];
                const CVertex& otherFirst = b.GetAt(0);
                const CVertex& otherLast = b.GetAt(b.GetSize() - 1);
                // In the order JoinAtNearestEnds takes them; the first of equal ones wins,
                // and touching ends end the search.
                for (const double d : {last.SquaredDistanceTo(otherFirst), last.SquaredDistanceTo(otherLast),
                                       first.SquaredDistanceTo(otherLast), first.SquaredDistanceTo(otherFirst)}) {
                    if (best < 0.0 || d < best) {
                        best = d;
                        bestJ = j;
                        bestK = k;
                    }
                    if (d == 0.0)
                        break;
                }
            }
        }
        if (!(best <= limit))
            return;
        std::unique_ptr<CVertexArray> joined = m_rows[bestJ].JoinAtNearestEnds(m_rows[bestK], tol);
        if (!joined)
            return; // the distance rounds to just beyond tol
        m_rows[bestJ].SetSize(0, 0); // a new row: the old grow-by step goes too
        m_rows[bestJ] = std::move(*joined);
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(bestK));
    }
}

int CVertexMatrix::GetScanIntervals(int code, double value, std::vector<double>& out) const
{
    if (m_rows.empty())
        ThrowSubscript();
    m_rows[0].ScanCrossings(code, value, out);
    std::vector<double> hole;
    std::vector<double> gaps;
    for (std::size_t r = 1; r < m_rows.size() && !out.empty(); ++r) {
        if (m_rows[r].ScanCrossings(code, value, hole) == 0)
            continue;
        // The pairs of first, hole..., last are the stretches between the hole's intervals.
        gaps.clear();
        gaps.push_back(out.front());
        gaps.insert(gaps.end(), hole.begin(), hole.end());
        gaps.push_back(out.back());
        IntersectIntervals(out, gaps, out);
    }
    return static_cast<int>(out.size());
}
