#include "geometry/core/KeySort.h"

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

} // namespace
