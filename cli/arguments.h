#pragma once
// The argument layer of orbisko-cli: the scanner that walks a command's arguments, the parsers
// of option values, and the two kinds of error with their exit codes. Plain functions of their
// text: no file, terminal or window is touched here.
#include "colour.h"
#include "ride.h"
#include "rimtext.h"

#include <array>
#include <cstddef>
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

// Walks a command's arguments. An option is a word starting with '-' (a lone "-", standard input
// or output, is a word). "--name=value" carries its value inline, and so does a short option
// followed by more text ("-oimage.bin"); otherwise the value is the next argument, whatever it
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

// Whether `args` ask for the command's help: "--help" or "-h" before any "--".
bool asksForHelp(const std::vector<std::string>& args);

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
// A number of seconds, 0 to one day, with a fraction if wanted ("2.5").
double parseSeconds(const std::string& option, const std::string& text);

// A decimal number in lo..hi: digits with at most one point ("12", "12.5"); no sign, exponent,
// "inf" or "nan".
double parseDecimal(const std::string& option, const std::string& text, double lo, double hi);
// A riding speed in km/h, 0..kMaxRideSpeedKmh, decimals allowed.
double parseSpeed(const std::string& option, const std::string& text);
// A wheel size: an ETRTO size ("37-622") or one of the common names (20, 24, 26, 27.5, 28, 29, 700c).
WheelSize parseWheel(const std::string& option, const std::string& text);
// How long the light of the riding wheel is summed: "eye" (the eye's persistence), "revolution"
// (one whole revolution, whose length only the speed and wheel tell), or a number of
// milliseconds up to kMaxExposureSeconds.
struct Exposure {
    enum class Kind { Eye, Revolution, Milliseconds } kind = Kind::Eye;
    double ms = 0; // for Milliseconds
};
Exposure parseExposure(const std::string& option, const std::string& text);
// A moment in milliseconds, 0 to one hour, decimals allowed.
double parseMilliseconds(const std::string& option, const std::string& text);
// Where a text on the rim stands: "outer", "inner" or the ring 1..32 of the first line's tops.
struct Placement {
    RimPlace place = RimPlace::Outer;
    int ring = 1; // for RimPlace::Ring
};
Placement parsePlacement(const std::string& option, const std::string& text);
// The direction a text on the rim reads: "out" (tops to the rim) or "in" (tops to the hub).
RimReading parseReading(const std::string& option, const std::string& text);

// A rectangle of a picture in its own pixels, as ImageMagick writes geometry: "WxH+X+Y" (also
// "WxH" at 0,0, and offsets with a minus sign: "WxH-X-Y"). Width and height 1..1000000, offsets
// -1000000..1000000.
struct Geometry {
    int width = 0, height = 0;
    int x = 0, y = 0;
};
Geometry parseGeometry(const std::string& option, const std::string& text);
std::string toString(const Geometry& g);

// Where an output goes: a file, or standard output for "-".
struct OutputTarget {
    std::string path; // "-" for standard output
    bool standardOutput() const { return path == "-"; }
};

// An output picture. Its format comes from a "png:" or "bmp:" prefix (any case; "png:-" is
// standard output), otherwise from the file's extension, .png or .bmp in any case. Anything else,
// or a lone "-" that names no format, throws UsageError naming `option`.
struct PictureTarget {
    OutputTarget target;
    const char* format = nullptr; // "PNG" or "BMP"
};
PictureTarget parsePictureTarget(const std::string& option, const std::string& text);

// Throws UsageError when two outputs go to one place: standard output twice, or the same file
// name (compared as absolute, normalised paths).
void expectDistinctOutputs(const std::vector<OutputTarget>& outputs);

} // namespace orbisko::cli
