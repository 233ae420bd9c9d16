#include "geometry/core/IntersectionSweep.h"

#include "foundation/Timers.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/PointSearch.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexMatrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace {

// Envelope points closer than this to their predecessor are dropped.
constexpr double kEnvelopeStep = tol::kJoinGap;
// How far right and left of the sweep line a segment is probed for its place.
constexpr double kProbe = tol::kNoLength;

// Processing rank at one point: crossings, touchings, right ends, left ends.
int KindRank(std::uint32_t kind)
{
    switch (kind) {
    case SweepEvent::kCrossing: return 0;
    case SweepEvent::kTouching: return 1;
    case SweepEvent::kRightEnd: return 2;
    default: return 3;
    }
}

// -1, 0 or 1 as a comes before, with or after b in the event order of one coordinate: numbers
// ascending, then the values that are no number, all alike.
int CompareCoordinate(double a, double b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    const bool noA = std::isnan(a);
    return noA == std::isnan(b) ? 0 : (noA ? 1 : -1);
}

// What tells apart two events of one kind and first segment at one point.
std::int32_t Tail(const SweepEvent& e)
{
    switch (e.kind) {
    case SweepEvent::kCrossing: return e.second;
    case SweepEvent::kTouching: return e.point;
    default: return 0;
    }
}

double DistanceXY(const CVertex& a, const CVertex& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Puts the records into the order of the keys' positions (second), with one move each.
template <class T, class Key>
void Permute(std::vector<T>& records, const std::vector<std::pair<Key, std::uint32_t>>& order)
{
    std::vector<T> sorted;
    sorted.reserve(records.size());
    for (const auto& k : order)
        sorted.push_back(std::move(records[k.second]));
    records.swap(sorted);
}

// Sorts (key, position) pairs, the positions ascending on entry, into the order std::sort gives
// them: a stable radix sort of the keys, 11 bits a pass, over the bits the largest key uses.
// The high and low halves of a key are packed next to each other first (the high half shifted
// by the bits the largest low half uses), which keeps their order and saves passes over the
// zeros between them.
void SortSegmentKeys(std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys)
{
    constexpr unsigned kDigit = 11;
    constexpr std::size_t kRadix = std::size_t(1) << kDigit;
    std::uint64_t lowMax = 0;
    for (const auto& k : keys)
        lowMax = std::max(lowMax, k.first & 0xffffffffu);
    const auto lowBits = static_cast<unsigned>(std::bit_width(lowMax));
    std::uint64_t packedMax = 0;
    for (auto& k : keys) {
        k.first = (k.first >> 32) << lowBits | (k.first & 0xffffffffu);
        packedMax = std::max(packedMax, k.first);
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> other(keys.size());
    // The counts of every pass's digits in one read of the keys.
    const auto bits = static_cast<unsigned>(std::bit_width(packedMax));
    const unsigned passes = (bits + kDigit - 1) / kDigit;
    std::vector<std::size_t> counts(std::size_t(passes) * kRadix, 0);
    for (const auto& k : keys)
        for (unsigned d = 0; d < passes; ++d)
            ++counts[d * kRadix + ((k.first >> (d * kDigit)) & (kRadix - 1))];
    for (unsigned d = 0; d < passes; ++d) {
        const unsigned shift = d * kDigit;
        const std::span<std::size_t> count(counts.data() + std::size_t(d) * kRadix, kRadix);
        std::size_t at = 0;
        for (std::size_t& c : count)
            at += std::exchange(c, at);
        for (const auto& k : keys)
            other[count[(k.first >> shift) & (kRadix - 1)]++] = k;
        keys.swap(other);
    }
    for (auto& k : keys)
        k.first = (k.first >> lowBits) << 32 | (k.first & ((std::uint64_t(1) << lowBits) - 1));
}

void AppendEnvelopePoint(std::vector<CVertex>& envelope, const CVertex& p)
{
    // A coordinate difference beyond the step puts the point beyond it: the distance is
    // only worked out for points that may be within it.
    const auto within = [&p](const CVertex& q) {
        return std::abs(p.x - q.x) <= kEnvelopeStep && std::abs(p.y - q.y) <= kEnvelopeStep &&
               DistanceXY(p, q) <= kEnvelopeStep;
    };
    const std::size_t n = envelope.size();
    if (n >= 1 && within(envelope[n - 1]))
        return;
    if (n >= 2 && within(envelope[n - 2])) {
        envelope.pop_back();
        return;
    }
    envelope.push_back(p);
}

} // namespace

bool CompareSweepEvents(const SweepEvent& a, const SweepEvent& b)
{
    if (const int byX = CompareCoordinate(a.x, b.x); byX != 0)
        return byX > 0;
    if (const int byY = CompareCoordinate(a.y, b.y); byY != 0)
        return byY > 0;
    const int ra = KindRank(a.kind);
    const int rb = KindRank(b.kind);
    if (ra != rb)
        return ra > rb;
    if (a.first != b.first)
        return a.first > b.first;
    if (a.z != b.z)
        return a.z > b.z;
    return Tail(a) > Tail(b);
}

void SweepSegment::Orient(const CVertexArray& points)
{
    CVertex l = points[left];
    CVertex r = points[right];
    kind = l.y == r.y ? kHorizontal : (l.x == r.x ? kVertical : kGeneral);
    swapped = 0;
    if (l.x > r.x || (l.x == r.x && r.y <= l.y)) {
        std::swap(left, right);
        std::swap(l, r);
        swapped = 1;
    }
    switch (kind) {
    case kHorizontal: slope = 0.0; break;
    case kVertical: slope = 1.0; break;
    default: slope = (r.y - l.y) / std::hypot(r.x - l.x, r.y - l.y); break;
    }
}

void SweepSegment::KeepOrientation(const CVertexArray& points)
{
    const CVertex& l = points[left];
    const CVertex& r = points[right];
    if (l.x > r.x || (l.x == r.x && r.y <= l.y))
        Orient(points);
    else
        swapped = 0;
}

double SweepSegment::YAt(const CVertexArray& points, double x) const
{
    const CVertex& a = points[lineFirst];
    const CVertex& b = points[lineSecond];
    if (kind == kHorizontal || a.x == b.x)
        return a.y;
    return a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
}

CIntersectionSweep::CIntersectionSweep() : m_active(ActiveOrder{this}) {}

CIntersectionSweep::~CIntersectionSweep() = default;

void CIntersectionSweep::Destroy()
{
    m_oriented = false;
    m_points = CVertexArray();
    std::vector<SweepSegment>().swap(m_segments);
    m_queue.clear();
    std::vector<EndEvent>().swap(m_ends);
    ResetActive();
    std::vector<std::int32_t>().swap(m_slotSegment);
    std::vector<ActiveList::iterator>().swap(m_segmentNode);
    std::vector<CVertex>().swap(m_lower);
    std::vector<CVertex>().swap(m_upper);
    PointKeyList().swap(m_keys);
    m_x = m_y = 0.0;
    m_current = -1;
    m_pointsAtStart = 0;
}

void CIntersectionSweep::Init(const CVertexMatrix& matrix, RowTags& rowTags)
{
    Destroy();
    try {
        const std::vector<CVertexArray>& rows = matrix.Rows();
        std::vector<std::uint32_t> tags(rows.size(), kDefaultTag);
        std::size_t row = 0;
        for (const auto& [count, tag] : rowTags)
            for (std::int32_t k = 0; k < count && row < tags.size(); ++k)
                tags[row++] = tag;
        rowTags.clear();

        std::size_t total = 0;
        for (const CVertexArray& r : rows)
            total += static_cast<std::size_t>(r.GetSize());
        m_points.Points().reserve(total);
        for (const CVertexArray& r : rows)
            m_points.Points().insert(m_points.Points().end(), r.begin(), r.end());
        m_points.SnapCoordinates(tol::kConfusion);

        std::size_t segments = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (tags[i] != kSkipTag && rows[i].GetSize() > 1)
                segments += static_cast<std::size_t>(rows[i].GetSize()) - 1;
        m_segments.reserve(segments);
        std::int32_t first = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto n = static_cast<std::int32_t>(rows[i].GetSize());
            if (tags[i] != kSkipTag)
                for (std::int32_t k = first; k + 1 < first + n; ++k) {
                    SweepSegment seg;
                    seg.lineFirst = seg.left = k;
                    seg.lineSecond = seg.right = k + 1;
                    seg.tag = tags[i];
                    m_segments.push_back(seg);
                }
            first += n;
        }
    } catch (...) {
        Destroy();
        throw;
    }
}

void CIntersectionSweep::Prepare(bool clustered)
{
    // merged[p]: point p took in others, so the segments at it may have new end coordinates.
    std::vector<std::uint8_t> merged;
    std::vector<std::int32_t> rep;
    if (!clustered)
        ExtendKeysByDistanceToRef(m_points.Points(), m_keys);
    if (!clustered && WeldPoints(m_points.Points(), m_keys, rep, tol::kConfusion) > 0) {
        std::vector<std::int32_t> absorbed;
        for (std::size_t i = 0; i < rep.size(); ++i)
            if (rep[i] != static_cast<std::int32_t>(i))
                absorbed.push_back(static_cast<std::int32_t>(i));
        // The key list loses the absorbed points; the others keep their order, as the
        // compaction keeps the order of their indices.
        std::erase_if(m_keys, [&rep](const auto& k) { return rep[static_cast<std::size_t>(k.second)] != k.second; });
        m_points.CompactToRepresentatives(rep);
        for (auto& k : m_keys)
            k.second = rep[static_cast<std::size_t>(k.second)];
        merged.assign(static_cast<std::size_t>(m_points.GetSize()), 0);
        for (const std::int32_t i : absorbed)
            merged[static_cast<std::size_t>(rep[static_cast<std::size_t>(i)])] = 1;
        auto remap = [&](std::int32_t& i) {
            if (i < 0 || static_cast<std::size_t>(i) >= rep.size())
                AfxThrowInvalidArgException();
            i = rep[static_cast<std::size_t>(i)];
        };
        for (SweepSegment& s : m_segments) {
            remap(s.lineFirst);
            remap(s.lineSecond);
            remap(s.left);
            remap(s.right);
        }
    }
    for (SweepSegment& s : m_segments)
        s.removal = s.left == s.right ? 1u : 0u;
    std::erase_if(m_segments, [](const SweepSegment& s) { return s.removal != 0; });
    SortAndMergeSegments();
    const auto moved = [&merged](std::int32_t p) { return !merged.empty() && merged[static_cast<std::size_t>(p)] != 0; };
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        SweepSegment& seg = m_segments[i];
        seg.id = static_cast<std::int32_t>(i);
        // Oriented before and its ends where they were: only the exchange of the ends is
        // still to be decided; kind and slope stay.
        if (m_oriented && !moved(seg.left) && !moved(seg.right))
            seg.KeepOrientation(m_points);
        else
            seg.Orient(m_points);
    }
    m_oriented = true;
}

void CIntersectionSweep::SortAndMergeSegments()
{
    // Stable by (left, right): keys with the position as the last tie-break sorted, then the
    // records moved once into their places (the records are large, the keys small).
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(m_segments.size());
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const SweepSegment& g = m_segments[i];
        keys[i] = {std::uint64_t(std::uint32_t(g.left)) << 32 | std::uint32_t(g.right), std::uint32_t(i)};
    }
    // Segments from Init, and those of a second preparation, are mostly in order already.
    if (!std::is_sorted(keys.begin(), keys.end())) {
        SortSegmentKeys(keys);
        Permute(m_segments, keys);
    }
    std::size_t to = 0;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        if (to > 0 && m_segments[to - 1].left == m_segments[i].left && m_segments[to - 1].right == m_segments[i].right)
            m_segments[to - 1].tag |= m_segments[i].tag;
        else if (to++ != i)
            m_segments[to - 1] = m_segments[i];
    }
    m_segments.resize(to);
}

void CIntersectionSweep::BuildEvents()
{
    m_queue.clear();
    m_ends.clear();
    // The end events counted into buckets by x, a bucket's events then ordered by
    // CompareSweepEvents: the bucket is a floor of (x - lowest x) times a scale, which never
    // decreases as x grows, so bucket order and the order within buckets give the total order.
    // About four events a bucket; x that is no number goes first (taken last), its events in
    // the event order as well.
    // The codes hold twice the segment id; ids are positions after Prepare.
    if (m_segments.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        AfxThrowInvalidArgException();
    const std::size_t n = 2 * m_segments.size();
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    // The range of all points (read in order), which holds every end: any range that does
    // gives the same order.
    for (const CVertex& p : m_points) {
        if (std::isfinite(p.x)) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
    }
    const std::size_t buckets = n / 4 + 1;
    const std::size_t noNumber = buckets; // the bucket of x that is no number
    const double scale = hi > lo && std::isfinite(hi - lo) ? double(buckets - 1) / (hi - lo) : 0.0;
    const auto bucketOf = [&](double x) -> std::size_t {
        if (std::isnan(x))
            return noNumber;
        if (!(x > lo))
            return 0;
        if (!(x < hi))
            return buckets - 1;
        return std::min(buckets - 1, static_cast<std::size_t>((x - lo) * scale));
    };
    // starts[b]: where bucket b begins, the last bucket first; the buckets of no number before it.
    std::vector<std::uint32_t> bucket(n);
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const SweepSegment& s = m_segments[i];
        bucket[2 * i] = static_cast<std::uint32_t>(bucketOf(m_points[s.left].x));
        bucket[2 * i + 1] = static_cast<std::uint32_t>(bucketOf(m_points[s.right].x));
        ++starts[bucket[2 * i]];
        ++starts[bucket[2 * i + 1]];
    }
    std::size_t next = starts[noNumber];
    starts[noNumber] = 0;
    for (std::size_t b = buckets; b-- > 0;) {
        const std::size_t count = starts[b];
        starts[b] = next;
        next += count;
    }
    std::vector<std::size_t> fill(starts);
    m_ends.resize(n);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const SweepSegment& s = m_segments[i];
        const CVertex& l = m_points[s.left];
        const CVertex& r = m_points[s.right];
        const auto code = 2 * static_cast<std::uint32_t>(s.id);
        m_ends[fill[bucket[2 * i]]++] = {l.x, l.y, code, s.left};
        m_ends[fill[bucket[2 * i + 1]]++] = {r.x, r.y, code + 1, s.right};
    }
    // CompareSweepEvents on end events: a segment has one event of each kind, so x, y, kind
    // (right ends before left ends) and segment decide; z never does.
    const auto after = [](const EndEvent& a, const EndEvent& b) {
        if (const int byX = CompareCoordinate(a.x, b.x); byX != 0)
            return byX > 0;
        if (const int byY = CompareCoordinate(a.y, b.y); byY != 0)
            return byY > 0;
        if ((a.code & 1) != (b.code & 1))
            return (a.code & 1) == 0;
        return a.code > b.code;
    };
    // Most buckets hold a few events: those are put in order by insertion, in place.
    constexpr std::size_t kFewEvents = 16;
    for (std::size_t b = 0; b <= noNumber; ++b) {
        const std::size_t count = fill[b] - starts[b];
        EndEvent* const first = m_ends.data() + starts[b];
        if (count > kFewEvents) {
            std::sort(first, first + count, after);
            continue;
        }
        for (std::size_t i = 1; i < count; ++i) {
            const EndEvent e = first[i];
            std::size_t j = i;
            for (; j > 0 && after(e, first[j - 1]); --j)
                first[j] = first[j - 1];
            first[j] = e;
        }
    }
}

SweepEvent CIntersectionSweep::EndAt(const EndEvent& e) const
{
    return {static_cast<std::int32_t>(e.code / 2), -1, e.point, (e.code & 1) != 0 ? SweepEvent::kRightEnd : SweepEvent::kLeftEnd,
            e.x, e.y, m_points[e.point].z};
}

double CIntersectionSweep::ActiveValue(const SweepSegment& seg) const
{
    if (seg.kind == SweepSegment::kVertical)
        return m_y + tol::kConfusion;
    if (seg.kind == SweepSegment::kHorizontal)
        return m_points[seg.left].y;
    const double xm = m_x - kProbe;
    const double xp = m_x + kProbe;
    if (m_points[seg.left].x > xm)
        return seg.YAt(m_points, xp);
    if (m_points[seg.right].x < xp)
        return seg.YAt(m_points, xm);
    const double below = seg.YAt(m_points, xm);
    return below > m_y + tol::kConfusion ? below : seg.YAt(m_points, xp);
}

bool CIntersectionSweep::IsBelow(std::int32_t p, std::int32_t s) const
{
    if (p == s)
        return false;
    const SweepSegment& a = m_segments[static_cast<std::size_t>(p)];
    const SweepSegment& b = m_segments[static_cast<std::size_t>(s)];
    auto byRightEnd = [&] {
        const double ra = m_points[a.right].x;
        const double rb = m_points[b.right].x;
        return ra == rb ? a.id < b.id : ra < rb;
    };
    if (a.left == b.left && a.left == m_current) {
        if (a.slope != b.slope)
            return a.slope < b.slope;
        return byRightEnd();
    }
    const double va = p == m_inserting ? m_insertingValue : ActiveValue(a);
    const double vb = s == m_inserting ? m_insertingValue : ActiveValue(b);
    if (va != vb)
        return va < vb;
    if (a.slope != b.slope)
        return a.right == b.right ? a.slope > b.slope : a.slope < b.slope;
    return byRightEnd();
}

bool CIntersectionSweep::ActiveOrder::operator()(std::int32_t a, std::int32_t b) const
{
    return sweep->IsBelow(sweep->m_slotSegment[static_cast<std::size_t>(a)],
                          sweep->m_slotSegment[static_cast<std::size_t>(b)]);
}

void CIntersectionSweep::ResetActive()
{
    m_active.clear();
    std::fill(m_segmentNode.begin(), m_segmentNode.end(), m_active.end());
}

void CIntersectionSweep::InsertActive(std::int32_t id)
{
    const auto i = static_cast<std::size_t>(id);
    m_slotSegment[i] = id;
    // The new segment's value at the sweep point is the same in every comparison of the
    // insertion: taken once.
    m_inserting = id;
    m_insertingValue = ActiveValue(m_segments[i]);
    try {
        m_segmentNode[i] = m_active.insert(id);
    } catch (...) {
        m_inserting = -1;
        throw;
    }
    m_inserting = -1;
}

void CIntersectionSweep::RemoveActive(std::int32_t id)
{
    auto& node = m_segmentNode[static_cast<std::size_t>(id)];
    if (node == m_active.end())
        return;
    m_active.erase(node);
    node = m_active.end();
}

bool CIntersectionSweep::IsInList(std::int32_t id) const
{
    return id >= 0 && static_cast<std::size_t>(id) < m_segmentNode.size() &&
           m_segmentNode[static_cast<std::size_t>(id)] != m_active.end();
}

std::int32_t CIntersectionSweep::Below(std::int32_t id) const
{
    const auto node = m_segmentNode[static_cast<std::size_t>(id)];
    return node == m_active.begin() ? -1 : m_slotSegment[static_cast<std::size_t>(*std::prev(node))];
}

std::int32_t CIntersectionSweep::Above(std::int32_t id) const
{
    const auto next = std::next(m_segmentNode[static_cast<std::size_t>(id)]);
    return next == m_active.end() ? -1 : m_slotSegment[static_cast<std::size_t>(*next)];
}

SweepEvent CIntersectionSweep::MakeEvent(std::int32_t a, std::int32_t b, const CVertex& p) const
{
    const SweepSegment& sa = m_segments[static_cast<std::size_t>(a)];
    const SweepSegment& sb = m_segments[static_cast<std::size_t>(b)];
    for (const std::int32_t end : {sa.left, sa.right})
        if (m_points[end] == p)
            return {b, a, end, SweepEvent::kTouching, p.x, p.y, p.z};
    for (const std::int32_t end : {sb.left, sb.right})
        if (m_points[end] == p)
            return {a, b, end, SweepEvent::kTouching, p.x, p.y, p.z};
    return {a, b, -1, SweepEvent::kCrossing, p.x, p.y, p.z};
}

void CIntersectionSweep::CheckPair(std::int32_t a, std::int32_t b)
{
    if (a < 0 || b < 0)
        return;
    const SweepSegment& sa = m_segments[static_cast<std::size_t>(a)];
    const SweepSegment& sb = m_segments[static_cast<std::size_t>(b)];
    if (sa.left == sb.left || sa.left == sb.right || sa.right == sb.left || sa.right == sb.right)
        return;
    const CVertex& A = m_points[sa.left];
    const CVertex& B = m_points[sa.right];
    const CVertex& C = m_points[sb.left];
    const CVertex& D = m_points[sb.right];
    SweepEvent e;
    const SSegmentContact contact = SegmentContact2D(A, B, C, D);
    if (contact.touch != nullptr) {
        e = MakeEvent(a, b, *contact.touch);
    } else {
        if (!contact.cross)
            return;
        CVertex x;
        if (!IntersectLines2D(m_points[sa.lineFirst], m_points[sa.lineSecond], m_points[sb.lineFirst],
                              m_points[sb.lineSecond], x))
            return;
        e = MakeEvent(a, b, x);
    }
    if (e.x > m_x || (e.x == m_x && e.y >= m_y))
        QueueEvent(e);
}

bool CIntersectionSweep::QueueEvent(SweepEvent e)
{
    if (m_queue.contains(e))
        return false;
    if (e.kind == SweepEvent::kCrossing) {
        SweepEvent reversed = e;
        std::swap(reversed.first, reversed.second);
        if (m_queue.contains(reversed))
            return false;
        e.point = static_cast<std::int32_t>(m_points.Add({e.x, e.y, e.z}));
    }
    m_queue.insert(e);
    return true;
}

void CIntersectionSweep::SplitSegment(std::int32_t id, std::int32_t at)
{
    SweepSegment& seg = m_segments[static_cast<std::size_t>(id)];
    SweepSegment swept = seg;
    swept.right = at;
    swept.id = static_cast<std::int32_t>(m_segments.size());
    swept.active = 0;
    seg.left = at;
    // Oriented before the append: the reference into the records dies with a reallocation.
    seg.Orient(m_points);
    swept.Orient(m_points);
    m_segments.push_back(swept);
    m_slotSegment.push_back(-1);
    m_segmentNode.push_back(m_active.end());
}

void CIntersectionSweep::SplitAtEvent(const SweepEvent& e)
{
    switch (e.kind) {
    case SweepEvent::kLeftEnd: m_segments.at(static_cast<std::size_t>(e.first)).active = 1; break;
    case SweepEvent::kRightEnd: m_segments.at(static_cast<std::size_t>(e.first)).active = 0; break;
    case SweepEvent::kCrossing:
        static_cast<void>(m_points[e.point]); // a bad index is refused before anything changes
        SplitSegment(e.first, e.point);
        SplitSegment(e.second, e.point);
        break;
    case SweepEvent::kTouching: {
        const SweepSegment& seg = m_segments.at(static_cast<std::size_t>(e.first));
        static_cast<void>(m_points[e.point]);
        if (e.point != seg.left && e.point != seg.right)
            SplitSegment(e.first, e.point);
        break;
    }
    default: break;
    }
}

void CIntersectionSweep::SetCurrent(const SweepEvent& e)
{
    m_current = e.point;
    m_x = e.x;
    m_y = e.y;
}

bool CIntersectionSweep::HasEvents() const
{
    return !m_ends.empty() || !m_queue.empty();
}

SweepEvent CIntersectionSweep::TakeEvent()
{
    const SweepEvent end = m_ends.empty() ? SweepEvent() : EndAt(m_ends.back());
    const bool fromEnds = m_queue.empty() || (!m_ends.empty() && CompareSweepEvents(*m_queue.begin(), end));
    const SweepEvent e = fromEnds ? end : *m_queue.begin();
    SplitAtEvent(e);
    if (fromEnds)
        m_ends.pop_back();
    else
        m_queue.erase(m_queue.begin());
    return e;
}

int CIntersectionSweep::AllIntersection()
{
    const CTimerScope timer(u"AllIntersection");
    try {
        Prepare();
        BuildEvents();
        ResetActive();
        m_slotSegment.assign(m_segments.size(), -1);
        m_segmentNode.assign(m_segments.size(), m_active.end());
        m_current = -1;
        m_pointsAtStart = static_cast<std::int32_t>(m_points.GetSize());

        while (HasEvents()) {
            const SweepEvent e = TakeEvent();
            switch (e.kind) {
            case SweepEvent::kLeftEnd:
                SetCurrent(e);
                InsertActive(e.first);
                CheckPair(e.first, Above(e.first));
                CheckPair(Below(e.first), e.first);
                break;
            case SweepEvent::kRightEnd:
                if (IsInList(e.first)) {
                    CheckPair(Below(e.first), Above(e.first));
                    RemoveActive(e.first);
                }
                break;
            case SweepEvent::kCrossing: {
                const std::int32_t d = e.first;
                const std::int32_t f = e.second;
                if (IsInList(d) && IsInList(f)) {
                    auto& nd = m_segmentNode[static_cast<std::size_t>(d)];
                    auto& nf = m_segmentNode[static_cast<std::size_t>(f)];
                    std::swap(nd, nf);
                    m_slotSegment[static_cast<std::size_t>(*nd)] = d;
                    m_slotSegment[static_cast<std::size_t>(*nf)] = f;
                }
                SetCurrent(e);
                if (IsInList(d))
                    CheckPair(d, Above(d));
                if (IsInList(f))
                    CheckPair(Below(f), f);
                break;
            }
            case SweepEvent::kTouching:
                if (IsInList(e.first)) {
                    CheckPair(Below(e.first), e.first);
                    CheckPair(e.first, Above(e.first));
                }
                break;
            default: break;
            }
        }
        ResetActive();
        Prepare();
        return static_cast<int>(m_points.GetSize()) - m_pointsAtStart;
    } catch (...) {
        Destroy();
        throw;
    }
}

void CIntersectionSweep::RecordEnvelope(EnvelopeSource& lowerFrom, EnvelopeSource& upperFrom)
{
    auto pointOf = [&](std::int32_t id) {
        if (id < 0)
            return CVertex(m_x, 0.0, 0.0);
        const SweepSegment& s = m_segments[static_cast<std::size_t>(id)];
        const CVertex& l = m_points[s.left];
        const CVertex& r = m_points[s.right];
        const double y = l.y == r.y || l.x == r.x ? l.y : l.y + (m_x - l.x) * (r.y - l.y) / (r.x - l.x);
        return CVertex(m_x, y, l.z);
    };
    // A point taken again from the segment and x of the last one appended changes nothing: it
    // lies within the step of the envelope's end however that append went (kept, dropped, or
    // the end taken back). Only a point that is not finite could be unequal to itself.
    auto record = [&](std::vector<CVertex>& envelope, EnvelopeSource& from, std::int32_t id) {
        if (from.finite && from.segment == id && from.x == m_x)
            return;
        const CVertex p = pointOf(id);
        AppendEnvelopePoint(envelope, p);
        from = {id, m_x, std::isfinite(p.x) && std::isfinite(p.y)};
    };
    const std::int32_t lower = m_active.empty() ? -1 : m_slotSegment[static_cast<std::size_t>(*m_active.begin())];
    const std::int32_t upper = m_active.empty() ? -1 : m_slotSegment[static_cast<std::size_t>(*m_active.rbegin())];
    record(m_lower, lowerFrom, lower);
    record(m_upper, upperFrom, upper);
}

void CIntersectionSweep::ComputeEnvelopes()
{
    try {
        m_lower.clear();
        m_upper.clear();
        AllIntersection();
        // AllIntersection ended with a clustering: its representatives lie no closer than the
        // tolerance to each other (any closer pair was a candidate of it and one of its ends
        // was merged), so clustering them again would merge nothing.
        Prepare(true);
        BuildEvents();
        ResetActive();
        m_slotSegment.assign(m_segments.size(), -1);
        m_segmentNode.assign(m_segments.size(), m_active.end());
        m_current = -1;
        EnvelopeSource lowerFrom;
        EnvelopeSource upperFrom;
        while (HasEvents()) {
            const SweepEvent e = TakeEvent();
            if (m_segments[static_cast<std::size_t>(e.first)].kind == SweepSegment::kVertical)
                continue;
            SetCurrent(e);
            RecordEnvelope(lowerFrom, upperFrom);
            if (e.kind == SweepEvent::kLeftEnd)
                InsertActive(e.first);
            else if (e.kind == SweepEvent::kRightEnd)
                RemoveActive(e.first);
            RecordEnvelope(lowerFrom, upperFrom);
        }
        ResetActive();
    } catch (...) {
        Destroy();
        throw;
    }
}
