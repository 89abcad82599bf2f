// The ride model: what the turning wheel shows to an eye or a camera over time.
#include "ride.h"
#include "ringwalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <random>

namespace orbisko {
namespace {

constexpr TColor kBg = clBlack;
constexpr TColor kLed = clGreen;

// A grid with about half the cells lit, different on every ring and position.
BitGrid speckled(unsigned seed)
{
    BitGrid g;
    std::mt19937 rng(seed);
    for (auto& c : g)
        c = std::uint8_t(rng() & 1u);
    return g;
}

Bitmap readBack(const BitGrid& g, int N)
{
    Bitmap b;
    drawReadBack(g, drawingSettings(N, kBg, kLed, false), b);
    return b;
}

Bitmap frameAt(const BitGrid& g, const RideSettings& s, double t)
{
    Bitmap b;
    drawRideFrame(g, s, t, kBg, kLed, b);
    return b;
}

RideSettings ride(double kmh, int N, double exposure = kEyePersistenceSeconds)
{
    RideSettings s;
    s.speedKmh = kmh;
    s.N = N;
    s.exposureSeconds = exposure;
    return s;
}

TEST(Ride, ExposureOfOneRevolutionIsTheReadBackDrawing)
{
    const BitGrid g = speckled(7);
    struct Case {
        double kmh;
        int N;
        double t;
        const char* wheel;
    } cases[] = {
        {20, 496, 0.0, "28"},   {20, 496, 0.1234, "28"},  {7.5, 128, 3.3, "20"},
        {33, 512, 10.01, "29"}, {55, 331, 0.5, "37-622"}, {1, 200, 2.0, "26"},
    };
    for (const Case& c : cases) {
        RideSettings s = ride(c.kmh, c.N);
        s.wheel = *parseWheelSize(c.wheel);
        s.exposureSeconds = revolutionSeconds(s);
        EXPECT_EQ(frameAt(g, s, c.t), readBack(g, c.N)) << c.kmh << " km/h, N " << c.N << ", t " << c.t;
    }
}

TEST(Ride, StandingStillShowsOneSpoke)
{
    // Every LED lit: standing, only position 1's 32 cells can be seen, at full brightness, with an
    // eye, a long exposure or an instant alike.
    BitGrid allLit;
    allLit.fill(0);
    BitGrid spoke;
    spoke.fill(1);
    for (int r = 1; r <= kRings; ++r)
        spoke[std::size_t(cellIndex(r, 1))] = 0;
    for (double exposure : {0.0, kEyePersistenceSeconds, 2.0})
        for (double t : {0.0, 1.0, 100.0}) {
            const RideSettings s = ride(0, 496, exposure);
            const std::vector<double> shares = positionShares(s, t);
            EXPECT_EQ(shares[0], 1.0);
            EXPECT_EQ(std::count(shares.begin(), shares.end(), 0.0), 495);
            EXPECT_EQ(frameAt(allLit, s, t), readBack(spoke, 496)) << exposure << " s at " << t;
        }
}

TEST(Ride, DoublingTheSpeedHalvesTheRevolutionInTheFrames)
{
    const BitGrid g = speckled(3);
    for (double kmh : {5.0, 12.5, 25.0}) {
        const RideSettings slow = ride(kmh, 496, 0.04), fast = ride(2 * kmh, 496, 0.02);
        EXPECT_DOUBLE_EQ(revolutionSeconds(fast), revolutionSeconds(slow) / 2);
        // Frame k of the fast wheel is frame 2k of the slow one (at the same rate of frames, the
        // exposure halved along with the revolution).
        const double fps = 60;
        for (int k : {0, 1, 7, 30, 61}) {
            EXPECT_EQ(frameAt(g, fast, k / fps), frameAt(g, slow, 2 * k / fps)) << kmh << " km/h, frame " << k;
        }
    }
    // One revolution takes half the frames: a speed at which it lasts exactly 1 s, then twice that.
    RideSettings s = ride(0, 496);
    s.speedKmh = s.wheel.circumferenceMetres() * 3.6;
    EXPECT_EQ(revolutionFrameTimes(s, 60).size(), 60u);
    s.speedKmh *= 2;
    EXPECT_EQ(revolutionFrameTimes(s, 60).size(), 30u);
}

TEST(Ride, PictureStandsStillOnTheWheelAndTheSpokeSweepsIt)
{
    // The same moment of two revolutions looks the same; within a revolution the lit sector moves
    // on counter-clockwise (rising positions).
    const RideSettings s = ride(20, 496);
    const double T = revolutionSeconds(s);
    const std::vector<double> a = positionShares(s, 0.3 * T), b = positionShares(s, 1.3 * T);
    for (std::size_t p = 0; p < a.size(); ++p)
        EXPECT_NEAR(a[p], b[p], 1e-6);
    auto newest = [](const std::vector<double>& v) {
        for (std::size_t p = v.size(); p-- > 1;)
            if (v[p] > 0 && v[(p + 1) % v.size()] == 0)
                return int(p);
        return -1;
    };
    EXPECT_EQ(newest(a), int(std::floor(0.3 * 496)));
    EXPECT_EQ(newest(positionShares(s, 0.6 * T)), int(std::floor(0.6 * 496)));
    // The eye sees a sector of 50 ms: at 20 km/h on 28" about 13 % of the wheel.
    const auto seen = std::count_if(a.begin(), a.end(), [](double v) { return v > 0; });
    EXPECT_NEAR(double(seen), 496 * kEyePersistenceSeconds / T, 2.0);
}

TEST(Ride, PartlyCoveredPositionsAreDimmer)
{
    // An exposure of 1.5 revolutions passes half the positions twice.
    RideSettings s = ride(20, 128);
    s.exposureSeconds = 1.5 * revolutionSeconds(s);
    const std::vector<double> shares = positionShares(s, 0.25 * revolutionSeconds(s));
    const auto full = std::count_if(shares.begin(), shares.end(), [](double v) { return v > 0.99; });
    const auto half = std::count_if(shares.begin(), shares.end(), [](double v) { return std::abs(v - 0.5) < 0.01; });
    EXPECT_NEAR(double(full), 64, 1);
    EXPECT_NEAR(double(half), 64, 1);

    // A dim cell is drawn between the background and the LED colour.
    BitGrid allLit;
    allLit.fill(0);
    const Bitmap f = frameAt(allLit, s, 0.25 * revolutionSeconds(s));
    std::set<TColor> colours(f.pixels().begin(), f.pixels().end());
    EXPECT_TRUE(colours.count(kLed));
    EXPECT_TRUE(colours.count(TColor(0x004000))) << "half of clGreen's 0x80";
    // Every colour drawn is one of the listed few (an animation's palette), for a dark and a
    // bright background alike.
    const std::vector<TColor> listed = rideFrameColours(kBg, kLed);
    EXPECT_LE(listed.size(), std::size_t(1 + 2 * kRideLevels));
    for (TColor c : colours)
        EXPECT_NE(std::find(listed.begin(), listed.end(), c), listed.end()) << std::hex << c;
    Bitmap light;
    drawRideFrame(allLit, s, 0.1, clWhite, clRed, light);
    const std::vector<TColor> lightListed = rideFrameColours(clWhite, clRed);
    for (TColor c : light.pixels())
        ASSERT_NE(std::find(lightListed.begin(), lightListed.end(), c), lightListed.end()) << std::hex << c;
}

TEST(Ride, FrameDependsOnTheClockNotOnTheNumberOfFrames)
{
    // Two windows playing the same ride, one at 30 and one at 144 frames per second: whenever
    // both show a frame at the same moment they show the same picture.
    const BitGrid g = speckled(11);
    const RideSettings s = ride(27, 496);
    RideClock slow, quick;
    const std::int64_t start = 5'000'000'000;
    slow.restart(start);
    quick.restart(start);
    Bitmap a, b;
    for (int i = 0; i <= 30; i += 5) {
        const std::int64_t now = start + std::int64_t(i) * 1'000'000'000 / 30; // 144 fps meets these too
        drawRideFrame(g, s, slow.seconds(now), kBg, kLed, a);
        drawRideFrame(g, s, quick.seconds(now), kBg, kLed, b);
        EXPECT_EQ(a, b);
    }
}

TEST(Ride, FrameRateMeter)
{
    FrameRateMeter m;
    for (int i = 0; i < 200; ++i)
        m.frameShown(std::int64_t(i) * 1'000'000'000 / 60);
    EXPECT_NEAR(m.perSecond(), 60.0, 0.5);
}

TEST(Ride, WheelSizesAndLimits)
{
    EXPECT_NEAR(parseWheelSize("37-622")->circumferenceMetres(), 2.187, 0.001);
    EXPECT_EQ(parseWheelSize("27,5")->beadSeatMm, 584);
    EXPECT_EQ(parseWheelSize("700C")->tyreWidthMm, 25);
    EXPECT_EQ(parseWheelSize("26\"")->beadSeatMm, 559);
    for (const char* bad : {"", "-622", "37-", "37622", "5-622", "37-6220", "x-622", "37--622", "29er", "1e3-622"})
        EXPECT_FALSE(parseWheelSize(bad)) << bad;

    for (double kmh : {-1.0, 100.5, std::nan("")})
        EXPECT_THROW(positionShares(ride(kmh, 496), 0), std::invalid_argument) << kmh;
    EXPECT_THROW(positionShares(ride(10, 496, -0.1), 0), std::invalid_argument);
    EXPECT_THROW(positionShares(ride(10, 513), 0), std::invalid_argument);
    EXPECT_TRUE(revolutionFrameTimes(ride(0, 496), 50).empty());
}

} // namespace
} // namespace orbisko
