// Comparing a read-back with what was written, the marking of differing cells on the read-back
// drawing, and what the main window holds.
#include "heldimage.h"
#include "ringwalk.h"
#include "verify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orbisko;

namespace {

MemoryImage pattern()
{
    MemoryImage m{};
    for (int i = 0; i < kImageBytes; ++i)
        m[i] = static_cast<std::uint8_t>(i * 13 + 7);
    return m;
}

struct ComparisonCase {
    const char* name;
    std::vector<std::pair<int, std::uint8_t>> flips; // address, bits flipped
    int differing;
    int first;
    const char* text;
};

class ComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(ComparisonTest, CountsFirstAddressAndText)
{
    const ComparisonCase& c = GetParam();
    const MemoryImage written = pattern();
    MemoryImage read = written;
    for (auto [address, bits] : c.flips)
        read[address] ^= bits;
    const ImageComparison r = compareImages(written.data(), read.data());
    EXPECT_EQ(r.differingBytes, c.differing);
    EXPECT_EQ(r.firstAddress, c.first);
    EXPECT_EQ(r.equal(), c.differing == 0);
    EXPECT_EQ(comparisonText(r), c.text);

    // The marked cells are exactly the flipped bits.
    const BitGrid cells = differingCells(written.data(), read.data());
    int marked = 0, expected = 0;
    for (auto v : cells)
        marked += v;
    for (auto [address, bits] : c.flips)
        for (int b = 0; b < 8; ++b)
            if (bits >> b & 1) {
                ++expected;
                EXPECT_EQ(cells[8 * address + b], 1) << "address " << address << " bit " << b;
            }
    EXPECT_EQ(marked, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Images, ComparisonTest,
    ::testing::Values(
        ComparisonCase{"equal", {}, 0, -1, "2048 bajtov overených"},
        ComparisonCase{"last_byte", {{2047, 0x80}}, 1, 2047, "1 bajt sa líši, prvý na adrese 2047 (0x07FF)"},
        ComparisonCase{
            "three", {{1000, 0x01}, {416, 0xFF}, {417, 0x10}}, 3, 416, "3 bajty sa líšia, prvý na adrese 416 (0x01A0)"},
        ComparisonCase{"five_from_zero",
                       {{0, 0x03}, {1, 1}, {2, 1}, {3, 1}, {2000, 0x44}},
                       5,
                       0,
                       "5 bajtov sa líši, prvý na adrese 0 (0x0000)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteWords, SlovakCounts)
{
    const std::vector<std::pair<int, std::string>> cases{{0, "bajtov"}, {1, "bajt"},   {2, "bajty"},
                                                         {4, "bajty"},  {5, "bajtov"}, {2048, "bajtov"}};
    for (const auto& [n, word] : cases)
        EXPECT_EQ(bytesWord(n), word) << n;
}

int distance(TColor a, TColor b)
{
    return std::abs(int(redOf(a)) - int(redOf(b))) + std::abs(int(greenOf(a)) - int(greenOf(b))) +
           std::abs(int(blueOf(a)) - int(blueOf(b)));
}

TEST(MarkColour, StandsOutFromLedBackgroundAndDimmedLed)
{
    const std::vector<std::pair<TColor, TColor>> pairs{{clRed, clBlack},
                                                       {rgb(255, 0, 255), clBlack},
                                                       {clYellow, clBlue},
                                                       {rgb(0, 255, 255), clWhite},
                                                       {rgb(255, 128, 0), rgb(255, 0, 255)},
                                                       {clWhite, clBlack}};
    for (auto [led, bg] : pairs) {
        const TColor m = markColour(led, bg);
        const TColor dimmed = (led >> 1) & 0x7F7F7F;
        EXPECT_GE(distance(m, led), 200) << std::hex << led << " on " << bg;
        EXPECT_GE(distance(m, bg), 200) << std::hex << led << " on " << bg;
        EXPECT_GE(distance(m, dimmed), 150) << std::hex << led << " on " << bg;
    }
}

// With nothing marked the drawing is exactly the read-back drawing; a marked cell changes only
// the 3 x 3 square around its point.
TEST(MarkedReadBack, OnlyTheMarkedCellsChange)
{
    BitGrid bits{};
    for (int k = 0; k < kGridCells; ++k)
        bits[k] = (k / 7) % 2;
    SettingsValues settings;
    settings.conversion.farbaPozadia = clBlack;
    settings.conversion.farbaLED = clRed;
    settings.zaciatokVykreslovania = true;
    settings.bodyNaKruznicu = 496;
    Bitmap plain, unmarked, marked;
    drawReadBack(bits, settings, plain);
    drawReadBack(bits, settings, unmarked);
    markCells(BitGrid{}, settings, rgb(255, 0, 255), unmarked);
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x)
            ASSERT_EQ(unmarked.pixel(x, y), plain.pixel(x, y)) << x << "," << y;

    // Ring 32 at position 496 lies straight below the centre: (133, 133 + 131).
    BitGrid mark{};
    mark[cellIndex(32, 496)] = 1;
    const TColor magenta = rgb(255, 0, 255);
    drawReadBack(bits, settings, marked);
    markCells(mark, settings, magenta, marked);
    int changed = 0;
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x) {
            const bool inSquare = std::abs(x - 133) <= 1 && std::abs(y - 264) <= 1;
            if (inSquare)
                EXPECT_EQ(marked.pixel(x, y), magenta) << x << "," << y;
            else
                EXPECT_EQ(marked.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
            changed += marked.pixel(x, y) != plain.pixel(x, y);
        }
    EXPECT_GT(changed, 0);
}

TEST(MarkedReadBack, PositionsBeyondNAreNotMarked)
{
    BitGrid bits{};
    BitGrid mark{};
    mark[cellIndex(1, 200)] = 1; // position 200 is not drawn with N = 128
    SettingsValues settings;
    settings.conversion.farbaLED = clRed;
    settings.bodyNaKruznicu = 128;
    Bitmap plain, marked;
    drawReadBack(bits, settings, plain);
    drawReadBack(bits, settings, marked);
    markCells(mark, settings, clWhite, marked);
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x)
            ASSERT_EQ(marked.pixel(x, y), plain.pixel(x, y));
}

// ---- what the window holds ---------------------------------------------------------------------

ConversionInputs inputs(std::uint64_t picture)
{
    ConversionInputs in;
    in.picture = picture;
    in.conversion.farbaLED = clRed;
    in.bodyNaKruznicu = 496;
    return in;
}

TEST(HeldImages, WriteConvertsFirstUnlessBajtyBelongToWhatIsShown)
{
    HeldImages held;
    EXPECT_TRUE(held.writeNeedsConversion(inputs(1))) << "nothing converted yet";
    held.converted(inputs(1));
    EXPECT_FALSE(held.writeNeedsConversion(inputs(1)));
    EXPECT_TRUE(held.writeNeedsConversion(inputs(2))) << "another picture loaded";
    ConversionInputs changed = inputs(1);
    changed.conversion.prahG = 9;
    EXPECT_TRUE(held.writeNeedsConversion(changed)) << "a setting changed";
    changed = inputs(1);
    changed.geometry.centreX = 5;
    EXPECT_TRUE(held.writeNeedsConversion(changed)) << "the centre moved";

    held.opened();
    EXPECT_FALSE(held.writeNeedsConversion(inputs(7))) << "an opened .bin is written as it is";
    held.converted(inputs(7));
    EXPECT_EQ(held.origin(), HeldImages::Origin::Conversion);
    EXPECT_TRUE(held.writeNeedsConversion(inputs(8)));
}

TEST(HeldImages, BackupTakesTheLatestAndReadsCompareWithTheLastWrite)
{
    HeldImages held;
    EXPECT_EQ(held.latest(), HeldImages::Latest::None);
    EXPECT_FALSE(held.expected());
    held.readCompleted();
    EXPECT_EQ(held.latest(), HeldImages::Latest::Read);
    held.converted(inputs(1));
    EXPECT_EQ(held.latest(), HeldImages::Latest::Written);

    const MemoryImage first = pattern();
    held.written(first);
    ASSERT_TRUE(held.expected());
    EXPECT_EQ(*held.expected(), first);
    held.readCompleted();
    EXPECT_EQ(held.latest(), HeldImages::Latest::Read);
    EXPECT_TRUE(held.expected()) << "a read keeps the expectation for the next read";
    held.formatted();
    EXPECT_FALSE(held.expected()) << "after a format nothing written is expected";
}

} // namespace
