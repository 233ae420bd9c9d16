// The direct edit of one pass's reduction and the column writes that complete it.

#include "geometry/core/Tolerances.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kSameReduction = tol::kConfusion;
constexpr int kEditIterations = 25;
// Reaches past 1, the upper limit, so that an edit needing more than the limits allow shows up as
// a result above 1. After 25 halvings the bracket is about 9e-8 wide.
constexpr double kEditBracket = 3.0;
constexpr double kFirstSearchCap = 0.6;
constexpr double kSecondSearchCap = 0.9;
constexpr double kMotionThreshold = 0.06;
constexpr double kMotionFactor = 7.0 / 40.0;

// Rewrites the whole section record with one field changed; a missing position or section is
// skipped.
void SetReduction(CWalzposition* p, double red, int notify)
{
    CQuerschnitt* s = p ? p->GetQuerschnitt() : nullptr;
    if (!s)
        return;
    SCSData d = s->GetCSdata();
    d.reduction = red;
    s->SetCSdata(d, notify);
}

} // namespace

// Values are indexed by pass, so values[0] is ignored and a short span leaves the later passes
// alone. The column is completed once, after all passes hold their new values.
void CKaliberplan::SetReductions(int position, std::span<const double> values)
{
    const int N = m_passCount;
    for (int i = 1; i <= N && i < static_cast<int>(values.size()); ++i)
        SetReduction(GetPosition(i, position), values[i], 1);
    UpdateColumn(position);
}

// Sets pass i to x and bisects for reductions of the passes after the pre-passes, so that the
// column still ends at the last pass's target area. Returns 0 when solved, 1 when x is already in
// place, and 20 when the edit is refused.
int CKaliberplan::SetPassValue(int i, int j, double x)
{
    const int N = m_passCount;
    if (i < 1 || i > N || !GetPosition(i, j))
        return 20;
    if (std::fabs(GetSectionData(i, j).reduction - x) < kSameReduction)
        return 1;
    if (x < GetReductionLimits(i, j).first)
        return 20;
    const double stock = StockArea();
    if (!(stock > 0.0))
        return 20;

    std::vector<double> R(static_cast<std::size_t>(N) + 1, 0.0);
    GetReductions(R, j);
    R[i] = x;
    // The share of the stock area that must remain after the last pass: a stock of 1000 and a
    // target of 250 give 0.25.
    const double e = GetSectionData(N, j).target_area / stock;
    // Pre-passes stay out of the search; f is the share they leave. Reductions of 0.2 and 0.1 give
    // 0.8 * 0.9 = 0.72.
    const int p = std::min<int>(m_prePassCount, N);
    double f = 1.0;
    for (int k = 1; k <= p; ++k)
        f *= 1.0 - R[k];
    // The searches apply their trial reductions quietly; a rejected edit puts these back.
    std::vector<SCSData> saved;
    saved.reserve(static_cast<std::size_t>(N));
    for (int k = 1; k <= N; ++k)
        saved.push_back(GetSectionData(k, j));
    // A record that changed goes back whole, its contours dropped: the searches' spread already
    // dropped the contours it saw change, so the saved record's valid flags no longer hold.
    const auto restore = [&] {
        for (int k = 1; k <= N; ++k) {
            CWalzposition* q = GetPosition(k, j);
            CQuerschnitt* s = q ? q->GetQuerschnitt() : nullptr;
            const SCSData& was = saved[static_cast<std::size_t>(k - 1)];
            if (s && !SameSectionData(s->GetCSdata(), was))
                s->OverwriteCSdata(was);
        }
    };
    // One run over the later passes: false when it over-reduces.
    const auto run = [&](double& u, const auto& target, double cap) {
        u = f;
        for (int k = p + 1; k <= N; ++k) {
            const double red = std::min(target(k), cap);
            u *= 1.0 - red;
            if (e > u)
                return false;
            // Order matters: a linked pass derives its target from the ratio of the pass before,
            // so each spread must be recalculated before the next target is read.
            CWalzposition* q = GetPosition(k, j);
            SetReduction(q, red, 0);
            if (q)
                q->CalcSpread();
            R[static_cast<std::size_t>(k)] = red;
        }
        return true;
    };

    double low = 0.0;
    double high = kEditBracket;
    double t = 0.0;
    double u = f;
    for (int iteration = 0; iteration < kEditIterations; ++iteration) {
        t = (low + high) / 2.0;
        // Passes up to the edited one keep their reductions and linked ones follow their rule; the
        // rest share one position t within their own limits. Limits of 0.1 and 0.3 with t = 0.5
        // give 0.2.
        const auto target = [&](int k) {
            if (k <= i)
                return R[static_cast<std::size_t>(k)];
            if (IsRuleLinked(k, j))
                return EquivalentReduction(k, j);
            const auto [lower, upper] = GetReductionLimits(k, j);
            return lower + (upper - lower) * t;
        };
        // True means that area is still left to remove, so the next trial reduces more.
        if (run(u, target, kFirstSearchCap))
            low = t;
        else
            high = t;
    }
    if (std::fabs(u - e) < kSameReduction && t >= 0.0 && t <= 1.0) {
        SetReductions(j, R);
        return 0;
    }

    // The later passes alone cannot absorb the edit: every pass takes the edited pass's range.
    // Plain variables: the fuzz build's clang cannot capture structured bindings in a lambda.
    const std::pair<double, double> editLimits = GetReductionLimits(i, j);
    const double editLower = editLimits.first, editUpper = editLimits.second;
    low = 0.0;
    high = kEditBracket;
    for (int iteration = 0; iteration < kEditIterations; ++iteration) {
        const double D = (low + high) / 2.0;
        // Unlike the first search, this one also moves the passes between the pre-passes and the
        // edited pass.
        const auto target = [&](int k) {
            if (k == i)
                return R[static_cast<std::size_t>(i)];
            if (IsRuleLinked(k, j))
                return EquivalentReduction(k, j);
            return editLower + (editUpper - editLower) * D;
        };
        if (run(u, target, kSecondSearchCap))
            low = D;
        else
            high = D;
    }
    // A bracket still ending above 1 would push passes beyond the edited pass's upper limit, so it
    // is refused like a missed area.
    if (std::fabs(u - e) > kSameReduction || high > 1.0) {
        restore();
        return 20;
    }
    SetReductions(j, R);
    return 0;
}

// Each position gets the mean of its own share and its left neighbour's, hence the start at 2.
// Oval-like sections reduced by 0.4 and 0.2 give shares of 0.07 and 0.035, so 0.0525; a reduction
// of 0.06 or less counts as 0.
void CKaliberplan::SetDefaultRelativeMotion()
{
    const auto share = [this](int i, int j) {
        const SCSData& d = GetSectionData(i, j);
        return d.reduction > kMotionThreshold && IsOvalLikeType(d.type) ? kMotionFactor * d.reduction : 0.0;
    };
    for (int i = 1; i <= m_passCount; ++i) {
        const CWalzprodukt* product = GetProduct(i);
        for (int j = 2; product && j < product->GetSize(); ++j) {
            CWalzposition* position = product->GetAt(j);
            if (!position)
                continue;
            SRPParams params = position->GetParams();
            params.relative_motion = (share(i, j - 1) + share(i, j)) / 2.0;
            position->SetParams(params);
        }
    }
}
