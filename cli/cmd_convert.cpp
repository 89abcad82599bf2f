// orbisko-cli convert: what the main window does from "Vložiť obrázok" to "Prekonvertuj obrázok".
//
// The picture is loaded as the window loads it and shown in the 522 x 522 source view with both
// scroll bars at 0, so the view holds the picture's top-left min(W,522) x min(H,522) pixels. With
// --drag the crop mode is selected and the left button is pressed at (X0,Y0), moved to (X1,Y1)
// and released on core's CropSelection, as the window's mouse handlers do, and the crop is taken
// from the picture under the view. --crop instead takes a rectangle of the picture's own pixels
// as they are. Then the ring centre is pressed, the radius track bar set, "Negatívny"
// ticked or not, and "Prekonvertuj obrázok" clicked: the two-colour conversion of the picture (or
// the crop), the stretch onto the 266 x 266 sampling canvas, the ring walk and the packing into
// the 2048-byte memory image, all by the same core code as the window.
// Without a crop and --two-colour a JPEG or a bitmap takes a quicker road to the same result: only
// the pixels that the stretch onto the sampling canvas takes are kept while it is decoded.
#include "commands.h"
#include "arguments.h"
#include "conversionoptions.h"
#include "files.h"

#include "crop.h"
#include "memoryimage.h"
#include "pipeline.h"
#include "qimageview.h"

#include <algorithm>
#include <iostream>
#include <optional>

namespace orbisko::cli {
namespace {

const char* const kConvertUsage =
    "usage: orbisko-cli convert PICTURE -o IMAGE.bin [--preview WHEEL.png|.bmp]\n"
    "         [--two-colour PIC.png|.bmp] [--negative] [--drag X0,Y0,X1,Y1 | --crop WxH+X+Y]\n"
    "         [--centre X,Y] [--radius R0] [wheel options] [conversion options]\n"
    "Turns PICTURE (.jpg, .jpeg, .bmp, .ico, .png, .gif, .emf, .wmf; - reads it from standard\n"
    "input) into the display's 2048-byte memory image.\n"
    "  -o IMAGE.bin          the memory image to write (- for standard output)\n"
    "  --preview FILE        the 266 x 266 wheel preview (png:- or bmp:- for standard output)\n"
    "  --two-colour FILE     the two-colour picture, at the size of the picture or of the crop\n"
    "                        (also --two-color)\n"
    "  --negative            \"Negatívny\": the LED and background colours change places\n"
    "  --drag X0,Y0,X1,Y1    crop: a left-button drag on the 522 x 522 source view, the picture's\n"
    "                        top-left part; points outside it are pulled in (said on stderr)\n"
    "  --crop WxH+X+Y        crop: the picture's own pixels, W x H from (X, Y), as they are\n"
    "  --centre X,Y          the ring centre on the 266 x 266 view, 0..265 each (default 133,133;\n"
    "                        also --center)\n"
    "  --radius R0           the base radius, 0..50 (default 35)\n";

struct ConvertArgs {
    std::string picture;
    OutputTarget output;
    std::optional<PictureTarget> preview, twoColour;
    bool negative = false;
    std::optional<std::array<int, 4>> drag;
    std::optional<Geometry> crop;
    WheelGeometry geometry;
    DrawingOptions drawing;
    ConversionOptions conversion;
};

ConvertArgs parse(const std::vector<std::string>& args)
{
    ConvertArgs c;
    const std::vector<std::string> words = scanArguments(args, [&c](ArgScanner& a) {
        const std::string n = a.name();
        if (n == "-o" || n == "--output") {
            c.output.path = a.nonEmptyValue("a file name");
        } else if (n == "--preview") {
            c.preview = parsePictureTarget(n, a.value());
        } else if (n == "--two-colour" || n == "--two-color") {
            c.twoColour = parsePictureTarget(n, a.value());
        } else if (n == "--negative") {
            a.noValue();
            c.negative = true;
        } else if (n == "--drag") {
            // Any position the pointer can report; the handlers pull it into the view.
            const auto d = parseNumberList(n, a.value(), 4, -1000000, 1000000);
            c.drag = std::array<int, 4>{int(d[0]), int(d[1]), int(d[2]), int(d[3])};
        } else if (n == "--crop") {
            c.crop = parseGeometry(n, a.value());
        } else if (n == "--centre" || n == "--center") {
            const auto xy = parseNumberList(n, a.value(), 2, 0, kPreviewSize - 1);
            c.geometry.centreX = int(xy[0]);
            c.geometry.centreY = int(xy[1]);
        } else if (n == "--radius") {
            c.geometry.radius = int(parseNumber(n, a.value(), 0, 50));
        } else {
            return c.drawing.take(a) || c.conversion.take(a);
        }
        return true;
    });
    expectWords(words, 1, "the picture to convert is missing");
    c.picture = words[0];
    if (c.output.path.empty())
        throw UsageError("-o IMAGE.bin is required");
    if (c.drag && c.crop)
        throw UsageError("--drag and --crop are two ways to one crop: give one of them");
    // One file for two outputs would leave only one of them.
    std::vector<OutputTarget> outs{c.output};
    for (const auto* p : {&c.preview, &c.twoColour})
        if (*p)
            outs.push_back((*p)->target);
    expectDistinctOutputs(outs);
    return c;
}

void note(const std::string& text) { std::cerr << "orbisko-cli convert: " << text << '\n'; }

// Writes the memory image and the pictures asked for, all or none.
void writeResults(const ConvertArgs& c, const MemoryImage& bajty, const Bitmap& preview,
                  const Bitmap* twoColour = nullptr)
{
    Outputs outputs;
    outputs.add(c.output, std::string_view(reinterpret_cast<const char*>(bajty.data()), bajty.size()));
    if (c.preview)
        outputs.add(*c.preview, preview.view());
    if (c.twoColour && twoColour)
        outputs.add(*c.twoColour, twoColour->view());
    outputs.commit();
}

// Without a crop or the two-colour picture only the 266 x 266 pixels that the stretch takes are
// needed: a JPEG or a bitmap is then decoded row by row keeping just those (loadStretched). false
// when the picture is not for that road.
bool runStreamed(const ConvertArgs& c, const PictureInput& picture, const SettingsValues& settings)
{
    const std::optional<Bitmap> canvas = picture.loadStretched(kPreviewSize, kPreviewSize);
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

// The crop of a drag on the source view that shows `shown` of the picture: Image_originMouseDown,
// Image_originMouseMove and Image_originMouseUp in the crop mode. A point the handlers had to pull
// into the view is said on stderr.
Bitmap cropOfDrag(const std::array<int, 4>& d, const ImageView& whole, const PictureRect& shown)
{
    CropSelection selection;
    selection.press(true, true, d[0], d[1], shown.width, shown.height);
    selection.move(true, d[2], d[3]);
    const std::array<int, 4> pulled{selection.vyberX0, selection.vyberY0, selection.vyberX1, selection.vyberY1};
    for (int i : {0, 2})
        if (pulled[i] != d[i] || pulled[i + 1] != d[i + 1])
            note("--drag: (" + std::to_string(d[i]) + "," + std::to_string(d[i + 1]) + ") lies outside the " +
                 std::to_string(shown.width) + " x " + std::to_string(shown.height) + " source view; taken as (" +
                 std::to_string(pulled[i]) + "," + std::to_string(pulled[i + 1]) + ")");
    const auto released = selection.release();
    if (!released.crop)
        throw CommandError("the selection from (" + std::to_string(pulled[0]) + "," + std::to_string(pulled[1]) +
                           ") to (" + std::to_string(pulled[2]) + "," + std::to_string(pulled[3]) +
                           ") on the source view is too small to copy: it must span at least 5 pixels each way");
    return takeCrop(subView(whole, shown), *released.crop);
}

// The part of the picture that --crop names; what lies beyond the picture is left out, and said so.
QImage cropOfGeometry(const Geometry& g, const QImage& picture)
{
    const long long left = std::max<long long>(g.x, 0), top = std::max<long long>(g.y, 0);
    const long long right = std::min<long long>(static_cast<long long>(g.x) + g.width, picture.width());
    const long long bottom = std::min<long long>(static_cast<long long>(g.y) + g.height, picture.height());
    if (right <= left || bottom <= top)
        throw CommandError("--crop " + toString(g) + " lies outside the " + std::to_string(picture.width()) + " x " +
                           std::to_string(picture.height()) + " picture");
    const Geometry taken{int(right - left), int(bottom - top), int(left), int(top)};
    if (taken.width != g.width || taken.height != g.height)
        note("--crop " + toString(g) + " reaches beyond the " + std::to_string(picture.width()) + " x " +
             std::to_string(picture.height()) + " picture; taken as " + toString(taken));
    return picture.copy(taken.x, taken.y, taken.width, taken.height);
}

int run(const ConvertArgs& c)
{
    const SettingsValues settings = resolveSettings(c.drawing, c.conversion);
    const PictureInput input(c.picture);
    if (!c.drag && !c.crop && !c.twoColour && runStreamed(c, input, settings))
        return 0;

    QImage picture = input.load();
    std::optional<Bitmap> crop;
    if (c.drag) {
        // The source view shows the top-left part of the picture, scroll bars at 0.
        crop = cropOfDrag(*c.drag, constViewOf(picture), sourceViewRect(picture.width(), picture.height(), 0, 0));
    } else if (c.crop) {
        picture = cropOfGeometry(*c.crop, picture);
    }

    // upravObrazok, then the rest of Button_konverziaClick.
    const ImageView source = crop ? crop->view() : constViewOf(picture);
    BitGrid bity{};
    MemoryImage bajty{};
    Bitmap preview;
    Bitmap twoColour;
    if (c.twoColour) {
        twoColour = twoColourPicture(source, settings.conversion, c.negative);
        if (twoColour.width() == 0)
            throw CommandError("the picture could not be converted");
    }
    convertSourceToWheel(source, c.negative, c.geometry, settings, bity, bajty, preview);

    writeResults(c, bajty, preview, &twoColour);
    return 0;
}

} // namespace

const Command kConvertCommand{
    "convert",
    "PICTURE -o IMAGE.bin [...]",
    "turn a picture into the display's 2048-byte memory image",
    [] { return std::string(kConvertUsage) + kDrawingOptionsHelp + kConversionOptionsHelp; },
    [](const std::vector<std::string>& args) -> std::function<int()> { return [c = parse(args)] { return run(c); }; },
};

} // namespace orbisko::cli
