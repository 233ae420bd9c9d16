// The per-section rules of the pass technology: limits, equivalent reductions, ratios and the
// zone and contact lengths the spread depends on.

#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionFormulas.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kZoneOpen = 1e6; // a zone that runs to the end of the product

} // namespace

// Falls linearly over the passes: with expansion 0.015, shrinkage 0.005 and five passes, pass 0
// gives 1.015 and pass 5 gives 1.010. Without passes n is 1, which avoids a division by zero.
double CKaliberplan::ThermalFactor(int pass) const
{
    if (!m_stock)
        return 1.0;
    const SRMData& d = m_stock->GetData();
    const double n = m_passCount > 0 ? static_cast<double>(m_passCount) : 1.0;
    return d.thermal_expansion + 1.0 - pass * d.thermal_shrinkage / n;
}

std::pair<double, double> CKaliberplan::GetReductionLimits(int pass, int position) const
{
    // Cooling alone shrinks the area by the square of the length ratio, so no pass can reduce
    // less: a ratio of 0.999 gives about 0.002. The upper limit is raised to the lower one if the
    // table puts it below.
    const double ratio = ThermalFactor(pass) / ThermalFactor(pass - 1);
    const double natural = 1.0 - ratio * ratio;
    const std::uint16_t key = CGrenzabnahme::Key(GetSectionData(pass - 1, position).type,
                                                 GetSectionData(pass, position).type);
    SLimitRecord record{key, 0.0, 0.001, 0};
    if (m_limits)
        record = m_limits->Lookup(key);
    const double lower = std::max(natural, record.min_reduction);
    return {lower, std::max(lower, record.max_reduction)};
}

// Reads the spread table backwards: from the previous section's ratio y to the reduction a that
// belongs to it. Fewer than two rows leave nothing to interpolate and give 0.
double CKaliberplan::EquivalentReduction(int pass, int position) const
{
    double y = GetSectionData(pass - 1, position).ratio;
    const CWalzposition* here = GetPosition(pass, position);
    const std::span<const SSpreadRow> rows = SpreadTableRows(here ? here->GetParams().spread_table : 0);
    const int m = static_cast<int>(rows.size());
    if (m < 2)
        return 0.0;
    if (y < rows[0].y && rows[0].y <= 1.0)
        y = rows[0].y; // tables starting at y = 1 have no slope below their first row: a0
    // Becomes the last row not above y: -1 when y lies below the first row, m when no row lies
    // above it.
    int k = m;
    for (int r = 0; r < m; ++r) {
        if (rows[r].y > y) {
            k = r - 1;
            break;
        }
    }
    // Below the table the line runs from no reduction at y = 1 to the first row: a first row of y
    // 1.2 and a 0.1 gives 0.05 at y 1.1.
    if (k < 0)
        return (y - 1.0) * rows[0].a / (rows[0].y - 1.0);
    // Past the last row the last segment is extended: with five rows, rows 3 and 4 are used.
    const int t = (k >= m - 1) ? m - 2 : k;
    return rows[t].a + (rows[t + 1].a - rows[t].a) * (y - rows[t].y) / (rows[t + 1].y - rows[t].y);
}

// Linked means the flag is set and a section that is not oval-like follows an oval-like one in the
// same column. Position 1 and below can't be linked.
int CKaliberplan::IsRuleLinked(int pass, int position) const
{
    if (pass <= 0 || position <= 1)
        return 0;
    const CWalzposition* here = GetPosition(pass, position);
    if (!here || here->GetParams().reduction_linked == 0)
        return 0;
    return !IsOvalLikeType(GetSectionData(pass, position).type)
                   && IsOvalLikeType(GetSectionData(pass - 1, position).type)
               ? 1
               : 0;
}

double CKaliberplan::RoundToOvalSpread(int pass, int position, double reduction) const
{
    // The incoming round's height is read from its built contour.
    if (const CWalzposition* before = GetPosition(pass - 1, position); before && before->GetQuerschnitt())
        before->GetQuerschnitt()->UpdateProductContour();
    const SCSData& incoming = GetSectionData(pass - 1, position);
    const double height = 2.0 * incoming.mean_half_height;
    const double diameter = m_rolls ? m_rolls->GetData().outer_diameter : 0.0;
    const double area = GetSectionData(pass, position).target_area;
    const CWalzprodukt* product = GetProduct(pass);
    const CWalzprodukt* last = GetLastProduct();
    const int n = last ? last->GetSize() : 0;
    // A position's length is the stretch to its left neighbour. That is why the walk to the left
    // adds lengthAt(q + 1) and the walk to the right lengthAt(q).
    const auto lengthAt = [product](int q) {
        const CWalzposition* p = product ? product->GetAt(q) : nullptr;
        return p ? p->GetParams().length : 0.0;
    };
    // A neighbour more than 10 % thicker ends the contact a third of the way into its stretch.
    const auto thicker = [&](int q) {
        // Measured against the neighbour's area: beside an area of 100, 111 gives 0.099 and
        // doesn't end the contact, while 112 gives 0.107 and does.
        const double a = GetSectionData(pass, q).target_area;
        return (a - area) / a > 0.1;
    };
    double contact = 0.0;
    for (int q = position - 1; q >= 1; --q) {
        if (thicker(q)) {
            contact += lengthAt(q + 1) / 3.0;
            break;
        }
        contact += lengthAt(q + 1);
    }
    for (int q = position + 1; q < n; ++q) {
        if (thicker(q)) {
            contact += lengthAt(q) / 3.0;
            break;
        }
        contact += lengthAt(q);
    }
    return InterpolateSpreadCoefficient(reduction, diameter / height, contact / height);
}

// An oval-like section spreads by its reduction through the table; any other section has ratio 1.
double CKaliberplan::CalcSectionRatio(int pass, int position) const
{
    const SCSData& here = GetSectionData(pass, position);
    if (!IsOvalLikeType(here.type))
        return 1.0;
    const CWalzposition* p = GetPosition(pass, position);
    const int table = p ? p->GetParams().spread_table : 0;
    const double red = here.reduction;
    const std::uint32_t previous = GetSectionData(pass - 1, position).type;
    if (IsOvalLikeType(previous)) {
        const double m = EquivalentReduction(pass, position);
        // After an oval-like section only the reduction beyond the equivalent one spreads,
        // rescaled to what is left: 0.3 against 0.1 gives 0.2 / 0.9 = 0.222.
        return red > m ? LookupSpreadTable((red - m) / (1.0 - m), table) : 1.001;
    }
    if ((previous & SECTION_SHAPE_MASK) == SECTION_ROUND && (here.type & SECTION_SHAPE_MASK) == SECTION_OVAL
        && m_database == 1)
        return RoundToOvalSpread(pass, position, red);
    return LookupSpreadTable(red, table);
}

// Adds up the stretches on both sides until a section more than 10 % larger is met, taking half of
// that last stretch. Running out on the left just ends the sum; running out on the right makes the
// zone open.
double CKaliberplan::ZoneLength(int pass, int position) const
{
    const CWalzprodukt* product = GetProduct(pass);
    const CWalzprodukt* last = GetLastProduct();
    if (!product || !last)
        return kZoneOpen;
    const int n = last->GetSize();
    // Brings the section's contour up to date before reading its area, so this const method still
    // changes section caches. A missing section counts as 0 and so can't end the zone.
    const auto areaAt = [product](int q) {
        CWalzposition* p = product->GetAt(q);
        CQuerschnitt* s = p ? p->GetQuerschnitt() : nullptr;
        if (!s)
            return 0.0;
        s->UpdateProductContour();
        return s->GetCSdata().target_area;
    };
    const auto lengthAt = [product](int q) {
        const CWalzposition* p = product->GetAt(q);
        return p ? p->GetParams().length : 0.0;
    };
    const double x = 1.1 * areaAt(position);
    double sum = 0.0;
    for (int q = position - 1; q >= 1; --q) {
        if (x < areaAt(q)) {
            sum += lengthAt(q + 1) / 2.0;
            break;
        }
        sum += lengthAt(q + 1);
    }
    if (position + 1 >= n)
        return kZoneOpen;
    for (int q = position + 1;; ++q) {
        if (q >= n)
            return kZoneOpen;
        if (x < areaAt(q)) {
            sum += lengthAt(q) / 2.0;
            break;
        }
        sum += lengthAt(q);
    }
    return sum;
}
