// The ring overlay figure: drawn in red, erased by the same figure in white.
#include "rings.h"
#include "textpicture.h"

#include <gtest/gtest.h>

namespace orbisko {
namespace {

constexpr int kSize = 266;

Bitmap figure(int x, int y, int polomer)
{
    Bitmap overlay(kSize, kSize, clWhite);
    drawRingFigure(overlay.view(), x, y, polomer, clRed);
    return overlay;
}

TEST(RingFigure, CirclesAndCrossWhereTheyBelong)
{
    const Bitmap o = figure(133, 133, 0);
    struct Point {
        int x, y;
        bool red;
    };
    const Point points[] = {
        // outer circle, radius 96: its four extreme points and just beyond / inside them
        {133 + 96, 133, true},
        {133, 133 - 96, true},
        {133, 133 + 96, true},
        {133 - 96, 133, true},
        {133 + 97, 133, false},
        {133 + 95, 133, false},
        {133, 133 + 97, false},
        // inner circle, radius 3, covered by the cross where they meet
        {136, 133, true},
        {133, 130, true},
        {135, 135, true},
        {134, 134, false},
        // the cross: from x-10 up to but not including x+10, likewise vertically
        {123, 133, true},
        {142, 133, true},
        {143, 133, false},
        {133, 123, true},
        {133, 142, true},
        {133, 143, false},
    };
    for (const Point& p : points)
        EXPECT_EQ(o.pixel(p.x, p.y) == clRed, p.red) << p.x << "," << p.y;
    // Every pixel is either red or the see-through white.
    for (TColor c : o.pixels())
        ASSERT_TRUE(c == clRed || c == clWhite);
}

// The figure pixel by pixel ('#' red, '.' the white inside of a circle, 'o' what the overlay held
// before): the small inner circle with the cross over it, and the outer circle where its
// octants meet (45 degrees below and right of a centre off the overlay).
TEST(RingFigure, DrawnExactlyAsThePictures)
{
    const std::map<TColor, char> chars{{clRed, '#'}, {clWhite, '.'}, {clBlue, 'o'}};
    Bitmap inner(25, 25, clBlue);
    drawRingFigure(inner.view(), 12, 12, 2, clRed); // inner radius 5; the outer (98) whitens it all
    EXPECT_TRUE(textpicture::samePicture("ring_inner.txt",
                                         ".........................\n"
                                         ".........................\n"
                                         "............#............\n"
                                         "............#............\n"
                                         "............#............\n"
                                         "............#............\n"
                                         "............#............\n"
                                         "..........#####..........\n"
                                         ".........#..#..#.........\n"
                                         "........#...#...#........\n"
                                         ".......#....#....#.......\n"
                                         ".......#....#....#.......\n"
                                         "..####################...\n"
                                         ".......#....#....#.......\n"
                                         ".......#....#....#.......\n"
                                         "........#...#...#........\n"
                                         ".........#..#..#.........\n"
                                         "..........#####..........\n"
                                         "............#............\n"
                                         "............#............\n"
                                         "............#............\n"
                                         "............#............\n"
                                         ".........................\n"
                                         ".........................\n"
                                         ".........................\n",
                                         textpicture::asText(inner, chars)));

    Bitmap outer(24, 24, clBlue);
    drawRingFigure(outer.view(), -56, -56, 0, clRed); // outer radius 96
    EXPECT_TRUE(textpicture::samePicture("ring_outer.txt",
                                         "......................#o\n"
                                         ".....................#oo\n"
                                         "....................#ooo\n"
                                         "....................#ooo\n"
                                         "...................#oooo\n"
                                         "..................#ooooo\n"
                                         ".................#oooooo\n"
                                         "................#ooooooo\n"
                                         "................#ooooooo\n"
                                         "...............#oooooooo\n"
                                         "..............#ooooooooo\n"
                                         ".............#oooooooooo\n"
                                         "............#ooooooooooo\n"
                                         "...........#oooooooooooo\n"
                                         "..........#ooooooooooooo\n"
                                         ".........#oooooooooooooo\n"
                                         ".......##ooooooooooooooo\n"
                                         "......#ooooooooooooooooo\n"
                                         ".....#oooooooooooooooooo\n"
                                         "....#ooooooooooooooooooo\n"
                                         "..##oooooooooooooooooooo\n"
                                         ".#oooooooooooooooooooooo\n"
                                         "#ooooooooooooooooooooooo\n"
                                         "oooooooooooooooooooooooo\n",
                                         textpicture::asText(outer, chars)));
}

TEST(RingFigure, RadiusChangeLeavesNoRedOfTheOldFigure)
{
    // Radius 35 -> 20 the way the radius track bar does it: erase with the old radius, draw.
    Bitmap overlay = figure(133, 133, 35);
    drawRingFigure(overlay.view(), 133, 133, 35, clWhite);
    drawRingFigure(overlay.view(), 133, 133, 20, clRed);
    EXPECT_EQ(overlay, figure(133, 133, 20));
    EXPECT_NE(figure(133, 133, 35), figure(133, 133, 20));
}

TEST(RingFigure, ClippedFiguresEraseCompletely)
{
    struct Case {
        int x, y, polomer;
    };
    const Case cases[] = {{0, 0, 35}, {265, 265, 50}, {3, 260, 0}, {265, 0, 17}, {133, 133, 50}, {-40, 300, 50}};
    const Bitmap white(kSize, kSize, clWhite);
    for (const Case& c : cases) {
        Bitmap overlay = figure(c.x, c.y, c.polomer);
        if (c.x >= 0 && c.x < kSize)
            EXPECT_NE(overlay, white) << "nothing drawn at " << c.x << "," << c.y;
        drawRingFigure(overlay.view(), c.x, c.y, c.polomer, clWhite);
        EXPECT_EQ(overlay, white) << c.x << "," << c.y << " radius " << c.polomer;
    }
    // Radius 50 in the middle is clipped at all four edges.
    const Bitmap big = figure(133, 133, 50);
    bool left = false, right = false, top = false, bottom = false;
    for (int i = 0; i < kSize; ++i) {
        left |= big.pixel(0, i) == clRed;
        right |= big.pixel(kSize - 1, i) == clRed;
        top |= big.pixel(i, 0) == clRed;
        bottom |= big.pixel(i, kSize - 1) == clRed;
    }
    EXPECT_TRUE(left && right && top && bottom);
}

TEST(RingFigure, MovingTheCentreLeavesOnlyTheNewFigure)
{
    // A press moves the figure: erase at the previous centre, draw at the new one.
    Bitmap overlay = figure(10, 250, 40);
    drawRingFigure(overlay.view(), 10, 250, 40, clWhite);
    drawRingFigure(overlay.view(), 200, 60, 40, clRed);
    EXPECT_EQ(overlay, figure(200, 60, 40));
}

} // namespace
} // namespace orbisko
