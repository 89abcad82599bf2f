#pragma once
// Pictures written as text, one character per pixel and one line per row, for tests that compare
// what was drawn with an expected picture: small ones inline, larger ones in fixtures/ beside the
// tests. A mismatch is written next to the test programs (actual_NAME.txt) to look at.
#include "raster.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace orbisko::textpicture {

// The rows y0..y0+h-1, columns x0..x0+w-1 of `picture`; a colour missing from `chars` is '?'.
inline std::string asText(const Bitmap& picture, const std::map<TColor, char>& chars, int x0, int y0, int w, int h)
{
    std::string text;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const auto it = chars.find(picture.pixel(x, y));
            text += it == chars.end() ? '?' : it->second;
        }
        text += '\n';
    }
    return text;
}

inline std::string asText(const Bitmap& picture, const std::map<TColor, char>& chars)
{
    return asText(picture, chars, 0, 0, picture.width(), picture.height());
}

inline std::string readFixture(const std::string& name)
{
    std::ifstream in(std::string(ORBISKO_SOURCE_DIR) + "/tests/core/fixtures/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares and, on a mismatch, writes the actual picture beside the test programs and names the
// first differing row and column.
inline ::testing::AssertionResult samePicture(const std::string& name, const std::string& expected,
                                              const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    const std::string path = std::string(ORBISKO_BINARY_DIR) + "/tests/actual_" + name;
    std::ofstream(path, std::ios::binary) << actual;
    int row = 0, column = 0;
    for (std::size_t i = 0; i < std::min(expected.size(), actual.size()) && expected[i] == actual[i]; ++i) {
        if (actual[i] == '\n') {
            ++row;
            column = 0;
        } else {
            ++column;
        }
    }
    return ::testing::AssertionFailure() << name << ": first difference in row " << row << ", column " << column
                                         << "; the picture drawn is in " << path;
}

} // namespace orbisko::textpicture
