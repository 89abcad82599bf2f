// orbisko-cli text: what the dialog "Text na koleso" does, from the command line. The text is
// drawn by Qt's font engine straight into the wheel's cells (columns = angular positions, rows =
// rings) and laid out along the rings by core, by the same code as the dialog.
#include "commands.h"
#include "options.h"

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
    "         [conversion options]\n"
    "Lays TEXT out along the rings of the wheel into a 2048-byte memory image. The display faces\n"
    "the left side of the bicycle.\n"
    "  -o IMAGE.bin          the memory image to write\n"
    "  --font NAME           a font family of this system (default DejaVu Sans)\n"
    "  --rings R             the height of a line in rings, 1..32 (default 12)\n"
    "  --place P             outer (at the rim, default), inner (at the hub), or the ring 1..32 of\n"
    "                        the tops of the first line's letters\n"
    "  --reading out|in      out: tops to the rim, reading clockwise, upright at the top of the\n"
    "                        wheel (default); in: tops to the hub, counter-clockwise, upright at\n"
    "                        the bottom\n"
    "  --second-line TEXT    a second line under the first, one ring apart\n"
    "  --weight W            bold (default) or normal\n"
    "  --preview FILE        the 266 x 266 wheel preview (.png or .bmp)\n"
    "  --points N sets the positions per revolution the text is laid out on.\n";

struct TextArgs {
    RimTextRequest request;
    std::string output;
    std::optional<std::string> font;
    PictureOutput preview;
    SharedOptions shared;
};

TextArgs parse(const std::vector<std::string>& args)
{
    TextArgs t;
    const std::vector<std::string> words = scanArguments(args, [&t](ArgScanner& a) {
        const std::string n = a.name();
        RimTextLayout& l = t.request.layout;
        if (n == "-o" || n == "--output") {
            t.output = a.nonEmptyValue("a file name");
        } else if (n == "--font") {
            t.font = a.nonEmptyValue("a font family");
        } else if (n == "--rings") {
            l.lineRings = int(parseNumber(n, a.value(), 1, kRings));
        } else if (n == "--place") {
            const std::string v = a.value();
            if (v == "outer") {
                l.place = RimPlace::Outer;
            } else if (v == "inner") {
                l.place = RimPlace::Inner;
            } else {
                l.place = RimPlace::Ring;
                l.ring = int(parseNumber(n, v, 1, kRings));
            }
        } else if (n == "--reading") {
            const std::string v = a.value();
            if (v != "out" && v != "in")
                throw UsageError("--reading needs out or in, not " + v);
            l.reading = v == "out" ? RimReading::TopsOut : RimReading::TopsIn;
        } else if (n == "--second-line") {
            t.request.line2 = QString::fromStdString(a.value());
        } else if (n == "--weight") {
            const std::string v = a.value();
            if (v != "bold" && v != "normal")
                throw UsageError("--weight needs bold or normal, not " + v);
            t.request.bold = v == "bold";
        } else if (n == "--preview") {
            t.preview.take(a);
        } else {
            return t.shared.take(a);
        }
        return true;
    });
    expectWords(words, 1, "the text is missing");
    t.request.line1 = QString::fromStdString(words[0]);
    if (t.output.empty())
        throw UsageError("-o IMAGE.bin is required");
    return t;
}

int run(TextArgs& t)
{
    const SettingsValues settings = resolveSettings(t.shared);
    if (t.font) {
        const QString family = QString::fromStdString(*t.font);
        if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive))
            throw UsageError("--font: this system has no font " + *t.font);
        t.request.family = family;
    }
    t.request.layout.N = settings.bodyNaKruznicu;

    BitGrid bits{};
    try {
        bits = layRimTextLines(t.request);
    } catch (const RimTextError& e) {
        throw CommandError(e.what());
    }
    MemoryImage image{};
    prekonvertujNaBajty(bits, image);
    std::vector<OutputFile> outputs{
        {t.output, QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()))}};
    if (t.preview.given()) {
        Bitmap wheel;
        drawReadBack(bits, settings, wheel);
        outputs.push_back(t.preview.encode(wheel.view()));
    }
    writeOutputs(outputs);
    return 0;
}

} // namespace
} // namespace orbisko::cli

int cmdText(const std::vector<std::string>& args)
{
    using namespace orbisko::cli;
    static const std::string usage = std::string(kTextUsage) + kSharedOptionsHelp;
    return runCommand("text", usage.c_str(), args, [&] {
        TextArgs t = parse(args);
        return run(t);
    });
}
