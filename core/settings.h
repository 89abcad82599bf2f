#pragma once
// The settings file nastavenia.cfg: eleven text lines, each ended by CR LF.
//   1 background colour, 2 LED colour (signed decimal of the 0x00BBGGRR value),
//   3..5 red, green, blue threshold, 6 method (decimal; the low 8 bits are kept),
//   7..9 red, green, blue negation, 10 start-marker switch ("TRUE"/"FALSE", any letter case),
//   11 points per circle (decimal; the points track bar pulls it into 128..512).
#include "colour.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace orbisko {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The inputs of the two-colour conversion: colours (0x00BBGGRR), thresholds, method, negation
// flags.
struct ConversionSettings {
    TColor farbaLED = 0, farbaPozadia = 0;
    std::uint8_t prahR = 0, prahG = 0, prahB = 0, metoda = 0;
    bool negR = false, negG = false, negB = false;

    bool operator==(const ConversionSettings&) const = default;
};

// Everything the settings file carries: the value the main window, the settings dialog and
// orbisko-cli work on. The ring walk takes its colours, marker and points per circle from it.
struct SettingsValues {
    ConversionSettings conversion;
    bool zaciatokVykreslovania = false; // the start-marker switch
    int bodyNaKruznicu = 496;           // as read; the track bar clamps it

    bool operator==(const SettingsValues&) const = default;
};

constexpr const char* kSettingsFileName = "nastavenia.cfg";

// The longest line the reader takes: no value needs more. A longer line is read no further and
// does not convert, so at most eleven such pieces of any file are ever read.
constexpr std::size_t kMaxSettingsLine = 256;
// How many characters of a bad line a message quotes.
constexpr std::size_t kQuotedCharacters = 40;

// Reads the eleven lines in order into `values`. Each value is stored as soon as its line has
// converted, so when a line is missing or does not convert the lines before it are in effect,
// the rest keep what `values` held, and SettingsError is thrown: "'TEXT' nie je platné celé číslo
// (riadok N súboru NAME)" (or "platná logická hodnota"), TEXT quoted by quoteSettingsLine. Lines
// after the eleventh are not read.
void readSettings(std::istream& in, SettingsValues& values, const std::string& name = kSettingsFileName);
void writeSettings(std::ostream& out, const SettingsValues& values);

// The file in `folder`, named nastavenia.cfg in messages. Loading a missing or unreadable file
// throws before anything changes. Saving writes the whole file beside it first, flushed to disk,
// and renames it over the old one (AtomicFiles), so a failed write leaves the previous settings
// intact; it throws SettingsError on failure.
void loadSettingsFile(const std::filesystem::path& folder, SettingsValues& values);
void saveSettingsFile(const std::filesystem::path& folder, const SettingsValues& values);

// The settings file at `file`, with `name` for it in the messages about its lines. A file that
// does not exist throws, or with IfMissing::Skip returns false, having changed nothing. The file
// is opened once.
enum class IfMissing { Fail, Skip };
bool loadSettingsFrom(const std::filesystem::path& file, SettingsValues& values, const std::string& name,
                      IfMissing ifMissing = IfMissing::Fail);

// A piece of a settings line fit to be shown: at most kQuotedCharacters characters, control
// characters, terminal escapes and bytes that are no UTF-8 written as \xNN (or \uNNNN), so a
// message can neither act on a terminal nor be cut short by a NUL; "…" marks a text cut off, or
// one that goes on beyond `text` when `more` is set.
std::string quoteSettingsLine(const std::string& text, bool more = false);

// The conversions of the reader, exposed for the command-line companion.
std::int32_t parseSettingsInteger(const std::string& text); // throws SettingsError
bool parseSettingsBoolean(const std::string& text);         // throws SettingsError

} // namespace orbisko
