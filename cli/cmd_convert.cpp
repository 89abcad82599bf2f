// orbisko-cli convert: what the main window does from "Vložiť obrázok" to "Prekonvertuj obrázok".
//
// The picture is loaded as the window loads it and shown in the 522 x 522 source view with both
// scroll bars at 0, so the view holds the picture's top-left min(W,522) x min(H,522) pixels. With
// --drag the crop mode is selected and the left button is pressed at (X0,Y0), moved to (X1,Y1)
// and released on core's CropSelection, as the window's mouse handlers do, and the crop is taken
// from the picture under the view. Then the ring centre is pressed, the radius track bar
// set, "Negatívny" ticked or not, and "Prekonvertuj obrázok" clicked: the two-colour conversion
// of the picture (or the crop), the stretch onto the 266 x 266 sampling canvas, the ring walk and
// the packing into the 2048-byte memory image, all by the same core code as the window.
// Without --drag and --two-colour a JPEG or a bitmap takes a quicker road to the same result: only
// the pixels that the stretch onto the sampling canvas takes are kept while it is decoded.
#include "commands.h"
#include "options.h"

#include "crop.h"
#include "jpegstream.h"
#include "memoryimage.h"
#include "pictureloader.h"
#include "pipeline.h"
#include "qimageview.h"

#include <algorithm>
#include <optional>

namespace orbisko::cli {
namespace {

const char* const kConvertUsage =
    "usage: orbisko-cli convert PICTURE -o IMAGE.bin [--preview WHEEL.png|.bmp]\n"
    "         [--two-colour PIC.png|.bmp] [--negative] [--drag X0,Y0,X1,Y1] [--centre X,Y]\n"
    "         [--radius R0] [conversion options]\n"
    "Turns PICTURE (.jpg, .jpeg, .bmp, .ico, .png, .gif, .emf, .wmf) into the display's 2048-byte memory image.\n"
    "  -o IMAGE.bin          the memory image to write\n"
    "  --preview FILE        the 266 x 266 wheel preview\n"
    "  --two-colour FILE     the two-colour picture, at the size of the picture or of the crop\n"
    "  --negative            \"Negatívny\": the LED and background colours change places\n"
    "  --drag X0,Y0,X1,Y1    crop: a left-button drag on the 522 x 522 source view\n"
    "  --centre X,Y          the ring centre on the 266 x 266 view, 0..265 each (default 133,133)\n"
    "  --radius R0           the base radius, 0..50 (default 35)\n";

struct ConvertArgs {
    std::string picture;
    std::string output;
    PictureOutput preview, twoColour;
    bool negative = false;
    std::optional<std::array<int, 4>> drag;
    WheelGeometry geometry;
    SharedOptions shared;
};

ConvertArgs parse(const std::vector<std::string>& args)
{
    ConvertArgs c;
    const std::vector<std::string> words = scanArguments(args, [&c](ArgScanner& a) {
        const std::string n = a.name();
        if (n == "-o" || n == "--output") {
            c.output = a.nonEmptyValue("a file name");
        } else if (n == "--preview") {
            c.preview.take(a);
        } else if (n == "--two-colour") {
            c.twoColour.take(a);
        } else if (n == "--negative") {
            a.noValue();
            c.negative = true;
        } else if (n == "--drag") {
            // Any position the pointer can report; the handlers pull it into the view.
            const auto d = parseNumberList(n, a.value(), 4, -1000000, 1000000);
            c.drag = std::array<int, 4>{int(d[0]), int(d[1]), int(d[2]), int(d[3])};
        } else if (n == "--centre") {
            const auto xy = parseNumberList(n, a.value(), 2, 0, kPreviewSize - 1);
            c.geometry.centreX = int(xy[0]);
            c.geometry.centreY = int(xy[1]);
        } else if (n == "--radius") {
            c.geometry.radius = int(parseNumber(n, a.value(), 0, 50));
        } else {
            return c.shared.take(a);
        }
        return true;
    });
    expectWords(words, 1, "the picture to convert is missing");
    c.picture = words[0];
    if (c.output.empty())
        throw UsageError("-o IMAGE.bin is required");
    // One file for two outputs would leave only one of them.
    std::vector<std::string> outs{c.output};
    for (const PictureOutput* p : {&c.preview, &c.twoColour})
        if (p->given())
            outs.push_back(p->path);
    for (std::size_t i = 0; i < outs.size(); ++i)
        for (std::size_t j = i + 1; j < outs.size(); ++j)
            if (std::filesystem::absolute(outs[i]).lexically_normal() ==
                std::filesystem::absolute(outs[j]).lexically_normal())
                throw UsageError(outs[i] + " is named for two outputs");
    return c;
}

// Writes the memory image and the pictures asked for.
void writeResults(const ConvertArgs& c, const MemoryImage& bajty, const Bitmap& preview,
                  const Bitmap* twoColour = nullptr)
{
    std::vector<OutputFile> outputs;
    outputs.push_back({c.output, QByteArray(reinterpret_cast<const char*>(bajty.data()), kImageBytes)});
    if (c.preview.given())
        outputs.push_back(c.preview.encode(preview.view()));
    if (c.twoColour.given() && twoColour)
        outputs.push_back(c.twoColour.encode(twoColour->view()));
    writeOutputs(outputs);
}

// Without a crop or the two-colour picture only the 266 x 266 pixels that the stretch takes are
// needed: a JPEG or a bitmap is then decoded row by row keeping just those (loadStretched). false when
// the picture is not for that road.
bool runStreamed(const ConvertArgs& c, const SettingsValues& settings)
{
    std::optional<Bitmap> canvas;
    try {
        canvas = loadStretched(QString::fromLocal8Bit(c.picture.c_str()), kPreviewSize, kPreviewSize);
    } catch (const PictureError& e) {
        throw CommandError(e.what());
    }
    if (!canvas)
        return false;
    BitGrid bity{};
    MemoryImage bajty{};
    Bitmap preview;
    // The canvas already has the sampling canvas's size, so the stretch inside is a plain copy.
    convertSourceToWheel(canvas->view(), c.negative, c.geometry, settings, bity, bajty, preview);
    writeResults(c, bajty, preview);
    return true;
}

int run(const ConvertArgs& c)
{
    const SettingsValues settings = resolveSettings(c.shared);
    if (!c.drag && !c.twoColour.given() && runStreamed(c, settings))
        return 0;

    QImage picture;
    try {
        picture = loadPicture(QString::fromLocal8Bit(c.picture.c_str()));
    } catch (const PictureError& e) {
        throw CommandError(e.what());
    }

    // The source view shows the top-left part of the picture, scroll bars at 0.
    const ImageView whole = constViewOf(picture);
    const PictureRect shown = sourceViewRect(picture.width(), picture.height(), 0, 0);

    std::optional<Bitmap> crop;
    if (c.drag) {
        // Image_originMouseDown, Image_originMouseMove, Image_originMouseUp in the crop mode.
        const auto& d = *c.drag;
        CropSelection selection;
        selection.press(true, true, d[0], d[1], shown.width, shown.height);
        selection.move(true, d[2], d[3]);
        const CropSelection before = selection;
        const auto released = selection.release();
        if (!released.crop)
            throw CommandError("the selection from (" + std::to_string(before.vyberX0) + "," +
                               std::to_string(before.vyberY0) + ") to (" + std::to_string(before.vyberX1) + "," +
                               std::to_string(before.vyberY1) +
                               ") on the source view is too small to copy: it must span at least 5 pixels each way");
        crop = takeCrop(subView(whole, shown), *released.crop);
    }

    // upravObrazok, then the rest of Button_konverziaClick.
    const ImageView source = crop ? crop->view() : whole;
    BitGrid bity{};
    MemoryImage bajty{};
    Bitmap preview;
    Bitmap twoColour;
    if (c.twoColour.given()) {
        twoColour = twoColourPicture(source, settings.conversion, c.negative);
        if (twoColour.width() == 0)
            throw CommandError("the picture could not be converted");
    }
    convertSourceToWheel(source, c.negative, c.geometry, settings, bity, bajty, preview);

    writeResults(c, bajty, preview, &twoColour);
    return 0;
}

} // namespace
} // namespace orbisko::cli

int cmdConvert(const std::vector<std::string>& args)
{
    using namespace orbisko::cli;
    static const std::string usage = std::string(kConvertUsage) + kSharedOptionsHelp;
    return runCommand("convert", usage.c_str(), args, [&] { return run(parse(args)); });
}
