#include "geometry/curves/SplineCompatibility.h"

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Ranges that differ by more than this are mapped onto [0, 1]; breakpoints closer than this
// are one column of the pair unification.
constexpr double kSameParam = tol::kParamConfusion;
// The merge tolerance MakeSplinesCompatible unifies with.
constexpr double kPairMergeTolerance = tol::kKnotPairMerge;
// A blocked pair (a curve has a knot in both columns) gets this size: it is never the
// smallest below the tolerances the callers use.
constexpr double kBlocked = 1.0;
// An inserted knot keeps this chord from a real knot of the same curve.
constexpr double kKeepAway = tol::kKnotKeepAway;

// The working tables: one row per curve, one column per merged breakpoint. param is the
// parameter at which the row's curve gets its knot for the column, knots its multiplicity
// (pair) or knot count (sequence) there, 0 when it has no knot there.
struct STables {
    std::vector<double> columns;
    std::vector<std::vector<double>> param;
    std::vector<std::vector<int>> knots;

    std::size_t Columns() const { return columns.size(); }
    bool Has(std::size_t row, std::size_t col) const { return knots[row][col] > 0; }

    void Start(std::size_t rows)
    {
        param.assign(rows, columns);
        knots.assign(rows, std::vector<int>(columns.size(), 0));
    }

    // The pair (F - 1, F), F = 2 .. columns - 2, whose parameters differ least in every row
    // (the first on ties; the pairs at either end of the range are never merged). Returns F,
    // 0 when no pair is below tol.
    std::size_t SmallestPair(double tol) const
    {
        std::size_t best = 0;
        double bestSize = 0.0;
        for (std::size_t f = 2; f + 2 <= Columns(); ++f) {
            double size = 0.0;
            for (std::size_t r = 0; r < param.size(); ++r) {
                if (Has(r, f - 1) && Has(r, f)) {
                    size = kBlocked;
                    break;
                }
                size = std::max(size, std::fabs(param[r][f] - param[r][f - 1]));
            }
            if (best == 0 || size < bestSize) {
                best = f;
                bestSize = size;
            }
        }
        return best != 0 && bestSize < tol ? best : 0;
    }

    void RemoveColumn(std::size_t f)
    {
        columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(f));
        for (auto& row : param)
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(f));
        for (auto& row : knots)
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(f));
    }
};

// Sorted, and every value within tol of the last kept one dropped (tol 0: exact duplicates).
void SortAndMergeColumns(std::vector<double>& v, double tol)
{
    std::sort(v.begin(), v.end());
    std::vector<double> kept;
    for (double x : v)
        if (kept.empty() || x - kept.back() > tol)
            kept.push_back(x);
    v.swap(kept);
}

// Bezier and power-basis curves take the uniform parameter; a NURBS curve keeps its values.
void ResetUnlessNurbs(CSpline& c)
{
    if (!c.IsCnurb())
        c.ResetKnots();
}

bool HasSegments(const CGeo* g)
{
    const auto* s = dynamic_cast<const CSpline*>(g);
    return s && s->GetSegmentCount() > 0;
}

} // namespace

// ---------------------------------------------------------------------------- pairs

void MakeSplinesCompatible(std::array<std::unique_ptr<CGeo>, 2>& curves)
{
    for (const auto& c : curves)
        if (!c || (!c->IsEdge() && !HasSegments(c.get())))
            return;
    const bool nurbs = curves[0]->IsCnurb() || curves[1]->IsCnurb();
    // The replacements are built first; the entries change only when all are made.
    std::array<std::unique_ptr<CGeo>, 2> next;
    for (std::size_t i = 0; i < 2; ++i) {
        const CGeo& c = *curves[i];
        if (c.IsEdge()) {
            if (nurbs) {
                next[i] = std::make_unique<CCnurb>(c);
            } else {
                auto line = std::make_unique<CCseg>(c.GetStartPoint(), c.GetEndPoint());
                line->SetColor(c.GetColor());
                next[i] = std::move(line);
            }
        } else if (nurbs && c.IsCseg()) {
            next[i] = std::make_unique<CCnurb>(static_cast<const CCseg&>(c));
        }
    }
    for (std::size_t i = 0; i < 2; ++i)
        if (next[i])
            curves[i] = std::move(next[i]);
    CSpline* s[2] = {dynamic_cast<CSpline*>(curves[0].get()), dynamic_cast<CSpline*>(curves[1].get())};
    if (!s[0] || !s[1] || s[0]->GetSegmentCount() <= 0 || s[1]->GetSegmentCount() <= 0)
        return;
    if (std::fabs(s[0]->GetT0() - s[1]->GetT0()) > kSameParam || std::fabs(s[0]->GetTn() - s[1]->GetTn()) > kSameParam)
        for (CSpline* c : s)
            c->GetKnots().Reparametrize(0.0, 1.0);
    if (nurbs) {
        const int order = std::max(s[0]->GetSegmentDegree(0), s[1]->GetSegmentDegree(0)) + 1;
        for (CSpline* c : s)
            if (auto* n = dynamic_cast<CCnurb*>(c))
                n->RaiseOrder(order);
    }
    if (s[0]->GetSegmentCount() != s[1]->GetSegmentCount())
        UnifyPairKnots(*s[0], *s[1], kPairMergeTolerance);
}

void UnifyPairKnots(CSpline& first, CSpline& second, double tol)
{
    CSpline* c[2] = {&first, &second};
    if (first.GetSegmentCount() <= 0 || second.GetSegmentCount() <= 0)
        return;
    const double lo = first.GetT0();
    const double hi = first.GetTn();
    STables tab;
    tab.columns = {lo, hi};
    for (const CSpline* s : c)
        for (int i = 1; i < s->GetSegmentCount(); ++i)
            tab.columns.push_back(s->GetKnots().SpanKnot(i));
    SortAndMergeColumns(tab.columns, kSameParam);
    tab.columns.front() = lo;
    tab.columns.back() = hi;
    if (tab.Columns() < 2)
        return;
    tab.Start(2);
    // A curve's knot within the column tolerance counts as its knot there, at its own value.
    for (std::size_t j = 0; j < 2; ++j) {
        std::vector<double> values;
        std::vector<std::int32_t> mults;
        c[j]->GetKnots().GetBreakpoints(values, &mults);
        for (std::size_t l = 0; l < tab.Columns(); ++l) {
            const auto it = std::lower_bound(values.begin(), values.end(), tab.columns[l] - kSameParam);
            if (it != values.end() && std::fabs(*it - tab.columns[l]) <= kSameParam) {
                tab.param[j][l] = *it;
                tab.knots[j][l] = mults[static_cast<std::size_t>(it - values.begin())];
            }
        }
    }
    for (std::size_t f; (f = tab.SmallestPair(tol)) != 0;) {
        double merged[2];
        bool known[2];
        for (std::size_t j = 0; j < 2; ++j) {
            known[j] = tab.Has(j, f - 1) || tab.Has(j, f);
            merged[j] = tab.Has(j, f - 1) ? tab.param[j][f - 1] : tab.param[j][f];
        }
        for (std::size_t j = 0; j < 2; ++j) {
            tab.param[j][f - 1] = known[j] ? merged[j] : merged[1 - j];
            tab.knots[j][f - 1] = std::max(tab.knots[j][f - 1], tab.knots[j][f]);
        }
        tab.RemoveColumn(f);
    }
    for (std::size_t l = 1; l + 1 < tab.Columns(); ++l) {
        const int m = std::max(tab.knots[0][l], tab.knots[1][l]);
        for (std::size_t j = 0; j < 2; ++j)
            if (tab.knots[j][l] < m)
                c[j]->InsertKnot(tab.param[j][l], m);
    }
    for (CSpline* s : c)
        ResetUnlessNurbs(*s);
}

// ---------------------------------------------------------------------------- sequences

void NormalizeSplineParams(std::span<CSpline* const> curves, double tol, int excluded)
{
    if (curves.size() < 2)
        return;
    for (CSpline* c : curves) {
        if (!c || c->GetSegmentCount() <= 0)
            continue;
        c->ParametrizeByLength();
        CKnotenvektor& knots = c->GetKnots();
        knots.Shift(-knots.SpanKnot(0));
        const int k = c->GetSegmentCount() - excluded;
        if (k >= 1 && k <= c->GetSegmentCount()) {
            const double end = knots.SpanKnot(k);
            if (end > 0.0 && std::isfinite(end))
                knots.ScaleKnots(1.0 / end);
        }
    }
    UnifySplineKnots(curves, tol, excluded);
}

namespace {

// Step 5 of the sequence unification: the pair (F - 1, F) becomes column F - 1. A row with a
// knot in either column keeps its own value; the rows between two such rows take values
// interpolated by their distance d along the sequence, the rows before the first and after
// the last the value of that row.
void MergeSequenceColumns(STables& tab, std::size_t f, const std::vector<double>& d)
{
    const std::size_t rows = tab.param.size();
    std::size_t v = 0;
    double w = 0.0;
    bool first = true;
    for (std::size_t o = 0; o < rows; ++o) {
        double b;
        if (tab.Has(o, f - 1))
            b = tab.param[o][f - 1];
        else if (tab.Has(o, f))
            b = tab.param[o][f];
        else if (o + 1 == rows)
            b = w;
        else
            continue;
        if (first)
            w = b;
        first = false;
        for (std::size_t r = v; r <= o; ++r) {
            tab.knots[r][f - 1] = std::max(tab.knots[r][f - 1], tab.knots[r][f]);
            const double span = d[o] - d[v];
            if (r == o)
                tab.param[r][f - 1] = b;
            else if (r == v || !(span > 0.0))
                tab.param[r][f - 1] = w;
            else
                tab.param[r][f - 1] = w + (d[r] - d[v]) * (b - w) / span;
        }
        v = o;
        w = b;
    }
    tab.RemoveColumn(f);
}

// Step 6: an inserted knot of the curve in row r that would lie within a chord of 0.1 of a
// real knot of the same curve moves to a chord of 0.1 from it (at most halfway to the next
// real knot).
void KeepInsertedKnotsAway(STables& tab, std::size_t r, const CSpline& c)
{
    auto& p = tab.param[r];
    const std::size_t cols = tab.Columns();
    for (std::size_t t = 1; t + 1 < cols; ++t) {
        if (tab.Has(r, t - 1) && tab.Has(r, t))
            continue;
        const double b = p[t - 1];
        const double w = p[t];
        if (!(c.GetPoint(b).DistanceTo(c.GetPoint(w)) < kKeepAway))
            continue;
        // The first and the last column hold real knots of every curve.
        std::size_t l = t - 1;
        while (l > 0 && !tab.Has(r, l))
            --l;
        std::size_t dcol = t;
        while (dcol + 1 < cols && !tab.Has(r, dcol))
            ++dcol;
        if (tab.Has(r, t - 1) || (!tab.Has(r, t) && p[dcol] - w > b - p[l])) {
            double f = c.ParamAtDistance(b, kKeepAway);
            if (f > p[dcol])
                f = 0.5 * (p[dcol] + b);
            for (std::size_t k = t; k < dcol; ++k)
                p[k] = std::max(p[k], f);
        } else {
            double f = c.ParamAtDistance(w, -kKeepAway);
            if (f < p[l])
                f = 0.5 * (p[l] + w);
            for (std::size_t k = l + 1; k < t; ++k)
                p[k] = std::min(p[k], f);
        }
    }
}

} // namespace

void UnifySplineKnots(std::span<CSpline* const> curves, double tol, int excluded)
{
    if (curves.size() < 2)
        return;
    const auto usable = [](const CSpline* c) { return c && c->GetSegmentCount() > 0; };
    // Distances of the start points along the sequence.
    std::vector<double> d(curves.size(), 0.0);
    const CSpline* previous = nullptr;
    double sum = 0.0;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        if (usable(curves[i])) {
            if (previous)
                sum += curves[i]->GetPoint(0.0).DistanceTo(previous->GetPoint(0.0));
            previous = curves[i];
        }
        d[i] = sum;
    }
    STables tab;
    tab.columns = {0.0, 1.0};
    const auto interior = [excluded](const CSpline& c) { return std::max(c.GetSegmentCount() - excluded, 1); };
    for (const CSpline* c : curves)
        if (usable(c))
            for (int i = 1; i < interior(*c); ++i)
                tab.columns.push_back(c->GetKnots().SpanKnot(i));
    SortAndMergeColumns(tab.columns, 0.0);
    tab.Start(curves.size());
    for (std::size_t r = 0; r < curves.size(); ++r) {
        if (!usable(curves[r]))
            continue;
        tab.knots[r].front() = 1;
        tab.knots[r].back() = 1;
        for (int i = 1; i < interior(*curves[r]); ++i) {
            const double k = curves[r]->GetKnots().SpanKnot(i);
            const auto it = std::lower_bound(tab.columns.begin(), tab.columns.end(), k);
            if (it != tab.columns.end() && *it == k)
                tab.knots[r][static_cast<std::size_t>(it - tab.columns.begin())] = 1;
        }
    }
    for (std::size_t f; (f = tab.SmallestPair(tol)) != 0;)
        MergeSequenceColumns(tab, f, d);
    for (std::size_t r = 0; r < curves.size(); ++r)
        if (usable(curves[r]))
            KeepInsertedKnotsAway(tab, r, *curves[r]);
    for (std::size_t r = 0; r < curves.size(); ++r) {
        if (!usable(curves[r]))
            continue;
        for (std::size_t l = 1; l + 1 < tab.Columns(); ++l)
            if (!tab.Has(r, l))
                curves[r]->InsertKnot(tab.param[r][l], 1);
        ResetUnlessNurbs(*curves[r]);
    }
}
