// orbisko-cli draw: the wheel the main window draws after "Prečítaj pamäť", from a memory image
// in a file instead of the display. The image carries no N: the current points per revolution
// spread its positions over the circle, as in the window. Only what changes that drawing is
// taken: the colours, the points, the marker (and the settings file they may come from).
#include "commands.h"
#include "arguments.h"
#include "conversionoptions.h"
#include "files.h"

#include "memoryimage.h"
#include "pipeline.h"

namespace orbisko::cli {
namespace {

const char* const kDrawUsage =
    "usage: orbisko-cli draw IMAGE.bin --preview WHEEL.png|.bmp [wheel options]\n"
    "Draws a 2048-byte memory image (- reads it from standard input) as the 266 x 266 wheel, as the\n"
    "display would show it.\n"
    "  --preview FILE        the wheel picture to write (png:- or bmp:- for standard output)\n";

struct DrawArgs {
    std::string image;
    std::optional<PictureTarget> preview;
    DrawingOptions drawing;
};

DrawArgs parse(const std::vector<std::string>& args)
{
    DrawArgs d;
    const std::vector<std::string> words = scanArguments(args, [&d](ArgScanner& a) {
        if (a.name() != "--preview")
            return d.drawing.take(a);
        d.preview = parsePictureTarget(a.name(), a.value());
        return true;
    });
    expectWords(words, 1, "the memory image to draw is missing");
    d.image = words[0];
    if (!d.preview)
        throw UsageError("--preview WHEEL.png is required");
    return d;
}

int run(const DrawArgs& d)
{
    const SettingsValues settings = resolveSettings(d.drawing);
    const MemoryImage image = readMemoryImage(d.image);

    BitGrid precitaneBity{};
    Bitmap preview;
    drawMemoryImage(image.data(), settings, precitaneBity, preview);
    Outputs outputs;
    outputs.add(*d.preview, preview.view());
    outputs.commit();
    return 0;
}

} // namespace

const Command kDrawCommand{
    "draw",
    "IMAGE.bin --preview WHEEL.png",
    "draw a memory image as the wheel",
    [] { return std::string(kDrawUsage) + kDrawingOptionsHelp; },
    [](const std::vector<std::string>& args) -> std::function<int()> { return [d = parse(args)] { return run(d); }; },
};

} // namespace orbisko::cli
