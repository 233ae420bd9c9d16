// Joining two polylines at their nearest ends.

#include "geometry/core/VertexArray.h"

std::unique_ptr<CVertexArray> CVertexArray::JoinAtNearestEnds(const CVertexArray& other, double tol) const
{
    const CVertex& first = GetAt(0);
    const CVertex& last = GetAt(GetSize() - 1);
    const CVertex& otherFirst = other.GetAt(0);
    const CVertex& otherLast = other.GetAt(other.GetSize() - 1);
    // In this order; the first of equal distances decides.
    const double d[4] = {last.DistanceTo(otherFirst), last.DistanceTo(otherLast), first.DistanceTo(otherLast),
                         first.DistanceTo(otherFirst)};
    int best = 0;
    for (int k = 1; k < 4; ++k) {
        if (d[k] < d[best])
            best = k;
    }
    if (!(d[best] <= tol))
        return nullptr;

    const std::vector<CVertex>& a = m_points;
    const std::vector<CVertex>& b = other.m_points;
    std::vector<CVertex> joined;
    joined.reserve(a.size() + b.size() - 1);
    // The shared point is always other's end point.
    switch (best) {
    case 0: // this, then other
        joined.assign(a.begin(), a.end() - 1);
        joined.insert(joined.end(), b.begin(), b.end());
        break;
    case 1: // this, then other reversed
        joined.assign(a.begin(), a.end() - 1);
        joined.insert(joined.end(), b.rbegin(), b.rend());
        break;
    case 2: // other, then this
        joined.assign(b.begin(), b.end());
        joined.insert(joined.end(), a.begin() + 1, a.end());
        break;
    default: // this reversed, then other
        joined.assign(a.rbegin(), a.rend() - 1);
        joined.insert(joined.end(), b.begin(), b.end());
        break;
    }
    return std::make_unique<CVertexArray>(std::move(joined));
}
