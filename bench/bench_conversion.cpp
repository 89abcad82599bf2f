// Speed of the two-colour conversion on a 24-megapixel picture in Qt's pixel order, against a
// plain copy of the same pixels. Prints megapixels per second ("MP/s") of CPU time on one core
// (the machines are shared, so wall time can be far longer under load).
#include "twocolour.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace orbisko;

constexpr int kWidth = 6000, kHeight = 4000; // 24 megapixels

struct Pictures {
    Pictures() : src(std::size_t(kWidth) * kHeight), dst(src.size())
    {
        std::mt19937 gen(24);
        for (auto& p : src)
            p = 0xFF000000u | (gen() & 0xFFFFFFu);
        std::fill(dst.begin(), dst.end(), 0u); // touch every page before timing
    }
    ImageView view(std::vector<std::uint32_t>& v)
    {
        return ImageView{reinterpret_cast<std::uint8_t*>(v.data()), kWidth, kHeight, std::ptrdiff_t(kWidth) * 4,
                         PixelOrder::Xrgb};
    }
    std::vector<std::uint32_t> src, dst;
};

Pictures& pictures()
{
    static Pictures p;
    return p;
}

void setRate(benchmark::State& state)
{
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

void BM_ConvertTwoColour(benchmark::State& state)
{
    Pictures& p = pictures();
    ConversionSettings s;
    s.farbaLED = clYellow;
    s.farbaPozadia = clBlue;
    s.prahR = s.prahG = s.prahB = 128;
    s.metoda = std::uint8_t(state.range(0));
    s.negG = state.range(0) == 3;
    const ImageView src = p.view(p.src), dst = p.view(p.dst);
    for (auto _ : state) {
        convertTwoColour(src, dst, s, false);
        benchmark::DoNotOptimize(p.dst.data());
        benchmark::ClobberMemory();
    }
    setRate(state);
}
BENCHMARK(BM_ConvertTwoColour)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_CopyPixels(benchmark::State& state)
{
    Pictures& p = pictures();
    for (auto _ : state) {
        std::memcpy(p.dst.data(), p.src.data(), p.src.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(p.dst.data());
        benchmark::ClobberMemory();
    }
    setRate(state);
}
BENCHMARK(BM_CopyPixels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
