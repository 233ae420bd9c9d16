// Corner normals of a mesh (shared while consecutive corners agree, merged afterwards, zero
// normals repaired from the triangle and its neighbours) and the border and kink edge marks.
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TripelAccess.h"
#include "geometry/mesh/TrirepLinks.h"
#include "geometry/mesh/TriangleBlocks.h"

#include "geometry/core/PointSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// Consecutive corner normals at most this far apart (squared) share one entry.
constexpr double kShareDistance2 = tol::kCoarse;
// A normal of at most this squared length counts as zero.
constexpr double kZeroNormal2 = tol::kRoundOff;
// Edges whose sides are folded by more than this carry EDGE_SEPARATOR (15 degrees).
constexpr double kSeparatorAngle = 0.2617993877991494;

// The cosine of the separator angle, and how far a cosine must lie from it to decide the kink
// without the angle: far more than the rounding of the cosine and of acos together.
const double kSeparatorCos = std::cos(kSeparatorAngle);
constexpr double kKinkCosMargin = tol::kWideRounding;

// Whether two sides meet at a kink above the separator angle: n1.Angle(n2) > kSeparatorAngle,
// decided by the cosine alone (as Angle computes it) wherever it lies clearly on one side.
// Angle's results are monotonic in that cosine, and on its branch for nearly parallel
// directions (|cos| >= 0.99) a positive cosine means below 9 degrees and a negative one above
// 90, so the answer is that of the angle.
bool IsKink(const CVektor& n1, const CVektor& n2)
{
    const double d = n1.Dot(n2);
    const double lengths = n1.Length() * n2.Length();
    if (d != 0.0 && lengths > 0.0 && std::isfinite(lengths)) {
        const double c = d / lengths;
        if (c > kSeparatorCos + kKinkCosMargin)
            return false;
        if (c < kSeparatorCos - kKinkCosMargin)
            return true;
    }
    return n1.Angle(n2) > kSeparatorAngle;
}

// What a block of the parallel edge marking costs, roughly.
constexpr std::int64_t kMarkBlockNanos = 1'000'000;

bool IsZero(const CVektor& n)
{
    return n.SquaredLength() <= kZeroNormal2;
}

// The knot span of a parameter, remembered over the interval of parameters seen to fall in it:
// spans never fall as the parameter rises, so every parameter between two of one span lies in
// that span too. Consecutive triangles mostly lie in one cell, so most look-ups end here.
class CSpanMemo {
public:
    template <class Find>
    std::int32_t operator()(double x, Find&& find)
    {
        if (m_low <= x && x <= m_high)
            return m_span;
        const std::int32_t s = find(x);
        if (s == m_span) {
            m_low = std::min(m_low, x); // a parameter that is no number leaves the interval
            m_high = std::max(m_high, x);
        } else {
            m_span = s;
            m_low = m_high = x;
        }
        return s;
    }

private:
    double m_low = std::numeric_limits<double>::infinity();
    double m_high = -std::numeric_limits<double>::infinity();
    std::int32_t m_span = 0;
};

} // namespace

void CTrirep::MergeEqualNormals()
{
    MergeEqualNormals(tripel::LargestCorner(m_triangles, &CTripel::normal));
}

void CTrirep::MergeEqualNormals(std::int32_t largestCorner)
{
    if (m_normals.empty())
        return;
    const std::int32_t m = largestCorner;
    m_normals.resize(std::size_t(m + 1));
    std::vector<std::int32_t> map;
    if (MergeNearPoints(std::span<const CVektor>(m_normals), map) == 0) {
        m_normals.shrink_to_fit();
        return;
    }
    // Representatives map to themselves and stay in order: the one compaction of points.
    ::CompactToRepresentatives(m_normals, map);
    m_normals.shrink_to_fit();
    for (CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k)
            if (t.normal[k] >= 0 && std::size_t(t.normal[k]) < map.size())
                t.normal[k] = map[std::size_t(t.normal[k])];
}

void CTrirep::CalcNormals()
{
    if (Has(TRIREP_NORMALS_VALID))
        return;
    if (m_owner && m_params.empty()) {
        Note(ETrirepEvent::NormalsComputed);
        return;
    }
    // Every triangle's visited mark is set by the assignment below: the one pass over them.
    Note(ETrirepEvent::VisitUsed);
    const std::size_t count = m_triangles.size() * (m_owner ? 3 : 1);
    const std::size_t nParams = m_params.size();
    // A parameter point is a corner of about six triangles: its normal is evaluated once per
    // span pair. A point inside a span needs one, one on a span border two; a cell corner's
    // third and fourth take turns in the second slot. Each evaluated normal remembers the
    // entry it was written to, so that a corner meeting it again (after other normals came
    // between) takes that entry instead of a copy: the merge below then sees each value once.
    // The slots are held in two arrays by point and a count per point, so that a corner
    // inside a span reads one small record; the slots are written before they are read and
    // left uninitialised until then.
    struct SSlot {
        std::int32_t su, sv;
        std::int32_t entry;
        bool zero; // below kZeroNormal2 in squared length
        double n[3];
        CVektor Normal() const { return {n[0], n[1], n[2]}; }
    };
    static_assert(std::is_trivially_default_constructible_v<SSlot>);
    std::vector<std::uint8_t> used(m_owner ? nParams : 0, 0);
    std::unique_ptr<SSlot[]> slots[2];
    if (m_owner)
        for (std::unique_ptr<SSlot[]>& s : slots)
            s = std::make_unique_for_overwrite<SSlot[]>(nParams);
    const std::unique_ptr<CCornerNormalSource> source = m_owner ? m_owner->CornerNormalSource() : nullptr;
    // The slot of the point's normal in the spans, evaluated when not held.
    const auto cornerSlot = [&](std::int32_t p, std::int32_t su, std::int32_t sv) -> SSlot& {
        std::uint8_t& u = used[std::size_t(p)];
        SSlot& first = slots[0][std::size_t(p)];
        if (u >= 1 && first.su == su && first.sv == sv)
            return first;
        SSlot& second = slots[1][std::size_t(p)];
        if (u >= 2 && second.su == su && second.sv == sv)
            return second;
        SSlot& e = u < 2 ? slots[u++][std::size_t(p)] : second;
        e.su = su;
        e.sv = sv;
        e.entry = -1;
        const CVertex& at = m_params[std::size_t(p)];
        const CVektor n =
            source ? source->NormalInSpans(at.x, at.y, su, sv) : m_owner->NormalInSpans(at.x, at.y, su, sv);
        e.n[0] = n.x;
        e.n[1] = n.y;
        e.n[2] = n.z;
        e.zero = n.SquaredLength() < kZeroNormal2;
        return e;
    };

    std::size_t written = 0;
    // Assigns every active triangle's corners their entries; returns whether every corner
    // normal is nonzero. Consecutive corners share the last entry written while their normals
    // lie close to its value. With `reuse`, a corner whose evaluated normal already has an
    // entry (and is not close to the last one) takes that entry: it holds the same value. The
    // repair of zero normals below writes entries for the corners that name them, so when
    // it is needed the corners are assigned again without reuse.
    // The largest normal corner of all triangles, the inactive ones' included, as the merge
    // needs it: taken in the same pass.
    std::int32_t largest = -1;
    const auto assign = [&](bool reuse) {
        // The running state lives in locals so that it stays in registers across the writes
        // to the triangles.
        CVektor last;
        std::size_t entries = 0;
        std::int32_t current = -1;
        std::int32_t high = -1;
        const auto share = [&](const CVektor& n) {
            if (entries != 0 && (n - last).SquaredLength() <= kShareDistance2)
                return false;
            m_normals.push_back(n);
            last = n;
            current = std::int32_t(entries++);
            return true;
        };
        CSpanMemo spanU, spanV;
        m_normals.clear();
        bool all = true;
        for (CTripel& t : m_triangles) {
            if (!t.active) {
                t.visited = 0;
                for (const std::int32_t c : t.normal)
                    high = c > high ? c : high;
                continue;
            }
            bool ok = true;
            if (m_owner) {
                // All three corners in the spans of the centroid: corners on a patch border get
                // the normal of this triangle's own patch.
                const CVertex c = t.mesh == this ? tripel::ParamCentroidIn(m_params, t) : tripel::ParamCentroid(t);
                const std::int32_t su = spanU(c.x, [this](double u) { return m_owner->SpanOfU(u); });
                const std::int32_t sv = spanV(c.y, [this](double v) { return m_owner->SpanOfV(v); });
                for (int k = 0; k < 3; ++k) {
                    const std::int32_t p = t.param[k];
                    if (p >= 0 && std::size_t(p) < nParams) {
                        SSlot& e = cornerSlot(p, su, sv);
                        const CVektor n = e.Normal();
                        // The last entry holds the value `last` and an evaluated normal's entry
                        // its value: a corner whose entry is the last one keeps it either way.
                        if (reuse && e.entry == current && current >= 0) {
                            // the last entry is its own
                        } else if (entries != 0 && (n - last).SquaredLength() <= kShareDistance2) {
                            // shares the last entry
                        } else if (reuse && e.entry >= 0) {
                            last = n;
                            current = e.entry;
                        } else {
                            share(n);
                            e.entry = current;
                        }
                        if (e.zero)
                            ok = false;
                    } else {
                        share(CVektor());
                        ok = false;
                    }
                    t.normal[k] = current;
                }
            } else {
                const CVektor n = t.Normal();
                ok = share(n) ? n.SquaredLength() >= kZeroNormal2 : true;
                t.normal[0] = t.normal[1] = t.normal[2] = current;
            }
            t.visited = ok ? 1 : 0;
            for (const std::int32_t c : t.normal)
                high = c > high ? c : high;
            all = all && ok;
        }
        written = entries;
        largest = high;
        return all;
    };
    m_normals.clear();
    m_normals.shrink_to_fit();
    // With reuse an owner's mesh has about one entry per parameter point; the array grows
    // past that only for points on span borders.
    m_normals.reserve(m_owner ? std::min(count, nParams + nParams / 4) : count);
    bool allOk = assign(m_owner != nullptr);
    if (!allOk && m_owner) {
        m_normals.reserve(count);
        allOk = assign(false);
    }

    if (!allOk) {
        bool needNeighbours = true;
        if (m_owner) {
            needNeighbours = false;
            for (CTripel& t : m_triangles) {
                if (!t.active || t.visited)
                    continue;
                const CVektor own = t.Normal();
                bool zeroLeft = false;
                for (int k = 0; k < 3; ++k) {
                    const std::int32_t i = t.normal[k];
                    if (i < 0 || std::size_t(i) >= written || !IsZero(m_normals[std::size_t(i)]))
                        continue;
                    if (!IsZero(own))
                        m_normals[std::size_t(i)] = own;
                    else
                        zeroLeft = true;
                }
                t.visited = zeroLeft ? 0 : 1;
                needNeighbours = needNeighbours || zeroLeft;
            }
        }
        if (needNeighbours)
            for (CTripel& r : m_triangles) {
                if (!r.active || r.visited)
                    continue;
                bool repaired = true;
                for (int k = 0; k < 3; ++k) {
                    const std::int32_t i = r.normal[k];
                    if (i < 0 || std::size_t(i) >= written || !IsZero(m_normals[std::size_t(i)]))
                        continue;
                    bool found = false;
                    for (int s = 0; s < 3 && !found; ++s) {
                        const std::int32_t nb = r.neighbour[s];
                        if (nb < 0 || std::size_t(nb) >= m_triangles.size())
                            continue;
                        const CTripel& o = m_triangles[std::size_t(nb)];
                        for (int j = 0; j < 3 && !found; ++j) {
                            const std::int32_t oi = o.normal[j];
                            if (o.param[j] != r.param[k] || oi < 0 || std::size_t(oi) >= written)
                                continue;
                            if (!IsZero(m_normals[std::size_t(oi)])) {
                                m_normals[std::size_t(i)] = m_normals[std::size_t(oi)];
                                found = true;
                            }
                        }
                    }
                    if (!found) {
                        m_normals[std::size_t(i)] = CVektor(0.0, 0.0, 1.0);
                        repaired = false;
                    }
                }
                r.visited = repaired ? 1 : 0;
            }
    }

    // No active triangle wrote a normal: the corners of the others still name zero normals.
    if (written == 0)
        m_normals.resize(count);
    MergeEqualNormals(largest);
    Note(ETrirepEvent::NormalsComputed);
}

void CTrirep::MarkEdges()
{
    if (Has(TRIREP_EDGES_MARKED))
        return;
    EvaluatePoints();
    CalcNormals();
    const std::size_t nTri = m_triangles.size();
    const std::size_t nNormals = m_normals.size();
    const auto cornerSum = [&](const CTripel& t, int edge) {
        CVektor s;
        for (int d = 1; d <= 2; ++d) {
            const std::int32_t i = t.normal[(edge + d) % 3];
            if (i >= 0 && std::size_t(i) < nNormals)
                s += m_normals[std::size_t(i)];
        }
        return s;
    };
    // Whether the sides of t's edge j and n's edge k meet at a kink; the same answer from
    // either side.
    const auto kink = [&](const CTripel& t, int j, const CTripel& n, int k) {
        CVektor n1 = cornerSum(t, j);
        CVektor n2 = cornerSum(n, k);
        if (nNormals == 0 || n1.SquaredLength() == 0.0 || n2.SquaredLength() == 0.0) {
            n1 = t.Normal();
            n2 = n.Normal();
        }
        return IsKink(n1, n2);
    };
    const auto mark = [](CTripel& t, int j, bool separator) {
        t.edgeFlags[j] = separator ? std::uint16_t(t.edgeFlags[j] | EDGE_SEPARATOR)
                                   : std::uint16_t(t.edgeFlags[j] & ~EDGE_SEPARATOR);
    };
    // The neighbour across t's edge j that counts (-1: none) and the slot of n that points back.
    const auto linked = [&](const CTripel& t, int j, int& k) -> std::int32_t {
        const std::int32_t nb = t.neighbour[j];
        if (nb < 0 || std::size_t(nb) >= nTri || std::size_t(nb) == std::size_t(t.index))
            return -1;
        k = trilinks::SlotOf(m_triangles[std::size_t(nb)], t.index);
        return k < 0 ? -1 : nb;
    };

    // Every edge of an active triangle is marked from both sides, the later visit writing last.
    // Where each linked pair names each other in one slot only (every mesh of a surface or a
    // file), both visits give the same answer, so each triangle can mark its own edges alone,
    // side by side: the same marks. Other meshes are marked in order.
    std::vector<std::uint8_t> tangled(triblocks::Count(nTri), 0);
    triblocks::ForEachBlock(nTri, kMarkBlockNanos, [&](std::size_t begin, std::size_t end, std::size_t b) {
        for (std::size_t i = begin; i < end && !tangled[b]; ++i)
            for (int j = 0; j < 3; ++j) {
                int k = -1;
                const std::int32_t nb = linked(m_triangles[i], j, k);
                if (nb >= 0 && trilinks::SlotOf(m_triangles[i], nb) != j)
                    tangled[b] = 1;
            }
    });
    if (std::find(tangled.begin(), tangled.end(), std::uint8_t(1)) == tangled.end()) {
        triblocks::ForEachBlock(nTri, kMarkBlockNanos, [&](std::size_t begin, std::size_t end, std::size_t) {
            for (std::size_t i = begin; i < end; ++i) {
                CTripel& t = m_triangles[i];
                for (int j = 0; j < 3; ++j) {
                    if (t.neighbour[j] < 0) {
                        if (t.active)
                            t.edgeFlags[j] |= EDGE_PARFACE;
                        continue;
                    }
                    int k = -1;
                    const std::int32_t nb = linked(t, j, k);
                    if (nb < 0)
                        continue;
                    const CTripel& n = m_triangles[std::size_t(nb)];
                    if (t.active || n.active)
                        mark(t, j, kink(t, j, n, k));
                }
            }
        });
        Note(ETrirepEvent::EdgesMarked);
        return;
    }
    for (CTripel& t : m_triangles) {
        if (!t.active)
            continue;
        for (int j = 0; j < 3; ++j) {
            if (t.neighbour[j] < 0) {
                t.edgeFlags[j] |= EDGE_PARFACE;
                continue;
            }
            int k = -1;
            const std::int32_t nb = linked(t, j, k);
            if (nb < 0)
                continue; // a neighbour that does not point back is absent
            CTripel& n = m_triangles[std::size_t(nb)];
            const bool separator = kink(t, j, n, k);
            mark(t, j, separator);
            mark(n, k, separator);
        }
    }
    Note(ETrirepEvent::EdgesMarked);
}
