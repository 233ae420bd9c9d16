// Power-basis copies, volumes under surface regions and the cross-section area distribution
// of a product surface.

#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/DomainKnotSearch.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Slices per patch in each direction and the points a surface resamples to.
constexpr int kSlices = 10;
constexpr int kDistributionPoints = 1000;

} // namespace

// The integrals in GetTotalVolume and CalcAreaDistribution run on such a copy, so the surface
// keeps its Bezier nets for evaluation.
std::unique_ptr<CBezSurf> CBezSurf::CopyToPowerBasis() const
{
    auto copy = std::make_unique<CBezSurf>(*this);
    for (CPatch& patch : copy->m_patches.Cells())
        patch.ToPowerBasis();
    return copy;
}

// Expects power-basis nets. Coefficient (k, l) is multiplied by fu^k fv^l, which turns a
// polynomial in the local 0 .. 1 parameters into one in the distances from the patch's lower
// knots: with a u width of 2, the coefficient of k = 2 is multiplied by 0.25. Neighbouring domain
// knots must differ, and a second call would scale again.
void CBezSurf::ScalePatchesBySpans()
{
    if (!GridFitsCounts())
        return;
    for (std::int32_t j = 0; j < m_nv; ++j) {
        const double fv = 1.0 / (DomainKnot(m_knotsV, j + 1) - DomainKnot(m_knotsV, j));
        for (std::int32_t i = 0; i < m_nu; ++i) {
            const double fu = 1.0 / (DomainKnot(m_knotsU, i + 1) - DomainKnot(m_knotsU, i));
            CPointGrid& net = m_patches(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)).GetNet();
            double sv = 1.0;
            for (std::uint32_t l = 0; l < net.GetRows(); ++l, sv *= fv) {
                double su = 1.0;
                for (std::uint32_t k = 0; k < net.GetColumns(); ++k, su *= fu) {
                    CVertex& c = net(k, l);
                    c = {c.x * su * sv, c.y * su * sv, c.z * su * sv};
                }
            }
        }
    }
}

double CBezSurf::GetTotalVolume() const
{
    const auto copy = CopyToPowerBasis();
    double sum = 0.0;
    // The arguments are a u limit with its lower and upper v, then the other u limit with its two
    // v values; these cover the full unit square.
    for (const CPatch& patch : copy->m_patches.Cells())
        sum += patch.VolumeIntegral(0.0, 0.0, 1.0, 1.0, 0.0, 1.0);
    return sum;
}

// Integrates the patches as they are stored, without the conversion GetTotalVolume makes first, so
// the surface should already be in the power basis. The result can be handed to CalcRegionVolume
// to save integrating whole patches again for each region.
std::vector<double> CBezSurf::WholePatchVolumes() const
{
    std::vector<double> whole;
    whole.reserve(m_patches.GetCellCount());
    for (const CPatch& patch : m_patches.Cells())
        whole.push_back(patch.VolumeIntegral(0.0, 0.0, 1.0, 1.0, 0.0, 1.0));
    return whole;
}

double CBezSurf::CalcRegionVolume(std::span<const CVertex> lower, std::span<const CVertex> upper) const
{
    return CalcRegionVolume(lower, upper, {});
}

// Takes the whole patch rows the two lines reach into, then subtracts what lies below the lower
// line and above the upper one. With one column, two rows and lines at v = 0.5 and v = 1.5, both
// rows are summed, then the lower half of row 0 and the upper half of row 1 come off. Parameters
// count patches in unit steps, and the lines should span the full u range, since columns they do
// not cross stay in the sum untrimmed.
double CBezSurf::CalcRegionVolume(std::span<const CVertex> lower, std::span<const CVertex> upper,
                                  std::span<const double> whole) const
{
    if (!GridFitsCounts() || m_nu < 1 || m_nv < 1 || (lower.empty() && upper.empty()))
        return 0.0;
    double vmin = INFINITY, vmax = -INFINITY;
    for (const auto line : {lower, upper})
        for (const CVertex& p : line) {
            vmin = std::min(vmin, p.y);
            vmax = std::max(vmax, p.y);
        }
    const std::int32_t a = LastKnotNotAbove(m_knotsV, m_nv, vmin);
    const std::int32_t b = FirstKnotNotBelow(m_knotsV, m_nv, vmax);

    const auto patch = [&](std::int32_t c, std::int32_t i) -> const CPatch& {
        return m_patches(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i));
    };
    // The patch column of a segment: the one holding its u midpoint, kept inside the grid.
    const auto column = [&](const CVertex& p, const CVertex& q) {
        // The midpoint settles segments that end on a joint: from u = 2 to 1.4 it is 1.7, so
        // column 1, where the end at 2 alone would give column 2. Segments should not cross a
        // whole u, or their local limits leave 0 .. 1.
        return std::clamp(static_cast<std::int32_t>(std::floor((p.x + q.x) / 2.0)), 0, m_nu - 1);
    };

    // Any other size, such as the empty span of the shorter overload, has the patches integrated
    // here. The values must be ordered with u running fastest.
    const bool known = whole.size() == m_patches.GetCellCount();
    double sum = 0.0;
    for (std::int32_t i = a; i < b; ++i)
        for (std::int32_t c = 0; c < m_nu; ++c)
            sum += known ? whole[std::size_t(i) * std::size_t(m_nu) + std::size_t(c)]
                         : patch(c, i).VolumeIntegral(0.0, 0.0, 1.0, 1.0, 0.0, 1.0);

    for (std::size_t k = 1; k < lower.size(); ++k) {
        const CVertex& p = lower[k - 1];
        const CVertex& q = lower[k];
        const std::int32_t c = column(p, q);
        const double u0 = p.x - c, u1 = q.x - c;
        for (std::int32_t i = a; i < b; ++i) {
            // A row wholly below the segment loses its full height over the segment's u range, a
            // row the segment runs through only the part beneath it. Once both ends are at or
            // below the row's lower edge, the higher rows have nothing to lose either, hence the
            // break.
            if (p.y >= i + 1 && q.y >= i + 1)
                sum -= patch(c, i).VolumeIntegral(u0, 0.0, 1.0, u1, 0.0, 1.0);
            else if (p.y > i || q.y > i)
                sum -= patch(c, i).VolumeIntegral(u0, 0.0, p.y - i, u1, 0.0, q.y - i);
            else
                break;
        }
    }
    for (std::size_t k = 1; k < upper.size(); ++k) {
        const CVertex& p = upper[k - 1];
        const CVertex& q = upper[k];
        const std::int32_t c = column(p, q);
        const double u0 = p.x - c, u1 = q.x - c;
        for (std::int32_t i = a; i < b; ++i) {
            // Rows wholly below the upper line stay in the sum, but later rows may still reach
            // above it, so the loop goes on.
            if (p.y >= i + 1 && q.y >= i + 1)
                continue;
            if (p.y <= i && q.y <= i)
                sum -= patch(c, i).VolumeIntegral(u0, 0.0, 1.0, u1, 0.0, 1.0);
            else
                sum -= patch(c, i).VolumeIntegral(u0, p.y - i, 1.0, u1, q.y - i, 1.0);
        }
    }
    return sum;
}

// Each patch column is cut along u into ten strips, and each strip into slices along v. A slice's
// volume over its x extent is its mean cross-section area, and the strips' areas are added at
// common x positions. Unusable counts give an empty array, not null.
std::unique_ptr<CVertexArray> CBezSurf::CalcAreaDistribution() const
{
    auto result = std::make_unique<CVertexArray>();
    if (!GridFitsCounts() || m_nu < 1 || m_nv < 1 || std::int64_t(m_nu) * m_nv > kMaxPatches)
        return result;
    const auto copy = CopyToPowerBasis();
    const double d = Evaluate(DomainKnot(m_knotsU, m_nu), DomainKnot(m_knotsV, m_nv)).x;

    // Slice rows of 10 nv + 2 points each, 10 per patch column; one block, allocated once.
    const std::size_t rowSize = std::size_t(kSlices) * std::size_t(m_nv) + 2;
    const std::size_t rowCount = std::size_t(kSlices) * std::size_t(m_nu);
    std::vector<CVertex> rows(rowSize * rowCount);
    for (std::int32_t i = 0; i < m_nu; ++i)
        for (int k = 0; k < kSlices; ++k) {
            const double g = 0.1 * k;
            const double h = g + 0.1;
            const double mid = (g + h) / 2.0;
            CVertex* row = rows.data() + rowSize * (std::size_t(i) * kSlices + std::size_t(k));
            // Every iteration writes only its own ten points of the row.
            platform::ParallelFor(m_nv, platform::ParallelSchedule::kDynamic, [&](std::int64_t j, int) {
                const auto c = static_cast<std::uint32_t>(i);
                const auto r = static_cast<std::uint32_t>(j);
                const CPatch& power = copy->m_patches(c, r);
                const CPatch& bezier = m_patches(c, r);
                for (int m = 0; m < kSlices; ++m) {
                    const double B = 0.1 * m;
                    const double C = B + 0.1;
                    // The power copy serves the integral and the original patch the evaluation. A
                    // volume of 0.6 between x = 2.0 and 2.3 gives an area of 2.
                    const double volume = std::fabs(power.VolumeIntegral(g, B, C, h, B, C));
                    const double x0 = bezier.Evaluate(mid, B).x;
                    const double x1 = bezier.Evaluate(mid, C).x;
                    // A slice without x extent has no cross-section to speak of.
                    const double area = x1 != x0 ? volume / (x1 - x0) : 0.0;
                    row[1 + kSlices * j + m] = {bezier.Evaluate(mid, (B + C) / 2.0).x, area, 0.0};
                }
            });
            // The end points repeat their neighbours' areas, so the row stays level out to x = 0
            // and x = d. They can be set only after the parallel loop has filled the row.
            row[0] = {0.0, row[1].y, 0.0};
            row[rowSize - 1] = {d, row[rowSize - 2].y, 0.0};
        }

    // Resample every row at 1000 common x and add the rows up; the cursors only move forward.
    std::vector<std::size_t> cursor(rowCount, 0);
    result->Points().resize(kDistributionPoints);
    for (int n = 0; n < kDistributionPoints; ++n) {
        // The last sample is set to d itself, and the minimum keeps rounding from carrying an
        // earlier one past it.
        const double x = n == kDistributionPoints - 1 ? d : std::min(d * n / (kDistributionPoints - 1), d);
        double area = 0.0;
        for (std::size_t r = 0; r < rowCount; ++r) {
            const CVertex* row = rows.data() + rowSize * r;
            std::size_t& c = cursor[r];
            // Stops at the first interval whose right end is not below x. Because x does not fall
            // from one sample to the next, a row is walked through once in total, not once per
            // sample.
            while (c + 1 < rowSize && x > row[c + 1].x)
                ++c;
            if (c + 1 >= rowSize) {
                area += row[c].y;
                continue;
            }
            const CVertex& p = row[c];
            const CVertex& q = row[c + 1];
            // Linear between the neighbours: areas 10 at x = 2 and 20 at x = 4 give 15 at x = 3.
            // Points with equal x would divide by zero, so the left area is taken.
            area += q.x != p.x ? p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x) : p.y;
        }
        result->Points()[static_cast<std::size_t>(n)] = {x, area, 0.0};
    }
    return result;
}
