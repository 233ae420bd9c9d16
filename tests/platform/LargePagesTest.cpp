#include "platform/LargePages.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

// The advice and the population of pages never change memory: written data stays, on ranges that
// start and end inside pages as on whole large blocks, and empty or null ranges are left alone.
TEST(LargePages, AdviceKeepsTheContents)
{
    std::vector<std::uint32_t> data(3u << 20); // 12 MB: whole 2 MB blocks inside, ends inside pages
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = std::uint32_t(k * 2654435761u);
    for (const std::size_t skip : {std::size_t(0), std::size_t(1000)}) {
        platform::AdviseLargePages(data.data() + skip, (data.size() - 2 * skip) * sizeof(data[0]));
        platform::PopulatePages(data.data() + skip, (data.size() - 2 * skip) * sizeof(data[0]));
    }
    platform::AdviseLargePages(nullptr, 1u << 22);
    platform::AdviseLargePages(data.data(), 0);
    platform::PopulatePages(nullptr, 1u << 22);
    platform::PopulatePages(data.data(), 0);
    for (std::size_t k = 0; k < data.size(); ++k)
        ASSERT_EQ(data[k], std::uint32_t(k * 2654435761u)) << k;
}
