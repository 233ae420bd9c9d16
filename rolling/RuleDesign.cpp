// The automatic pass design: the exhaustive shape-sequence search per position column, scored
// with the reduction-limit table, and the products built from its grid.
#include "rolling/RuleDesign.h"

#include "foundation/Timers.h"
#include "platform/InvalidArgException.h"
#include "platform/ParallelFor.h"
#include "rolling/Fertigprodukt.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

namespace {

// Also the base of the digit counter in ScoreColumn and of the work estimate in CalcRules.
constexpr int kAlphabetSize = static_cast<int>(kRuleAlphabet.size());
constexpr double kFarOutside = -0.4;  // placements below: the target lies well outside
constexpr double kComfortable = 0.5;  // placements from here on cost nothing
constexpr int kOutsideCost = 20;
constexpr double kRoundEdgeReduction = 0.03;

// One limit record per key modulo 256, as the search looks them up.
struct SKeyLimit {
    // Limits are held as the share of area kept, so the search only multiplies: a minimum
    // reduction of 0.1 is stored as 0.9.
    double keepMin; // 1 - minimum reduction
    double keepMax; // 1 - maximum reduction
    int cost;
};

SLimitRecord LookupLimit(const CGrenzabnahme* limits, std::uint16_t key)
{
    // Without a table each key gets the same figures. All sequences of one length then score
    // alike, and the first one tried is kept.
    if (limits)
        return limits->Lookup(key);
    return {key, 0.0, 0.001, 0};
}

} // namespace

// Looks up the 256 keys once, so the inner loop of the search reads an array. It is not changed
// after construction, which lets the parallel columns share it.
struct CKaliberplan::SRuleLimitTable {
    explicit SRuleLimitTable(const CGrenzabnahme* limits)
    {
        for (int key = 0; key < 256; ++key) {
            const SLimitRecord r = LookupLimit(limits, static_cast<std::uint16_t>(key));
            keys[key] = {1.0 - r.min_reduction, 1.0 - r.max_reduction, r.cost};
        }
    }
    SKeyLimit keys[256];
};

int RulePrePasses(std::uint16_t prePasses)
{
    // Only 2 and 3 count as pre-passes; another value, 1 included, means none.
    return prePasses == 2 || prePasses == 3 ? prePasses : 0;
}

SPassCountRange RulePassCountRange(std::uint8_t fixedFlag, std::int32_t fixedCount, std::uint16_t prePasses)
{
    const int p = RulePrePasses(prePasses);
    // The user's count is held to 1 to 5 before the pre-passes are added on top.
    const int n = std::clamp(fixedCount, 1, 5);
    SPassCountRange range{};
    switch (p) {
    // The floor of 3 is the least ScoreColumn accepts with two pre-passes. A fixed count of 1
    // gives 3 passes, and 4 gives 5.
    case 2: range = fixedFlag ? SPassCountRange{std::max(n + 1, 3), std::max(n + 1, 3)} : SPassCountRange{3, 6}; break;
    // Same scheme with a floor of 4: a fixed count of 1 gives 4 passes, and 5 gives 7 before the
    // cap below.
    case 3: range = fixedFlag ? SPassCountRange{std::max(n + 2, 4), std::max(n + 2, 4)} : SPassCountRange{4, 7}; break;
    default: range = fixedFlag ? SPassCountRange{n, n} : SPassCountRange{1, 5}; break;
    }
    // ScoreColumn throws above this cap.
    range.last = std::min(range.last, kMaxDesignedPasses);
    return range;
}

int CKaliberplan::ScoreColumn(int position, int passCount, std::int32_t* seq, int& cost) const
{
    // For single calls: builds the whole limit table each time, while CalcRules builds it once and
    // uses the other overload.
    return ScoreColumn(SRuleLimitTable(m_limits.get()), position, passCount, seq, cost);
}

int CKaliberplan::ScoreColumn(const SRuleLimitTable& limits, int position, int passCount, std::int32_t* seq,
                              int& cost) const
{
    // Finds the best shape sequence for one column by trying every filling of the free entries.
    // Entry 0 is the stock, the pre-pass shapes follow, and entry passCount is the finished
    // section. The caller's seq must have room for passCount + 1 entries.
    const int p = RulePrePasses(m_prePassCount);
    // With two pre-passes g is 3: stock, oval and rectangle occupy entries 0 to 2.
    const int g = p == 0 ? 1 : p + 1; // entries fixed before the free ones
    const CWalzprodukt* finished = GetLastProduct();
    if (!seq || !finished || passCount < g || passCount > kMaxDesignedPasses || position < 0 ||
        position >= finished->GetSize())
        AfxThrowInvalidArgException();

    const std::int32_t stockShape = m_stock ? m_stock->GetData().shape : std::int32_t{SECTION_ROUND};
    // Without a stock the area is 0, so both reach limits collapse to 0 and each sequence takes
    // the branch without a bracket.
    const double c = m_stock ? m_stock->AreaOfSize(m_stock->GetSize(1, 0)) : 0.0;
    const double f = finished->GetSectionData(position).target_area;

    const SKeyLimit* const table = limits.keys;

    std::int32_t s[kRuleGridRows] = {};
    s[0] = stockShape;
    double v0 = c;
    double w0 = c;
    if (p > 0) {
        // A key holds the incoming shape in its high four bits and the outgoing one in the low
        // four; here the stock goes to shape 8, the oval.
        const SLimitRecord first = LookupLimit(m_limits.get(), static_cast<std::uint16_t>(stockShape * 16 + 8));
        // Oval (8) to rectangle (5).
        const SLimitRecord second = LookupLimit(m_limits.get(), 0x85);
        s[1] = kFirstSegmentOval;
        s[2] = kFirstSegmentRectangle;
        // v0 is the largest area the pre-passes can leave, with minimum reductions, and w0 the
        // smallest, with maximum ones. Their table costs are not added, being the same for every
        // sequence.
        v0 = c * (1.0 - first.min_reduction) * (1.0 - second.min_reduction);
        w0 = c * (1.0 - first.max_reduction) * (1.0 - second.max_reduction);
        if (p == 3) {
            s[3] = kFirstSegmentRectangle;
            // The third pre-pass takes half the reduction of the second: a limit of 0.2 leaves a
            // factor of 0.9.
            v0 *= 1.0 - second.min_reduction / 2.0;
            w0 *= 1.0 - second.max_reduction / 2.0;
        }
    }
    // Cannot overwrite a pre-pass shape, because passCount is at least g. Only the shape bits are
    // taken, not the options.
    s[passCount] = static_cast<std::int32_t>(finished->GetSectionData(position).type & 0xF);

    // The free entries s[g..P-1] count through the alphabet, the first one fastest.
    const int free = passCount - g;
    int digits[kRuleGridRows] = {};
    // Seven to the power of the free entries: 5 passes without pre-passes have 4 free entries and
    // 2401 sequences. With no free entry the fixed sequence alone is scored.
    long sequences = 1;
    for (int k = 0; k < free; ++k) {
        s[g + k] = kRuleAlphabet[0];
        sequences *= kAlphabetSize;
    }

    std::int32_t best[kRuleGridRows] = {};
    std::copy(s, s + passCount + 1, best);
    int t = INT_MAX;
    // Lies below even the lowest finite placement, so the first sequence is always taken and t
    // leaves INT_MAX.
    double u = -std::numeric_limits<double>::infinity();
    for (long number = 0; number < sequences; ++number) {
        if (number > 0) {
            int k = 0;
            // Counts like an odometer: digits 6, 0 become 0, 1. The carry cannot run past the last
            // free entry, since the loop ends after the last combination.
            while (++digits[k] == kAlphabetSize) {
                digits[k] = 0;
                s[g + k] = kRuleAlphabet[0];
                ++k;
            }
            s[g + k] = kRuleAlphabet[static_cast<std::size_t>(digits[k])];
        }
        int sum = 0;
        // v follows the area left by minimum reductions and w that left by maximum ones, so the
        // target is within reach between w and v. With v = 100 and w = 60, a target of 80 has
        // placement 1, 70 has 0.75, 60 has 0 and 50 has -1.25.
        double v = v0;
        double w = w0;
        for (int m = g; m <= passCount; ++m) {
            // The final mask also removes option bits of the incoming shape, so a shape with round
            // edges shares the limits of the plain one.
            const unsigned key = (static_cast<unsigned>(s[m - 1]) * 16u + (static_cast<unsigned>(s[m]) & 0xFu)) & 0xFFu;
            const SKeyLimit& r = table[key];
            sum += r.cost;
            v *= r.keepMin;
            w *= r.keepMax;
        }
        // 1 when the target lies in the middle of what the sequence can reach, 0 at its ends.
        double placement = 4.0 * (f - w) * (v - f) / ((v - w) * (v - w));
        if (!std::isfinite(placement)) {
            // No bracket (a zero area): as far outside as can be, yet still a sequence.
            sum += kOutsideCost;
            // Being the lowest finite value, it can be kept as the first sequence but cannot
            // replace one already kept.
            placement = std::numeric_limits<double>::lowest();
        } else if (placement < kFarOutside) {
            sum += kOutsideCost;
        } else if (placement < kComfortable) {
            // The charge falls to 0 at placement 0.5 and is cut to a whole number: 0.25 costs 1, 0
            // costs 2 and -0.4 costs 18, just under the flat charge for anything lower.
            sum += static_cast<int>(2.0 * (1.0 / (placement + 0.5) - 2.0 / 3.0));
        }
        // A target strictly within reach competes on cost, with placement breaking ties. Otherwise
        // placement alone counts, so such a sequence cannot replace one that has a positive
        // placement.
        const bool better = placement > 0.0 ? sum < t || (sum == t && placement > u) : placement > u;
        if (better) {
            t = sum;
            u = placement;
            std::copy(s, s + passCount + 1, best);
        }
    }
    std::copy(best, best + passCount + 1, seq);
    cost = t;
    // 0 when the target lies within reach, ends included, else 21. The sequence and its cost are
    // handed back in both cases.
    return u >= 0.0 ? 0 : 21;
}

CIntGrid CKaliberplan::CalcRules()
{
    const CTimerScope timer(u"CalcRules");
    const CWalzprodukt* finished = GetLastProduct();
    const int columns = finished ? finished->GetSize() : 0;
    const std::int32_t stockShape = m_stock ? m_stock->GetData().shape : std::int32_t{SECTION_ROUND};
    const auto C = static_cast<std::uint32_t>(columns);
    // Columns 0 and 1 are not scored, so they keep what the grids were created with.
    CIntGrid working(C, kRuleGridRows, stockShape);
    CIntGrid result(C, kRuleGridRows, stockShape);
    const SPassCountRange range = RulePassCountRange(m_fixedPassCountFlag, m_fixedPassCount, m_prePassCount);

    const SRuleLimitTable limits(m_limits.get());
    std::vector<int> costs(C, 0);
    // Any real total is below this, so the first pass count is always taken over.
    long bestTotal = LONG_MAX;
    int bestCount = range.first;
    const int prePasses = RulePrePasses(m_prePassCount);
    const int g = prePasses == 0 ? 1 : prePasses + 1; // entries fixed before the free ones (ScoreColumn)
    // Counts rise, so each round overwrites all rows the one before it filled in the scored
    // columns.
    for (int P = range.first; P <= range.last; ++P) {
        // Each iteration scores one column and writes only that column and its cost. A column
        // tries 7^(P - g) sequences of P + 1 entries at about 2 ns an entry: the short searches
        // are cheaper than waking threads and run on the caller.
        const std::int64_t searched = std::max(columns - 2, 0);
        std::int64_t sequences = 1;
        for (int k = g; k < P; ++k)
            sequences *= kAlphabetSize;
        // For P = 5 without pre-passes that is 2 * 2401 * 6 = 28812, about 29 microseconds a
        // column.
        const platform::ParallelCost columnCost {2 * sequences * (P + 1)};
        platform::ParallelFor(searched, platform::ParallelSchedule::kDynamic, columnCost, [&](std::int64_t index, int) {
            const int j = static_cast<int>(index) + 2;
            // Local to the iteration, so columns running at the same time do not share a buffer.
            std::int32_t seq[kRuleGridRows];
            int cost = 0;
            // The return code is not used: a target out of reach counts only through its cost.
            ScoreColumn(limits, j, P, seq, cost);
            for (int row = 0; row <= P; ++row)
                working(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(row)) = seq[row];
            costs[static_cast<std::size_t>(j)] = cost;
        });
        long total = 0;
        for (int j = 2; j < columns; ++j)
            total += costs[static_cast<std::size_t>(j)];
        // Strictly less, so on equal totals the smaller pass count stays. With fewer than three
        // columns each total is 0 and the first count is used.
        if (total < bestTotal) {
            bestTotal = total;
            bestCount = P;
            // Values are copied because the next round writes into the working grid again.
            result.AssignValues(working);
        }
    }
    // The row count carries the answer: BuildPassesFromRules takes rows minus one as the number of
    // passes.
    result.Resize(C, static_cast<std::uint32_t>(bestCount + 1));
    return result;
}

// Turns the rule grid into products: the stock at index 0, designed passes at 1 to N - 1 and the
// finished product at N. Areas start as a straight interpolation, then volumes, lengths and
// reductions are worked out, and round edges come last because they depend on the reductions.
int CKaliberplan::BuildPassesFromRules()
{
    const CWalzprodukt* last = GetLastProduct();
    const int n = last ? last->GetSize() : 0;
    TruncateProducts();
    m_time = static_cast<std::int64_t>(std::time(nullptr));

    const CIntGrid rules = CalcRules();
    const int N = static_cast<int>(rules.GetRows()) - 1;
    {
        // N empty entries go in front, and the code below fills each of them through
        // ReplaceFinishedProduct.
        ProductList passes(static_cast<std::size_t>(N));
        m_products->insert(m_products->begin(), std::make_move_iterator(passes.begin()),
                           std::make_move_iterator(passes.end()));
    }
    m_passCount = static_cast<std::uint16_t>(N);
    const CWalzprodukt* finished = GetLastProduct();

    SRPParams params{};
    // A starting length only; RecomputeLengths runs once all passes exist.
    params.length = 1.0;
    SCSData stockData;
    if (m_stock)
        m_stock->GetProductData(stockData, 1);
    else
        CQuerschnitt::InitSectionData(stockData);
    {
        auto product = std::make_unique<CWalzprodukt>();
        for (int j = 0; j < n; ++j)
            product->AddPosition(CWalzposition::CWalzpositionFromData(params, stockData));
        ReplaceFinishedProduct(0, std::move(product));
    }

    SCSData passData;
    CQuerschnitt::InitSectionData(passData);
    passData.ratio = 1.0;
    if (m_rolls) {
        const STDData& r = m_rolls->GetData();
        passData.flash_corner_radius_front = r.default_flash_corner_radius;
        passData.flash_corner_radius_rear = r.default_flash_corner_radius;
        passData.draft_angle = r.default_draft_angle;
        passData.leading_groove_depth = r.default_leading_groove_depth;
    }
    // Stays 0 without a stock, as the record was zeroed.
    const double a = stockData.target_area;
    // With N = 1 there is nothing between stock and finished product, and the loop does not run.
    for (int i = 1; i < N; ++i) {
        auto product = std::make_unique<CWalzprodukt>();
        for (int j = 0; j < n; ++j) {
            SCSData data = passData;
            data.type = static_cast<std::uint32_t>(rules(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i)));
            const double f = finished->GetSectionData(j).target_area;
            // From 1000 to 400 in 3 passes, the first gets 800 and the second 600. The product is
            // a double before the division, so nothing is truncated.
            data.target_area = a + (f - a) * i / N;
            std::unique_ptr<CWalzposition> p = CWalzposition::CWalzpositionFromData(params, data);
            // The position keeps the whole rule word (round edges included).
            if (CQuerschnitt* s = p->GetQuerschnitt(); s && s->GetCSdata().type != data.type) {
                SCSData withOptions = s->GetCSdata();
                withOptions.type = data.type;
                // OverwriteCSdata keeps the section's own shape, so only the option bits of the
                // word can change here.
                s->OverwriteCSdata(withOptions);
            }
            product->AddPosition(std::move(p));
        }
        ReplaceFinishedProduct(i, std::move(product));
    }
    LinkChildren();

    // The order matters: the second round of lengths and reductions starts from what the first one
    // left.
    RecomputeVolumes();
    RecomputeLengths();
    DistributeReductions();
    RecomputeLengths();
    DistributeReductions();

    // Only designed passes are touched, and only the columns that CalcRules scored.
    for (int i = 1; i < N; ++i) {
        for (int j = 2; j < n; ++j) {
            CQuerschnitt* s = GetPosition(i, j)->GetQuerschnitt();
            if (!s)
                continue;
            // Edited as a copy, since SetCSdata is the way to change an existing record and
            // reports an unchanged one.
            SCSData data = s->GetCSdata();
            // Strictly greater: a reduction of exactly 0.03 adds no round edges, though edges set
            // by the rule word stay.
            if (data.reduction > kRoundEdgeReduction) {
                data.type |= SECTION_ROUND_EDGES;
                s->SetCSdata(data, 1);
            }
        }
    }
    // The round edges were set after the last length run, so lengths are worked out once more.
    RecomputeLengths();
    return 1;
}
