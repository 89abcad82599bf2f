// orbisko-cli ride: what people see of a memory image on the riding wheel (the window "Simulácia
// jazdy" without the window): a still of one moment, or a GIF of one revolution.
#include "commands.h"
#include "options.h"

#include "gifwriter.h"
#include "memoryimage.h"
#include "ride.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace orbisko::cli {
namespace {

constexpr int kGifDelayCs = 2;         // 50 frames per second, the quickest GIF viewers keep
constexpr int kMaxAnimationFrames = 1500; // 30 s of animation

const char* const kRideUsage =
    "usage: orbisko-cli ride IMAGE.bin --speed KMH [--wheel SIZE] [--exposure MS] [--at MS]\n"
    "         -o OUT.png|.bmp|.gif [conversion options]\n"
    "What people see of a 2048-byte memory image on the turning wheel: a still of one moment\n"
    "(.png, .bmp) or an endless GIF of one revolution at 50 frames per second (.gif).\n"
    "The display faces the left side of the bicycle; each revolution starts straight down.\n"
    "  --speed KMH           riding speed, 0..100 km/h (decimals allowed)\n"
    "  --wheel SIZE          ETRTO (37-622) or 20, 24, 26, 27.5, 28, 29, 700c (default 28 = 37-622)\n"
    "  --exposure MS         light summed over MS milliseconds (a camera), `eye` for the eye's\n"
    "                        50 ms (default), `revolution` for one whole revolution\n"
    "  --at MS               the moment of the still, in milliseconds after a revolution began\n"
    "                        (default 0)\n"
    "  -o FILE               the still or the animation to write\n";

// A decimal number in lo..hi ("12", "12.5"); UsageError naming the option otherwise.
double parseDecimal(const std::string& option, const std::string& text, double lo, double hi)
{
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    }) && std::count(text.begin(), text.end(), '.') <= 1 && text != ".";
    const double v = plain ? std::strtod(text.c_str(), nullptr) : NAN;
    if (!(v >= lo && v <= hi))
        throw UsageError(option + " needs a number from " + std::to_string(int(lo)) + " to " + std::to_string(int(hi)) +
                         ", not " + text);
    return v;
}

struct RideArgs {
    std::string image, output;
    bool animation = false;
    const char* format = nullptr;
    std::optional<double> speed;
    WheelSize wheel = commonWheelSizes()[kDefaultWheel];
    std::optional<double> exposureMs; // nothing: the eye
    bool wholeRevolution = false;
    double atMs = 0;
    SharedOptions shared;
};

RideArgs parse(const std::vector<std::string>& args)
{
    RideArgs r;
    const std::vector<std::string> words = scanArguments(args, [&r](ArgScanner& a) {
        const std::string n = a.name();
        if (n == "-o" || n == "--output") {
            r.output = a.nonEmptyValue("a file name");
            std::string ext = std::filesystem::path(r.output).extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            r.animation = ext == ".gif";
            if (!r.animation)
                r.format = pictureFormatOf(n, r.output);
        } else if (n == "--speed") {
            r.speed = parseDecimal(n, a.value(), 0, kMaxRideSpeedKmh);
        } else if (n == "--wheel") {
            const std::string v = a.value();
            const std::optional<WheelSize> w = parseWheelSize(v);
            if (!w)
                throw UsageError("--wheel needs an ETRTO size such as 37-622 or one of 20, 24, 26, 27.5, 28, 29, "
                                 "700c, not " + v);
            r.wheel = *w;
        } else if (n == "--exposure") {
            const std::string v = a.value();
            r.exposureMs.reset();
            r.wholeRevolution = v == "revolution";
            if (v != "eye" && !r.wholeRevolution)
                r.exposureMs = parseDecimal(n, v, 0, kMaxExposureSeconds * 1000);
        } else if (n == "--at") {
            r.atMs = parseDecimal(n, a.value(), 0, 3'600'000);
        } else {
            return r.shared.take(a);
        }
        return true;
    });
    expectWords(words, 1, "the memory image to ride is missing");
    r.image = words[0];
    if (r.output.empty())
        throw UsageError("-o OUT.png|.bmp|.gif is required");
    if (!r.speed)
        throw UsageError("--speed KMH is required");
    return r;
}

int run(const RideArgs& r)
{
    const SettingsValues settings = resolveSettings(r.shared);
    const QByteArray bytes = readWholeFile(r.image, kImageBytes);
    if (bytes.size() != kImageBytes)
        throw CommandError(r.image + ": a memory image has exactly " + std::to_string(kImageBytes) + " bytes, not " +
                           std::to_string(bytes.size()));
    BitGrid bits{};
    prekonvertujNaBity(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bits);

    RideSettings s;
    s.speedKmh = *r.speed;
    s.wheel = r.wheel;
    s.N = settings.bodyNaKruznicu;
    if (r.wholeRevolution) {
        s.exposureSeconds = revolutionSeconds(s);
        if (!std::isfinite(s.exposureSeconds) || s.exposureSeconds > kMaxExposureSeconds)
            throw UsageError("--exposure revolution: at this speed a revolution takes more than 10 s");
    } else if (r.exposureMs) {
        s.exposureSeconds = *r.exposureMs / 1000;
    }
    const TColor bg = settings.conversion.farbaPozadia & 0xFFFFFF, led = settings.conversion.farbaLED & 0xFFFFFF;

    Bitmap frame;
    if (!r.animation) {
        drawRideFrame(bits, s, r.atMs / 1000, bg, led, frame);
        writeOutputs({OutputFile{r.output, encodePicture(frame.view(), r.format)}});
        return 0;
    }
    const std::vector<double> times = revolutionFrameTimes(s, 100.0 / kGifDelayCs);
    if (times.empty())
        throw UsageError("at 0 km/h the wheel never comes round: write a still (.png) instead");
    if (times.size() > std::size_t(kMaxAnimationFrames))
        throw UsageError("a revolution at this speed takes more than 30 s of animation; ride faster");
    GifWriter gif(kPreviewSize, kPreviewSize, rideFrameColours(bg, led), kGifDelayCs);
    for (double t : times) {
        drawRideFrame(bits, s, t, bg, led, frame);
        gif.add(frame);
    }
    writeOutputs({OutputFile{r.output, gif.finish()}});
    return 0;
}

} // namespace
} // namespace orbisko::cli

int cmdRide(const std::vector<std::string>& args)
{
    using namespace orbisko::cli;
    static const std::string usage = std::string(kRideUsage) + kSharedOptionsHelp;
    return runCommand("ride", usage.c_str(), args, [&] { return run(parse(args)); });
}
