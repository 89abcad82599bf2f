// orbisko-cli text: what the dialog "Text na koleso" does, from the command line. The text is
// drawn by Qt's font engine straight into the wheel's cells (columns = angular positions, rows =
// rings) and laid out along the rings by core, by the same code as the dialog.
#include "commands.h"
#include "arguments.h"
#include "conversionoptions.h"
#include "files.h"

#include "memoryimage.h"
#include "ringwalk.h"
#include "textraster.h"

#include <QFontDatabase>
#include <QStringList>

namespace orbisko::cli {
namespace {

const char* const kTextUsage =
    "usage: orbisko-cli text TEXT -o IMAGE.bin [--font NAME] [--rings R] [--place outer|inner|RING]\n"
    "         [--reading out|in] [--second-line TEXT] [--weight bold|normal] [--preview WHEEL.png]\n"
    "         [wheel options]\n"
    "Lays TEXT out along the rings of the wheel into a 2048-byte memory image. The display faces\n"
    "the left side of the bicycle.\n"
    "  -o IMAGE.bin          the memory image to write (- for standard output)\n"
    "  --font NAME           a font family of this system (default DejaVu Sans)\n"
    "  --rings R             the height of a line in rings, 1..32 (default 12)\n"
    "  --place P             outer (at the rim, default), inner (at the hub), or the ring 1..32 of\n"
    "                        the tops of the first line's letters\n"
    "  --reading out|in      out: tops to the rim, reading clockwise, upright at the top of the\n"
    "                        wheel (default); in: tops to the hub, counter-clockwise, upright at\n"
    "                        the bottom\n"
    "  --second-line TEXT    a second line under the first, one ring apart\n"
    "  --weight W            bold (default) or normal\n"
    "  --preview FILE        the 266 x 266 wheel preview (.png or .bmp; png:- or bmp:- for standard\n"
    "                        output)\n"
    "  --points N sets the positions per revolution the text is laid out on.\n";

struct TextArgs {
    RimTextRequest request;
    std::optional<OutputTarget> output;
    std::optional<std::string> font;
    std::optional<PictureTarget> preview;
    DrawingOptions drawing;
};

TextArgs parse(const std::vector<std::string>& args)
{
    TextArgs t;
    const std::vector<std::string> words = scanArguments(args, [&t](ArgScanner& a) {
        const std::string n = a.name();
        RimTextLayout& l = t.request.layout;
        if (n == "-o" || n == "--output") {
            t.output = OutputTarget{a.nonEmptyValue("a file name")};
        } else if (n == "--font") {
            t.font = a.nonEmptyValue("a font family");
        } else if (n == "--rings") {
            l.lineRings = int(parseNumber(n, a.value(), 1, kRings));
        } else if (n == "--place") {
            const Placement p = parsePlacement(n, a.value());
            l.place = p.place;
            l.ring = p.ring;
        } else if (n == "--reading") {
            l.reading = parseReading(n, a.value());
        } else if (n == "--second-line") {
            t.request.line2 = QString::fromStdString(a.value());
        } else if (n == "--weight") {
            const std::string v = a.value();
            if (v != "bold" && v != "normal")
                throw UsageError("--weight needs bold or normal, not \"" + v + "\"");
            t.request.bold = v == "bold";
        } else if (n == "--preview") {
            t.preview = parsePictureTarget(n, a.value());
        } else {
            return t.drawing.take(a);
        }
        return true;
    });
    expectWords(words, 1, "the text is missing");
    t.request.line1 = QString::fromStdString(words[0]);
    if (!t.output)
        throw UsageError("-o IMAGE.bin is required");
    std::vector<OutputTarget> targets{*t.output};
    if (t.preview)
        targets.push_back(t.preview->target);
    expectDistinctOutputs(targets);
    return t;
}

int run(TextArgs t)
{
    // The system's fonts are known only to the GUI application main makes for this command.
    if (t.font) {
        const QString family = QString::fromStdString(*t.font);
        if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive))
            throw UsageError("--font: this system has no font " + *t.font);
        t.request.family = family;
    }
    const SettingsValues settings = resolveSettings(t.drawing);
    t.request.layout.N = settings.bodyNaKruznicu;

    BitGrid bits{};
    try {
        bits = layRimTextLines(t.request);
    } catch (const RimTextError& e) {
        throw CommandError(e.what());
    }
    MemoryImage image{};
    prekonvertujNaBajty(bits, image);
    Outputs outputs;
    outputs.add(*t.output, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    if (t.preview) {
        Bitmap wheel;
        drawReadBack(bits, settings, wheel);
        outputs.add(*t.preview, wheel.view());
    }
    outputs.commit();
    return 0;
}

} // namespace

const Command kTextCommand{
    "text",
    "TEXT -o IMAGE.bin",
    "lay a text out along the rings",
    [] { return std::string(kTextUsage) + kDrawingOptionsHelp; },
    [](const std::vector<std::string>& args) -> std::function<int()> { return [t = parse(args)] { return run(t); }; },
    true,
};

} // namespace orbisko::cli
