// The nearest-neighbour stretch, the crop of a drag and its rubber band.
#include "crop.h"
#include "stretch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbisko {
namespace {

// Each pixel carries its own coordinates, so a copy shows where it came from.
TColor marker(int x, int y) { return rgb(std::uint8_t(x), std::uint8_t(y), 7); }

Bitmap coordinatePicture(int w, int h)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, marker(x, y));
    return b;
}

// A picture drawn as text: one letter per pixel.
Bitmap fromText(const std::vector<std::string>& rows)
{
    Bitmap b(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            b.setPixel(x, y, TColor(rows[std::size_t(y)][std::size_t(x)]));
    return b;
}

std::vector<std::string> toText(const ImageView& v)
{
    std::vector<std::string> rows;
    for (int y = 0; y < v.height; ++y) {
        std::string row;
        for (int x = 0; x < v.width; ++x)
            row += char(v.pixel(x, y));
        rows.push_back(row);
    }
    return rows;
}

TEST(Stretch, NearestPixelOfEachTargetPixelCentre)
{
    struct Case {
        std::vector<std::string> picture;
        int w, h;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // 3 x 2 onto 5 x 4: columns 0 0 1 2 2, rows 0 0 1 1.
        {{"abc", "def"}, 5, 4, {"aabcc", "aabcc", "ddeff", "ddeff"}},
        // 7 x 3 onto 3 x 2: columns 1 3 5, rows 0 2.
        {{"abcdefg", "hijklmn", "opqrstu"}, 3, 2, {"bdf", "prt"}},
        // same size: a plain copy
        {{"ab", "cd"}, 2, 2, {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        const Bitmap src = fromText(c.picture);
        EXPECT_EQ(toText(stretchedCopy(src.view(), c.w, c.h).view()), c.expected);
    }
}

TEST(Stretch, ConvertsBetweenPixelOrders)
{
    // A Qt-ordered source stretched onto a core bitmap keeps its colours.
    const TColor colours[2] = {rgb(10, 20, 30), rgb(200, 100, 0)};
    std::vector<std::uint32_t> qt = {toArgb(colours[0]), toArgb(colours[1])};
    const ImageView src{reinterpret_cast<std::uint8_t*>(qt.data()), 2, 1, 8, PixelOrder::Xrgb};
    const Bitmap out = stretchedCopy(src, 4, 1);
    EXPECT_EQ(out.pixels(), (std::vector<TColor>{colours[0], colours[0], colours[1], colours[1]}));
}

TEST(Crop, WorkedExampleInBothDirections)
{
    const Bitmap view = coordinatePicture(200, 120);
    for (auto [x0, y0, x1, y1] : {std::array<int, 4>{10, 20, 110, 70}, std::array<int, 4>{110, 70, 10, 20}}) {
        const auto g = cropGeometry(std::uint16_t(x0), std::uint16_t(y0), std::uint16_t(x1), std::uint16_t(y1));
        ASSERT_TRUE(g);
        EXPECT_EQ((std::array<int, 6>{g->L, g->T, g->R, g->B, g->width, g->height}),
                  (std::array<int, 6>{11, 21, 109, 69, 97, 47}));

        const Bitmap crop = takeCrop(view.view(), *g);
        ASSERT_EQ(crop.width(), 97);
        ASSERT_EQ(crop.height(), 47);
        for (int x = 0; x < 97; ++x)
            EXPECT_EQ(crop.pixel(x, 0), clWhite);
        for (int y = 0; y < 47; ++y)
            EXPECT_EQ(crop.pixel(0, y), clWhite);
        // The 98 x 48 pixels of S fill 96 x 46: corners come from S's corners, and every crop
        // pixel comes from inside S, at or after the pixel of its left or upper neighbour.
        EXPECT_EQ(crop.pixel(1, 1), marker(11, 21));
        EXPECT_EQ(crop.pixel(96, 46), marker(108, 68));
        EXPECT_EQ(crop.pixel(96, 1), marker(108, 21));
        int previous = 0;
        for (int i = 1; i < 97; ++i) {
            const int vx = redOf(crop.pixel(i, 10));
            EXPECT_TRUE(vx >= 11 && vx <= 108);
            EXPECT_GT(vx, previous); // 98 into 96: no column repeats
            previous = vx;
        }
    }
}

TEST(Crop, SmallSelectionsTakeNoCrop)
{
    // Spans below 5 pixels in either direction copy nothing; 5 copies one pixel.
    struct Case {
        int x0, y0, x1, y1;
        bool taken;
    };
    const Case cases[] = {
        {50, 50, 50, 50, false}, {50, 50, 51, 80, false}, {50, 50, 80, 52, false}, {50, 50, 54, 80, false},
        {54, 50, 50, 80, false}, {50, 84, 80, 80, false}, {50, 50, 55, 80, true},  {55, 50, 50, 80, true},
        {50, 50, 80, 55, true},  {50, 55, 80, 50, true},
    };
    const Bitmap view = coordinatePicture(100, 100);
    for (const Case& c : cases) {
        const auto g = cropGeometry(std::uint16_t(c.x0), std::uint16_t(c.y0), std::uint16_t(c.x1), std::uint16_t(c.y1));
        EXPECT_EQ(g.has_value(), c.taken) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        if (g) {
            const Bitmap crop = takeCrop(view.view(), *g);
            EXPECT_GE(crop.width(), 2);
            EXPECT_GE(crop.height(), 2);
            EXPECT_NE(crop.pixel(1, 1), clWhite);
        }
    }
}

TEST(Crop, NeverReadsOutsideTheView)
{
    // A selection reaching past the right and bottom edges of a 30 x 20 view: what lies outside
    // stays white, what lies inside is copied.
    const Bitmap view = coordinatePicture(30, 20);
    const auto g = cropGeometry(20, 10, 60, 50);
    ASSERT_TRUE(g);
    const Bitmap crop = takeCrop(view.view(), *g);
    EXPECT_EQ(crop.pixel(1, 1), marker(21, 11));
    EXPECT_EQ(crop.pixel(crop.width() - 1, crop.height() - 1), clWhite);
    EXPECT_EQ(crop.pixel(1, crop.height() - 1), clWhite);
    // A handmade rectangle far outside copies nothing at all.
    const Bitmap far = takeCrop(view.view(), CropGeometry{-500, -500, -400, -450, 99, 49});
    EXPECT_EQ(far.pixels(), std::vector<TColor>(99 * 49, clWhite));
}

// Which pixels of a w x h view the band of a drag paints, as text ('#' painted).
std::vector<std::string> band(int w, int h, int x0, int y0, int x1, int y1)
{
    Bitmap view(w, h, TColor('.'));
    drawRubberBand(view.view(), x0, y0, x1, y1, TColor('#'));
    return toText(view.view());
}

TEST(RubberBand, LiesJustOutsideTheDraggedPixels)
{
    const std::vector<std::string> expected = {
        "........", ".####...", "#...#...", "#...#...", "####....", "........",
    };
    EXPECT_EQ(band(8, 6, 1, 2, 4, 4), expected);
    // The same drag backwards: the same pen moves from the other corner.
    const std::vector<std::string> back = {
        "........", "........", "..##....", ".####...", "...#....", "........",
    };
    EXPECT_EQ(band(8, 6, 4, 4, 1, 2), back);
}

TEST(RubberBand, IsDashedAndClipped)
{
    // 18 pixels drawn, 6 skipped, the pattern running on from the top line into the right one.
    Bitmap view(80, 40, clWhite);
    drawRubberBand(view.view(), 2, 1, 70, 30, clRed);
    std::string top, right;
    for (int x = 2; x < 70; ++x)
        top += view.pixel(x, 0) == clRed ? '#' : '.';
    for (int y = 0; y < 30; ++y)
        right += view.pixel(70, y) == clRed ? '#' : '.';
    EXPECT_EQ(top, std::string(18, '#') + std::string(6, '.') + std::string(18, '#') + std::string(6, '.') +
                       std::string(18, '#') + std::string(2, '.'));
    EXPECT_EQ(right, std::string(4, '.') + std::string(18, '#') + std::string(6, '.') + std::string(2, '#'));
    // The move to the left line starts the pattern afresh.
    std::string left;
    for (int y = 1; y < 30; ++y)
        left += view.pixel(1, y) == clRed ? '#' : '.';
    EXPECT_EQ(left, std::string(18, '#') + std::string(6, '.') + std::string(5, '#'));

    // A band reaching outside the view paints only the part inside.
    Bitmap small(5, 5, clWhite);
    drawRubberBand(small.view(), 0, 0, 300, -40, clRed);
    drawRubberBand(small.view(), 200, 200, -100, -100, clRed);
    for (TColor p : small.pixels())
        EXPECT_TRUE(p == clWhite || p == clRed);
}

TEST(RubberBand, StaysOutOfTheCropInBothDirections)
{
    const Bitmap clean = coordinatePicture(150, 100);
    for (auto [x0, y0, x1, y1] : {std::array<int, 4>{10, 20, 110, 70}, std::array<int, 4>{110, 70, 10, 20},
                                  std::array<int, 4>{110, 20, 10, 70}}) {
        Bitmap view = clean;
        drawRubberBand(view.view(), x0, y0, x1, y1, clRed);
        const auto g = cropGeometry(std::uint16_t(x0), std::uint16_t(y0), std::uint16_t(x1), std::uint16_t(y1));
        ASSERT_TRUE(g);
        EXPECT_EQ(takeCrop(view.view(), *g), takeCrop(clean.view(), *g));
        EXPECT_NE(view, clean);
    }
}

} // namespace
} // namespace orbisko

namespace orbisko {
namespace {

TEST(SourceView, ShowsTheScrolledPartAndNeverMoreThanThePicture)
{
    struct Case {
        int w, h, scrollX, scrollY;
        PictureRect shown;
    };
    const Case cases[] = {
        {300, 200, 0, 0, {0, 0, 300, 200}},          // fits: all of it
        {523, 100, 1, 0, {1, 0, 522, 100}},          // one column wider: one step of scrolling
        {523, 100, 9, 4, {1, 0, 522, 100}},          // positions beyond the bars' range are pulled in
        {1000, 800, 478, 278, {478, 278, 522, 522}}, // scrolled to the far corner
        {522, 522, 3, 3, {0, 0, 522, 522}},          // exactly the view: no scrolling
        {0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourceViewRect(c.w, c.h, c.scrollX, c.scrollY), c.shown) << c.w << "x" << c.h;
    EXPECT_EQ(sourceScrollMaximum(523), 1);
    EXPECT_EQ(sourceScrollMaximum(522), 0);
    EXPECT_EQ(sourceScrollMaximum(40), 0);

    // The shown part is the picture's own pixels, no copy.
    const Bitmap picture = coordinatePicture(600, 60);
    const ImageView part = subView(picture.view(), sourceViewRect(600, 60, 70, 0));
    EXPECT_EQ(part.width, 522);
    EXPECT_EQ(part.height, 60);
    EXPECT_EQ(part.pixel(0, 0), marker(70, 0));
    EXPECT_EQ(part.pixel(521, 59), marker(591, 59));
    EXPECT_EQ(part.row(0), reinterpret_cast<std::uint32_t*>(picture.view().data) + 70);
}

// Press, move and release on the source view as the window's mouse handlers and orbisko-cli's
// --drag drive them.
TEST(CropSelection, PressMoveReleaseGiveTheCrop)
{
    CropSelection s;
    // A drag in the crop mode, ending beyond the 300 x 200 part shown: held at its last pixels.
    EXPECT_EQ(s.press(true, true, 250, 150, 300, 200), CropSelection::Press::Started);
    EXPECT_TRUE(s.vyberAktivny);
    EXPECT_TRUE(s.move(true, -40, 900));
    EXPECT_EQ((std::array<int, 4>{s.vyberX0, s.vyberY0, s.vyberX1, s.vyberY1}), (std::array<int, 4>{250, 150, 0, 199}));
    auto r = s.release();
    ASSERT_TRUE(r.ended && r.crop);
    EXPECT_EQ((std::array<int, 4>{r.crop->L, r.crop->T, r.crop->R, r.crop->B}), (std::array<int, 4>{1, 151, 249, 198}));
    EXPECT_TRUE(s.vyrezHotovy);
    EXPECT_FALSE(s.vyberAktivny);
    EXPECT_EQ(s.vyberX1, s.vyberX0);

    // A click is too small to copy: no crop, and the one taken before stays in use.
    s.press(true, true, 30, 30, 300, 200);
    r = s.release();
    EXPECT_TRUE(r.ended);
    EXPECT_FALSE(r.crop);
    EXPECT_TRUE(s.vyrezHotovy);

    // Another button during a drag cancels it and drops the crop; the release then does nothing.
    s.press(true, true, 20, 20, 300, 200);
    s.move(true, 90, 90);
    EXPECT_EQ(s.press(false, true, 90, 90, 300, 200), CropSelection::Press::Cancelled);
    EXPECT_FALSE(s.vyberAktivny);
    EXPECT_FALSE(s.vyrezHotovy);
    EXPECT_EQ(s.vyberX1, s.vyberX0);
    EXPECT_FALSE(s.release().ended);

    // In the stretch mode a press starts nothing and drops the crop; moves draw no band.
    s.vyrezHotovy = true;
    EXPECT_EQ(s.press(true, false, 5, 5, 300, 200), CropSelection::Press::Dropped);
    EXPECT_FALSE(s.vyberAktivny);
    EXPECT_FALSE(s.vyrezHotovy);
    EXPECT_FALSE(s.move(true, 50, 50));

    // A drag whose mode changes on the way draws no band, yet its release still takes the crop.
    s.press(true, true, 10, 20, 300, 200);
    EXPECT_TRUE(s.move(true, 110, 70));
    EXPECT_FALSE(s.move(false, 120, 80));
    r = s.release();
    ASSERT_TRUE(r.crop);
    EXPECT_EQ(r.crop->width, 97);

    // A new picture: no drag, no crop.
    s.press(true, true, 10, 20, 300, 200);
    s.reset();
    EXPECT_FALSE(s.vyberAktivny);
    EXPECT_FALSE(s.vyrezHotovy);
}

} // namespace
} // namespace orbisko
