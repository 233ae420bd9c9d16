// Cutting a mesh at the centre planes of its box (CTrirep, see Trirep.h).

#include "geometry/mesh/Trirep.h"

#include <array>
#include <vector>

namespace {

struct SFacet {
    std::array<CVertex, 3> p;
    CVektor normal;
};

// The point of a-b on the plane where coordinate `axis` equals c; that coordinate set exactly.
CVertex OnPlane(const CVertex& a, const CVertex& b, int axis, double c)
{
    const double da = a[axis] - c;
    const double db = b[axis] - c;
    CVertex p = a + (b - a) * (da / (da - db));
    p[axis] = c;
    return p;
}

int Side(double d) { return d > 0.0 ? 1 : d < 0.0 ? -1 : 0; }

// Appends the pieces of f on both sides of the plane, in f's orientation.
void Split(const SFacet& f, int axis, double c, std::vector<SFacet>& out)
{
    int s[3];
    bool above = false, below = false;
    for (int k = 0; k < 3; ++k) {
        s[k] = Side(f.p[static_cast<std::size_t>(k)][axis] - c);
        above |= s[k] > 0;
        below |= s[k] < 0;
    }
    if (!above || !below) {
        out.push_back(f);
        return;
    }
    const auto put = [&](const CVertex& a, const CVertex& b, const CVertex& d) { out.push_back({{a, b, d}, f.normal}); };
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const CVertex& a = f.p[static_cast<std::size_t>(i)];
        const CVertex& b = f.p[static_cast<std::size_t>(j)];
        const CVertex& d = f.p[static_cast<std::size_t>(k)];
        if (s[i] == 0) { // the plane runs through a corner and the opposite edge
            const CVertex q = OnPlane(b, d, axis, c);
            put(a, b, q);
            put(a, q, d);
            return;
        }
        if (s[j] != 0 && s[k] != 0 && s[j] == s[k] && s[i] != s[j]) { // a alone on its side
            const CVertex ab = OnPlane(a, b, axis, c);
            const CVertex ad = OnPlane(a, d, axis, c);
            put(a, ab, ad);
            put(ab, b, d);
            put(ab, d, ad);
            return;
        }
    }
    out.push_back(f); // not reached: one of the two cases above holds
}

} // namespace

void CTrirep::SplitAtCentrePlanes()
{
    CalcBoundingBox();
    std::vector<SFacet> facets;
    ForEachActiveFacet([&facets](const STrirepFacet& f) { facets.push_back({{f.corner[0], f.corner[1], f.corner[2]}, f.normal}); });
    if (facets.empty())
        return;
    const SBox3D box = m_box;
    const double centre[3] = {0.0, 0.5 * (box.ymin + box.ymax), 0.5 * (box.zmin + box.zmax)};
    std::vector<SFacet> cut;
    for (int axis : {1, 2}) {
        cut.clear();
        cut.reserve(facets.size() + facets.size() / 4);
        for (const SFacet& f : facets)
            Split(f, axis, centre[axis], cut);
        facets.swap(cut);
    }
    const CString name = m_name;
    CMeshSurface* owner = m_owner;
    Clear();
    const auto n = static_cast<std::int32_t>(facets.size());
    Reserve(n, 0, 3 * n, n);
    for (const SFacet& f : facets)
        AddTriangle(f.p[0], f.p[1], f.p[2], f.normal);
    m_name = name;
    m_owner = owner;
    Note(ETrirepEvent::Evaluated);
}
