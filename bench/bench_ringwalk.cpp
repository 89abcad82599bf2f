// Speed of "Prekonvertuj obrázok" after the two-colour conversion: the polar sampling of a
// 266 x 266 canvas at N = 512 plus the packing into the memory image; and the read-back drawing.
#include "memoryimage.h"
#include "ringwalk.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace orbisko;

Bitmap twoColourCanvas()
{
    std::mt19937 gen(512);
    Bitmap c(kPreviewSize, kPreviewSize, clBlack);
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x)
            if (gen() % 2)
                c.setPixel(x, y, clGreen);
    return c;
}

void BM_SamplePolarAndPack(benchmark::State& state)
{
    const Bitmap canvas = twoColourCanvas();
    SettingsValues settings;
    settings.conversion.farbaPozadia = clBlack;
    settings.conversion.farbaLED = clGreen;
    settings.zaciatokVykreslovania = true;
    settings.bodyNaKruznicu = int(state.range(0));
    BitGrid bity;
    MemoryImage bajty;
    Bitmap preview;
    for (auto _ : state) {
        samplePolar(canvas.view(), WheelGeometry{}, settings, bity, preview);
        prekonvertujNaBajty(bity, bajty);
        benchmark::DoNotOptimize(bajty.data());
    }
}
BENCHMARK(BM_SamplePolarAndPack)->Arg(512)->Arg(496)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_ReadBackDrawing(benchmark::State& state)
{
    std::mt19937 gen(2048);
    MemoryImage bytes;
    for (auto& b : bytes)
        b = std::uint8_t(gen());
    SettingsValues settings;
    settings.conversion.farbaPozadia = clBlack;
    settings.conversion.farbaLED = clGreen;
    settings.zaciatokVykreslovania = true;
    settings.bodyNaKruznicu = 512;
    BitGrid bits;
    Bitmap preview;
    for (auto _ : state) {
        prekonvertujNaBity(bytes.data(), bits);
        drawReadBack(bits, settings, preview);
        benchmark::DoNotOptimize(preview.pixels().data());
    }
}
BENCHMARK(BM_ReadBackDrawing)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
