#include "geometry/core/KeySort.h"
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using Keys = std::vector<std::pair<double, std::int32_t>>;

Keys InIndexOrder(const std::vector<double>& values)
{
    Keys keys;
    for (std::size_t i = 0; i < values.size(); ++i)
        keys.emplace_back(values[i], std::int32_t(i));
    return keys;
}

// Both sides of the comparison threshold, with ties, both signs, zeros of both signs,
// infinities, subnormals and keys that share most of their bits: the order of std::sort on
// the pairs (equal keys by index), to the bit.
TEST(KeySort, OrdersAsTheSortOfThePairs)
{
    std::mt19937_64 random(7);
    for (const std::size_t n : {0u, 1u, 5u, 1023u, 1024u, 5000u, 70000u}) {
        std::vector<double> values(n);
        std::uniform_int_distribution<int> pick(0, 7);
        std::uniform_real_distribution<double> real(-3.0, 3.0);
        for (double& v : values) {
            switch (pick(random)) {
            case 0: v = 0.0; break;
            case 1: v = -0.0; break;
            case 2: v = 1.0 + std::ldexp(double(random() % 16), -52); break; // last bits only
            case 3: v = std::numeric_limits<double>::infinity() * (random() % 2 ? 1 : -1); break;
            case 4: v = std::numeric_limits<double>::denorm_min() * double(random() % 5); break;
            case 5: v = double(random() % 4) - 2.0; break; // many ties
            default: v = real(random);
            }
        }
        Keys expected = InIndexOrder(values);
        std::sort(expected.begin(), expected.end());
        Keys sorted = InIndexOrder(values);
        StableSortByKey(sorted);
        ASSERT_EQ(sorted.size(), expected.size());
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(sorted[k].second, expected[k].second) << "n " << n << " place " << k;
            ASSERT_EQ(std::signbit(sorted[k].first), std::signbit(expected[k].first)); // keys kept as given
        }
    }
}

// Keys that are no number go last in their order, however long the list.
TEST(KeySort, NoNumbersLastInOrder)
{
    for (const std::size_t n : {10u, 4000u}) {
        std::vector<double> values(n);
        for (std::size_t i = 0; i < n; ++i)
            values[i] = i % 3 == 0 ? (i % 2 ? -std::nan("") : std::nan("")) : double(n - i);
        Keys sorted = InIndexOrder(values);
        StableSortByKey(sorted);
        std::size_t k = 0;
        for (; k < n && !std::isnan(sorted[k].first); ++k)
            if (k > 0)
                EXPECT_LT(sorted[k - 1].first, sorted[k].first);
        for (std::size_t j = k; j < n; ++j) {
            ASSERT_TRUE(std::isnan(sorted[j].first));
            if (j > k)
                EXPECT_LT(sorted[j - 1].second, sorted[j].second);
        }
        EXPECT_EQ(n - k, (n + 2) / 3);
    }
}

// Long lists are sorted in blocks on the platform's threads, through buckets along the keys'
// range, or by the radix passes when keys crowd into one bucket or one is infinite: at every
// thread count the order of std::sort on the pairs, with ties, zeros of both signs and keys
// that are no number (last, in their order).
TEST(KeySort, LongListsInBlocksAtEveryThreadCount)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> real(-50.0, 400.0);
    enum { kSpread, kCrowded, kInfinite };
    for (const int variant : {kSpread, kCrowded, kInfinite}) {
        const bool infinite = variant == kInfinite;
        std::vector<double> values(200000);
        for (std::size_t i = 0; i < values.size(); ++i) {
            switch (random() % 6) {
            case 0: values[i] = double(random() % 500); break; // ties
            case 1: values[i] = random() % 16 != 0 ? real(random) : random() % 2 ? 0.0 : -0.0; break; // a few
            case 2: // one bucket, when crowded
                values[i] = variant == kCrowded ? 7.0 + std::ldexp(double(random() % 64), -40) : real(random);
                break;
            default: values[i] = real(random);
            }
        }
        for (std::size_t i = 0; i < values.size(); i += 997)
            values[i] = std::nan("");
        if (infinite)
            values[12345] = -std::numeric_limits<double>::infinity();
        Keys expected = InIndexOrder(values);
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return !std::isnan(a.first) && (std::isnan(b.first) || a.first < b.first);
        });
        Keys shuffled = InIndexOrder(values);
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(9)); // any order in, stable out
        Keys reference = shuffled;
        std::stable_sort(reference.begin(), reference.end(), [](const auto& a, const auto& b) {
            return !std::isnan(a.first) && (std::isnan(b.first) || a.first < b.first);
        });
        for (const int threads : {1, 3, 8}) {
            platform::SetParallelThreadCount(threads);
            Keys sorted = shuffled;
            StableSortByKey(sorted);
            for (std::size_t k = 0; k < sorted.size(); ++k) {
                ASSERT_EQ(sorted[k].second, reference[k].second) << "threads " << threads << " place " << k;
                ASSERT_EQ(std::signbit(sorted[k].first), std::signbit(reference[k].first));
            }
        }
        platform::SetParallelThreadCount(0);
        Keys inOrder = InIndexOrder(values);
        StableSortByKey(inOrder);
        for (std::size_t k = 0; k < inOrder.size(); ++k)
            ASSERT_EQ(inOrder[k].second, expected[k].second) << "infinite " << infinite << " place " << k;
    }
}

// Lists from 64 entries up to the threaded length go through buckets on the caller alone, or
// back to comparison and radix sorting when the buckets refuse them: the order of a stable
// sort either way, with ties, zeros of both signs and keys that are no number (last, in order).
TEST(KeySort, ShortAndMiddleListsThroughBucketsOrNot)
{
    struct SCase {
        const char* what;
        std::size_t n;
        double (*value)(std::mt19937_64&);
    };
    const auto spread = [](std::mt19937_64& r) {
        switch (r() % 5) {
        case 0: return double(r() % 40) - 20.0; // ties
        case 1: return r() % 2 ? 0.0 : -0.0;
        case 2: return r() % 8 ? std::uniform_real_distribution<double>(-1e-3, 1e-3)(r) : std::nan("");
        default: return std::uniform_real_distribution<double>(-300.0, 900.0)(r);
        }
    };
    const SCase cases[] = {
        {"shortest through buckets", 64, spread},
        {"below the radix length", 700, spread},
        {"projection sample grid size", 5000, spread},
        {"just below the threaded length", 131071, spread},
        {"a large bucket, ties among other keys", 3000,
         [](std::mt19937_64& r) { return r() % 2 ? 1.0 : std::uniform_real_distribution<double>(0.99, 1.01)(r); }},
        {"one crowded bucket: radix", 3000, [](std::mt19937_64& r) { return r() % 4 ? 5.0 + std::ldexp(double(r() % 64), -40) : 9.0; }},
        {"one crowded bucket: comparison", 300, [](std::mt19937_64& r) { return r() % 4 ? 5.0 + std::ldexp(double(r() % 64), -40) : 1e9; }},
        {"a single key", 2000, [](std::mt19937_64& r) { return r() % 9 ? 2.5 : std::nan(""); }},
        {"only no numbers", 100, [](std::mt19937_64&) { return std::nan(""); }},
    };
    const auto stable = [](const auto& a, const auto& b) { return !std::isnan(a.first) && (std::isnan(b.first) || a.first < b.first); };
    std::mt19937_64 random(11);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> values(c.n);
        for (double& v : values)
            v = c.value(random);
        Keys keys = InIndexOrder(values);
        std::shuffle(keys.begin(), keys.end(), random); // any order in, stable out
        Keys expected = keys;
        std::stable_sort(expected.begin(), expected.end(), stable);
        StableSortByKey(keys);
        for (std::size_t k = 0; k < c.n; ++k) {
            ASSERT_EQ(keys[k].second, expected[k].second) << "place " << k;
            ASSERT_EQ(std::signbit(keys[k].first), std::signbit(expected[k].first));
        }
    }
}

// The mean window of a list in any order is the one of the sorted list, to the bit: flat and
// clustered keys, many ties, reaches from none to all; keys crowded on a few values and
// non-finite keys refuse (the sort answers).
TEST(KeySort, MeanWindowWithoutSorting)
{
    std::mt19937_64 random(3);
    struct SCase {
        const char* what;
        std::size_t n;
        double (*key)(std::mt19937_64&);
    };
    const SCase cases[] = {
        {"spread", 200000, [](std::mt19937_64& r) { return std::uniform_real_distribution<double>(0.0, 500.0)(r); }},
        {"ties", 150000, [](std::mt19937_64& r) { return double(r() % 300) * 0.25; }},
        {"cluster", 140000, [](std::mt19937_64& r) { return r() % 50 ? 1e3 * double(r() % 1000) : 3.0 + 1e-9 * double(r() % 1000); }},
        {"short", 255, [](std::mt19937_64& r) { return double(r() % 7); }},
    };
    for (const SCase& c : cases) {
        Keys keys;
        for (std::size_t i = 0; i < c.n; ++i)
            keys.emplace_back(c.key(random), std::int32_t(i));
        Keys sorted = keys;
        StableSortByKey(sorted);
        for (const double reach : {0.0, 1e-9, 0.1, 0.25, 3.0, 1e7}) {
            double mean = -1.0;
            ASSERT_TRUE(MeanKeyWindowUnsorted(keys, reach, mean)) << c.what;
            EXPECT_EQ(mean, MeanKeyWindow(sorted, reach, true)) << c.what << " reach " << reach;
        }
    }
    for (const double crowded : {0.0, 0.9}) {
        Keys keys;
        for (int i = 0; i < 5000; ++i)
            keys.emplace_back(double(i) < crowded * 5000.0 ? 2.5 : double(i), i);
        double mean = 0.0;
        EXPECT_EQ(MeanKeyWindowUnsorted(keys, 1.0, mean), crowded == 0.0);
    }
    Keys odd;
    for (int i = 0; i < 1000; ++i)
        odd.emplace_back(i == 500 ? std::numeric_limits<double>::infinity() : double(i), i);
    double mean = 0.0;
    EXPECT_FALSE(MeanKeyWindowUnsorted(odd, 1.0, mean));
    odd[500].first = std::nan("");
    EXPECT_FALSE(MeanKeyWindowUnsorted(odd, 1.0, mean));
}

} // namespace
