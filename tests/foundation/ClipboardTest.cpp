/*
 * Checks the byte layout of the private clipboard block by building blocks, looking at single
 * bytes and parsing them back: one kind byte, then eight bytes per id, lowest byte first.
 */
#include "foundation/Clipboard.h"

#include <gtest/gtest.h>

TEST(Clipboard, PrivateBlockHoldsKindThenLittleEndianIds)
{
    const std::vector<std::uint64_t> ids = {1, 0x0102030405060708ull, ~0ull};
    const std::vector<std::uint8_t> block = sarvo::MakePrivateClipboardBlock(ids, 1);
    ASSERT_EQ(block.size(), 25u);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 1);
    // The second id starts at 1 + 8 = 9, so its lowest byte sits there and its highest at 16.
    EXPECT_EQ(block[9], 0x08);
    EXPECT_EQ(block[16], 0x01);
    EXPECT_EQ(block[24], 0xFF);

    const auto read = sarvo::ReadPrivateClipboardBlock(block.data(), block.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, 1);
    EXPECT_EQ(read->ids, ids);
}

TEST(Clipboard, ReadingTakesTheCountFromTheSize)
{
    std::vector<std::uint8_t> block = sarvo::MakePrivateClipboardBlock({7}, 0);
    block.push_back(0xAA); // a stray byte is no id
    const auto read = sarvo::ReadPrivateClipboardBlock(block.data(), block.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ids, std::vector<std::uint64_t>{7});

    const std::uint8_t kindOnly[] = {0};
    EXPECT_TRUE(sarvo::ReadPrivateClipboardBlock(kindOnly, 1)->ids.empty());
    // Without a kind byte there is no block at all, unlike an empty id list.
    EXPECT_FALSE(sarvo::ReadPrivateClipboardBlock(kindOnly, 0));
}
