#pragma once
// What the main window and the transfer dialog share about one exchange with the display.
// Cells are numbered from 1 in the windows' language; cell j lives at index j - 1 here.
#include <array>
#include <cstdint>

namespace orbisko {

constexpr int kImageBytes = 2048;      // the memory image: 512 positions of 4 bytes
constexpr int kReadBufferBytes = 8192; // room for the surplus of the last received chunk

struct DeviceData {
    bool rezimZapisu = false;       // true: write or format; false: read
    bool rezimFormatovania = false; // true: the action button formats
    bool citanieHotove = false;     // a read completed or timed out
    std::array<std::uint8_t, kImageBytes> bajty{};
    std::array<std::uint8_t, kReadBufferBytes> precitaneBajty{};
};

} // namespace orbisko
