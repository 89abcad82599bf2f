#pragma once
// What people see when the wheel rides: the display lights its memory image position by position
// while the spoke turns, and an eye or a camera sums that light over a short time.
//
// The model, all of it here so that it can follow the real display:
// - The display faces the left side of the bicycle. Seen from there a wheel rolling forward turns
//   counter-clockwise, so the spoke meets the positions in the order the wheel preview draws them
//   (position p at angle (p+1)·2π/N from straight down, counter-clockwise on the screen).
// - Position 0 starts straight down: the display begins each revolution when the spoke passes its
//   sensor below the hub, where the preview's start marker is drawn. The picture therefore stands
//   still on the wheel, whatever the speed.
// - The speed is steady; each revolution is cut into N equal slots (N = the current points per
//   revolution; the memory image does not record the N it was made with) and position p is lit
//   for the whole of slot p, while the spoke sweeps the arc from p·2π/N to (p+1)·2π/N. The cells
//   of positions N..511 are never shown.
// - What is seen at time t is the light summed over the window [t - E, t] of the exposure E:
//   a camera's exposure, or the eye's persistence kEyePersistenceSeconds. Each position's share is
//   the time it was lit within the window, relative to the position lit longest in it (the eye
//   and an auto-exposing camera both adapt to the brightest spot); a lit cell is drawn in the LED
//   colour scaled by that share, on the ring walk of the wheel preview. With E = 0 or at 0 km/h
//   only the position under the spoke at t is lit, at full brightness.
// - Shares are rounded to kRideLevels steps, so a frame holds few colours (a GIF palette) and
//   a share of 1 gives exactly farbaLED.
#include "memoryimage.h"
#include "raster.h"
#include "ringwalk.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace orbisko {

// The eye sums light over a critical duration (Bloch's law of temporal summation) of up to about
// 100 ms in dim light and less in bright light (M. Kalloniatis, C. Luu: "Temporal resolution",
// Webvision, University of Utah). The LEDs are bright against a night street: 50 ms.
constexpr double kEyePersistenceSeconds = 0.050;

constexpr int kRideLevels = 32;          // brightness steps of a lit cell
constexpr double kMaxRideSpeedKmh = 100; // the speed control's and orbisko-cli's bound
constexpr double kMaxExposureSeconds = 10;

// A wheel by its ETRTO size: tyre width and bead seat diameter in millimetres. Its outer
// diameter is taken as the bead seat diameter plus twice the tyre width.
struct WheelSize {
    std::string name; // as the window lists it: "28\" (37-622)"
    int tyreWidthMm = 37;
    int beadSeatMm = 622;
    double circumferenceMetres() const;
};

// A few common sizes, smallest first; the 28" trekking wheel is kDefaultWheel.
const std::vector<WheelSize>& commonWheelSizes();
constexpr int kDefaultWheel = 4;

// "37-622" (ETRTO: width 10..120 mm, bead seat 100..1000 mm) or the inch name of a common size
// ("26", "27.5", "27,5", "28", "29", "700c", any case, with or without a trailing "\"").
// Anything else gives nothing.
std::optional<WheelSize> parseWheelSize(const std::string& text);

struct RideSettings {
    double speedKmh = 20; // 0..kMaxRideSpeedKmh
    WheelSize wheel = commonWheelSizes()[kDefaultWheel];
    double exposureSeconds = kEyePersistenceSeconds; // 0..kMaxExposureSeconds
    int N = 496;                                     // positions per revolution, 1..512
};

// Throws std::invalid_argument naming the value that is out of range (or not a number).
void checkRideSettings(const RideSettings& s);

// Seconds per revolution; infinity at 0 km/h.
double revolutionSeconds(const RideSettings& s);

// The share of each position 0..N-1 in what is seen at time t (seconds since a revolution
// started at the sensor), each in [0, 1], the largest 1.
std::vector<double> positionShares(const RideSettings& s, double t);

// Draws what is seen at time t on the 266 x 266 wheel of the preview: the ring walk of the
// read-back drawing (no start marker), each cell lit in bits taking farbaLED scaled by its
// position's share (rounded to kRideLevels steps) over farbaPozadia. With an exposure of one whole
// revolution every share is 1 and the frame is exactly the read-back drawing of bits.
void drawRideFrame(const BitGrid& bits, const RideSettings& s, double t, TColor farbaPozadia, TColor farbaLED,
                   Bitmap& frame);

// Every colour a frame of drawRideFrame can hold (farbaPozadia, each brightness step of farbaLED
// and its dimmed fill), without repeats; at most 1 + 2·kRideLevels.
std::vector<TColor> rideFrameColours(TColor farbaPozadia, TColor farbaLED);

// The moments of an animation of one revolution at fps frames per second: k / fps for
// k = 0 .. ceil(revolution · fps) - 1. Empty at 0 km/h (the wheel never comes round).
std::vector<double> revolutionFrameTimes(const RideSettings& s, double fps);

// The ride time of a playing window, taken from a monotonic clock (nanoseconds), never from the
// number of frames shown: what a frame shows does not depend on how often frames come.
class RideClock {
public:
    void restart(std::int64_t nowNs) { startNs_ = nowNs; }
    double seconds(std::int64_t nowNs) const { return double(nowNs - startNs_) * 1e-9; }

private:
    std::int64_t startNs_ = 0;
};

// Frames per second over the last second, for the window's read-out.
class FrameRateMeter {
public:
    void frameShown(std::int64_t nowNs);
    double perSecond() const;

private:
    std::deque<std::int64_t> frames_;
};

} // namespace orbisko
