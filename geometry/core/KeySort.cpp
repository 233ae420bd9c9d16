#include "geometry/core/KeySort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using SEntry = std::pair<double, std::int32_t>;

// Below this many entries comparison sorting is faster than the six counting passes.
constexpr std::size_t kRadixMinimum = 1024;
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

} // namespace

void StableSortByKey(std::span<SEntry> keys)
{
    const std::size_t n = keys.size();
    if (n < kRadixMinimum) {
        // NaN keys first moved behind the numbers, in order: comparisons cannot order them.
        const auto numbers = std::stable_partition(keys.begin(), keys.end(), [](const SEntry& e) { return !std::isnan(e.first); });
        std::stable_sort(keys.begin(), numbers, [](const SEntry& a, const SEntry& b) { return a.first < b.first; });
        return;
    }
    // All digit counts in one pass; a digit every key shares needs no pass.
    std::vector<std::array<std::uint32_t, kBuckets>> counts(kDigits);
    for (auto& c : counts)
        c.fill(0);
    for (const SEntry& e : keys) {
        const std::uint64_t p = Ordered(e.first);
        for (int d = 0; d < kDigits; ++d)
            ++counts[std::size_t(d)][Digit(p, d)];
    }
    std::vector<SEntry> buffer(n);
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
