// The LED bit grid and the 2048-byte memory image.
#include "memoryimage.h"

#include <gtest/gtest.h>

#include <random>

namespace orbisko {
namespace {

TEST(BitHelpers, SetClearGet)
{
    struct Case {
        std::uint8_t b;
        int k;
        std::uint8_t set, cleared;
        bool get;
    };
    const Case cases[] = {
        {0x00, 0, 0x01, 0x00, false}, {0x00, 7, 0x80, 0x00, false}, {0xFF, 0, 0xFF, 0xFE, true},
        {0xFF, 7, 0xFF, 0x7F, true},  {0xA5, 1, 0xA7, 0xA5, false}, {0xA5, 5, 0xA5, 0x85, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetBit(c.b, c.k), c.set);
        EXPECT_EQ(ClearBit(c.b, c.k), c.cleared);
        EXPECT_EQ(GetBit(c.b, c.k), c.get);
    }
}

TEST(MemoryImage, PacksPositionsIntoFourBytes)
{
    // Each case: a grid dark everywhere except the lit cells of one position, the bytes of that
    // position at addresses 4(m-1) .. 4(m-1)+3.
    struct Case {
        int m;
        std::vector<int> litRings;
        std::array<std::uint8_t, 4> bytes;
    };
    const Case cases[] = {
        {1, {1}, {0xFE, 0xFF, 0xFF, 0xFF}},
        {7, {32}, {0xFF, 0xFF, 0xFF, 0x7F}},
        {512, {32}, {0xFF, 0xFF, 0xFF, 0x7F}},
        {3, {}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {200, {2, 9, 18, 27}, {0xFD, 0xFE, 0xFD, 0xFB}},
    };
    for (const Case& c : cases) {
        BitGrid grid;
        grid.fill(1);
        for (int r : c.litRings)
            grid[std::size_t(cellIndex(r, c.m))] = 0;
        std::array<std::uint8_t, 2048> bytes{};
        prekonvertujNaBajty(grid, bytes);
        for (int j = 0; j < 2048; ++j) {
            const int offset = j - 4 * (c.m - 1);
            const std::uint8_t expected = offset >= 0 && offset < 4 ? c.bytes[std::size_t(offset)] : 0xFF;
            ASSERT_EQ(bytes[std::size_t(j)], expected) << "position " << c.m << " address " << j;
        }
    }
    // A fully lit grid packs into zeros; any value other than 0 counts as dark.
    BitGrid lit{};
    std::array<std::uint8_t, 2048> bytes{};
    prekonvertujNaBajty(lit, bytes);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 2048>{}));
    BitGrid odd;
    odd.fill(0x80);
    prekonvertujNaBajty(odd, bytes);
    for (std::uint8_t b : bytes)
        ASSERT_EQ(b, 0xFF);
}

TEST(MemoryImage, UnpacksBitZeroFirst)
{
    std::array<std::uint8_t, 8192> read{};
    read[0] = 0xA5;
    read[2047] = 0x01;
    read[2048] = 0xFF; // beyond the image: never read
    BitGrid bits;
    bits.fill(9);
    prekonvertujNaBity(read.data(), bits);
    EXPECT_EQ((std::vector<std::uint8_t>(bits.begin(), bits.begin() + 8)),
              (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(bits[16384 - 8], 1);
    for (int k = 8; k < 16384 - 8; ++k)
        ASSERT_EQ(bits[std::size_t(k)], 0) << k;
    for (int k = 16384 - 7; k < 16384; ++k)
        ASSERT_EQ(bits[std::size_t(k)], 0) << k;
}

TEST(MemoryImage, RoundTripOfRandomBytes)
{
    std::mt19937 gen(2048);
    std::array<std::uint8_t, 2048> original{};
    for (auto& b : original)
        b = std::uint8_t(gen());
    BitGrid bits;
    prekonvertujNaBity(original.data(), bits);
    std::array<std::uint8_t, 2048> again{};
    prekonvertujNaBajty(bits, again);
    EXPECT_EQ(again, original);
}

} // namespace
} // namespace orbisko
