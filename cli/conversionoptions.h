#pragma once
// The options that set the values of the settings file for one run, and the settings a run
// starts from: the file named by --settings, otherwise nastavenia.cfg in the current folder when
// it exists, otherwise built-in defaults; the options given on the command line on top.
#include "arguments.h"
#include "settings.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orbisko::cli {

// What every command that draws a wheel takes: the settings file, the two colours, the points
// per revolution and the start marker. Only what is given explicitly is set.
struct DrawingOptions {
    std::optional<std::string> settingsFile; // --settings FILE
    std::optional<TColor> background;        // --background C
    std::optional<TColor> led;               // --led C
    std::optional<int> points;               // --points N (128..512)
    bool marker = false;                     // --marker

    // Takes the scanner's current option when it is one of the above and returns true; false
    // for any other argument. A malformed or out-of-range value throws UsageError.
    bool take(ArgScanner& args);
};

// What only the two-colour conversion of a picture takes.
struct ConversionOptions {
    std::optional<std::array<std::uint8_t, 3>> thresholds; // --thresholds R,G,B (0..255 each)
    std::optional<std::uint8_t> method;                    // --method M (0..3)
    std::optional<std::array<bool, 3>> negate;             // --negate LETTERS

    bool take(ArgScanner& args);
};

// The help lines of the two groups, for a command's usage text.
extern const char* const kDrawingOptionsHelp;
extern const char* const kConversionOptionsHelp;

// The values a run starts from when no settings file is found: background 0 (black), LED 255
// (red), thresholds 128, 128, 128, method 0, no negation, marker off, 496 points.
SettingsValues defaultSettings();

// The points per circle as the points track bar holds them: pulled into 128..512.
int trackBarPoints(int value);

// The settings of a run: the file named by --settings (messages name it as given), otherwise
// nastavenia.cfg in `folder` when it exists, otherwise defaultSettings(); each file opened once
// and read by the application's reader with its rules (the points line pulled into 128..512);
// then the explicit options on top. A file that can't be read or does not convert throws
// CommandError with the reader's text.
SettingsValues resolveSettings(const DrawingOptions& drawing, const ConversionOptions& conversion = {},
                               const std::filesystem::path& folder = std::filesystem::current_path());

} // namespace orbisko::cli
