// Smoothing the joins of the first patch row, and the queries of a Bezier surface that read
// its patches: planarity, the patch nearest to a line, centroid and box.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/Line.h"

namespace {

// Total corner area at or below which the patches give no centroid.
constexpr double kMinCentroidWeight = tol::kLengthRounding;

// The foot of p on the line through a with unit direction t.
CVertex Foot(const CVertex& p, const CVertex& a, const CVektor& t)
{
    // Works only with t of unit length; another length would scale the offset along the line by
    // its square.
    return a + t * (p - a).Dot(t);
}

} // namespace

// Changes patch row 0 only: at a join, the joint and the points beside it are brought onto one
// line, unless both patches are linear along u. A grid that does not fit the counts or an empty
// patch in the row leaves the surface untouched.
void CBezSurf::SmoothPatchJoins()
{
    if (m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return;
    for (std::int32_t i = 0; i < m_nu; ++i)
        if (m_patches(i, 0).IsEmpty())
            return;
    DropDerivedAttachments();
    for (std::int32_t i = 0; i < m_nu; ++i) {
        CPatch& patch = m_patches(i, 0);
        if (patch.GetDegreeV() < 3)
            patch.ElevateDegreeV(3);
    }
    // Point rows 0 to 3 exist in each patch of the row because the degree in v was raised to at
    // least 3 above.
    for (std::int32_t r = 0; r <= 3; ++r) {
        CPointGrid row = GetPointRow(r);
        std::int32_t k = 0;
        for (std::int32_t j = 1; j < m_nu; ++j) {
            const int d = m_patches(j - 1, 0).GetDegreeU();
            const int e = m_patches(j, 0).GetDegreeU();
            // The joint's index is the sum of the u degrees before it: degrees 3, 2, 3 put the
            // joints at 3 and 5.
            k += d;
            if (k < 1 || static_cast<std::uint32_t>(k) + 1 >= row.GetColumns())
                break;
            CVertex& a = row(k - 1, 0);
            CVertex& joint = row(k, 0);
            CVertex& b = row(k + 1, 0);
            if (d > 1 && e > 1) {
                // The joint goes halfway to the line a-b, then a and b drop onto the parallel
                // through it. With a (0,0), joint (1,2) and b (2,0) the joint becomes (1,1), a
                // (0,1) and b (2,1).
                const CVektor t = (b - a).Normalized();
                const CVertex foot = Foot(joint, a, t);
                const CVertex moved = joint + (foot - joint) * 0.5;
                joint = moved;
                a = Foot(a, moved, t);
                b = Foot(b, moved, t);
            } else if (d > 1) {
                // Patch j is linear along u, so b is its far end and stays; only a turns into
                // line.
                a = Foot(a, joint, (b - joint).Normalized());
            } else if (e > 1) {
                b = Foot(b, a, (joint - a).Normalized());
            }
        }
        SetPointRow(r, row);
    }
}

bool CBezSurf::IsPlanar() const
{
    // Several patches give false even where they share one plane.
    return m_nu * m_nv == 1 && GridFitsCounts() && m_patches(0, 0).IsPlanar();
}

CVertex CBezSurf::ClosestPointToLine(const SLine& line) const
{
    CVertex best;
    double bestDistance = 0.0;
    bool found = false;
    m_patches.ForEach([&](const CPatch& patch) {
        CVertex c;
        double area = 0.0;
        patch.GetCornerCentroid(c, area);
        // The direction is taken as given, not normalised.
        const double distance = (c - line.origin).Cross(line.direction).Length();
        // The length of the direction scales the distances of all patches alike, so their ranking
        // holds. On a tie the earlier patch stays.
        if (!found || distance < bestDistance) {
            best = c;
            bestDistance = distance;
            found = true;
        }
    });
    return best;
}

CVertex CBezSurf::GetCentroid() const
{
    if (const CGeo* mesh = GetTrirepGeo())
        return mesh->GetCentroid();
    CVektor sum;
    double weight = 0.0;
    m_patches.ForEach([&](const CPatch& patch) {
        if (patch.IsEmpty())
            return;
        CVertex c;
        double area = 0.0;
        patch.GetCornerCentroid(c, area);
        sum += (c - CVertex()) * area;
        weight += area;
    });
    // Written as a negation so that a NaN weight also ends here.
    if (!(weight > kMinCentroidWeight))
        return {};
    return CVertex() + sum / weight;
}

SBox3D CBezSurf::GetBoundingBox() const
{
    SBox3D box = CSurface::GetBoundingBox();
    // A base box without extent in some direction, as for a flat surface, is extended by the patch
    // boxes.
    if (!box.IsEmpty() && box.xmax > box.xmin && box.ymax > box.ymin && box.zmax > box.zmin)
        return box;
    m_patches.ForEach([&](const CPatch& patch) {
        if (!patch.IsEmpty())
            box.Add(patch.GetBoundingBox());
    });
    return box;
}
