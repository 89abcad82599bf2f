#include "arguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace orbisko::cli {

// ---- the argument scanner ----------------------------------------------------------------------

bool ArgScanner::next()
{
    inline_.reset();
    if (pos_ >= args_.size())
        return false;
    const std::string& arg = args_[pos_++];
    if (!wordsOnly_ && arg == "--") {
        wordsOnly_ = true;
        return next();
    }
    option_ = !wordsOnly_ && arg.size() > 1 && arg[0] == '-';
    name_ = arg;
    if (!option_)
        return true;
    if (arg[1] == '-') {
        const auto eq = arg.find('=');
        if (eq != std::string::npos) {
            name_ = arg.substr(0, eq);
            inline_ = arg.substr(eq + 1);
        }
    } else if (arg.size() > 2) {
        name_ = arg.substr(0, 2);
        inline_ = arg.substr(2);
    }
    return true;
}

std::string ArgScanner::value()
{
    if (inline_) {
        std::string v = *inline_;
        inline_.reset();
        return v;
    }
    if (pos_ >= args_.size())
        throw UsageError(name_ + " needs a value");
    return args_[pos_++];
}

std::string ArgScanner::nonEmptyValue(const std::string& what)
{
    std::string v = value();
    if (v.empty())
        throw UsageError(name_ + " needs " + what);
    return v;
}

void ArgScanner::noValue() const
{
    if (inline_)
        throw UsageError(name_ + " takes no value");
}

void ArgScanner::unknown() const { throw UsageError("unknown option " + name_); }

std::vector<std::string> scanArguments(const std::vector<std::string>& args,
                                       const std::function<bool(ArgScanner&)>& takeOption)
{
    std::vector<std::string> words;
    ArgScanner a(args);
    while (a.next()) {
        if (!a.isOption())
            words.push_back(a.name());
        else if (!takeOption(a))
            a.unknown();
    }
    return words;
}

void expectWords(const std::vector<std::string>& words, std::size_t count, const std::string& missing)
{
    if (words.size() < count)
        throw UsageError(missing);
    if (words.size() > count)
        throw UsageError("unexpected argument " + words[count]);
}

bool asksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}

// ---- values ------------------------------------------------------------------------------------

long long parseNumber(const std::string& option, const std::string& text, long long lo, long long hi)
{
    long long v = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw UsageError(option + " needs a whole number, not \"" + text + "\"");
    if (v < lo || v > hi)
        throw UsageError(option + " " + text + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

std::vector<long long> parseNumberList(const std::string& option, const std::string& text, std::size_t count,
                                       long long lo, long long hi)
{
    std::vector<long long> out;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        if (out.size() == count) // one too many already: no need to read the rest
            break;
        out.push_back(parseNumber(option, text.substr(start, comma - start), lo, hi));
        if (comma == std::string::npos) {
            start = text.size() + 1;
            break;
        }
        start = comma + 1;
    }
    if (out.size() != count || start <= text.size())
        throw UsageError(option + " needs " + std::to_string(count) + " numbers separated by commas, not \"" + text +
                         "\"");
    return out;
}

TColor parseColour(const std::string& option, const std::string& text)
{
    if (!text.empty() && text[0] == '#') {
        const bool hex = text.size() == 7 && std::all_of(text.begin() + 1, text.end(),
                                                         [](unsigned char c) { return std::isxdigit(c) != 0; });
        if (!hex)
            throw UsageError(option + " needs #RRGGBB or a decimal colour value, not \"" + text + "\"");
        const unsigned long v = std::stoul(text.substr(1), nullptr, 16);
        return rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
    }
    try {
        return static_cast<TColor>(parseNumber(option, text, INT32_MIN, UINT32_MAX));
    } catch (const UsageError&) {
        throw UsageError(option + " needs #RRGGBB or a decimal colour value, not \"" + text + "\"");
    }
}

std::array<bool, 3> parseNegate(const std::string& option, const std::string& text)
{
    std::array<bool, 3> flags{false, false, false};
    for (const char c : text) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'r':
            flags[0] = true;
            break;
        case 'g':
            flags[1] = true;
            break;
        case 'b':
            flags[2] = true;
            break;
        default:
            throw UsageError(option + " takes letters from r, g and b, not \"" + text + "\"");
        }
    }
    return flags;
}

double parseSeconds(const std::string& option, const std::string& text)
{
    // Digits, at most one point, more digits: no sign, exponent, "inf" or "nan".
    const bool plain = !text.empty() && text.size() <= 32 && std::count(text.begin(), text.end(), '.') <= 1 &&
                       text != "." &&
                       std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    double seconds = -1;
    if (plain)
        seconds = std::stod(text);
    if (!plain || !std::isfinite(seconds) || seconds > 24 * 3600)
        throw UsageError(option + " needs a number of seconds, not \"" + text + "\"");
    return seconds;
}

double parseDecimal(const std::string& option, const std::string& text, double lo, double hi)
{
    const bool plain = !text.empty() && text.size() <= 32 && std::count(text.begin(), text.end(), '.') <= 1 &&
                       text != "." &&
                       std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    const double v = plain ? std::stod(text) : NAN;
    if (!(v >= lo && v <= hi)) {
        // The bounds are whole numbers wherever they are used.
        throw UsageError(option + " needs a number from " + std::to_string((long long)lo) + " to " +
                         std::to_string((long long)hi) + ", not \"" + text + "\"");
    }
    return v;
}

double parseSpeed(const std::string& option, const std::string& text)
{
    return parseDecimal(option, text, 0, kMaxRideSpeedKmh);
}

WheelSize parseWheel(const std::string& option, const std::string& text)
{
    const std::optional<WheelSize> w = parseWheelSize(text);
    if (!w)
        throw UsageError(option +
                         " needs an ETRTO size such as 37-622 or one of 20, 24, 26, 27.5, 28, 29, 700c, not \"" + text +
                         "\"");
    return *w;
}

Exposure parseExposure(const std::string& option, const std::string& text)
{
    Exposure e;
    if (text == "eye")
        return e;
    if (text == "revolution") {
        e.kind = Exposure::Kind::Revolution;
        return e;
    }
    e.kind = Exposure::Kind::Milliseconds;
    e.ms = parseDecimal(option + " (eye, revolution or milliseconds)", text, 0, kMaxExposureSeconds * 1000);
    return e;
}

double parseMilliseconds(const std::string& option, const std::string& text)
{
    return parseDecimal(option, text, 0, 3'600'000);
}

Placement parsePlacement(const std::string& option, const std::string& text)
{
    Placement p;
    if (text == "outer")
        return p;
    if (text == "inner") {
        p.place = RimPlace::Inner;
        return p;
    }
    p.place = RimPlace::Ring;
    p.ring = int(parseNumber(option + " (outer, inner or a ring)", text, 1, kRings));
    return p;
}

RimReading parseReading(const std::string& option, const std::string& text)
{
    if (text != "out" && text != "in")
        throw UsageError(option + " needs out or in, not \"" + text + "\"");
    return text == "out" ? RimReading::TopsOut : RimReading::TopsIn;
}

Geometry parseGeometry(const std::string& option, const std::string& text)
{
    const auto bad = [&] {
        return UsageError(option + " needs WIDTHxHEIGHT+X+Y in the picture's pixels (like 200x150+10+20), not \"" +
                          text + "\"");
    };
    // The number at text[pos...], moving pos past it; digits only.
    std::size_t pos = 0;
    const auto number = [&](long long lo, long long hi) {
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        if (pos == start || pos - start > 9)
            throw bad();
        const long long v = std::stoll(text.substr(start, pos - start));
        if (v < lo || v > hi)
            throw bad();
        return int(v);
    };
    Geometry g;
    g.width = number(1, 1000000);
    if (pos >= text.size() || (text[pos] != 'x' && text[pos] != 'X'))
        throw bad();
    ++pos;
    g.height = number(1, 1000000);
    if (pos == text.size())
        return g;
    for (int* offset : {&g.x, &g.y}) {
        if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-'))
            throw bad();
        const bool minus = text[pos++] == '-';
        *offset = number(0, 1000000) * (minus ? -1 : 1);
    }
    if (pos != text.size())
        throw bad();
    return g;
}

std::string toString(const Geometry& g)
{
    const auto signed_ = [](int v) { return (v < 0 ? "-" : "+") + std::to_string(v < 0 ? -v : v); };
    return std::to_string(g.width) + "x" + std::to_string(g.height) + signed_(g.x) + signed_(g.y);
}

PictureTarget parsePictureTarget(const std::string& option, const std::string& text)
{
    PictureTarget out;
    std::string lower = text.substr(0, 4);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "png:" || lower == "bmp:") {
        out.format = lower == "png:" ? "PNG" : "BMP";
        out.target.path = text.substr(4);
        if (out.target.path.empty())
            throw UsageError(option + " " + text + ": a file name, or - for standard output, follows the format");
        return out;
    }
    out.target.path = text;
    if (text == "-")
        throw UsageError(option + " -: say the picture's format for standard output, png:- or bmp:-");
    std::string ext = std::filesystem::path(text).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png")
        out.format = "PNG";
    else if (ext == ".bmp")
        out.format = "BMP";
    else
        throw UsageError(option + " " + text + ": the picture must be named .png or .bmp (or given as png:FILE)");
    return out;
}

void expectDistinctOutputs(const std::vector<OutputTarget>& outputs)
{
    const auto place = [](const OutputTarget& t) {
        if (t.standardOutput())
            return std::filesystem::path("-");
        std::error_code ec; // without a current folder the names are compared as they are
        const std::filesystem::path absolute = std::filesystem::absolute(t.path, ec);
        return (ec ? std::filesystem::path(t.path) : absolute).lexically_normal();
    };
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (place(outputs[i]) == place(outputs[j]))
                throw UsageError((outputs[i].standardOutput() ? std::string("standard output (-)") : outputs[i].path) +
                                 " is named for two outputs");
}

} // namespace orbisko::cli
