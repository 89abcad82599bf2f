#include "conversionoptions.h"

#include <algorithm>

namespace orbisko::cli {

const char* const kDrawingOptionsHelp =
    "wheel options (they override the settings file):\n"
    "  --settings FILE       the application's settings file (default: nastavenia.cfg in the\n"
    "                        current directory when it exists, else built-in defaults)\n"
    "  --background C        background colour: decimal 0x00BBGGRR value or #RRGGBB\n"
    "  --led C               LED colour, as --background\n"
    "  --points N            angular positions per revolution, 128..512\n"
    "  --marker              draw the start marker in the wheel preview\n";

const char* const kConversionOptionsHelp =
    "conversion options (they override the settings file):\n"
    "  --thresholds R,G,B    channel thresholds, 0..255 each\n"
    "  --method M            comparison method 0..3 (0 two of three, 1 AND, 2 OR, 3 XOR)\n"
    "  --negate LETTERS      negated channels, a subset of r, g, b (\"\" for none)\n";

bool DrawingOptions::take(ArgScanner& a)
{
    const std::string& n = a.name();
    if (!a.isOption())
        return false;
    if (n == "--settings") {
        settingsFile = a.nonEmptyValue("a file name");
    } else if (n == "--background") {
        background = parseColour(n, a.value());
    } else if (n == "--led") {
        led = parseColour(n, a.value());
    } else if (n == "--points") {
        points = static_cast<int>(parseNumber(n, a.value(), 128, 512));
    } else if (n == "--marker") {
        a.noValue();
        marker = true;
    } else {
        return false;
    }
    return true;
}

bool ConversionOptions::take(ArgScanner& a)
{
    const std::string& n = a.name();
    if (!a.isOption())
        return false;
    if (n == "--thresholds") {
        const auto t = parseNumberList(n, a.value(), 3, 0, 255);
        thresholds = {std::uint8_t(t[0]), std::uint8_t(t[1]), std::uint8_t(t[2])};
    } else if (n == "--method") {
        method = static_cast<std::uint8_t>(parseNumber(n, a.value(), 0, 3));
    } else if (n == "--negate") {
        negate = parseNegate(n, a.value());
    } else {
        return false;
    }
    return true;
}

SettingsValues defaultSettings()
{
    SettingsValues v;
    v.conversion.farbaPozadia = 0;
    v.conversion.farbaLED = 255;
    v.conversion.prahR = v.conversion.prahG = v.conversion.prahB = 128;
    v.conversion.metoda = 0;
    v.conversion.negR = v.conversion.negG = v.conversion.negB = false;
    v.zaciatokVykreslovania = false;
    v.bodyNaKruznicu = 496;
    return v;
}

int trackBarPoints(int value) { return std::clamp(value, 128, 512); }

SettingsValues resolveSettings(const DrawingOptions& d, const ConversionOptions& c, const std::filesystem::path& folder)
{
    SettingsValues v = defaultSettings();
    try {
        if (d.settingsFile)
            loadSettingsFrom(std::filesystem::path(*d.settingsFile), v, *d.settingsFile);
        else
            loadSettingsFrom(folder / kSettingsFileName, v, kSettingsFileName, IfMissing::Skip);
    } catch (const SettingsError& e) {
        throw CommandError(e.what());
    }
    v.bodyNaKruznicu = trackBarPoints(v.bodyNaKruznicu);

    if (d.background)
        v.conversion.farbaPozadia = *d.background;
    if (d.led)
        v.conversion.farbaLED = *d.led;
    if (d.points)
        v.bodyNaKruznicu = *d.points;
    if (d.marker)
        v.zaciatokVykreslovania = true;
    if (c.thresholds) {
        v.conversion.prahR = (*c.thresholds)[0];
        v.conversion.prahG = (*c.thresholds)[1];
        v.conversion.prahB = (*c.thresholds)[2];
    }
    if (c.method)
        v.conversion.metoda = *c.method;
    if (c.negate) {
        v.conversion.negR = (*c.negate)[0];
        v.conversion.negG = (*c.negate)[1];
        v.conversion.negB = (*c.negate)[2];
    }
    return v;
}

} // namespace orbisko::cli
