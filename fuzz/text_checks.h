#pragma once
// Rules for texts that the user sees: error messages of the parsers quote what they were given,
// and must stay short and printable whatever that was.
#include "fuzz.h"

#include <string>

namespace fuzz {

// Longest message a parser may give, in bytes: enough for a sentence, a file name and a short
// quote, far below what an input line can hold.
constexpr std::size_t kMaxMessageBytes = 1024;

// Valid UTF-8 without control characters (C0, DEL, C1): nothing a terminal would act on, no NUL
// that cuts the message short.
inline bool printableUtf8(const std::string& s, std::string* why)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) {
                *why = "control character " + std::to_string(c);
                return false;
            }
            ++p;
            continue;
        }
        int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
        if (c > 0xF4 || extra < 0 || end - p <= extra) {
            *why = "invalid UTF-8";
            return false;
        }
        unsigned code = c & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                *why = "invalid UTF-8";
                return false;
            }
            code = code << 6 | (p[i] & 0x3F);
        }
        const unsigned least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            *why = "invalid UTF-8";
            return false;
        }
        if (code >= 0x80 && code <= 0x9F) {
            *why = "C1 control character " + std::to_string(code);
            return false;
        }
        p += extra + 1;
    }
    return true;
}

inline void checkMessage(const std::string& message)
{
    FUZZ_CHECK(!message.empty(), "an empty error message");
    FUZZ_CHECK(message.size() <= kMaxMessageBytes, "an error message of " + std::to_string(message.size()) + " bytes");
    std::string why;
    FUZZ_CHECK(printableUtf8(message, &why), "an error message with " + why);
}

} // namespace fuzz
