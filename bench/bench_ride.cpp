// Speed of one frame of the ride window ("Simulácia jazdy") at N = 512: the ride model's frame
// (each position's share of the exposure, the ring walk), and that frame made into the picture
// the window paints (converted for Qt, drawn at twice its size). The window keeps 60 frames per
// second when the whole of it stays well under 16.7 ms on this machine.
#include "memoryimage.h"
#include "qimageview.h"
#include "ride.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <random>

namespace {

using namespace orbisko;

BitGrid speckled()
{
    std::mt19937 gen(512);
    BitGrid g;
    for (auto& c : g)
        c = std::uint8_t(gen() & 1u);
    return g;
}

RideSettings settings(const benchmark::State& state)
{
    RideSettings s;
    s.N = 512;
    s.speedKmh = 25;
    // 0: the eye; 1: a camera open for one revolution
    s.exposureSeconds = state.range(0) == 0 ? kEyePersistenceSeconds : revolutionSeconds(s);
    return s;
}

void BM_RideFrame(benchmark::State& state)
{
    const BitGrid bits = speckled();
    const RideSettings s = settings(state);
    Bitmap frame;
    double t = 0;
    for (auto _ : state) {
        drawRideFrame(bits, s, t, clBlack, clGreen, frame);
        benchmark::DoNotOptimize(frame.pixels().data());
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_RideFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RideFrameOnScreen(benchmark::State& state)
{
    const BitGrid bits = speckled();
    const RideSettings s = settings(state);
    Bitmap frame;
    QImage screen(2 * kPreviewSize, 2 * kPreviewSize, QImage::Format_RGB32);
    double t = 0;
    for (auto _ : state) {
        drawRideFrame(bits, s, t, clBlack, clGreen, frame);
        const QImage image = toQImage(frame);
        QPainter p(&screen);
        p.drawImage(QRect(0, 0, screen.width(), screen.height()), image);
        p.end();
        benchmark::DoNotOptimize(screen.constBits());
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_RideFrameOnScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
