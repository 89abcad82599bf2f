#include "verify.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orbisko {

ImageComparison compareImages(const std::uint8_t* expected, const std::uint8_t* actual)
{
    ImageComparison c;
    for (int a = 0; a < kImageBytes; ++a) {
        if (expected[a] == actual[a])
            continue;
        if (c.firstAddress < 0)
            c.firstAddress = a;
        ++c.differingBytes;
    }
    return c;
}

BitGrid differingCells(const std::uint8_t* expected, const std::uint8_t* actual)
{
    BitGrid cells{};
    for (int a = 0; a < kImageBytes; ++a) {
        const std::uint8_t diff = expected[a] ^ actual[a];
        for (int b = 0; b < 8; ++b)
            cells[static_cast<std::size_t>(8 * a + b)] = GetBit(diff, b) ? 1 : 0;
    }
    return cells;
}

namespace {

int distance(TColor a, TColor b)
{
    return std::abs(int(redOf(a)) - int(redOf(b))) + std::abs(int(greenOf(a)) - int(greenOf(b))) +
           std::abs(int(blueOf(a)) - int(blueOf(b)));
}

} // namespace

TColor markColour(TColor farbaLED, TColor farbaPozadia)
{
    constexpr std::array<TColor, 5> candidates{
        rgb(255, 0, 255), // magenta
        rgb(0, 255, 255), // cyan
        rgb(255, 128, 0), // orange
        rgb(255, 255, 255), rgb(0, 0, 0),
    };
    const TColor dimmed = (farbaLED >> 1) & 0x7F7F7Fu;
    TColor best = candidates[0];
    int bestDistance = -1;
    for (TColor c : candidates) {
        const int d = std::min({distance(c, farbaLED), distance(c, farbaPozadia), distance(c, dimmed)});
        if (d > bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

std::string bytesWord(int n)
{
    if (n == 1)
        return "bajt";
    if (n >= 2 && n <= 4)
        return "bajty";
    return "bajtov";
}

std::string verifiedText() { return std::to_string(kImageBytes) + " bajtov overených"; }

std::string comparisonText(const ImageComparison& c)
{
    if (c.equal())
        return verifiedText();
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(c.firstAddress));
    const char* verb = c.differingBytes >= 2 && c.differingBytes <= 4 ? " sa líšia" : " sa líši";
    return std::to_string(c.differingBytes) + " " + bytesWord(c.differingBytes) + verb + ", prvý na adrese " +
           std::to_string(c.firstAddress) + " (" + hex + ")";
}

std::string readBackStatusText(const ImageComparison& c)
{
    if (c.equal())
        return "Zhoda: všetkých " + std::to_string(kImageBytes) + " bajtov";
    return "Nezhoda: " + std::to_string(c.differingBytes) + " " + bytesWord(c.differingBytes) + ", od adresy " +
           std::to_string(c.firstAddress);
}

std::string surplusText(std::size_t bytes)
{
    const int n = bytes > 1000000 ? 1000000 : static_cast<int>(bytes);
    return "Zariadenie poslalo navyše " + std::to_string(bytes) + " " + bytesWord(n);
}

} // namespace orbisko
