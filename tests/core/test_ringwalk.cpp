// The ring walk: polar sampling of the two-colour picture and the read-back drawing.
#include "pipeline.h"
#include "ringwalk.h"
#include "textpicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace orbisko {
namespace {

constexpr TColor kLed = clGreen;
constexpr TColor kBg = clBlack;
// The settings the walk reads: background, LED colour, marker, and N.
struct Colours {
    TColor farbaPozadia, farbaLED;
    bool marker;
};
constexpr Colours kColours{kBg, kLed, false};

SettingsValues settingsOf(Colours c, int N)
{
    SettingsValues s;
    s.conversion.farbaPozadia = c.farbaPozadia;
    s.conversion.farbaLED = c.farbaLED;
    s.zaciatokVykreslovania = c.marker;
    s.bodyNaKruznicu = N;
    return s;
}

bool dark(const BitGrid& g, int r, int m) { return g[std::size_t(cellIndex(r, m))] != 0; }

// A 266 x 266 canvas: LED colour where lit(x, y), background elsewhere.
template <class Lit>
Bitmap canvas(Lit&& lit)
{
    Bitmap c(kPreviewSize, kPreviewSize, kBg);
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x)
            if (lit(x, y))
                c.setPixel(x, y, kLed);
    return c;
}

struct Sampled {
    BitGrid bity;
    Bitmap preview;
};

Sampled sample(const Bitmap& c, int stredX, int stredY, int R0, int N, Colours colours = kColours)
{
    Sampled s;
    s.bity.fill(7);
    samplePolar(c.view(), WheelGeometry{stredX, stredY, R0}, settingsOf(colours, N), s.bity, s.preview);
    return s;
}

// The preview point of ring r at position m of N, by the documented geometry.
std::pair<int, int> previewPoint(int r, int m, int N)
{
    const std::vector<double> t = sampleAngles(N);
    const double rho = 35 + 3 * r;
    return {int(std::nearbyint(133 + rho * std::sin(t[std::size_t(m - 1)]))),
            int(std::nearbyint(133 + rho * std::cos(t[std::size_t(m - 1)])))};
}

TEST(RingWalk, ExactlyNPositionsEndingStraightDown)
{
    for (int N = 128; N <= 512; ++N) {
        const std::vector<double> t = sampleAngles(N);
        ASSERT_EQ(int(t.size()), N);
        EXPECT_NEAR(t.back(), 2 * std::numbers::pi, 1e-9) << N;
        EXPECT_NEAR(t.front(), 2 * std::numbers::pi / N, 1e-15) << N;
    }
}

TEST(RingWalk, SampledGridOfLeftHalfPicture)
{
    // Left half lit, centre (133, 200), base radius 10, N = 128. Rows are rings 1..32, columns
    // positions 1..128 ('#' lit). Positions 1..64 lie right of the centre; the lit run of the
    // outer rings stops where their points leave the picture at the bottom; position 128 lies
    // straight below the centre, on column 133, which is not lit.
    const std::vector<std::string> expected = {
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#################.",
        "................................................................##############################################"
        "#############.....",
        "................................................................##############################################"
        "##########........",
        "................................................................##############################################"
        "########..........",
        "................................................................##############################################"
        "#######...........",
        "................................................................##############################################"
        "#####.............",
        "................................................................##############################################"
        "####..............",
        "................................................................##############################################"
        "###...............",
        "................................................................##############################################"
        "###...............",
        "................................................................##############################################"
        "##................",
        "................................................................##############################################"
        "#.................",
        "................................................................##############################################"
        "#.................",
        "................................................................##############################################"
        "..................",
        "................................................................##############################################"
        "..................",
        "................................................................#############################################."
        "..................",
    };
    const Sampled s = sample(canvas([](int x, int) { return x < 133; }), 133, 200, 10, 128);
    for (int r = 1; r <= 32; ++r) {
        std::string row;
        for (int m = 1; m <= 128; ++m)
            row += dark(s.bity, r, m) ? '.' : '#';
        EXPECT_EQ(row, expected[std::size_t(r - 1)]) << "ring " << r;
    }
    for (int k = 32 * 128; k < kGridCells; ++k)
        ASSERT_EQ(s.bity[std::size_t(k)], 1) << k;
}

TEST(RingWalk, CellsOfFirstAndLastPositions)
{
    // A vertical line straight below the centre: position N of every ring lies on it, and so
    // does position 1 of ring 1 (its point is less than half a pixel off); positions N+1.. are dark.
    const Bitmap line = canvas([](int x, int y) { return x == 133 && y > 133; });
    for (int N : {128, 255, 496, 511}) {
        const Sampled s = sample(line, 133, 133, 0, N);
        EXPECT_EQ(s.bity[0], 0) << N;                       // ring 1, position 1: cell 1
        EXPECT_EQ(s.bity[std::size_t(32 * N - 1)], 0) << N; // ring 32, position N: cell 32N
        for (int r = 1; r <= 32; ++r) {
            EXPECT_FALSE(dark(s.bity, r, N)) << N << " ring " << r;
            EXPECT_TRUE(dark(s.bity, r, N / 2)) << N << " ring " << r; // straight up
        }
        EXPECT_TRUE(dark(s.bity, 32, 1)); // 96 px out, position 1 is already off the line
        for (int k = 32 * N; k < kGridCells; ++k)
            ASSERT_EQ(s.bity[std::size_t(k)], 1) << N << " cell " << k + 1;
    }
}

TEST(RingWalk, EdgesOfTheCanvas)
{
    // A canvas lit everywhere; ring 1 with base radius 35 is 38 px out. The point of the
    // position straight left/up/right/down of the centre lands on the given row or column.
    const Bitmap lit = canvas([](int, int) { return true; });
    struct Case {
        int stredX, stredY, m; // m of N = 128: 32 right, 64 up, 96 left, 128 down
        bool inside;
    };
    const Case cases[] = {
        {38, 133, 96, false},  {39, 133, 96, true},   // column 0 is outside, column 1 inside
        {133, 38, 64, false},  {133, 39, 64, true},   // row 0 likewise
        {227, 133, 32, true},  {228, 133, 32, false}, // column 265 inside, 266 beyond the canvas
        {133, 227, 128, true}, {133, 228, 128, false},
    };
    for (const Case& c : cases) {
        const Sampled s = sample(lit, c.stredX, c.stredY, 35, 128);
        EXPECT_EQ(dark(s.bity, 1, c.m), !c.inside) << c.stredX << "," << c.stredY;
        const auto [px, py] = previewPoint(1, c.m, 128);
        const TColor p = s.preview.pixel(px, py); // the next point's fill may dim a lit one
        EXPECT_TRUE(c.inside ? (p == kLed || p == (kLed >> 1)) : p == kBg) << c.stredX << "," << c.stredY;
    }
}

TEST(RingWalk, TiesRoundToEven)
{
    // N = 132, position 11 is at π/6: ρ·sin θ lands exactly on .5 for odd ρ. Only the pixel that
    // rounding to even picks is lit.
    struct Case {
        int R0; // ring 1: ρ = R0 + 3
        int x, y;
    };
    const Case cases[] = {{0, 134, 136}, {2, 136, 137}, {4, 136, 139}, {6, 138, 141}};
    for (const Case& c : cases) {
        const Sampled s = sample(canvas([&](int x, int y) { return x == c.x && y == c.y; }), 133, 133, c.R0, 132);
        EXPECT_FALSE(dark(s.bity, 1, 11)) << "R0 " << c.R0;
    }
}

TEST(RingWalk, CentreInTheCorner)
{
    // Centre (0, 0), base radius 50, the whole canvas lit: only points right of and below the
    // corner are inside, so only the first quarter of each ring (θ in (0, π/2)) can be lit, and
    // the preview shows colour only in its lower right quarter.
    const int N = 496;
    const Sampled s = sample(canvas([](int, int) { return true; }), 0, 0, 50, N);
    for (int r = 1; r <= 32; ++r) {
        for (int m = 1; m <= N; ++m) {
            const double theta = m * 2 * std::numbers::pi / N;
            if (theta > std::numbers::pi / 2)
                ASSERT_TRUE(dark(s.bity, r, m)) << r << " " << m;
            else if (theta > 0.05 && theta < std::numbers::pi / 2 - 0.05)
                ASSERT_FALSE(dark(s.bity, r, m)) << r << " " << m;
            if (dark(s.bity, r, m)) {
                const auto [px, py] = previewPoint(r, m, N);
                const TColor p = s.preview.pixel(px, py);
                ASSERT_TRUE(p == kBg || p == (kLed >> 1)) << r << " " << m; // a later fill may dim it
            }
        }
    }
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x)
            if (s.preview.pixel(x, y) != kBg)
                ASSERT_TRUE(x >= 133 && y >= 133) << x << "," << y;
}

TEST(RingWalk, BackgroundPictureGivesAnErasedImage)
{
    for (int N : {128, 333, 512}) {
        const Sampled s = sample(canvas([](int, int) { return false; }), 133, 133, 35, N);
        MemoryImage bytes{};
        prekonvertujNaBajty(s.bity, bytes);
        for (std::uint8_t b : bytes)
            ASSERT_EQ(b, 0xFF) << N;
        EXPECT_EQ(s.preview, Bitmap(kPreviewSize, kPreviewSize, kBg));
    }
}

TEST(RingWalk, PreviewShowsBrightPointsAndDimArcs)
{
    // Ring radii 38..131 around the preview's middle whatever the centre and base radius.
    const Bitmap lit = canvas([](int, int) { return true; });
    const Sampled a = sample(lit, 133, 133, 0, 256);
    const Sampled b = sample(lit, 140, 120, 20, 256);
    EXPECT_EQ(a.preview, b.preview);
    int bright = 0, dim = 0;
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x) {
            const TColor p = a.preview.pixel(x, y);
            const double d = std::hypot(x - 133, y - 133);
            if (p == kLed)
                ++bright;
            else if (p == (kLed >> 1))
                ++dim;
            else
                continue;
            const double ring = (d - 35) / 3;
            ASSERT_TRUE(ring > 0.5 && ring < 32.5) << x << "," << y;
        }
    EXPECT_GT(bright, 32 * 100); // most of the 256 points of each ring keep the full colour
    EXPECT_GT(dim, 32 * 200);
}

TEST(RingWalk, StartMarker)
{
    // The marker runs from the centre straight down; between the centre and ring 1 (y 133..170)
    // and below ring 32 (y 265) nothing paints over it. Nothing is drawn above the centre.
    struct Case {
        TColor led;
        bool marker;
        TColor expected;
    };
    const Case cases[] = {{kLed, false, kBg}, {kLed, true, clYellow}, {clYellow, true, clRed}, {clRed, true, clYellow}};
    for (const Case& c : cases) {
        const Colours colours{kBg, c.led, c.marker};
        const Bitmap picture = canvas([](int x, int) { return x % 3 == 0; });
        const Sampled s = sample(picture, 133, 133, 35, 496, colours);
        for (int y : {133, 150, 170, 265})
            EXPECT_EQ(s.preview.pixel(133, y), c.expected) << y;
        EXPECT_EQ(s.preview.pixel(133, 132), kBg);
        // Each ring redraws the marker after its first point and paints over it with its last
        // points (straight down): the crossing of ring 1 is covered by the next rings' marker,
        // the crossing of ring 32 stays painted by that ring.
        if (c.marker) {
            EXPECT_EQ(s.preview.pixel(133, 133 + 38), c.expected);
            EXPECT_NE(s.preview.pixel(133, 133 + 131), c.expected);
        }
        EXPECT_EQ(s.preview.pixel(133, 120), kBg);
        Bitmap drawn;
        drawReadBack(s.bity, settingsOf(colours, 496), drawn);
        EXPECT_EQ(drawn.pixel(133, 150), c.expected);
    }
}

TEST(RingWalk, NoPositionsWithoutAnAngleStep)
{
    for (int N : {0, -5}) {
        const Sampled s = sample(canvas([](int, int) { return true; }), 133, 133, 35, N, {kBg, kLed, true});
        for (std::uint8_t cell : s.bity)
            ASSERT_EQ(cell, 1);
        EXPECT_EQ(s.preview, Bitmap(kPreviewSize, kPreviewSize, kBg));
        BitGrid lit{};
        Bitmap drawn(1, 1);
        drawReadBack(lit, settingsOf({kBg, kLed, true}, N), drawn);
        EXPECT_EQ(drawn, Bitmap(kPreviewSize, kPreviewSize, kBg));
    }
    BitGrid g{};
    Bitmap p;
    EXPECT_THROW(drawReadBack(g, settingsOf(kColours, 513), p), std::invalid_argument);
}

TEST(ReadBack, RedrawsTheConversionPreviewExactly)
{
    // A just-converted image read back with the same N, colours and marker: the same preview.
    std::mt19937 gen(7);
    Bitmap picture(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, gen() % 3 == 0 ? rgb(250, 250, 0) : rgb(10, 10, 10));
    ConversionSettings settings;
    settings.farbaLED = clYellow;
    settings.farbaPozadia = clBlue;
    settings.prahR = settings.prahG = settings.prahB = 128;
    for (int N : {128, 300, 496, 512}) {
        for (bool marker : {false, true}) {
            const Colours colours{settings.farbaPozadia, settings.farbaLED, marker};
            const WheelGeometry geometry{120, 140, 20};
            const Bitmap twoColour = twoColourPicture(picture.view(), settings, false);
            BitGrid bity;
            MemoryImage bajty;
            Bitmap converted;
            convertToWheel(twoColour.view(), geometry, settingsOf(colours, N), bity, bajty, converted);

            std::array<std::uint8_t, 8192> read{};
            std::copy(bajty.begin(), bajty.end(), read.begin());
            BitGrid unpacked;
            Bitmap drawn;
            drawMemoryImage(read.data(), settingsOf(colours, N), unpacked, drawn);
            EXPECT_EQ(unpacked, bity);
            EXPECT_EQ(drawn, converted) << N << (marker ? " with marker" : "");
        }
    }
}

// The bottom-right quarter of a drawn wheel pixel by pixel ('#' a lit point, '+' the dimmed arc
// behind it, '.' background, 'y' the marker): 16 positions, the first four in this quarter, rings
// lit in a pattern that leaves lit and dark neighbours on every ring.
TEST(ReadBack, QuarterDrawnExactlyAsThePicture)
{
    BitGrid bits;
    for (int r = 1; r <= kRings; ++r)
        for (int m = 1; m <= kMaxPositions; ++m)
            bits[std::size_t(cellIndex(r, m))] = (r + 2 * m) % 5 < 3 ? 0 : 1;
    Bitmap drawn;
    drawReadBack(bits, settingsOf({clBlack, clAqua, true}, 16), drawn);
    const std::map<TColor, char> chars{{clBlack, '.'}, {clAqua, '#'}, {(clAqua >> 1) & 0x7F7F7F, '+'}, {clYellow, 'y'}};
    EXPECT_TRUE(textpicture::samePicture("readback_quarter.txt", textpicture::readFixture("readback_quarter.txt"),
                                         textpicture::asText(drawn, chars, 133, 133, 133, 133)));
}

TEST(ReadBack, OtherNSpreadsThePositions)
{
    // Written with N = 128, every position lit: drawn with 256 the first 127 points are lit
    // (bright or dimmed by the next point's fill) and points 129..255 are background filler.
    BitGrid written;
    written.fill(1);
    std::fill(written.begin(), written.begin() + 32 * 128, 0);
    Bitmap larger;
    drawReadBack(written, settingsOf(kColours, 256), larger);
    for (int r = 1; r <= 32; ++r) {
        for (int m = 1; m <= 255; ++m) {
            const auto [x, y] = previewPoint(r, m, 256);
            const TColor p = larger.pixel(x, y);
            if (m < 128)
                ASSERT_TRUE(p == kLed || p == (kLed >> 1)) << r << " " << m;
            else if (m > 128)
                ASSERT_EQ(p, kBg) << r << " " << m;
        }
    }
    // Drawn with 64, only the first 64 positions show, spread around the whole circle: no
    // background point on any ring.
    Bitmap smaller;
    drawReadBack(written, settingsOf(kColours, 64), smaller);
    for (int r = 1; r <= 32; ++r)
        for (int m = 1; m <= 64; ++m) {
            const auto [x, y] = previewPoint(r, m, 64);
            ASSERT_NE(smaller.pixel(x, y), kBg) << r << " " << m;
        }
}

} // namespace
} // namespace orbisko
