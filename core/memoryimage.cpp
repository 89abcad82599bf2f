#include "memoryimage.h"

namespace orbisko {

std::uint8_t SetBit(std::uint8_t b, int k) { return static_cast<std::uint8_t>(b | (1u << k)); }

std::uint8_t ClearBit(std::uint8_t b, int k) { return static_cast<std::uint8_t>(b & ~(1u << k)); }

bool GetBit(std::uint8_t b, int k) { return ((b >> k) & 1u) != 0; }

void prekonvertujNaBajty(const BitGrid& bity, std::array<std::uint8_t, 2048>& bajty)
{
    for (int j = 0; j < kImageBytes; ++j) {
        std::uint8_t byte = 0;
        for (int b = 0; b < 8; ++b)
            byte = bity[static_cast<std::size_t>(8 * j + b)] != 0 ? SetBit(byte, b) : ClearBit(byte, b);
        bajty[static_cast<std::size_t>(j)] = byte;
    }
}

void prekonvertujNaBity(const std::uint8_t* precitaneBajty, BitGrid& precitaneBity)
{
    for (int j = 0; j < kImageBytes; ++j)
        for (int b = 0; b < 8; ++b)
            precitaneBity[static_cast<std::size_t>(8 * j + b)] = GetBit(precitaneBajty[j], b) ? 1 : 0;
}

} // namespace orbisko
