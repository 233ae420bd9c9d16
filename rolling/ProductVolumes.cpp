// Volumes and the area curve of a rolled product, read off its cached product sides (the
// surfaces of ProductSurfaces.cpp, running along x from the first position).

#include "geometry/core/Plane.h"
#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <vector>

namespace {

// One side of a plain product is a quarter of the section, a side of any other a half.
constexpr double kPlainFactor = 4.0;
constexpr double kHalfFactor = 2.0;
// Area-curve points nearer than this to their neighbour, or to the line through their
// neighbours, add nothing to the curve.
constexpr double kAreaCurveClean = 0.01;

// The parameter line v = const across all patch columns, in patch units.
std::vector<CVertex> ParamRow(const CBezSurf& s, double v)
{
    std::vector<CVertex> row;
    const int nu = s.GetKnotsU().GetSpans();
    for (int u = 0; u <= nu; ++u)
        row.emplace_back(u, v, 0.0);
    return row;
}

} // namespace

void CWalzprodukt::UpdateVolumes()
{
    const int n = GetSize();
    if (n < 2)
        return;
    const bool plain = HasOnlyPlainSections();
    std::vector<const CBezSurf*> sides;
    for (unsigned key : {CACHE_UPPER_PRODUCT, CACHE_LOWER_PRODUCT}) {
        if (plain && key == CACHE_LOWER_PRODUCT)
            break;
        const auto* s = dynamic_cast<const CBezSurf*>(GetCachedGeometry(key));
        if (!s)
            return; // the sides must have been built
        sides.push_back(s);
    }
    const double factor = plain ? kPlainFactor : kHalfFactor;

    std::vector<double> sums(n, 0.0);
    for (const CBezSurf* side : sides) {
        const std::unique_ptr<CBezSurf> power = side->CopyToPowerBasis();
        const std::vector<double> whole = power->WholePatchVolumes();
        std::vector<std::vector<CVertex>> bounds(n);
        bounds[0] = ParamRow(*side, 0.0);
        bounds[n - 1] = ParamRow(*side, side->GetKnotsV().GetSpans());
        // The inner positions' planes, all across x: cut on one copy of the side.
        std::vector<CPlane> planes;
        planes.reserve(std::size_t(n - 2));
        for (int k = 1; k < n - 1; ++k)
            planes.emplace_back(CVertex(LengthUpTo(k), 0.0, 0.0), CVektor(1.0, 0.0, 0.0));
        std::vector<std::unique_ptr<CVertexArray>> sections = side->GetSectionPolylines(planes);
        for (int k = 1; k < n - 1; ++k) {
            if (const std::unique_ptr<CVertexArray>& section = sections[std::size_t(k - 1)]) {
                bounds[k].reserve(std::size_t(section->GetSize()));
                for (std::int64_t i = section->GetSize() - 1; i >= 0; --i)
                    bounds[k].push_back(section->GetAt(i));
            }
        }
        for (int k = 1; k < n; ++k) {
            if (bounds[k - 1].empty() || bounds[k].empty())
                continue; // no section there: the strip counts with the next one
            sums[k] += power->CalcRegionVolume(bounds[k - 1], bounds[k], whole);
        }
    }
    for (int k = 1; k < n; ++k) {
        CWalzposition& p = *GetAt(k);
        SRPParams params = p.GetParams();
        params.volume = factor * sums[k];
        p.SetParams(params);
    }
}

std::unique_ptr<CVertexArray> CWalzprodukt::MassDistributionPoints()
{
    EnsureProductSurface((CACHE_PRODUCT | CACHE_HALVES));
    // Building the sides marks the curve stale again; the curve made here is of those sides.
    m_dirty &= ~static_cast<std::uint32_t>(DIRTY_MASS_CURVES);
    const auto* upper = dynamic_cast<const CBezSurf*>(GetCachedGeometry(CACHE_UPPER_PRODUCT));
    if (!upper)
        return std::make_unique<CVertexArray>();
    std::unique_ptr<CVertexArray> points = upper->CalcAreaDistribution();
    if (HasOnlyPlainSections()) {
        for (std::int64_t i = 0; i < points->GetSize(); ++i)
            (*points)[i].y *= kPlainFactor;
    } else {
        const auto* lower = dynamic_cast<const CBezSurf*>(GetCachedGeometry(CACHE_LOWER_PRODUCT));
        const std::unique_ptr<CVertexArray> other = lower ? lower->CalcAreaDistribution() : nullptr;
        for (std::int64_t i = 0; i < points->GetSize(); ++i) {
            const double below = other && i < other->GetSize() ? other->GetAt(i).y : 0.0;
            (*points)[i].y = kHalfFactor * ((*points)[i].y + below);
        }
    }
    points->RemoveDuplicates(kAreaCurveClean);
    points->RemoveCollinear(kAreaCurveClean);
    return points;
}
