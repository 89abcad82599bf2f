// orbisko-cli draw: the wheel the main window draws after "Prečítaj pamäť", from a memory image
// in a file instead of the display. The image carries no N: the current points per revolution
// spread its positions over the circle, as in the window.
#include "commands.h"
#include "options.h"

#include "memoryimage.h"
#include "pipeline.h"

namespace orbisko::cli {
namespace {

const char* const kDrawUsage =
    "usage: orbisko-cli draw IMAGE.bin --preview WHEEL.png|.bmp [conversion options]\n"
    "Draws a 2048-byte memory image as the 266 x 266 wheel, as the display would show it.\n"
    "  --preview FILE        the wheel picture to write\n";

struct DrawArgs {
    std::string image;
    PictureOutput preview;
    SharedOptions shared;
};

DrawArgs parse(const std::vector<std::string>& args)
{
    DrawArgs d;
    const std::vector<std::string> words = scanArguments(args, [&d](ArgScanner& a) {
        if (a.name() != "--preview")
            return d.shared.take(a);
        d.preview.take(a);
        return true;
    });
    expectWords(words, 1, "the memory image to draw is missing");
    d.image = words[0];
    if (!d.preview.given())
        throw UsageError("--preview WHEEL.png is required");
    return d;
}

int run(const DrawArgs& d)
{
    const SettingsValues settings = resolveSettings(d.shared);
    const QByteArray bytes = readWholeFile(d.image, kImageBytes);
    if (bytes.size() != kImageBytes)
        throw CommandError(d.image + ": a memory image has exactly " + std::to_string(kImageBytes) + " bytes, not " +
                           std::to_string(bytes.size()));

    BitGrid precitaneBity{};
    Bitmap preview;
    drawMemoryImage(reinterpret_cast<const std::uint8_t*>(bytes.constData()), settings, precitaneBity, preview);
    writeOutputs({d.preview.encode(preview.view())});
    return 0;
}

} // namespace
} // namespace orbisko::cli

int cmdDraw(const std::vector<std::string>& args)
{
    using namespace orbisko::cli;
    static const std::string usage = std::string(kDrawUsage) + kSharedOptionsHelp;
    return runCommand("draw", usage.c_str(), args, [&] { return run(parse(args)); });
}
