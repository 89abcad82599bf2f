#pragma once
// The two-colour conversion: every pixel becomes the LED colour or the background colour, decided
// from its red, green and blue values by three thresholds, three negation flags and one of four
// comparison methods.
#include "colour.h"
#include "raster.h"
#include "settings.h"

#include <cstdint>

namespace orbisko {

// Methods 0..3 have a meaning; any other value converts nothing (the result stays white).
bool isKnownMethod(std::uint8_t metoda);

// The classification rule, one pure function shared by the conversion and the settings dialog.
// A channel counts as "above" when its value is strictly greater than its threshold or when its
// negation flag is set (the flag does not invert the comparison). The pixel lights its LED when
//   metoda 0: at least two channels are above,
//   metoda 1: all three are above,
//   metoda 2: at least one is above,
//   metoda 3: an odd number of them is above.
// For a metoda outside 0..3 it returns false (the conversion never asks: it fills white).
bool ledTest(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t prahR, std::uint8_t prahG, std::uint8_t prahB,
             std::uint8_t metoda, bool negR, bool negG, bool negB);

// The conversion of a whole picture: every pixel of dst gets the colour of the pixel of src at
// the same place: farbaLED where ledTest holds and farbaPozadia elsewhere, the two swapped when
// `negative` ("Negatívny") is ticked. Colours are 0x00BBGGRR; a high byte in farbaLED or
// farbaPozadia is dropped, as a pixel cannot hold it. dst must have src's width and height
// (std::invalid_argument otherwise); a null src or dst converts nothing. A metoda outside 0..3
// fills dst with white. Each view's PixelOrder is honoured (a source straight from Qt is Xrgb; its alpha byte is ignored). Works on whole
// rows, branch-free per pixel. src and dst may be the same view.
void convertTwoColour(const ImageView& src, const ImageView& dst, const ConversionSettings& s, bool negative);

} // namespace orbisko
