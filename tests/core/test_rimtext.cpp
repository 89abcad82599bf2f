// Text along the rings: where the cells of a line of text go on the wheel.
#include "rimtext.h"
#include "ringwalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace orbisko {
namespace {

TextRaster raster(const std::vector<std::string>& rows)
{
    TextRaster t(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            t.set(x, y, rows[std::size_t(y)][std::size_t(x)] == '#');
    return t;
}

const std::vector<std::string> kF = {
    "####", "#...", "###.", "#...", "#...",
};

// The lit cells as the wheel preview puts them on the screen (point of ring r at position m:
// 133 + ρ·sin θ_m, 133 + ρ·cos θ_m, ρ = 35 + 3r), turned back into rows and columns: columns
// ordered left to right by the points' x, rows top to bottom by their y. Seen where the text
// stands, this is the text as a person reads it off the wheel.
std::vector<std::string> seenOnScreen(const BitGrid& g, int N)
{
    const std::vector<double> theta = sampleAngles(N);
    std::map<int, double> columnX;              // position -> sin θ
    std::map<int, std::pair<double, int>> rowY; // ring -> sum of y, count
    struct Cell {
        int m, r;
    };
    std::vector<Cell> lit;
    for (int m = 1; m <= N; ++m)
        for (int r = 1; r <= kRings; ++r)
            if (g[std::size_t(cellIndex(r, m))] == 0) {
                lit.push_back({m, r});
                columnX[m] = std::sin(theta[std::size_t(m - 1)]);
                rowY[r].first += (35 + 3 * r) * std::cos(theta[std::size_t(m - 1)]);
                rowY[r].second += 1;
            }
    std::vector<std::pair<double, int>> cols, rows;
    for (auto [m, x] : columnX)
        cols.push_back({x, m});
    for (auto [r, sum] : rowY)
        rows.push_back({sum.first / sum.second, r});
    std::sort(cols.begin(), cols.end());
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out(rows.size(), std::string(cols.size(), '.'));
    for (const Cell& c : lit) {
        const auto col =
            std::find_if(cols.begin(), cols.end(), [&](auto& p) { return p.second == c.m; }) - cols.begin();
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](auto& p) { return p.second == c.r; }) - rows.begin();
        out[std::size_t(row)][std::size_t(col)] = '#';
    }
    return out;
}

BitGrid lay(const std::vector<TextRaster>& lines, const RimTextLayout& l)
{
    BitGrid g;
    g.fill(7);
    layRimText(lines, l, g);
    return g;
}

TEST(RimText, ReadsUprightWhereItStands)
{
    // A letter F must read as F on the screen (the side the display faces): not mirrored, not
    // upside down, whichever way it is laid out and for odd and even N.
    for (int N : {128, 331, 496})
        for (RimReading reading : {RimReading::TopsOut, RimReading::TopsIn}) {
            RimTextLayout l;
            l.N = N;
            l.lineRings = 5;
            l.reading = reading;
            EXPECT_EQ(seenOnScreen(lay({raster(kF)}, l), N), kF)
                << N << (reading == RimReading::TopsOut ? " out" : " in");
        }
}

TEST(RimText, CellsOfOneLetterOnTheGrid)
{
    // F at the outer edge, tops out, N = 128: the top of the wheel is position 64 (m = 64, straight
    // up); reading clockwise the columns fall from m = 66 to 63. Rows are rings 32 down to 28,
    // columns positions m = 62..67 ('#' lit).
    RimTextLayout l;
    l.N = 128;
    l.lineRings = 5;
    const BitGrid g = lay({raster(kF)}, l);
    const std::vector<std::string> expected = {
        ".####.", "....#.", "..###.", "....#.", "....#.",
    };
    std::vector<std::string> got;
    for (int r = 32; r >= 28; --r) {
        std::string row;
        for (int m = 62; m <= 67; ++m)
            row += g[std::size_t(cellIndex(r, m))] == 0 ? '#' : '.';
        got.push_back(row);
    }
    EXPECT_EQ(got, expected);
    // Nothing else is lit, and the unused positions are dark too.
    EXPECT_EQ(std::count(g.begin(), g.end(), 0), 10);
    EXPECT_EQ(std::count(g.begin(), g.end(), 1), kGridCells - 10);
}

TEST(RimText, RingsOfTheLines)
{
    // A line of one lit column per layout; which rings light, first line and second line.
    struct Case {
        RimPlace place;
        int ring;
        RimReading reading;
        int lineRings, gap;
        int lo1, hi1, lo2, hi2; // rings of line 1 and line 2 (0: no second line)
    } cases[] = {
        {RimPlace::Outer, 0, RimReading::TopsOut, 8, 1, 25, 32, 0, 0},
        {RimPlace::Outer, 0, RimReading::TopsOut, 8, 1, 25, 32, 16, 23},
        {RimPlace::Outer, 0, RimReading::TopsIn, 8, 1, 16, 23, 25, 32},
        {RimPlace::Inner, 0, RimReading::TopsOut, 8, 2, 11, 18, 1, 8},
        {RimPlace::Inner, 0, RimReading::TopsIn, 10, 0, 1, 10, 0, 0},
        {RimPlace::Ring, 20, RimReading::TopsOut, 6, 1, 15, 20, 8, 13},
        {RimPlace::Ring, 3, RimReading::TopsIn, 12, 0, 3, 14, 15, 26},
        {RimPlace::Outer, 0, RimReading::TopsOut, 32, 0, 1, 32, 0, 0},
    };
    for (const Case& c : cases) {
        RimTextLayout l;
        l.N = 256;
        l.place = c.place;
        l.ring = c.ring;
        l.reading = c.reading;
        l.lineRings = c.lineRings;
        l.lineGap = c.gap;
        TextRaster column(1, c.lineRings);
        std::fill(column.ink.begin(), column.ink.end(), 1);
        std::vector<TextRaster> lines{column};
        if (c.lo2)
            lines.push_back(column);
        const BitGrid g = lay(lines, l);
        std::string want(32, '.'), got(32, '.');
        for (int r = c.lo1; r <= c.hi1; ++r)
            want[std::size_t(r - 1)] = '#';
        for (int r = c.lo2; c.lo2 && r <= c.hi2; ++r)
            want[std::size_t(r - 1)] = '#';
        for (int m = 1; m <= 512; ++m)
            for (int r = 1; r <= 32; ++r)
                if (g[std::size_t(cellIndex(r, m))] == 0)
                    got[std::size_t(r - 1)] = '#';
        EXPECT_EQ(got, want) << "place " << int(c.place) << " ring " << c.ring << " reading " << int(c.reading);
    }
}

TEST(RimText, FitsOrSaysWhy)
{
    RimTextLayout l;
    l.N = 128;
    l.lineRings = 4;
    TextRaster full(128, 4), over(129, 4);
    std::fill(full.ink.begin(), full.ink.end(), 1);
    // 128 columns take the whole ring, each position once.
    const BitGrid g = lay({full}, l);
    for (int m = 1; m <= 128; ++m)
        EXPECT_EQ(g[std::size_t(cellIndex(32, m))], 0) << m;
    EXPECT_EQ(g[std::size_t(cellIndex(32, 129))], 1);

    try {
        lay({over}, l);
        FAIL() << "129 columns fit in 128 positions";
    } catch (const RimTextError& e) {
        EXPECT_EQ(e.kind, RimTextError::TooLong);
        EXPECT_EQ(e.needed, 129);
        EXPECT_EQ(e.available, 128);
        EXPECT_STREQ(e.what(), "the text takes 129 positions and does not fit in 128");
    }
    // A too long second line is caught too, and the grid is left as it was.
    BitGrid untouched;
    untouched.fill(7);
    EXPECT_THROW(layRimText({full, over}, l, untouched), RimTextError);
    EXPECT_EQ(untouched[0], 7);

    // Too high: two lines of 16 and a gap; a chosen ring too near the hub.
    l.lineRings = 16;
    TextRaster tall(3, 16);
    try {
        lay({tall, tall}, l);
        FAIL() << "33 rings fit";
    } catch (const RimTextError& e) {
        EXPECT_EQ(e.kind, RimTextError::TooHigh);
        EXPECT_EQ(e.needed, 33);
    }
    l.lineRings = 8;
    l.place = RimPlace::Ring;
    l.ring = 5;
    TextRaster eight(3, 8);
    EXPECT_THROW(lay({eight}, l), RimTextError);
    l.reading = RimReading::TopsIn; // rings 5..12
    EXPECT_NO_THROW(lay({eight}, l));

    // No text; a raster that does not match the line height.
    EXPECT_THROW(lay({TextRaster(0, 8)}, l), RimTextError);
    EXPECT_THROW(lay({TextRaster(3, 7)}, l), std::invalid_argument);
}

TEST(RimText, LettersKeepTheirShapeAtTheirRing)
{
    // A column is as wide at the line's middle ring as a ring is high: for a line on the outer
    // eight rings with N = 496 (middle ring 28.5, radius 40.17 spacings) about 1.97 columns.
    RimTextLayout l;
    l.lineRings = 8;
    EXPECT_NEAR(columnsPerRing(l, 1, 0), 496 / (2 * 3.14159265 * (35.0 / 3 + 28.5)), 1e-6);
    l.place = RimPlace::Inner;
    EXPECT_GT(columnsPerRing(l, 1, 0), 4.0); // nearer the hub a position is narrower
}

} // namespace
} // namespace orbisko
