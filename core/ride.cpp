#include "ride.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace orbisko {

double WheelSize::circumferenceMetres() const
{
    return std::numbers::pi * double(beadSeatMm + 2 * tyreWidthMm) / 1000.0;
}

const std::vector<WheelSize>& commonWheelSizes()
{
    static const std::vector<WheelSize> sizes = {
        {"20\" (47-406)", 47, 406},   {"24\" (47-507)", 47, 507}, {"26\" (50-559)", 50, 559},
        {"27,5\" (56-584)", 56, 584}, {"28\" (37-622)", 37, 622}, {"29\" (56-622)", 56, 622},
        {"700C (25-622)", 25, 622},
    };
    return sizes;
}

std::optional<WheelSize> parseWheelSize(const std::string& text)
{
    std::string t;
    for (char c : text)
        t += char(std::tolower(static_cast<unsigned char>(c)));
    if (!t.empty() && t.back() == '"')
        t.pop_back();
    static const std::pair<const char*, int> kNames[] = {
        {"20", 0}, {"24", 1}, {"26", 2}, {"27.5", 3}, {"27,5", 3}, {"28", 4}, {"29", 5}, {"700c", 6},
    };
    for (const auto& [name, index] : kNames)
        if (t == name)
            return commonWheelSizes()[std::size_t(index)];

    // ETRTO: WIDTH-BEADSEAT, digits only.
    const std::size_t dash = t.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= t.size() || dash > 3 || t.size() - dash - 1 > 4)
        return std::nullopt;
    auto digits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string w = t.substr(0, dash), b = t.substr(dash + 1);
    if (!digits(w) || !digits(b))
        return std::nullopt;
    const int width = std::stoi(w), bead = std::stoi(b);
    if (width < 10 || width > 120 || bead < 100 || bead > 1000)
        return std::nullopt;
    return WheelSize{w + "-" + b, width, bead};
}

void checkRideSettings(const RideSettings& s)
{
    if (!(s.speedKmh >= 0 && s.speedKmh <= kMaxRideSpeedKmh))
        throw std::invalid_argument("the speed must lie between 0 and 100 km/h");
    if (!(s.exposureSeconds >= 0 && s.exposureSeconds <= kMaxExposureSeconds))
        throw std::invalid_argument("the exposure must lie between 0 and 10 s");
    if (s.N < 1 || s.N > kMaxPositions)
        throw std::invalid_argument("the positions per revolution must lie between 1 and 512");
    if (!(s.wheel.circumferenceMetres() > 0))
        throw std::invalid_argument("the wheel has no size");
}

namespace {

// Revolutions turned in t seconds, as t · (metres per second) / circumference, in that order: a
// doubled speed at half the time gives the very same number.
double revolutions(const RideSettings& s, double t) { return t * (s.speedKmh / 3.6) / s.wheel.circumferenceMetres(); }

double positiveModulo(double x, double m)
{
    double r = std::fmod(x, m);
    if (r < 0)
        r += m;
    return r >= m ? 0.0 : r;
}

// The colour of each brightness step, from the background (0) to farbaLED (kRideLevels).
std::vector<TColor> levelColours(TColor bg, TColor led)
{
    std::vector<TColor> level;
    for (int l = 0; l <= kRideLevels; ++l) {
        auto mix = [&](int shift) {
            const int a = int((bg >> shift) & 0xFF), b = int((led >> shift) & 0xFF);
            return TColor(a + ((b - a) * l + (b > a ? kRideLevels / 2 : -kRideLevels / 2)) / kRideLevels) << shift;
        };
        level.push_back(mix(0) | mix(8) | mix(16));
    }
    return level;
}

} // namespace

std::vector<TColor> rideFrameColours(TColor farbaPozadia, TColor farbaLED)
{
    const TColor bg = farbaPozadia & 0xFFFFFF, led = farbaLED & 0xFFFFFF;
    std::vector<TColor> colours{bg};
    for (TColor c : levelColours(bg, led))
        for (TColor v : {c, c == bg ? c : (c >> 1) & 0x7F7F7Fu})
            if (std::find(colours.begin(), colours.end(), v) == colours.end())
                colours.push_back(v);
    return colours;
}

double revolutionSeconds(const RideSettings& s)
{
    if (s.speedKmh <= 0)
        return std::numeric_limits<double>::infinity();
    return s.wheel.circumferenceMetres() / (s.speedKmh / 3.6);
}

std::vector<double> positionShares(const RideSettings& s, double t)
{
    checkRideSettings(s);
    const int N = s.N;
    std::vector<double> share(std::size_t(N), 0.0);
    // The window in slots: slot p of every revolution shows position p.
    const double end = revolutions(s, t) * N;
    const double begin = revolutions(s, t - s.exposureSeconds) * N;
    const double length = end - begin;
    if (!(length > 0)) { // standing still, or an instant: the position under the spoke
        const int p = std::min(N - 1, int(std::floor(positiveModulo(end, N))));
        share[std::size_t(p)] = 1.0;
        return share;
    }
    const double whole = std::floor(length / N); // whole revolutions give every slot alike
    double left = length - whole * N;
    for (double& v : share)
        v = whole;
    double x = positiveModulo(begin, N);
    int p = std::min(N - 1, int(std::floor(x)));
    while (left > 0) {
        const double take = std::min(double(p + 1) - x, left);
        share[std::size_t(p)] += take;
        left -= take;
        p = p + 1 == N ? 0 : p + 1;
        x = double(p);
    }
    const double most = *std::max_element(share.begin(), share.end());
    for (double& v : share)
        v /= most;
    return share;
}

void drawRideFrame(const BitGrid& bits, const RideSettings& s, double t, TColor farbaPozadia, TColor farbaLED,
                   Bitmap& frame)
{
    const std::vector<double> share = positionShares(s, t);
    const TColor bg = farbaPozadia & 0xFFFFFF, led = farbaLED & 0xFFFFFF;
    const std::vector<TColor> level = levelColours(bg, led);
    std::vector<int> positionLevel(share.size());
    for (std::size_t p = 0; p < share.size(); ++p)
        positionLevel[p] = int(std::lround(share[p] * kRideLevels));
    drawCells(
        drawingSettings(s.N, bg, led, false),
        [&](int k) -> TColor {
            if (bits[std::size_t(k)] != 0)
                return bg;
            return level[positionLevel[std::size_t(k / kRings)]];
        },
        frame);
}

std::vector<double> revolutionFrameTimes(const RideSettings& s, double fps)
{
    std::vector<double> times;
    const double T = revolutionSeconds(s);
    if (!std::isfinite(T) || !(fps > 0))
        return times;
    const auto count = std::int64_t(std::ceil(T * fps - 1e-9));
    for (std::int64_t k = 0; k < count; ++k)
        times.push_back(double(k) / fps);
    return times;
}

void FrameRateMeter::frameShown(std::int64_t nowNs)
{
    frames_.push_back(nowNs);
    while (!frames_.empty() && frames_.front() <= nowNs - 1'000'000'000)
        frames_.pop_front();
}

double FrameRateMeter::perSecond() const
{
    if (frames_.size() < 2)
        return 0;
    const double span = double(frames_.back() - frames_.front()) * 1e-9;
    return span > 0 ? double(frames_.size() - 1) / span : 0;
}

} // namespace orbisko
