#include "settings.h"

#include "atomicfile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orbisko {
namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// One line up to CR LF (a lone LF or CR also ends it). Past the end of the file it yields the
// empty text, which no line converts. A line longer than kMaxSettingsLine is not read to its end:
// `tooLong` is set and the text holds its first kMaxSettingsLine + 1 bytes, so no file (not even
// an endless one) makes the reader read more than eleven such pieces.
std::string nextLine(std::istream& in, const std::string& name, bool& tooLong)
{
    std::string line;
    tooLong = false;
    char c;
    while (in.get(c)) {
        if (c == '\n')
            break;
        if (c == '\r') {
            if (in.peek() == '\n')
                in.get();
            break;
        }
        line.push_back(c);
        if (line.size() > kMaxSettingsLine) {
            tooLong = true;
            break;
        }
    }
    if (in.bad())
        throw SettingsError("Chyba pri čítaní súboru nastavení " + name + ".");
    return line;
}

// Paths and system texts in messages are UTF-8 on every system.
std::string utf8(const std::filesystem::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string lastError() { return std::error_code(errno, std::generic_category()).message(); }

// The length in bytes of the UTF-8 sequence at s[i] and its code point; 0 when the bytes there are
// no valid sequence.
std::size_t utf8Sequence(const std::string& s, std::size_t i, char32_t& cp)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    cp = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Characters that would act on a terminal or turn the text around instead of being shown.
bool isControl(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200E && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

std::string quoteSettingsLine(const std::string& text, bool more)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    std::size_t shown = 0;
    std::size_t i = 0;
    while (i < text.size() && shown < kQuotedCharacters) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(text, i, cp);
        if (n == 0) {
            const auto byte = static_cast<unsigned char>(text[i]);
            out += std::string("\\x") + hex[byte >> 4] + hex[byte & 0xF];
            i += 1;
        } else if (isControl(cp)) {
            if (cp < 0x100) {
                out += std::string("\\x") + hex[cp >> 4] + hex[cp & 0xF];
            } else {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += hex[(cp >> shift) & 0xF];
            }
            i += n;
        } else {
            out.append(text, i, n);
            i += n;
        }
        ++shown;
    }
    if (i < text.size() || more)
        out += "…";
    return out;
}

std::int32_t parseSettingsInteger(const std::string& text)
{
    // An optionally signed decimal number, blanks around it allowed.
    const std::string t = trimmed(text);
    const char* begin = t.data();
    const char* end = t.data() + t.size();
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-')
        ++begin;
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || ptr != end)
        throw SettingsError("'" + quoteSettingsLine(text) + "' nie je platné celé číslo");
    return value;
}

bool parseSettingsBoolean(const std::string& text)
{
    std::string t = trimmed(text);
    for (char& c : t)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (t == "TRUE")
        return true;
    if (t == "FALSE")
        return false;
    throw SettingsError("'" + quoteSettingsLine(text) + "' nie je platná logická hodnota");
}

void readSettings(std::istream& in, SettingsValues& v, const std::string& name)
{
    int lineNo = 0;
    // Reads the next line and converts it; a failure names the line and the file.
    auto next = [&](auto convert, const char* notValid) {
        ++lineNo;
        bool tooLong = false;
        const std::string line = nextLine(in, name, tooLong);
        const std::string where = " (riadok " + std::to_string(lineNo) + " súboru " + name + ")";
        if (tooLong)
            throw SettingsError("'" + quoteSettingsLine(line, true) + "' " + notValid + where);
        try {
            return convert(line);
        } catch (const SettingsError& e) {
            throw SettingsError(std::string(e.what()) + where);
        }
    };
    auto integer = [&] { return next(parseSettingsInteger, "nie je platné celé číslo"); };
    auto boolean = [&] { return next(parseSettingsBoolean, "nie je platná logická hodnota"); };
    auto lowByte = [](std::int32_t n) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) & 0xFF); };

    v.conversion.farbaPozadia = static_cast<TColor>(integer());
    v.conversion.farbaLED = static_cast<TColor>(integer());
    v.conversion.prahR = lowByte(integer());
    v.conversion.prahG = lowByte(integer());
    v.conversion.prahB = lowByte(integer());
    v.conversion.metoda = lowByte(integer());
    v.conversion.negR = boolean();
    v.conversion.negG = boolean();
    v.conversion.negB = boolean();
    v.zaciatokVykreslovania = boolean();
    v.bodyNaKruznicu = integer();
}

void writeSettings(std::ostream& out, const SettingsValues& v)
{
    auto line = [&](const std::string& s) { out << s << "\r\n"; };
    auto flag = [](bool b) { return std::string(b ? "TRUE" : "FALSE"); };
    line(std::to_string(static_cast<std::int32_t>(v.conversion.farbaPozadia)));
    line(std::to_string(static_cast<std::int32_t>(v.conversion.farbaLED)));
    line(std::to_string(unsigned(v.conversion.prahR)));
    line(std::to_string(unsigned(v.conversion.prahG)));
    line(std::to_string(unsigned(v.conversion.prahB)));
    line(std::to_string(unsigned(v.conversion.metoda)));
    line(flag(v.conversion.negR));
    line(flag(v.conversion.negG));
    line(flag(v.conversion.negB));
    line(flag(v.zaciatokVykreslovania));
    line(std::to_string(v.bodyNaKruznicu));
}

bool loadSettingsFrom(const std::filesystem::path& file, SettingsValues& values, const std::string& name,
                      IfMissing ifMissing)
{
    std::ifstream in(file, std::ios::binary);
    std::error_code ignored;
    if (!in) {
        const bool exists = std::filesystem::exists(file, ignored);
        if (!exists && ifMissing == IfMissing::Skip)
            return false;
        const std::string why = exists ? lastError() : "súbor neexistuje";
        throw SettingsError("Súbor nastavení " + utf8(file) + " sa nedá otvoriť: " + why);
    }
    if (std::filesystem::is_directory(file, ignored))
        throw SettingsError("Súbor nastavení " + utf8(file) + " sa nedá otvoriť: je to priečinok");
    readSettings(in, values, name);
    return true;
}

void loadSettingsFile(const std::filesystem::path& folder, SettingsValues& values)
{
    loadSettingsFrom(folder / kSettingsFileName, values, kSettingsFileName);
}

void saveSettingsFile(const std::filesystem::path& folder, const SettingsValues& values)
{
    const auto path = folder / kSettingsFileName;
    std::ostringstream text;
    writeSettings(text, values);
    try {
        writeFileAtomically(path, text.str());
    } catch (const FileWriteError& e) {
        throw SettingsError("Súbor nastavení " + utf8(path) + " sa nedá zapísať: " + e.reason());
    }
}

} // namespace orbisko
