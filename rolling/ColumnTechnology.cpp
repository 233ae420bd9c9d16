// The column technology: spread-table choice, reduction distribution and the areas, volumes
// and lengths that follow from the reductions. Summation order is fixed, so a recomputation
// gives bit-identical values and the setters' exact comparisons see no change.

#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionFormulas.h"
#include "rolling/SectionValidation.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDefaultFillFactor = 0.9816825;
constexpr double kMaxDistributedReduction = 0.6;
constexpr int kColumnIterations = 24; // ceil(log 1e6 / log 2) + 4
constexpr double kLargeSquareEdge = 80.0; // mm; larger squares spread by table 3
constexpr int kPrePassIterations = 10;
// The pre-passes' shares of the searched reduction: the first tool segment's second pass
// takes more, a third one less.
constexpr double kPrePassFactors[] = {1.0, 1.2, 0.5};

std::uint32_t Shape(std::uint32_t type) { return type & SECTION_SHAPE_MASK; }

// Writes one value of a section's record; a rejected record stays as it was.
template <typename Change>
void ChangeSection(CWalzposition* p, int notify, Change change)
{
    CQuerschnitt* s = p ? p->GetQuerschnitt() : nullptr;
    if (!s)
        return;
    SCSData d = s->GetCSdata();
    change(d);
    s->SetCSdata(d, notify);
}

// The first tool segment's top radius (and, when given, a ratio) into a pre-pass section. Only
// shapes with a top arc take an explicit top radius (any other is rejected as a whole, which
// would drop the ratio too); the others keep their own outline.
void ShareTopRadius(CWalzposition* p, double top, const double* ratio)
{
    ChangeSection(p, 1, [top, ratio](SCSData& d) {
        if (ratio)
            d.ratio = *ratio;
        if (TakesExplicitTopRadius(d.type)) {
            d.top_radius = top;
            d.top_radius_set = 1;
        }
    });
}

// Volume of a truncated cone between two sections over its length, divided by the length.
double ConeFactor(double a0, double a1) { return (a0 + a1 + std::sqrt(a0 * a1)) / 3.0; }

} // namespace

double CKaliberplan::StockArea() const
{
    return m_stock ? m_stock->AreaOfSize(m_stock->GetSize(1, 0)) : 0.0;
}

void CKaliberplan::SelectSpreadTable(int i, int j)
{
    CWalzposition* position = GetPosition(i, j);
    if (!position || i < 1)
        return;
    const double f = m_stock ? m_stock->GetData().fill_factor : kDefaultFillFactor;
    const auto edge = [f](const SCSData& d) {
        if (d.side_radius_set != 0)
            return std::sqrt(d.target_area + (4.0 - std::numbers::pi) * d.side_radius * d.side_radius);
        return std::sqrt(d.target_area / f);
    };
    const auto table34 = [](double e) { return e > kLargeSquareEdge ? 3 : 4; };
    const SCSData& here = GetSectionData(i, j);
    const SCSData& before = GetSectionData(i - 1, j);
    const SCSData& twoBefore = GetSectionData(i >= 2 ? i - 2 : 0, j);
    const std::uint32_t P = Shape(before.type);
    const std::uint32_t C = Shape(here.type);
    const std::uint32_t Q = Shape(twoBefore.type);
    const bool pOval = IsOvalLikeType(P);
    const bool cOval = IsOvalLikeType(C);
    int h = 0;
    if (m_prePassCount > 0 && i <= m_prePassCount) {
        if (P == SECTION_SQUARE) {
            const SCSData& first = GetSectionData(0, j);
            h = table34(first.side_radius_set != 0 ? edge(first) : std::sqrt(StockArea() / f));
        }
    } else if ((P == SECTION_RHOMB && C == SECTION_SQUARE) || (P == SECTION_SQUARE && C == SECTION_RHOMB)) {
        h = 5;
    } else if (pOval && C == SECTION_SQUARE && Q == SECTION_SQUARE) {
        h = table34(edge(twoBefore));
    } else if (!cOval || P != SECTION_SQUARE) {
        if (pOval) {
            const bool thin = ZoneLength(i, j) < 1.5 * DiameterFromArea(twoBefore.target_area, 0.0);
            h = thin ? ((C == SECTION_ROUND || C == SECTION_FLAT_SQUARE) ? 2 : 1) : 0;
        } else if (cOval) {
            h = ZoneLength(i, j) <= 1.5 * DiameterFromArea(before.target_area, 0.0) ? 1 : 0;
        }
    } else {
        h = table34(edge(before));
    }
    SRPParams params = position->GetParams();
    params.spread_table = static_cast<std::uint8_t>(h);
    position->SetParams(params);
}

void CKaliberplan::SelectSpreadTables()
{
    const CWalzprodukt* last = GetLastProduct();
    const int n = last ? last->GetSize() : 0;
    for (int i = 1; i <= m_passCount; ++i)
        for (int j = 2; j < n; ++j)
            SelectSpreadTable(i, j);
}

int CKaliberplan::RecalcPasses(int j)
{
    const int N = m_passCount;
    const CWalzprodukt* last = GetLastProduct();
    if (!last || j < 0 || j >= last->GetSize())
        return 0;
    if (j <= 1) {
        for (int i = 1; i <= N; ++i)
            SelectSpreadTable(i, j);
        // The first two positions are only shrunk by the cooling.
        for (int i = 1; i <= N; ++i) {
            const double q = ThermalFactor(i) / ThermalFactor(i - 1);
            ChangeSection(GetPosition(i, j), 1, [q](SCSData& d) { d.reduction = 1.0 - q * q; });
        }
        return 0;
    }
    const int p = std::min<int>(m_prePassCount, N);
    double a = 1.0;
    for (int i = 1; i <= p; ++i)
        a *= 1.0 - GetSectionData(i, j).reduction;
    const double stock = StockArea();
    if (!(stock > 0.0))
        return 20;
    const double c = GetSectionData(N, j).target_area / stock;
    if (a < c)
        return 20;
    // Only now the spread tables: an unreachable column is reported before anything changes.
    for (int i = 1; i <= N; ++i)
        SelectSpreadTable(i, j);

    double low = 0.0;
    double high = 1.0;
    bool anySucceeded = false;
    bool anyOverReduced = false;
    for (int iteration = 0; iteration < kColumnIterations; ++iteration) {
        const double l = (low + high) / 2.0;
        double t = a;
        bool over = false;
        for (int k = p + 1; k <= N; ++k) {
            const auto [lower, upper] = GetReductionLimits(k, j);
            const double H = IsRuleLinked(k, j) ? EquivalentReduction(k, j) : lower + (upper - lower) * l;
            const double red = std::min(H, kMaxDistributedReduction);
            t *= 1.0 - red;
            if (c > t) {
                over = true;
                break;
            }
            CWalzposition* position = GetPosition(k, j);
            ChangeSection(position, 0, [red](SCSData& d) { d.reduction = red; });
            if (position)
                position->CalcSpread();
        }
        if (over) {
            high = l;
            if (!anySucceeded)
                low -= 0.5;
            anyOverReduced = true;
        } else {
            low = l;
            if (!anyOverReduced)
                high += 0.5;
            anySucceeded = true;
        }
    }
    UpdateColumn(j);
    return 0;
}

void CKaliberplan::UpdateColumn(int j)
{
    const int N = m_passCount;
    const CWalzprodukt* last = GetLastProduct();
    if (!last || j < 0 || j >= last->GetSize())
        return;
    const int n = last->GetSize();
    const auto setLength = [this](int i, int q, double a0, double a1) {
        CWalzposition* position = GetPosition(i, q);
        const double factor = ConeFactor(a0, a1);
        if (!position || !(factor > 0.0))
            return; // a zero area leaves the length as it was
        SRPParams params = position->GetParams();
        params.length = position->GetParams().volume / factor;
        position->SetParams(params);
    };
    for (int i = 1; i < N; ++i) {
        const double area = (1.0 - GetSectionData(i, j).reduction) * GetSectionData(i - 1, j).target_area;
        ChangeSection(GetPosition(i, j), 1, [area](SCSData& d) { d.target_area = area; });
        const double a = GetSectionData(i, j).target_area;
        if (j > 0)
            setLength(i, j, GetSectionData(i, j - 1).target_area, a);
        if (j + 1 < n && j + 1 < GetProduct(i)->GetSize())
            setLength(i, j + 1, a, GetSectionData(i, j + 1).target_area);
    }
    for (int i = 1; i <= N; ++i) {
        const double ratio = CalcSectionRatio(i, j);
        ChangeSection(GetPosition(i, j), 1, [ratio](SCSData& d) { d.ratio = ratio; });
    }
    if (m_prePassCount > 0 && N >= 1) {
        // The pre-passes share the first tool segment, so they share its top radius.
        const double top = FirstSegmentTopRadius(j);
        for (int i = 2; i <= std::min<int>(m_prePassCount, N); ++i)
            ShareTopRadius(GetPosition(i, j), top, nullptr);
    }
}

double CKaliberplan::FirstSegmentTopRadius(int position) const
{
    // A derived top radius is current only once the contour is built for the present area.
    if (const CWalzposition* p = GetPosition(1, position); p && p->GetQuerschnitt())
        p->GetQuerschnitt()->UpdateProductContour();
    return GetSectionData(1, position).top_radius;
}

void CKaliberplan::DistributeReductions()
{
    const int N = m_passCount;
    const int p = std::min<int>(m_prePassCount, N);
    if (p <= 0) {
        RecalcAllColumns();
        return;
    }
    SelectSpreadTables();
    const CWalzprodukt* last = GetLastProduct();
    const int n = last ? last->GetSize() : 0;
    if (n < 3)
        return; // no column beyond the two thermal ones to search on
    const auto factor = [](int i) { return kPrePassFactors[std::min(i, 3) - 1]; };
    const double stock = StockArea();
    const std::pair<double, double> limits = GetReductionLimits(1, 2);
    const double lower = limits.first, upper = limits.second;

    // One trial of the first segment's reduction at m; returns the area share it leaves.
    const auto trial = [&](double m) {
        const double o = std::min(1.0, lower + (upper - lower) * m);
        // Column 2 leads: each reduction redistributes its column at once (hint 20), then its
        // spread, then the first segment's top radius.
        double top = 0.0;
        for (int i = 1; i <= p; ++i) {
            CWalzposition* position = GetPosition(i, 2);
            const double red = factor(i) * o;
            ChangeSection(position, 1, [red](SCSData& d) { d.reduction = red; });
            if (position)
                position->CalcSpread();
            top = FirstSegmentTopRadius(2);
            ShareTopRadius(position, top, nullptr);
        }
        // The other columns roll in the same grooves: the same reductions, ratios and radius.
        for (int i = 1; i <= p; ++i) {
            const double red = factor(i) * o;
            const double ratio = GetSectionData(i, 2).ratio;
            for (int k = 3; k < n; ++k) {
                CWalzposition* position = GetPosition(i, k);
                ChangeSection(position, 1, [red](SCSData& d) { d.reduction = red; });
                ShareTopRadius(position, top, &ratio);
            }
        }
        double u = 1.0;
        for (int i = 1; i <= p; ++i)
            u *= 1.0 - factor(i) * o;
        return u;
    };
    // The grooves of the first segment are shared, so a trial is too heavy when it goes below
    // the finished area of any column, not only of the first one looked at.
    const auto tooHeavy = [&](double u) {
        for (int j = 2; j < n; ++j)
            if (!(stock > 0.0) || GetSectionData(N, j).target_area / stock > u)
                return true;
        return false;
    };

    double low = 0.0;
    double high = 1.0;
    bool lastTooHeavy = false;
    for (int iteration = 0; iteration < kPrePassIterations; ++iteration) {
        const double m = (low + high) / 2.0;
        const double u = trial(m);
        lastTooHeavy = tooHeavy(u);
        if (lastTooHeavy) {
            high = m;
            continue;
        }
        bool ended = false;
        for (int j = 2; j < n && !ended; ++j)
            if (RecalcPasses(j) == 0) {
                low = m;
                ended = true;
            }
        if (ended)
            continue;
        // No column decided: compare the pre-passes' use of their ranges with the trial.
        double F = 0.0;
        for (int i = 1; i <= p; ++i)
            for (int k = 2; k < n; ++k) {
                const auto [lo, up] = GetReductionLimits(i, k);
                if (up > lo)
                    F = std::max(F, (GetSectionData(i, k).reduction - lo) / (up - lo));
            }
        if (F > m)
            low = m;
        else
            high = m;
    }
    // The plan is left at a trial every column can reach, not at the last one tried.
    if (lastTooHeavy)
        trial(low);
}

void CKaliberplan::RecalcAllColumns()
{
    SelectSpreadTables();
    const CWalzprodukt* last = GetLastProduct();
    const int n = last ? last->GetSize() : 0;
    for (int j = 0; j < n; ++j)
        RecalcPasses(j);
    // A ratio reads its neighbours' areas and lengths, which the later columns settle, and the
    // previous pass's ratio: once every column is distributed, the ratios are taken again, pass
    // by pass.
    for (int i = 1; i <= m_passCount; ++i)
        for (int j = 2; j < n; ++j) {
            const double ratio = CalcSectionRatio(i, j);
            ChangeSection(GetPosition(i, j), 1, [ratio](SCSData& d) { d.ratio = ratio; });
        }
}

void CKaliberplan::DistributeStockArea()
{
    const CWalzprodukt* last = GetLastProduct();
    if (!last || !m_stock)
        return;
    const int N = m_passCount;
    const int n = last->GetSize();
    for (int i = 0; i <= N; ++i) {
        const CWalzprodukt* product = GetProduct(i);
        if (!product)
            continue;
        const double b = m_stock->AreaOfSize(i == 0 ? m_stock->GetSize(1, 0) : m_stock->GetSize(4, i));
        for (int j = 0; j < n && j < product->GetSize(); ++j) {
            if (i == N && j >= 2)
                continue; // the finished product's own areas
            const double area =
                i == 0 ? b : std::min(b, (1.0 - GetSectionData(i, j).reduction) * GetSectionData(i - 1, j).target_area);
            ChangeSection(product->GetAt(j), 1, [area](SCSData& d) { d.target_area = area; });
        }
    }
}

void CKaliberplan::RecomputeVolumes()
{
    CWalzprodukt* last = GetLastProduct();
    if (!last || !m_stock)
        return;
    const int N = m_passCount;
    const int n = last->GetSize();
    for (int j = 0; j < n; ++j)
        if (CWalzposition* p = last->GetAt(j); p && p->GetQuerschnitt())
            p->GetQuerschnitt()->UpdateProductContour();
    const auto setVolume = [](CWalzposition* position, double volume) {
        if (!position || !std::isfinite(volume))
            return;
        SRPParams params = position->GetParams();
        params.volume = volume;
        position->SetParams(params);
    };
    for (int j = 0; j < n; ++j) {
        CWalzposition* p = last->GetAt(j);
        const double volume = j == 0 ? 0.0
                                     : p->GetParams().length
                                           * ConeFactor(last->GetSectionData(j - 1).target_area,
                                                        last->GetSectionData(j).target_area);
        setVolume(p, volume);
    }
    const SRMData& d = m_stock->GetData();
    const double cold = d.thermal_expansion + 1.0 - d.thermal_shrinkage;
    if (!(cold != 0.0))
        return;
    for (int i = 0; i < N; ++i) {
        const CWalzprodukt* product = GetProduct(i);
        const double q = ThermalFactor(i) / cold;
        for (int j = 0; product && j < n && j < product->GetSize(); ++j)
            setVolume(product->GetAt(j), last->GetAt(j)->GetParams().volume * q * q * q);
    }
}

void CKaliberplan::RecomputeLengths()
{
    const int N = m_passCount;
    // The lengths of a product are stored first and their drops applied once for the product;
    // a change that raises anything more than a plain drop goes out at once, in order.
    std::vector<SPositionHints> stored;
    const auto flush = [&] {
        NotifyStoredChanges(stored);
        stored.clear();
    };
    for (int i = 0; i < N; ++i) {
        const CWalzprodukt* product = GetProduct(i);
        for (int j = 0; product && j < product->GetSize(); ++j) {
            CWalzposition* position = product->GetAt(j);
            if (!position)
                continue;
            SRPParams params = position->GetParams();
            if (j == 0) {
                params.length = 0.0;
            } else {
                const double factor =
                    ConeFactor(product->GetSectionData(j - 1).target_area, product->GetSectionData(j).target_area);
                if (!(factor > 0.0))
                    continue; // a zero area leaves the length as it was
                params.length = params.volume / factor;
            }
            SPositionHints change{j, {}};
            if (position->StoreParams(params, change.hints) != 0)
                continue;
            if (DropsOnlyWholeProducts(change.hints)) {
                stored.push_back(change);
                continue;
            }
            flush();
            change.hints.ForEach([&](CPChangeHint hint, int pass) { NotifyChange(hint, pass, j); });
        }
        flush();
    }
}
