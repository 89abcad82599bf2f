// The two-colour rule and the conversion of whole pictures.
#include "twocolour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace orbisko {
namespace {

constexpr TColor kLed = 0x00FF00; // green
constexpr TColor kBg = 0x102030;

// A raster in either pixel order, with a padded stride so that row addressing is exercised.
struct TestRaster {
    TestRaster(int w, int h, PixelOrder order) : pixels(std::size_t(w + 3) * h, 0xDEADBEEF)
    {
        view = ImageView{reinterpret_cast<std::uint8_t*>(pixels.data()), w, h, std::ptrdiff_t(w + 3) * 4, order};
    }
    std::vector<std::uint32_t> pixels;
    ImageView view;
};

ConversionSettings settings(std::uint8_t metoda, std::uint8_t prah = 128, bool negR = false, bool negG = false,
                            bool negB = false)
{
    ConversionSettings s;
    s.farbaLED = kLed;
    s.farbaPozadia = kBg;
    s.prahR = s.prahG = s.prahB = prah;
    s.metoda = metoda;
    s.negR = negR;
    s.negG = negG;
    s.negB = negB;
    return s;
}

// Converts one row of pixels (given as TColor) through whole views of the given orders.
std::vector<TColor> convertRow(const std::vector<TColor>& in, const ConversionSettings& s, bool negative,
                               PixelOrder srcOrder = PixelOrder::Xrgb, PixelOrder dstOrder = PixelOrder::Xbgr)
{
    const int w = int(in.size());
    TestRaster src(w, 1, srcOrder), dst(w, 1, dstOrder);
    for (int x = 0; x < w; ++x)
        src.view.setPixel(x, 0, in[std::size_t(x)]);
    convertTwoColour(src.view, dst.view, s, negative);
    std::vector<TColor> out;
    for (int x = 0; x < w; ++x)
        out.push_back(dst.view.pixel(x, 0));
    return out;
}

TEST(TwoColourRule, WorkedValuesUnderEveryMethod)
{
    // Thresholds 128, no negation: pixel and its colour under methods 0, 1, 2, 3.
    struct Row {
        TColor pixel;
        TColor expected[4];
    };
    const Row rows[] = {
        {rgb(0, 0, 0), {kBg, kBg, kBg, kBg}},           {rgb(128, 128, 128), {kBg, kBg, kBg, kBg}},
        {rgb(200, 100, 50), {kBg, kBg, kLed, kLed}},    {rgb(200, 200, 50), {kLed, kBg, kLed, kBg}},
        {rgb(129, 200, 255), {kLed, kLed, kLed, kLed}},
    };
    std::vector<TColor> picture;
    for (const Row& r : rows)
        picture.push_back(r.pixel);
    for (std::uint8_t m = 0; m < 4; ++m) {
        for (PixelOrder order : {PixelOrder::Xrgb, PixelOrder::Xbgr}) {
            const std::vector<TColor> out = convertRow(picture, settings(m), false, order, order);
            for (std::size_t i = 0; i < std::size(rows); ++i)
                EXPECT_EQ(out[i], rows[i].expected[m]) << "method " << int(m) << " pixel " << i;
        }
    }
}

TEST(TwoColourRule, ThresholdIsStrictAtBothEnds)
{
    // Method 1 with green and blue negated leaves L = "red is above its threshold".
    struct Case {
        std::uint8_t value, prah;
        bool above;
    };
    const Case cases[] = {
        {128, 128, false}, {129, 128, true}, {127, 128, false}, {0, 0, false},
        {1, 0, true},      {255, 0, true},   {255, 255, false}, {0, 255, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ledTest(c.value, 0, 0, c.prah, 0, 0, 1, false, true, true), c.above)
            << int(c.value) << " against " << int(c.prah);
        // The same with red in the other channel positions.
        EXPECT_EQ(ledTest(0, c.value, 0, 0, c.prah, 0, 1, true, false, true), c.above);
        EXPECT_EQ(ledTest(0, 0, c.value, 0, 0, c.prah, 1, true, true, false), c.above);
    }
}

TEST(TwoColourRule, NegationFlagsByMethod)
{
    // What set negation flags do, with "above" = value 200 against threshold 128, value 0 below.
    // Each row: method, number of negated channels, expected L from the above-flags of the
    // channels that are not negated (in channel order).
    using Expect = bool (*)(const std::vector<bool>& rest);
    struct Row {
        std::uint8_t metoda;
        int negated;
        Expect expect;
    };
    const Row rows[] = {
        {0, 1, [](const std::vector<bool>& a) { return a[0] || a[1]; }},
        {0, 2, [](const std::vector<bool>&) { return true; }},
        {0, 3, [](const std::vector<bool>&) { return true; }},
        {1, 1, [](const std::vector<bool>& a) { return a[0] && a[1]; }},
        {1, 2, [](const std::vector<bool>& a) { return a[0]; }},
        {1, 3, [](const std::vector<bool>&) { return true; }},
        {2, 1, [](const std::vector<bool>&) { return true; }},
        {2, 2, [](const std::vector<bool>&) { return true; }},
        {2, 3, [](const std::vector<bool>&) { return true; }},
        {3, 1, [](const std::vector<bool>& a) { return a[0] == a[1]; }},
        {3, 2, [](const std::vector<bool>& a) { return a[0]; }},
        {3, 3, [](const std::vector<bool>&) { return true; }},
    };
    for (const Row& row : rows) {
        for (int negMask = 1; negMask < 8; ++negMask) {
            if (std::popcount(unsigned(negMask)) != row.negated)
                continue;
            for (int aboveMask = 0; aboveMask < 8; ++aboveMask) {
                std::uint8_t v[3];
                std::vector<bool> rest;
                for (int c = 0; c < 3; ++c) {
                    const bool above = (aboveMask >> c) & 1;
                    v[c] = above ? 200 : 0;
                    if (!((negMask >> c) & 1))
                        rest.push_back(above);
                }
                const bool nR = negMask & 1, nG = negMask & 2, nB = negMask & 4;
                EXPECT_EQ(ledTest(v[0], v[1], v[2], 128, 128, 128, row.metoda, nR, nG, nB), row.expect(rest))
                    << "method " << int(row.metoda) << " negated " << negMask << " above " << aboveMask;
                // The conversion agrees with the rule.
                const TColor out = convertRow({rgb(v[0], v[1], v[2])}, settings(row.metoda, 128, nR, nG, nB), false)[0];
                EXPECT_EQ(out, row.expect(rest) ? kLed : kBg);
            }
        }
    }
}

std::vector<TColor> randomPixels(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<TColor> out;
    for (int i = 0; i < n; ++i)
        out.push_back(gen() & 0xFFFFFF);
    return out;
}

TEST(TwoColourConversion, UnknownMethodGivesWhite)
{
    const std::vector<TColor> picture = randomPixels(40, 1);
    for (std::uint8_t m : {4, 7, 128, 255}) {
        EXPECT_FALSE(isKnownMethod(m));
        for (bool negative : {false, true})
            for (PixelOrder order : {PixelOrder::Xrgb, PixelOrder::Xbgr})
                EXPECT_EQ(convertRow(picture, settings(m), negative, order, order),
                          std::vector<TColor>(picture.size(), clWhite));
    }
}

TEST(TwoColourConversion, NegativeSwapsTheTwoColours)
{
    const std::vector<TColor> picture = randomPixels(101, 2);
    for (std::uint8_t m = 0; m < 4; ++m) {
        ConversionSettings s = settings(m, 100, false, m == 3, false);
        ConversionSettings swapped = s;
        std::swap(swapped.farbaLED, swapped.farbaPozadia);
        const std::vector<TColor> plain = convertRow(picture, s, false);
        EXPECT_EQ(convertRow(picture, s, true), convertRow(picture, swapped, false));
        // Both colours occur, so the swap is visible.
        EXPECT_NE(std::count(plain.begin(), plain.end(), kLed), 0);
        EXPECT_NE(std::count(plain.begin(), plain.end(), kBg), 0);
    }
}

TEST(TwoColourConversion, EqualColoursGiveOneColour)
{
    ConversionSettings s = settings(0);
    s.farbaLED = s.farbaPozadia = clAqua;
    for (bool negative : {false, true})
        EXPECT_EQ(convertRow(randomPixels(70, 3), s, negative), std::vector<TColor>(70, clAqua));
}

TEST(TwoColourConversion, EveryPixelOrderAndSizeAgreesWithTheRule)
{
    // Widths around the row blocks, every combination of pixel orders, several settings.
    const std::vector<ConversionSettings> all = {
        settings(0, 90),
        settings(1, 60, false, false, true),
        settings(2, 200),
        settings(3, 128, true),
    };
    for (int w : {1, 15, 16, 17, 53}) {
        const int h = 3;
        const std::vector<TColor> picture = randomPixels(w * h, unsigned(w));
        for (PixelOrder so : {PixelOrder::Xrgb, PixelOrder::Xbgr}) {
            for (PixelOrder dor : {PixelOrder::Xrgb, PixelOrder::Xbgr}) {
                TestRaster src(w, h, so), dst(w, h, dor);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        src.view.setPixel(x, y, picture[std::size_t(y * w + x)]);
                for (const ConversionSettings& s : all) {
                    for (bool negative : {false, true}) {
                        convertTwoColour(src.view, dst.view, s, negative);
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) {
                                const TColor p = picture[std::size_t(y * w + x)];
                                const bool lit = ledTest(redOf(p), greenOf(p), blueOf(p), s.prahR, s.prahG, s.prahB,
                                                         s.metoda, s.negR, s.negG, s.negB);
                                ASSERT_EQ(dst.view.pixel(x, y), lit != negative ? kLed : kBg)
                                    << "w " << w << " at " << x << "," << y;
                            }
                        // The padding beyond each row is untouched.
                        for (int y = 0; y < h; ++y)
                            ASSERT_EQ(dst.pixels[std::size_t(y * (w + 3) + w)], 0xDEADBEEFu);
                    }
                }
            }
        }
    }
}

TEST(TwoColourConversion, ResultMustHaveTheSourceSize)
{
    TestRaster src(4, 3, PixelOrder::Xrgb), dst(3, 4, PixelOrder::Xrgb);
    EXPECT_THROW(convertTwoColour(src.view, dst.view, settings(0), false), std::invalid_argument);
}

} // namespace
} // namespace orbisko
