#include "ringwalk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace orbisko {

namespace {

constexpr double kSampleBound = 6.28;
constexpr double kFillStep = std::numbers::pi / 512;
constexpr TColor kColourMask = 0xFFFFFF;

// centre + rho·f rounded to nearest, ties to even, in exactly that form (core is built without
// floating-point contraction, so no fused multiply-add moves a sum landing on .5). Results beyond
// the int range are pinned to its ends, which lie outside every bitmap.
int roundedCoordinate(int centre, double rho, double f)
{
    const double v = std::nearbyint(double(centre) + rho * f);
    if (!(v > double(std::numeric_limits<int>::min()) && v < double(std::numeric_limits<int>::max())))
        return v > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

struct Angle {
    double sin, cos;
};

void checkPositions(int N)
{
    if (N > kMaxPositions)
        throw std::invalid_argument("the number of positions per revolution is at most 512");
}

// The walk shared by the sampling and the read-back. colourAt(k, sinθ, cosθ) gives the colour
// the position's preview point takes (k is the 0-based cell index); record(k, c) receives the
// colour read back from that point.
template <class ColourAt, class Record>
void walkRings(const SettingsValues& settings, Bitmap& preview, ColourAt&& colourAt, Record&& record)
{
    const int N = settings.bodyNaKruznicu;
    const TColor bg = settings.conversion.farbaPozadia & kColourMask;
    const TColor led = settings.conversion.farbaLED & kColourMask;
    preview = Bitmap(kPreviewSize, kPreviewSize, bg);
    if (N < 1)
        return;

    const int cx = preview.width() / 2, cy = preview.height() / 2;
    const std::vector<double> thetas = sampleAngles(N);

    // The angles are the same for every ring: take their sines and cosines once.
    std::vector<Angle> samples;
    samples.reserve(thetas.size());
    for (double t : thetas)
        samples.push_back({std::sin(t), std::cos(t)});
    // The fill angles φ_0 = 0, φ_i = φ_{i-1} + π/512, up to the first that reaches the last θ.
    std::vector<double> phis{0.0};
    while (phis.back() < thetas.back())
        phis.push_back(phis.back() + kFillStep);
    std::vector<Angle> fills;
    fills.reserve(phis.size());
    for (double p : phis)
        fills.push_back({std::sin(p), std::cos(p)});

    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < preview.width() && y < preview.height(); };
    const TColor markerColour = led == clYellow ? clRed : clYellow;

    for (int r = 1; r <= kRings; ++r) {
        const double rho = double(kPreviewRingBase + kRingSpacing * r);
        bool markerDrawn = false;
        std::size_t fill = 0; // index of φ reached so far
        int k = r - 1;
        for (std::size_t m = 0; m < thetas.size(); ++m, k += kRings) {
            const double theta = thetas[m];
            const int px = roundedCoordinate(cx, rho, samples[m].sin);
            const int py = roundedCoordinate(cy, rho, samples[m].cos);
            const TColor written = colourAt(r, k, samples[m].sin, samples[m].cos) & kColourMask;
            TColor c = written;
            if (inside(px, py)) {
                preview.setPixel(px, py, written);
                c = preview.pixel(px, py);
            }
            record(k, c);

            const TColor fillColour = c == bg ? c : (c >> 1) & 0x7F7F7Fu;
            while (phis[fill] < theta) {
                ++fill;
                const int fx = roundedCoordinate(cx, rho, fills[fill].sin);
                const int fy = roundedCoordinate(cy, rho, fills[fill].cos);
                if ((fx != px || fy != py) && inside(fx, fy))
                    preview.setPixel(fx, fy, fillColour);
            }

            if (!markerDrawn && settings.zaciatokVykreslovania) {
                markerDrawn = true;
                if (cx >= 0 && cx < preview.width())
                    for (int y = std::max(cy, 0); y < preview.height(); ++y)
                        preview.setPixel(cx, y, markerColour);
            }
        }
    }
}

} // namespace

std::vector<double> sampleAngles(int N)
{
    std::vector<double> thetas;
    if (N < 1)
        return thetas;
    checkPositions(N);
    const double step = 2 * std::numbers::pi / N;
    double theta = 0;
    while (theta <= kSampleBound) {
        theta += step;
        thetas.push_back(theta);
    }
    return thetas;
}

void samplePolar(const ImageView& canvas, const WheelGeometry& geometry, const SettingsValues& settings, BitGrid& bity,
                 Bitmap& preview)
{
    const int N = settings.bodyNaKruznicu;
    checkPositions(N);
    const TColor bg = settings.conversion.farbaPozadia & kColourMask;
    auto colourAt = [&](int r, int, double s, double c) -> TColor {
        const double rho = double(geometry.radius) + double(kRingSpacing * r);
        const int sx = roundedCoordinate(geometry.centreX, rho, s);
        const int sy = roundedCoordinate(geometry.centreY, rho, c);
        if (!canvas.isNull() && 0 < sx && sx < canvas.width && 0 < sy && sy < canvas.height)
            return canvas.pixel(sx, sy);
        return bg;
    };
    auto record = [&](int k, TColor c) {
        if (k < kGridCells)
            bity[static_cast<std::size_t>(k)] = c == bg ? 1 : 0;
    };
    walkRings(settings, preview, colourAt, record);

    // Positions N+1..512 hold dark LEDs (and with no positions at all, every cell).
    const int firstUnused = N < 1 ? 0 : kRings * N;
    for (int k = firstUnused; k < kGridCells; ++k)
        bity[static_cast<std::size_t>(k)] = 1;
}

void drawReadBack(const BitGrid& precitaneBity, const SettingsValues& settings, Bitmap& preview)
{
    checkPositions(settings.bodyNaKruznicu);
    const TColor bg = settings.conversion.farbaPozadia & kColourMask;
    const TColor led = settings.conversion.farbaLED & kColourMask;
    auto colourAt = [&](int, int k, double, double) -> TColor {
        const bool dark = k >= kGridCells || precitaneBity[static_cast<std::size_t>(k)] != 0;
        return dark ? bg : led;
    };
    walkRings(settings, preview, colourAt, [](int, TColor) {});
}

void drawCells(const SettingsValues& settings, const std::function<TColor(int k)>& colourOf, Bitmap& preview)
{
    checkPositions(settings.bodyNaKruznicu);
    auto colourAt = [&](int, int k, double, double) -> TColor { return colourOf(k); };
    walkRings(settings, preview, colourAt, [](int, TColor) {});
}

SettingsValues drawingSettings(int N, TColor farbaPozadia, TColor farbaLED, bool marker)
{
    SettingsValues s;
    s.conversion.farbaPozadia = farbaPozadia;
    s.conversion.farbaLED = farbaLED;
    s.zaciatokVykreslovania = marker;
    s.bodyNaKruznicu = N;
    return s;
}

void markCells(const BitGrid& marked, const SettingsValues& settings, TColor markColour, Bitmap& preview)
{
    const int N = settings.bodyNaKruznicu;
    if (N < 1)
        return;
    const std::vector<double> thetas = sampleAngles(N);
    const int cx = preview.width() / 2, cy = preview.height() / 2;
    for (int r = 1; r <= kRings; ++r) {
        const double rho = double(kPreviewRingBase + kRingSpacing * r);
        int k = r - 1;
        for (std::size_t m = 0; m < thetas.size() && k < kGridCells; ++m, k += kRings) {
            if (marked[static_cast<std::size_t>(k)] == 0)
                continue;
            const int px = roundedCoordinate(cx, rho, std::sin(thetas[m]));
            const int py = roundedCoordinate(cy, rho, std::cos(thetas[m]));
            for (int y = py - 1; y <= py + 1; ++y)
                for (int x = px - 1; x <= px + 1; ++x)
                    if (x >= 0 && y >= 0 && x < preview.width() && y < preview.height())
                        preview.setPixel(x, y, markColour & kColourMask);
        }
    }
}

} // namespace orbisko
