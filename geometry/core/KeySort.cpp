#include "geometry/core/KeySort.h"
#include "platform/IndexBlocks.h"
#include "platform/LargeArrays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using SEntry = std::pair<double, std::int32_t>;

// The room a sort moves its entries through, as long as the list: tens of MB for the points of
// a large mesh, from the large-array pool so that the next sort of that length finds it
// instead of taking every page afresh from the system.
template <class T>
using Room = std::vector<T, platform::LargeArrayAllocator<T>>;

// Below this many entries comparison sorting is faster than the six counting passes, and
// below the other than the passes through buckets.
constexpr std::size_t kRadixMinimum = 1024;
constexpr std::size_t kBucketMinimum = 64;
constexpr int kDigitBits = 11;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr std::size_t kBuckets = std::size_t(1) << kDigitBits;

// An unsigned pattern in the keys' order: negative keys have every bit flipped, the others
// only the sign; -0.0 counts as 0.0 and every key that is no number as the largest pattern.
std::uint64_t Ordered(double key)
{
    if (std::isnan(key))
        return ~std::uint64_t(0);
    key += 0.0; // -0.0 + 0.0 is +0.0
    std::uint64_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
}

std::size_t Digit(std::uint64_t pattern, int d)
{
    return std::size_t(pattern >> (d * kDigitBits)) & (kBuckets - 1);
}

// Long lists are sorted in fixed blocks of entries side by side (platform::ParallelFor): each
// pass counts the digits of every block, places each block's entries after those of smaller
// digits and, within a digit, after those of the blocks before, and moves the blocks at the
// same time. The blocks depend on the length alone, so the order is the serial one.
constexpr std::size_t kParallelMinimum = 2 * indexblocks::kBlock;
constexpr std::int64_t kNanosPerBlockPass = 150'000; // one pass over a block, roughly

using SCounts = std::array<std::uint32_t, kBuckets>;

void SortSerially(std::span<SEntry> keys)
{
    const std::size_t n = keys.size();
    // All digit counts in one pass; a digit every key shares needs no pass.
    std::vector<SCounts> counts(kDigits);
    for (auto& c : counts)
        c.fill(0);
    for (const SEntry& e : keys) {
        const std::uint64_t p = Ordered(e.first);
        for (int d = 0; d < kDigits; ++d)
            ++counts[std::size_t(d)][Digit(p, d)];
    }
    Room<SEntry> buffer(n);
    std::span<SEntry> from = keys;
    std::span<SEntry> to(buffer);
    for (int d = 0; d < kDigits; ++d) {
        auto& c = counts[std::size_t(d)];
        if (std::find(c.begin(), c.end(), std::uint32_t(n)) != c.end())
            continue;
        std::uint32_t start = 0;
        for (std::uint32_t& k : c) {
            const std::uint32_t here = k;
            k = start;
            start += here;
        }
        for (const SEntry& e : from)
            to[c[Digit(Ordered(e.first), d)]++] = e;
        std::swap(from, to);
    }
    if (from.data() != keys.data())
        std::copy(from.begin(), from.end(), keys.begin());
}

template <class Body>
void ForEachKeyBlock(std::size_t n, Body&& body)
{
    indexblocks::ForEachBlock(n, kNanosPerBlockPass, body);
}

void SortInBlocks(std::span<SEntry> keys)
{
    const std::size_t n = keys.size();
    const std::size_t blocks = indexblocks::Count(n);
    // The counts of every digit per block: which digits all keys share, and the first pass's
    // places. Later passes count their digit afresh (the blocks hold other entries by then).
    std::vector<SCounts> counts(blocks * kDigits);
    ForEachKeyBlock(n, [&](std::size_t begin, std::size_t end, std::size_t b) {
        SCounts* c = &counts[b * kDigits];
        for (int d = 0; d < kDigits; ++d)
            c[d].fill(0);
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint64_t p = Ordered(keys[i].first);
            for (int d = 0; d < kDigits; ++d)
                ++c[d][Digit(p, d)];
        }
    });
    std::vector<SCounts> place(blocks);
    Room<SEntry> buffer(n);
    std::span<SEntry> from = keys;
    std::span<SEntry> to(buffer);
    bool first = true;
    for (int d = 0; d < kDigits; ++d) {
        bool shared = false;
        for (std::size_t k = 0; k < kBuckets && !shared; ++k) {
            std::uint64_t total = 0;
            for (std::size_t b = 0; b < blocks; ++b)
                total += counts[b * kDigits + std::size_t(d)][k];
            shared = total == n;
        }
        if (shared)
            continue;
        if (!first)
            ForEachKeyBlock(n, [&](std::size_t begin, std::size_t end, std::size_t b) {
                SCounts& c = counts[b * kDigits + std::size_t(d)];
                c.fill(0);
                for (std::size_t i = begin; i < end; ++i)
                    ++c[Digit(Ordered(from[i].first), d)];
            });
        first = false;
        std::uint32_t start = 0;
        for (std::size_t k = 0; k < kBuckets; ++k)
            for (std::size_t b = 0; b < blocks; ++b) {
                place[b][k] = start;
                start += counts[b * kDigits + std::size_t(d)][k];
            }
        ForEachKeyBlock(n, [&](std::size_t begin, std::size_t end, std::size_t b) {
            SCounts& at = place[b];
            for (std::size_t i = begin; i < end; ++i)
                to[at[Digit(Ordered(from[i].first), d)]++] = from[i];
        });
        std::swap(from, to);
    }
    if (from.data() != keys.data())
        ForEachKeyBlock(n, [&](std::size_t begin, std::size_t end, std::size_t) {
            std::copy(from.begin() + std::ptrdiff_t(begin), from.begin() + std::ptrdiff_t(end),
                      keys.begin() + std::ptrdiff_t(begin));
        });
}

// A list whose finite keys span a range of doubles goes first into buckets of equal width
// along that range (a bucket's keys all lie below the next bucket's; keys that are no number
// in a last bucket), each block's entries after those of the blocks before: one pass to count
// and one to move, in fixed blocks side by side. The buckets are then sorted on their own, by
// key and then by the place each entry had (the order the list gave equal keys), also side by
// side: few entries each, held in cache. A list with an infinite key, of one key, or whose
// keys crowd into one bucket (many ties) takes the radix passes instead.
struct SPlaced {
    double key;
    std::int32_t index;
    std::uint32_t place;
};
constexpr std::size_t kEntriesPerBucket = 16;
constexpr std::size_t kMostBuckets = std::size_t(1) << 18;
constexpr std::size_t kBucketsPerTask = 1024;
constexpr std::int64_t kNanosPerBucketTask = 200'000;
// A list with a bucket larger than this takes the radix passes.
constexpr std::uint32_t kLargestBucket = 4096;
// Buckets this small are sorted by insertion.
constexpr std::size_t kInsertionSort = 32;
// The blocks of the counting and moving passes: a fixed number of them (each keeps a count per
// bucket), none shorter than a block of IndexBlocks.h.
constexpr std::size_t kMostMoveBlocks = 16;

bool Before(const SPlaced& x, const SPlaced& y)
{
    return x.key < y.key || (!(y.key < x.key) && x.place < y.place);
}

void SortBucket(SPlaced* b, SPlaced* e)
{
    if (std::size_t(e - b) > kInsertionSort) {
        std::sort(b, e, Before);
        return;
    }
    for (SPlaced* p = b + 1; p < e; ++p) {
        const SPlaced v = *p;
        SPlaced* q = p;
        for (; q != b && Before(v, q[-1]); --q)
            *q = q[-1];
        *q = v;
    }
}

// body(begin, end, block) for each of `blocks` blocks of [0, n) of equal length (the last
// shorter), side by side.
template <class Body>
void ForEachMoveBlock(std::size_t n, std::size_t blocks, Body&& body)
{
    const std::size_t length = (n + blocks - 1) / blocks;
    platform::ParallelFor(std::int64_t(blocks), platform::ParallelSchedule::kDynamic,
                          platform::ParallelCost{kNanosPerBlockPass * std::int64_t(length / indexblocks::kBlock + 1)},
                          [&](std::int64_t b, int) {
                              const std::size_t begin = std::min(n, std::size_t(b) * length);
                              body(begin, std::min(n, begin + length), std::size_t(b));
                          });
}

// The smallest and largest key, per block side by side (inBlocks(body) runs body(begin, end,
// block) over `blocks` blocks) and then in block order. NaN keys are passed over when skipNaN;
// any other key that is not a finite number makes the answer false.
template <class InBlocks>
bool KeyRange(std::span<const SEntry> keys, std::size_t blocks, bool skipNaN, InBlocks&& inBlocks, double& lo,
              double& hi)
{
    std::vector<double> ranges(2 * blocks);
    std::vector<char> refused(blocks, 0);
    inBlocks([&](std::size_t begin, std::size_t end, std::size_t b) {
        double l = std::numeric_limits<double>::max(), h = std::numeric_limits<double>::lowest();
        for (std::size_t i = begin; i < end; ++i) {
            const double k = keys[i].first;
            if (skipNaN && std::isnan(k))
                continue;
            if (!std::isfinite(k))
                refused[b] = 1;
            l = std::min(l, k);
            h = std::max(h, k);
        }
        ranges[2 * b] = l;
        ranges[2 * b + 1] = h;
    });
    lo = std::numeric_limits<double>::max();
    hi = std::numeric_limits<double>::lowest();
    for (std::size_t b = 0; b < blocks; ++b) {
        if (refused[b] != 0)
            return false;
        lo = std::min(lo, ranges[2 * b]);
        hi = std::max(hi, ranges[2 * b + 1]);
    }
    return true;
}

bool SortInBuckets(std::span<SEntry> keys)
{
    const std::size_t n = keys.size();
    const std::size_t blocks = indexblocks::Count(n);
    // The range of the keys that are numbers; an infinite key ends the attempt.
    double lo = 0.0, hi = 0.0;
    const auto inBlocks = [n](auto&& body) { indexblocks::ForEachBlock(n, kNanosPerBlockPass, body); };
    if (!KeyRange(keys, blocks, true, inBlocks, lo, hi))
        return false;
    const std::size_t buckets = std::clamp<std::size_t>(n / kEntriesPerBucket, 1, kMostBuckets);
    const double scale = double(buckets) / (hi - lo);
    if (!(hi > lo) || !std::isfinite(hi - lo) || !std::isfinite(scale))
        return false;
    // Rises with the key (a subtraction, a product and a truncation that never fall).
    const auto bucketOf = [&](double k) {
        return std::isnan(k) ? buckets : std::min(buckets - 1, std::size_t((k - lo) * scale));
    };
    const std::size_t width = buckets + 1;
    const std::size_t moveBlocks = std::min(blocks, kMostMoveBlocks);
    std::vector<std::uint32_t> counts(moveBlocks * width, 0);
    ForEachMoveBlock(n, moveBlocks, [&](std::size_t begin, std::size_t end, std::size_t b) {
        std::uint32_t* c = &counts[b * width];
        for (std::size_t i = begin; i < end; ++i)
            ++c[bucketOf(keys[i].first)];
    });
    // Where each block's entries of each bucket go: the buckets' totals per run of buckets, the
    // runs' starts, then the places within each run, the runs side by side.
    const std::size_t runs = (width + kBucketsPerTask - 1) / kBucketsPerTask;
    std::vector<std::uint32_t> runStart(runs + 1, 0);
    std::vector<std::uint32_t> runLargest(runs, 0);
    const auto forEachRun = [&](const auto& body) {
        platform::ParallelFor(std::int64_t(runs), platform::ParallelSchedule::kDynamic, platform::ParallelCost{kNanosPerBucketTask},
                              [&](std::int64_t r, int) {
                                  const std::size_t first = std::size_t(r) * kBucketsPerTask;
                                  body(std::size_t(r), first, std::min(width, first + kBucketsPerTask));
                              });
    };
    forEachRun([&](std::size_t r, std::size_t first, std::size_t last) {
        std::uint32_t total = 0, largest = 0;
        for (std::size_t k = first; k < last; ++k) {
            std::uint32_t here = 0;
            for (std::size_t b = 0; b < moveBlocks; ++b)
                here += counts[b * width + k];
            total += here;
            if (k < buckets)
                largest = std::max(largest, here);
        }
        runStart[r + 1] = total;
        runLargest[r] = largest;
    });
    // Keys crowded on a few values (many ties) make buckets too large to sort on their own.
    if (*std::max_element(runLargest.begin(), runLargest.end()) > kLargestBucket)
        return false;
    for (std::size_t r = 0; r < runs; ++r)
        runStart[r + 1] += runStart[r];
    std::vector<std::uint32_t> bucketStart(width + 1);
    forEachRun([&](std::size_t r, std::size_t first, std::size_t last) {
        std::uint32_t start = runStart[r];
        for (std::size_t k = first; k < last; ++k) {
            bucketStart[k] = start;
            for (std::size_t b = 0; b < moveBlocks; ++b) {
                std::uint32_t& c = counts[b * width + k];
                const std::uint32_t here = c;
                c = start;
                start += here;
            }
        }
    });
    bucketStart[width] = std::uint32_t(n);
    Room<SPlaced> moved(n);
    ForEachMoveBlock(n, moveBlocks, [&](std::size_t begin, std::size_t end, std::size_t b) {
        std::uint32_t* at = &counts[b * width];
        for (std::size_t i = begin; i < end; ++i)
            moved[at[bucketOf(keys[i].first)]++] = {keys[i].first, keys[i].second, std::uint32_t(i)};
    });
    const std::size_t tasks = (width + kBucketsPerTask - 1) / kBucketsPerTask;
    platform::ParallelFor(std::int64_t(tasks), platform::ParallelSchedule::kDynamic, platform::ParallelCost{kNanosPerBucketTask},
                          [&](std::int64_t t, int) {
                              const std::size_t first = std::size_t(t) * kBucketsPerTask;
                              const std::size_t last = std::min(width, first + kBucketsPerTask);
                              for (std::size_t k = first; k < last; ++k) {
                                  SPlaced* b = moved.data() + bucketStart[k];
                                  SPlaced* e = moved.data() + bucketStart[k + 1];
                                  if (k < buckets) // the last bucket's keys are no number: in place order already
                                      SortBucket(b, e);
                                  for (SPlaced* p = b; p != e; ++p)
                                      keys[std::size_t(p - moved.data())] = {p->key, p->index};
                              }
                          });
    return true;
}

// SortInBuckets on the caller alone, for lists too short for the platform's threads: one
// pass for the range, one to count, one to move, each bucket sorted on its own and written
// back. Buckets are filled in the list's order, so a stable sort of each by key alone gives
// the order of SortInBuckets; they hold fewer entries than there (insertion sorts cost the
// square of their length). The same refusals (an infinite key, one key only, a bucket over
// kLargestBucket).
constexpr std::size_t kSerialEntriesPerBucket = 4;

void SortBucketByKey(SEntry* b, SEntry* e)
{
    if (std::size_t(e - b) > kInsertionSort) {
        // A large bucket is mostly one key many times over (points of a regular grid along
        // a diagonal): in order already.
        const auto byKey = [](const SEntry& x, const SEntry& y) { return x.first < y.first; };
        if (!std::is_sorted(b, e, byKey))
            std::stable_sort(b, e, byKey);
        return;
    }
    for (SEntry* p = b + 1; p < e; ++p) {
        const SEntry v = *p;
        SEntry* q = p;
        for (; q != b && v.first < q[-1].first; --q)
            *q = q[-1];
        *q = v;
    }
}

bool SortInBucketsSerially(std::span<SEntry> keys)
{
    const std::size_t n = keys.size();
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    for (const SEntry& e : keys) {
        const double k = e.first;
        if (std::isnan(k))
            continue;
        if (!std::isfinite(k))
            return false;
        lo = std::min(lo, k);
        hi = std::max(hi, k);
    }
    const std::size_t buckets = std::clamp<std::size_t>(n / kSerialEntriesPerBucket, 1, kMostBuckets);
    const double scale = double(buckets) / (hi - lo);
    if (!(hi > lo) || !std::isfinite(hi - lo) || !std::isfinite(scale))
        return false;
    // As in SortInBuckets: rises with the key; keys that are no number in the last bucket.
    const auto bucketOf = [&](double k) {
        return std::isnan(k) ? buckets : std::min(buckets - 1, std::size_t((k - lo) * scale));
    };
    // at[b + 1] counts bucket b; summed, at[b] is where bucket b starts, and once the entries
    // are moved (at[b] counted up), where bucket b + 1 starts.
    std::vector<std::uint32_t> at(buckets + 2, 0);
    for (const SEntry& e : keys)
        ++at[bucketOf(e.first) + 1];
    for (std::size_t b = 1; b <= buckets; ++b)
        if (at[b] > kLargestBucket)
            return false;
    for (std::size_t b = 1; b < at.size(); ++b)
        at[b] += at[b - 1];
    Room<SEntry> moved(n);
    for (const SEntry& e : keys)
        moved[at[bucketOf(e.first)]++] = e;
    std::uint32_t begin = 0;
    for (std::size_t b = 0; b < buckets; ++b) { // the last bucket's keys are no number: in order already
        SortBucketByKey(moved.data() + begin, moved.data() + at[b]);
        begin = at[b];
    }
    std::copy(moved.begin(), moved.end(), keys.begin());
    return true;
}

} // namespace

void StableSortByKey(std::span<SEntry> keys)
{
    const std::size_t n = keys.size();
    if (n >= kBucketMinimum && n < kParallelMinimum && SortInBucketsSerially(keys))
        return;
    if (n < kRadixMinimum) {
        // NaN keys first moved behind the numbers, in order: comparisons cannot order them.
        const auto numbers = std::stable_partition(keys.begin(), keys.end(), [](const SEntry& e) { return !std::isnan(e.first); });
        std::stable_sort(keys.begin(), numbers, [](const SEntry& a, const SEntry& b) { return a.first < b.first; });
        return;
    }
    if (n < kParallelMinimum)
        SortSerially(keys);
    else if (!SortInBuckets(keys))
        SortInBlocks(keys);
}

double MeanKeyWindow(std::span<const SEntry> keys, double reach, bool inclusive)
{
    constexpr std::size_t kSamples = 256;
    const std::size_t n = keys.size();
    if (n < kSamples)
        return 0.0;
    double total = 0.0;
    for (std::size_t i = 0; i < kSamples; ++i) {
        const std::size_t e = i * n / kSamples;
        const double end = keys[e].first + reach;
        const auto first = keys.begin() + std::ptrdiff_t(e);
        const auto last = inclusive ? std::upper_bound(first, keys.end(), end, [](double v, const SEntry& k) { return v < k.first; })
                                    : std::lower_bound(first, keys.end(), end, [](const SEntry& k, double v) { return k.first < v; });
        total += double(last - first);
    }
    return total / double(kSamples);
}

namespace {

// The values of chosen buckets of a list (for the order statistics of MeanKeyWindowUnsorted):
// wanted[k] >= 0 names the slot of bucket k; each slot gets its values sorted.
void GatherBuckets(std::span<const SEntry> keys, std::size_t blocks, const std::vector<std::int32_t>& wanted, std::size_t slots,
                   const auto& bucketOf, std::vector<std::vector<double>>& values)
{
    std::vector<std::vector<std::pair<std::int32_t, double>>> found(blocks);
    ForEachMoveBlock(keys.size(), blocks, [&](std::size_t begin, std::size_t end, std::size_t b) {
        for (std::size_t i = begin; i < end; ++i)
            if (const std::int32_t slot = wanted[bucketOf(keys[i].first)]; slot >= 0)
                found[b].emplace_back(slot, keys[i].first);
    });
    values.assign(slots, {});
    for (const auto& block : found)
        for (const auto& [slot, v] : block)
            values[std::size_t(slot)].push_back(v);
    for (std::vector<double>& v : values)
        std::sort(v.begin(), v.end());
}

} // namespace

bool MeanKeyWindowUnsorted(std::span<const SEntry> keys, double reach, double& mean)
{
    constexpr std::size_t kSamples = 256;
    const std::size_t n = keys.size();
    mean = 0.0;
    if (n < kSamples)
        return true;
    if (!std::isfinite(reach))
        return false;
    const std::size_t blocks = std::min(indexblocks::Count(n), kMostMoveBlocks);
    // The range of the keys; a key that is not a finite number leaves the answer to the sort.
    double lo = 0.0, hi = 0.0;
    const auto inBlocks = [n, blocks](auto&& body) { ForEachMoveBlock(n, blocks, body); };
    if (!KeyRange(keys, blocks, false, inBlocks, lo, hi))
        return false;
    const std::size_t buckets = std::clamp<std::size_t>(n / kEntriesPerBucket, 1, kMostBuckets);
    const double scale = hi > lo ? double(buckets) / (hi - lo) : 0.0;
    if (!std::isfinite(hi - lo) || !std::isfinite(scale))
        return false;
    // Rises with the key, as in SortInBuckets; every key of a bucket lies below those of the next.
    const auto bucketOf = [&](double k) { return std::min(buckets - 1, std::size_t((k - lo) * scale)); };
    std::vector<std::uint32_t> counts(blocks * buckets, 0);
    ForEachMoveBlock(n, blocks, [&](std::size_t begin, std::size_t end, std::size_t b) {
        std::uint32_t* c = &counts[b * buckets];
        for (std::size_t i = begin; i < end; ++i)
            ++c[bucketOf(keys[i].first)];
    });
    // below[k]: the keys in the buckets before bucket k.
    std::vector<std::size_t> below(buckets + 1, 0);
    for (std::size_t k = 0; k < buckets; ++k) {
        std::size_t here = 0;
        for (std::size_t b = 0; b < blocks; ++b)
            here += counts[b * buckets + k];
        below[k + 1] = below[k] + here;
    }
    // The key at each sample place of the sorted list: its bucket, and its rank there.
    std::vector<std::int32_t> wanted(buckets, -1);
    std::size_t slots = 0;
    std::size_t sampleBucket[kSamples];
    for (std::size_t i = 0; i < kSamples; ++i) {
        const std::size_t e = i * n / kSamples;
        const std::size_t k = std::size_t(std::upper_bound(below.begin(), below.end(), e) - below.begin()) - 1;
        sampleBucket[i] = k;
        if (wanted[k] < 0)
            wanted[k] = std::int32_t(slots++);
    }
    // Keys crowded into a bucket wanted (a few values) are left to the sort.
    const auto fewGathered = [&]() {
        for (std::size_t k = 0; k < buckets; ++k)
            if (wanted[k] >= 0 && below[k + 1] - below[k] > kLargestBucket)
                return false;
        return true;
    };
    if (!fewGathered())
        return false;
    std::vector<std::vector<double>> values;
    GatherBuckets(keys, blocks, wanted, slots, bucketOf, values);
    double ends[kSamples];
    for (std::size_t i = 0; i < kSamples; ++i) {
        const std::size_t e = i * n / kSamples;
        const std::size_t k = sampleBucket[i];
        ends[i] = values[std::size_t(wanted[k])][e - below[k]] + reach;
    }
    // The keys up to each window's end: whole buckets before the end's bucket, and the end's
    // bucket counted key by key.
    std::fill(wanted.begin(), wanted.end(), -1);
    slots = 0;
    for (std::size_t i = 0; i < kSamples; ++i)
        if (ends[i] >= lo && ends[i] <= hi && wanted[bucketOf(ends[i])] < 0)
            wanted[bucketOf(ends[i])] = std::int32_t(slots++);
    if (!fewGathered())
        return false;
    GatherBuckets(keys, blocks, wanted, slots, bucketOf, values);
    double total = 0.0;
    for (std::size_t i = 0; i < kSamples; ++i) {
        const std::size_t e = i * n / kSamples;
        std::size_t upTo = 0; // keys <= the end
        if (ends[i] > hi) {
            upTo = n;
        } else if (ends[i] >= lo) {
            const std::size_t k = bucketOf(ends[i]);
            const std::vector<double>& v = values[std::size_t(wanted[k])];
            upTo = below[k] + std::size_t(std::upper_bound(v.begin(), v.end(), ends[i]) - v.begin());
        }
        total += double(upTo > e ? upTo - e : 0);
    }
    mean = total / double(kSamples);
    return true;
}
