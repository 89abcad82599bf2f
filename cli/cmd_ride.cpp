// orbisko-cli ride: what people see of a memory image on the riding wheel (the window "Simulácia
// jazdy" without the window): a still of one moment, or a GIF of one revolution.
#include "commands.h"
#include "arguments.h"
#include "conversionoptions.h"
#include "files.h"

#include "gifwriter.h"
#include "memoryimage.h"
#include "ride.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace orbisko::cli {
namespace {

constexpr int kGifDelayCs = 2;            // 50 frames per second, the quickest GIF viewers keep
constexpr int kMaxAnimationFrames = 1500; // 30 s of animation

const char* const kRideUsage =
    "usage: orbisko-cli ride IMAGE.bin --speed KMH [--wheel SIZE] [--exposure MS] [--at MS]\n"
    "         -o OUT.png|.bmp|.gif [wheel options]\n"
    "What people see of a 2048-byte memory image (- reads it from standard input) on the turning\n"
    "wheel: a still of one moment (.png, .bmp) or an endless GIF of one revolution at 50 frames per\n"
    "second (.gif). The display faces the left side of the bicycle; each revolution starts straight\n"
    "down.\n"
    "  --speed KMH           riding speed, 0..100 km/h (decimals allowed)\n"
    "  --wheel SIZE          ETRTO (37-622) or 20, 24, 26, 27.5, 28, 29, 700c (default 28 = 37-622)\n"
    "  --exposure MS         light summed over MS milliseconds (a camera), `eye` for the eye's\n"
    "                        50 ms (default), `revolution` for one whole revolution\n"
    "  --at MS               the moment of the still, in milliseconds after a revolution began\n"
    "                        (default 0)\n"
    "  -o FILE               the still or the animation to write (png:-, bmp:- or gif:- for\n"
    "                        standard output)\n";

struct RideArgs {
    std::string image;
    std::optional<std::string> output;
    bool animation = false;
    PictureTarget still; // when not an animation
    OutputTarget gif;    // when an animation
    std::optional<double> speed;
    WheelSize wheel = commonWheelSizes()[kDefaultWheel];
    Exposure exposure;
    double atMs = 0;
    DrawingOptions drawing;
};

// An output named .gif (any case) or gif:FILE is the animation; any other is a still picture.
void takeOutput(RideArgs& r, const std::string& option, const std::string& text)
{
    std::string prefix = text.substr(0, 4);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::string ext = std::filesystem::path(text).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    r.animation = prefix == "gif:" || ext == ".gif";
    if (!r.animation) {
        r.still = parsePictureTarget(option, text);
        return;
    }
    r.gif.path = prefix == "gif:" ? text.substr(4) : text;
    if (r.gif.path.empty())
        throw UsageError(option + " " + text + ": a file name, or - for standard output, follows the format");
}

RideArgs parse(const std::vector<std::string>& args)
{
    RideArgs r;
    const std::vector<std::string> words = scanArguments(args, [&r](ArgScanner& a) {
        const std::string n = a.name();
        if (n == "-o" || n == "--output") {
            r.output = a.nonEmptyValue("a file name");
            takeOutput(r, n, *r.output);
        } else if (n == "--speed") {
            r.speed = parseSpeed(n, a.value());
        } else if (n == "--wheel") {
            r.wheel = parseWheel(n, a.value());
        } else if (n == "--exposure") {
            r.exposure = parseExposure(n, a.value());
        } else if (n == "--at") {
            r.atMs = parseMilliseconds(n, a.value());
        } else {
            return r.drawing.take(a);
        }
        return true;
    });
    expectWords(words, 1, "the memory image to ride is missing");
    r.image = words[0];
    if (!r.output)
        throw UsageError("-o OUT.png|.bmp|.gif is required");
    if (!r.speed)
        throw UsageError("--speed KMH is required");

    // What only the speed and the wheel decide is refused here, before anything is read.
    RideSettings s;
    s.speedKmh = *r.speed;
    s.wheel = r.wheel;
    const double revolution = revolutionSeconds(s);
    if (r.exposure.kind == Exposure::Kind::Revolution &&
        (!std::isfinite(revolution) || revolution > kMaxExposureSeconds))
        throw UsageError("--exposure revolution: at this speed a revolution takes more than 10 s");
    if (r.animation) {
        if (!std::isfinite(revolution))
            throw UsageError("at 0 km/h the wheel never comes round: write a still (.png) instead");
        if (revolution * (100.0 / kGifDelayCs) > kMaxAnimationFrames)
            throw UsageError("a revolution at this speed takes more than 30 s of animation; ride faster");
    }
    return r;
}

int run(const RideArgs& r)
{
    const SettingsValues settings = resolveSettings(r.drawing);
    const MemoryImage image = readMemoryImage(r.image);
    BitGrid bits{};
    prekonvertujNaBity(image.data(), bits);

    RideSettings s;
    s.speedKmh = *r.speed;
    s.wheel = r.wheel;
    s.N = settings.bodyNaKruznicu;
    if (r.exposure.kind == Exposure::Kind::Revolution)
        s.exposureSeconds = revolutionSeconds(s);
    else if (r.exposure.kind == Exposure::Kind::Milliseconds)
        s.exposureSeconds = r.exposure.ms / 1000;
    const TColor bg = settings.conversion.farbaPozadia & 0xFFFFFF, led = settings.conversion.farbaLED & 0xFFFFFF;

    Bitmap frame;
    Outputs outputs;
    if (!r.animation) {
        drawRideFrame(bits, s, r.atMs / 1000, bg, led, frame);
        outputs.add(r.still, frame.view());
        outputs.commit();
        return 0;
    }
    GifWriter gif(kPreviewSize, kPreviewSize, rideFrameColours(bg, led), kGifDelayCs);
    for (double t : revolutionFrameTimes(s, 100.0 / kGifDelayCs)) {
        drawRideFrame(bits, s, t, bg, led, frame);
        gif.add(frame);
    }
    const QByteArray bytes = gif.finish();
    outputs.add(r.gif, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    outputs.commit();
    return 0;
}

} // namespace

const Command kRideCommand{
    "ride",
    "IMAGE.bin --speed KMH -o OUT",
    "what the riding wheel shows: a still or a GIF",
    [] { return std::string(kRideUsage) + kDrawingOptionsHelp; },
    [](const std::vector<std::string>& args) -> std::function<int()> { return [r = parse(args)] { return run(r); }; },
};

} // namespace orbisko::cli
