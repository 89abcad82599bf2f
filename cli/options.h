#pragma once
// What the commands of orbisko-cli share: the argument scanner, the conversion options that every
// drawing command takes (and the settings file behind them), the two kinds of error and their
// exit codes, and the writing of output files without leaving a partial one behind.
#include "colour.h"
#include "ringwalk.h"
#include "settings.h"
#include "twocolour.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbisko::cli {

// A usage error: unknown option, missing or malformed value, value out of range, a missing
// required argument. The command prints it with its usage and exits 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command could not do its work (a file that can't be read or written, bad content). The
// command prints it and exits 1.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks a command's arguments. An option is a word starting with '-' (a lone "-" is a word);
// "--name=value" carries its value inline, otherwise the value is the next argument, whatever it
// looks like (so "--drag -5,0,9,9" works). After "--" every argument is a word.
//
//   ArgScanner a(args);
//   while (a.next()) {
//       if (!a.isOption()) words.push_back(a.name());
//       else if (a.name() == "-o") out = a.value();
//       else if (!shared.take(a)) a.unknown();
//   }
//
// scanArguments below is that loop.
class ArgScanner {
public:
    explicit ArgScanner(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next argument; false when none is left.
    bool next();
    // The current argument: an option's name without its inline value, or the word itself.
    const std::string& name() const { return name_; }
    bool isOption() const { return option_; }
    // The current option's value (inline, or the next argument, which is then used up).
    // Throws UsageError when there is none.
    std::string value();
    // The same, for a value that must not be empty: "" throws UsageError "NAME needs <what>".
    std::string nonEmptyValue(const std::string& what);
    // For options without a value: throws UsageError when one was given inline ("--marker=1").
    void noValue() const;
    // Throws UsageError naming the current option as unknown.
    [[noreturn]] void unknown() const;

private:
    const std::vector<std::string>& args_;
    std::size_t pos_ = 0;
    std::string name_;
    std::optional<std::string> inline_;
    bool option_ = false;
    bool wordsOnly_ = false;
};

// Walks `args`: returns the words in their order and hands every option to `takeOption`, which
// takes it and returns true, or returns false for an option the command does not know (then
// UsageError "unknown option NAME").
std::vector<std::string> scanArguments(const std::vector<std::string>& args,
                                       const std::function<bool(ArgScanner&)>& takeOption);

// A command takes exactly `count` words: fewer throw UsageError(missing), more throw UsageError
// "unexpected argument WORD" naming the first one too many.
void expectWords(const std::vector<std::string>& words, std::size_t count, const std::string& missing);

// Value parsers; each throws UsageError naming `option` when the text does not fit.
// A whole decimal number in lo..hi (an optional minus sign, digits, nothing else).
long long parseNumber(const std::string& option, const std::string& text, long long lo, long long hi);
// Exactly `count` numbers in lo..hi separated by commas ("10,20,110,70").
std::vector<long long> parseNumberList(const std::string& option, const std::string& text, std::size_t count,
                                       long long lo, long long hi);
// A colour: the decimal 0x00BBGGRR value as the settings file writes it (signed 32-bit, or its
// unsigned reading), or "#RRGGBB" in hexadecimal. "#FF0000" and "255" are both red.
TColor parseColour(const std::string& option, const std::string& text);
// The negation flags from a subset of the letters r, g, b (any case; "" clears all three).
std::array<bool, 3> parseNegate(const std::string& option, const std::string& text);

// The conversion options every drawing command takes. Only what is given explicitly is set;
// it overrides the settings file.
struct SharedOptions {
    std::optional<std::string> settingsFile;               // --settings FILE
    std::optional<TColor> background;                      // --background C
    std::optional<TColor> led;                             // --led C
    std::optional<std::array<std::uint8_t, 3>> thresholds; // --thresholds R,G,B (0..255 each)
    std::optional<std::uint8_t> method;                    // --method M (0..3)
    std::optional<std::array<bool, 3>> negate;             // --negate LETTERS
    std::optional<int> points;                             // --points N (128..512)
    bool marker = false;                                   // --marker

    // Takes the scanner's current option when it is one of the above and returns true; false
    // for any other argument. A malformed or out-of-range value throws UsageError.
    bool take(ArgScanner& args);
};

// The help lines of the shared options, for a command's usage text.
extern const char* const kSharedOptionsHelp;

// The values a run starts from when no settings file is found: background 0 (black), LED 255
// (red), thresholds 128, 128, 128, method 0, no negation, marker off, 496 points.
SettingsValues defaultSettings();

// The points per circle as the points track bar holds them: pulled into 128..512.
int trackBarPoints(int value);

// The settings of a run: the file named by --settings, otherwise nastavenia.cfg in `folder` when
// it exists, otherwise the built-in defaults; read by the application's reader with its rules
// (the points line pulled into 128..512); then the explicit options on top. A file that can't be
// read or does not convert throws CommandError with the reader's text.
SettingsValues resolveSettings(const SharedOptions& options,
                               const std::filesystem::path& folder = std::filesystem::current_path());

// Output pictures: the format comes from the extension, ".png" or ".bmp" in any case; any other
// throws UsageError naming `option`.
const char* pictureFormatOf(const std::string& option, const std::string& path);

// Encodes a 32-bit picture in `format` ("PNG" or "BMP"); throws CommandError on failure.
QByteArray encodePicture(const ImageView& picture, const char* format);

struct OutputFile {
    std::string path;
    QByteArray bytes;
};

// An output picture named by an option (--preview FILE): empty until given.
struct PictureOutput {
    std::string path;
    const char* format = nullptr; // "PNG" or "BMP", from the extension

    // Takes the scanner's current option's value as the path; UsageError unless it ends in .png
    // or .bmp.
    void take(ArgScanner& args);
    bool given() const { return !path.empty(); }
    // The picture encoded for writing to `path`; CommandError when it can't be encoded.
    OutputFile encode(const ImageView& picture) const;
};

// Writes every file, or none: each is first written to a new temporary file beside its target,
// and only when all of them have been written are they renamed over their targets. On failure
// the temporary files are removed (and so are targets already renamed in this call) and
// CommandError names the file and the cause.
void writeOutputs(const std::vector<OutputFile>& files);

// Reads a whole file of at most maxBytes; a larger file, or one that can't be read, throws
// CommandError.
QByteArray readWholeFile(const std::string& path, qint64 maxBytes);

// Runs a command body and turns its errors into the exit code: UsageError -> 2 (message and the
// usage line on stderr), any other exception -> 1 (message on stderr). "orbisko-cli NAME: " leads
// every message. `--help` or `-h` anywhere among the arguments prints the usage on stdout and
// returns 0 without running the body.
int runCommand(const char* name, const char* usage, const std::vector<std::string>& args,
               const std::function<int()>& body);

} // namespace orbisko::cli
