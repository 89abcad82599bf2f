#include "settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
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
// empty text, which no line converts.
std::string nextLine(std::istream& in)
{
    std::string line;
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
    }
    if (in.bad())
        throw SettingsError("Chyba pri čítaní súboru nastavení.");
    return line;
}

// Paths and system texts in messages are UTF-8 on every system.
std::string utf8(const std::filesystem::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string lastError() { return std::error_code(errno, std::generic_category()).message(); }

} // namespace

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
        throw SettingsError("'" + text + "' nie je platné celé číslo");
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
    throw SettingsError("'" + text + "' nie je platná logická hodnota");
}

void readSettings(std::istream& in, SettingsValues& v)
{
    int lineNo = 0;
    // Reads the next line and converts it; a failure names the line.
    auto next = [&](auto convert) {
        ++lineNo;
        const std::string line = nextLine(in);
        try {
            return convert(line);
        } catch (const SettingsError& e) {
            throw SettingsError(std::string(e.what()) + " (riadok " + std::to_string(lineNo) + " súboru " +
                                kSettingsFileName + ")");
        }
    };
    auto integer = [&] { return next(parseSettingsInteger); };
    auto boolean = [&] { return next(parseSettingsBoolean); };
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

void loadSettingsFile(const std::filesystem::path& folder, SettingsValues& values)
{
    const auto path = folder / kSettingsFileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ignored;
        const std::string why = std::filesystem::exists(path, ignored) ? lastError() : "súbor neexistuje";
        throw SettingsError("Súbor nastavení " + utf8(path) + " sa nedá otvoriť: " + why);
    }
    readSettings(in, values);
}

void saveSettingsFile(const std::filesystem::path& folder, const SettingsValues& values)
{
    const auto path = folder / kSettingsFileName;
    const auto temp = folder / (std::string(kSettingsFileName) + ".tmp");
    auto fail = [&](const std::string& why) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw SettingsError("Súbor nastavení " + utf8(path) + " sa nedá zapísať: " + why);
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            fail(lastError());
        writeSettings(out, values);
        out.flush();
        if (!out)
            fail("zápis zlyhal");
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
        fail(ec.message());
}

} // namespace orbisko
