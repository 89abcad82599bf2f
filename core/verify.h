#pragma once
// Comparing what the display holds with what was written to it: the count and first address of
// the bytes that differ (orbisko-cli write --verify and verify), the texts that say so, and the
// cells the main window marks on the read-back drawing.
#include "colour.h"
#include "memoryimage.h"

#include <cstdint>
#include <string>

namespace orbisko {

struct ImageComparison {
    int differingBytes = 0; // of the 2048
    int firstAddress = -1;  // address (0..2047) of the first byte that differs; -1 when all match
    bool equal() const { return differingBytes == 0; }
};

// Both point to 2048 bytes.
ImageComparison compareImages(const std::uint8_t* expected, const std::uint8_t* actual);

// The cells whose bit differs between the two images: 1 where it differs, 0 elsewhere (same
// layout as the LED bit grid).
BitGrid differingCells(const std::uint8_t* expected, const std::uint8_t* actual);

// A colour for the marked cells that stands out from the LED colour, the background and the
// dimmed LED colour of the drawing: of a few loud colours, the one farthest from all three.
TColor markColour(TColor farbaLED, TColor farbaPozadia);

// "bajt", "bajty", "bajtov" as Slovak counts them (1; 2 to 4; 0 and 5 on).
std::string bytesWord(int n);

// "2048 bajtov overených"
std::string verifiedText();
// "3 bajty sa líšia, prvý na adrese 416 (0x01A0)"; for an equal comparison verifiedText().
std::string comparisonText(const ImageComparison& c);

// The main window's status bar after a read that follows a write, short enough for its first
// panel: "Zhoda: všetkých 2048 bajtov" or "Nezhoda: 3 bajty, od adresy 416".
std::string readBackStatusText(const ImageComparison& c);
// "Zariadenie poslalo navyše 100 bajtov" for a reply that went on past its 2048 bytes.
std::string surplusText(std::size_t bytes);

} // namespace orbisko
