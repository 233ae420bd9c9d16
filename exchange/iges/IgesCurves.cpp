// IGES curves, points, directions and matrices (types 100-126). Form numbers are not read:
// a line is always the segment between its points, and only the copious data's builder looks
// at the directory entry's form.

#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesItem.h"
#include "foundation/Exceptions.h"
#include "geometry/core/GeoVektor.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/SortChain.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace igesbuild;

// The parameter range of a 126 shorter than this is the whole knot range.
constexpr double kMinRange = tol::kParallel;

// Curves whose geometry is made while parsing; scaled as a whole in model space.
class CIgesParsed : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    // Geometry is made at parse time in file units, so it is multiplied as a whole here; an entry
    // outside model space keeps its numbers as read.
    void Scale(double f) override
    {
        if (ModelSpace())
            ScaleGeometry(geometry.get(), f);
    }
};

// A point with an optional pointer to another entry, its symbol; -1 means none, and both reference
// methods then add nothing.
class CIgesT116 : public CIgesParsed {
public:
    using CIgesParsed::CIgesParsed;
    void GetReferences(std::vector<std::int32_t>& out) const override
    {
        if (symbol >= 0)
            out.push_back(symbol);
    }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        // The caller's status is handed on to the symbol, and an unset 0 goes on as 2, model
        // space.
        if (symbol >= 0)
            out.emplace_back(symbol, a != 0 ? a : 2);
    }
    std::int32_t symbol = -1;
};

// Derives from CIgesItem directly and not from CIgesParsed, so the scaling of parsed geometry is
// not applied to a direction.
class CIgesT123 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
};

// A composite curve. Parsing stores only the members' entry indices; the curve is joined in
// BuildGeometry from whatever geometry those entries have by then. The same indices are reported
// as references and as consumed entries.
class CIgesT102 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void GetReferences(std::vector<std::int32_t>& out) const override { out.insert(out.end(), members.begin(), members.end()); }
    void GetConsumed(std::vector<std::int32_t>& out) const override { GetReferences(out); }
    int OwnStatus(int) const override { return -1; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        for (std::int32_t m : members)
            out.emplace_back(m, a != 0 ? a : 2);
    }
    // Works on clones, so the members' own geometry stays untouched while the chain is joined.
    // Members without geometry and plain points are passed over; if nothing is left, geometry
    // stays null.
    void BuildGeometry() override
    {
        CGroupArray group(CString("T102"));
        for (std::int32_t m : members) {
            const CGeo* g = File().GeometryOf(m);
            if (!g || g->IsVertex())
                continue;
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(g))
                group.Add(std::move(copy));
        }
        if (group.IsEmpty())
            return;
        SortChain(group, kChainInOrder, kJoinGap);
        // Runs on what the first call left in the group, so the two calls cannot be swapped
        // without changing which ends meet first.
        SortChain(group, kChainClosest, kWideGap);
        // The group is local and owns its curves, so the result has to be a copy of its first
        // element.
        geometry = CGeo::Clone(group.GetAt(0));
        // The joined curve is the composite's own: named from its directory entry.
        if (geometry)
            geometry->SetName(CString());
    }
    std::vector<std::int32_t> members;
};

// Copious data. The points are kept as read, and curves or vertices are made from them only in
// BuildGeometry, so Scale must run before it: scaling the points later would not reach geometry
// already built.
class CIgesT106 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void Scale(double f) override
    {
        if (!ModelSpace())
            return;
        for (CVertex& p : points)
            p = CVertex{p.x * f, p.y * f, p.z * f};
    }
    void BuildGeometry() override
    {
        // The directory form picks the result: 1 to 3 give separate points, 31 gives separate line
        // segments, and other forms give one polyline.
        const std::int32_t form = File().Entry(Index())->form;
        if (form >= 1 && form <= 3) {
            auto group = std::make_unique<CGroupArray>();
            for (const CVertex& p : points)
                group->Add(std::make_unique<CGeoVertex>(p));
            geometry = std::move(group);
        } else if (form == 31) {
            auto group = std::make_unique<CGroupArray>();
            // Points are taken in pairs, and testing i + 1 leaves out an odd last one: five points
            // give the edges 0-1 and 2-3.
            for (std::size_t i = 0; i + 1 < points.size(); i += 2)
                group->Add(std::make_unique<CEdge>(points[i], points[i + 1]));
            geometry = std::move(group);
        } else if (points.size() >= 2) {
            CPointGrid grid(static_cast<std::uint32_t>(points.size()), 1);
            for (std::size_t i = 0; i < points.size(); ++i)
                grid(static_cast<std::uint32_t>(i), 0) = points[i];
            // A polyline is a segment curve of degree 1 with one segment fewer than points: four
            // points make three segments.
            geometry = std::make_unique<CCseg>(grid, static_cast<int>(points.size() - 1), 1);
        }
    }
    std::vector<CVertex> points;
};

bool SameKnot(double a, double b)
{
    return tol::SameKnot(a, b);
}

// Knots raised where they fall, then runs cut: interior runs to order - 1, end runs to order,
// removing with each surplus knot the point order places before it.
void WalkMultiplicities(std::vector<double>& knots, std::vector<CVertex>& points, std::vector<double>& weights, int order)
{
    // A knot lower than its predecessor takes the predecessor's value: 0, 0, 1, 0.5, 2 becomes 0,
    // 0, 1, 1, 2. The run count below looks only at neighbours and needs this order.
    for (std::size_t k = 1; k < knots.size(); ++k)
        knots[k] = std::max(knots[k], knots[k - 1]);
    std::size_t k = 1;
    while (k < knots.size()) {
        // Counts the knots equal to knot k, itself included, going backwards; run <= k keeps the
        // index from passing below 0.
        std::size_t run = 1;
        while (run <= k && SameKnot(knots[k - run], knots[k]))
            ++run;
        const bool atEnd = SameKnot(knots[k], knots.front()) || SameKnot(knots[k], knots.back());
        const auto o = static_cast<std::size_t>(order);
        // With order 4, a fifth equal knot at an end is surplus, and so is a fourth equal knot in
        // the interior.
        if (run > o || (run == o && !atEnd)) {
            knots.erase(knots.begin() + static_cast<std::ptrdiff_t>(k));
            // One point and its weight go with each knot, so the knot count stays the point count
            // plus the order. With order 4 and knots 0 0 0 0 0 1 1 1 1, the knot at k = 4 goes
            // together with point 0, leaving 8 knots and 4 points.
            if (k >= o && k - o < points.size()) {
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(k - o));
                weights.erase(weights.begin() + static_cast<std::ptrdiff_t>(k - o));
            }
            // The erase moved the next knot to position k, so k must not advance or that knot
            // would go unchecked.
            continue;
        }
        ++k;
    }
}

std::unique_ptr<CGeo> MakeNurbsCurve(int order, const std::vector<double>& knots, const std::vector<CVertex>& points,
                                     const std::vector<double>& weights, double v0, double v1)
{
    const auto n = static_cast<std::uint32_t>(points.size());
    CPointGrid grid(n, 1);
    CGrid2D w(n, 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        grid(i, 0) = points[i];
        w(i, 0) = weights[i];
    }
    CKnotenvektor kv;
    kv.SetKnots(order, knots);
    kv.SortAndMerge();
    kv.CheckUniform();
    auto curve = std::make_unique<CCnurb>(order, grid, w, kv);
    curve->SetName(CString("T126"));
    curve->UpdateRational();
    // The curve is cut only when the requested range is narrower than the knot range; otherwise it
    // stays whole.
    if (v0 > knots.front() || v1 < knots.back())
        curve->GetPart(v0, v1);
    return curve;
}

// 126. A real that cannot be read leaves the rest 0: the curve read so far is kept, in
// `partial`, and the entity still fails.
std::unique_ptr<CIgesItem> Read126(CIGSFile& file, std::int32_t index, std::unique_ptr<CIgesItem>& partial)
{
    std::int32_t k = 0, m = 0, prop = 0;
    if (!ReadIgesCount(file, k, 1) || !ReadIgesCount(file, m, 1))
        return nullptr;
    // Widened to 64 bits before adding, so that a huge degree in the file cannot overflow; the
    // limit is then tested on the true value.
    const std::int64_t order = std::int64_t(m) + 1;
    if (order > CKnotenvektor::kMaxOrder) {
        file.Job().ReportAs(file.MakeName(index), CADMSG_MAX_DEGREE, file.SequenceNumber());
        return nullptr;
    }
    // Four flags are read only to bring the tokenizer to the first knot; their values are not
    // used.
    for (int i = 0; i < 4; ++i)
        if (!file.ReadInt(prop))
            return nullptr;
    // k is the highest point index and m the degree: k = 3 and m = 3 give 8 knots and 4 points.
    // Each point takes a weight and three coordinates, so 8 + 4 * 4 = 24 parameters must still fit
    // before the vectors are sized.
    const std::int64_t knotCount = std::int64_t(k) + m + 2;
    const std::int64_t pointCount = std::int64_t(k) + 1;
    if (!file.CountFits(knotCount + 4 * pointCount))
        return nullptr;
    std::vector<double> knots(static_cast<std::size_t>(knotCount), 0.0);
    std::vector<double> weights(static_cast<std::size_t>(pointCount), 0.0);
    std::vector<CVertex> points(static_cast<std::size_t>(pointCount));
    double v0 = 0.0, v1 = 0.0;
    bool ok = ReadIgesReals(file, knots.data(), static_cast<int>(knotCount)) &&
              ReadIgesReals(file, weights.data(), static_cast<int>(pointCount));
    for (std::size_t i = 0; ok && i < points.size(); ++i)
        ok = ReadIgesPoint(file, points[i]);
    ok = ok && file.ReadReal(v0) && file.ReadReal(v1);
    // Knots left at 0 by a failed read are raised to the last larger value: 0, 0, 1, 0, 0 becomes
    // 0, 0, 1, 1, 1. The last knot is then the highest, as std::clamp needs lo not above hi.
    for (std::size_t i = 1; i < knots.size(); ++i)
        knots[i] = std::max(knots[i], knots[i - 1]);
    const double lo = knots.front(), hi = knots.back();
    v0 = std::clamp(v0, lo, hi);
    v1 = std::clamp(v1, lo, hi);
    // Missing range values read as 0, so with knots from 0 to 1 both ends are 0 and the whole
    // range is used. A reversed range gives a negative difference and ends here too.
    if (!ok || v1 - v0 < kMinRange) {
        v0 = lo;
        v1 = hi;
    }
    WalkMultiplicities(knots, points, weights, static_cast<int>(order));
    // A curve needs as many points as its order (a file may list surplus knots at the ends).
    if (points.size() < static_cast<std::size_t>(order))
        return nullptr;
    auto item = std::make_unique<CIgesParsed>(file, index);
    try {
        item->geometry = MakeNurbsCurve(static_cast<int>(order), knots, points, weights, v0, v1);
    } catch (const CExceptionBase&) {
        return nullptr; // knots or weights the curve refuses (not positive, or unread and left 0)
    }
    item->built = true;
    // A failed read still returns null, which marks the entity as failed; the curve made from what
    // was read reaches the caller only through partial.
    if (!ok) {
        partial = std::move(item);
        return nullptr;
    }
    return item;
}

std::unique_ptr<CIgesItem> Read112(CIGSFile& file, std::int32_t index)
{
    // ndim is read only to move past it; three coordinates are taken for each segment whatever it
    // says.
    std::int32_t ctype = 0, h = 0, ndim = 0, n = 0;
    // H 0 (continuity C0) is what our own writer gives a curve of loose joints.
    if (!ReadIgesCount(file, ctype, 1) || !ReadIgesCount(file, h, 0) || !file.ReadInt(ndim) || !ReadIgesCount(file, n, 1))
        return nullptr;
    // Per segment 12 coefficients, plus n + 1 break points: n = 2 needs 3 + 24 = 27 parameters.
    if (!file.CountFits(std::int64_t(n) + 1 + 12 * std::int64_t(n)))
        return nullptr;
    // The file holds four coefficients per axis, so the degree cannot go above 3 whatever ctype
    // is.
    const int d = std::min(ctype, 3);
    std::vector<double> breaks(static_cast<std::size_t>(n) + 1);
    if (!ReadIgesReals(file, breaks.data(), n + 1))
        return nullptr;
    CPointGrid coefficients(static_cast<std::uint32_t>(n * (d + 1)), 1);
    for (std::int32_t s = 0; s < n; ++s) {
        double c[12];
        // All 12 are read even for a lower degree, or the next segment would start at the wrong
        // parameter.
        if (!ReadIgesReals(file, c, 12))
            return nullptr;
        // Each axis has four consecutive coefficients, constant term first, so j = 1 collects
        // c[1], c[5] and c[9] into one point.
        for (int j = 0; j <= d; ++j)
            coefficients(static_cast<std::uint32_t>(s * (d + 1) + j), 0) = CVertex{c[j], c[4 + j], c[8 + j]};
    }
    CKnotenvektor kv;
    kv.SetKnots(0, breaks);
    kv.SortAndMerge();
    kv.CheckUniform();
    CCpoly poly(n, coefficients, d, kv);
    poly.NormalizeImportedSegments();
    auto item = std::make_unique<CIgesParsed>(file, index);
    item->geometry = std::make_unique<CCseg>(poly);
    item->built = true;
    return item;
}

} // namespace

// Reads the parameters of one entry according to its directory type; null means it failed or is
// not a type handled here. Most types get their geometry at once and are marked built. Types 102
// and 106 only store indices or points and leave the geometry to BuildGeometry. Only 126 can fill
// partial.
std::unique_ptr<CIgesItem> ReadIgesCurve(CIGSFile& file, std::int32_t index, std::unique_ptr<CIgesItem>& partial)
{
    if (!BeginIgesEntity(file, index))
        return nullptr;
    const std::int32_t type = file.TypeOf(index);
    switch (type) {
    case 100: {
        double v[7];
        if (!ReadIgesReals(file, v, 7))
            return nullptr;
        const CVertex centre{v[1], v[2], 0.0}, start{v[3], v[4], 0.0}, end{v[5], v[6], 0.0};
        const double radius = std::hypot(start.x - centre.x, start.y - centre.y);
        // Written as a negated comparison so that a radius that is not a number is refused as well
        // as one that is too small.
        if (!(radius > tol::kNoLength))
            return nullptr;
        CCircle circle(centre, start, end, radius);
        circle.SnapPoints();
        auto item = std::make_unique<CIgesParsed>(file, index);
        item->geometry = std::make_unique<CCnurb>(circle);
        // The arc is built in the plane z = 0 and then lifted to its depth v[0].
        if (v[0] != 0.0)
            item->geometry->Translate(CVektor{0.0, 0.0, v[0]});
        item->built = true;
        return item;
    }
    case 104: {
        double v[11];
        // Six conic coefficients, the depth in v[6], then x and y of the start and of the end
        // point.
        if (!ReadIgesReals(file, v, 11))
            return nullptr;
        if (std::all_of(v, v + 6, [](double c) { return c == 0.0; }))
            return nullptr; // no curve: the scaling by the largest coefficient is undefined
        CVertex start{v[7], v[8], 0.0}, end{v[9], v[10], 0.0};
        start.RoundNearIntegers();
        end.RoundNearIntegers();
        const CConic conic(v[0], v[1], v[2], v[3], v[4], v[5], start, end);
        auto item = std::make_unique<CIgesParsed>(file, index);
        item->geometry = std::make_unique<CCnurb>(conic);
        item->geometry->Translate(CVektor{0.0, 0.0, v[6]});
        item->built = true;
        return item;
    }
    case 110: {
        CVertex a, b;
        if (!ReadIgesPoint(file, a) || !ReadIgesPoint(file, b))
            return nullptr;
        auto item = std::make_unique<CIgesParsed>(file, index);
        item->geometry = std::make_unique<CEdge>(a, b);
        item->built = true;
        return item;
    }
    case 112:
        return Read112(file, index);
    case 116: {
        CVertex p;
        std::int32_t symbol = -1;
        if (!ReadIgesPoint(file, p) || !ReadIgesPointer(file, symbol, 0))
            return nullptr;
        auto item = std::make_unique<CIgesT116>(file, index);
        item->symbol = symbol;
        item->geometry = std::make_unique<CGeoVertex>(p);
        item->built = true;
        return item;
    }
    case 123: {
        CVertex p;
        if (!ReadIgesPoint(file, p))
            return nullptr;
        auto item = std::make_unique<CIgesT123>(file, index);
        item->geometry = std::make_unique<CGeoVektor>(CVektor{p.x, p.y, p.z});
        item->built = true;
        return item;
    }
    case 124: {
        double v[12];
        if (!ReadIgesReals(file, v, 12))
            return nullptr;
        auto item = std::make_unique<CIgesT124>(file, index);
        // The values come row by row, four to a row, so the translation lands in column 3 from
        // v[3], v[7] and v[11].
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                item->matrix(r, c) = v[4 * r + c];
        item->built = true;
        return item;
    }
    case 126:
        return Read126(file, index, partial);
    case 102: {
        std::int32_t n = 0;
        auto item = std::make_unique<CIgesT102>(file, index);
        if (!ReadIgesCount(file, n, 1) || !file.ReadPointers(n, item->members))
            return nullptr;
        return item;
    }
    case 106: {
        std::int32_t ip = 0, n = 0;
        // ip tells how the tuples are laid out; a value above 3 has no layout here and fails the
        // entity.
        if (!file.ReadInt(ip) || ip > 3 || !ReadIgesCount(file, n, 1))
            return nullptr;
        const std::int32_t form = file.Entry(index)->form;
        const bool polyline = !(form >= 1 && form <= 3) && form != 31;
        if (polyline && n < 2)
            return nullptr; // one point makes no polyline
        // Layout 1 has x and y with one shared z, 2 has x, y, z, and 3 has six values, of which
        // the last three are read but not kept.
        const int per = ip == 3 ? 6 : ip == 2 ? 3 : 2;
        if (!file.CountFits(std::int64_t(n), per))
            return nullptr;
        double zt = 0.0;
        // The shared z stands once before the first tuple, so it has to be read ahead of the loop.
        if (ip == 1 && !file.ReadReal(zt))
            return nullptr;
        auto item = std::make_unique<CIgesT106>(file, index);
        item->points.reserve(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            double c[6] = {0, 0, 0, 0, 0, 0};
            if (!ReadIgesReals(file, c, per)) {
                file.Job().Report(CADMSG_SYNTAX_IGES, file.SequenceNumber());
                return nullptr;
            }
            item->points.push_back(per == 2 ? CVertex{c[0], c[1], ip == 1 ? zt : 0.0} : CVertex{c[0], c[1], c[2]});
        }
        return item;
    }
    default:
        return nullptr;
    }
}
