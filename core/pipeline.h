#pragma once
// The road of a picture to the wheel in a few calls, for the main window and orbisko-cli:
// the two-colour picture, "Prekonvertuj obrázok" on it, and the drawing of a read-back image.
#include "memoryimage.h"
#include "raster.h"
#include "ringwalk.h"
#include "settings.h"
#include "twocolour.h"

#include <cstdint>

namespace orbisko {

// The ring geometry of the main window.
struct WheelGeometry {
    int stredX = kPreviewSize / 2, stredY = kPreviewSize / 2; // ring centre on the 266 x 266 view
    int polomer = 35;                                         // base radius R0, 0..50
    int bodyNaKruznicu = 496;                                 // N, 128..512
};

// What the conversion and the ring walk take from the settings (colours cut to 0x00BBGGRR).
ConversionSettings conversionSettingsOf(const SettingsValues& v);
WalkColours walkColoursOf(const SettingsValues& v);

// The two-colour picture of source at its own size (a white bitmap, converted). A null source
// gives an empty bitmap.
Bitmap twoColourPicture(const ImageView& source, const ConversionSettings& s, bool negative);

// "Prekonvertuj obrázok" after the two-colour conversion: stretches twoColour over a 266 x 266
// sampling canvas (stretchNearest, as the view shows it), samples it along the rings
// (samplePolar) and packs the grid (prekonvertujNaBajty). preview becomes the 266 x 266 wheel.
void convertToWheel(const ImageView& twoColour, const WheelGeometry& g, const WalkColours& colours, BitGrid& bity,
                    MemoryImage& bajty, Bitmap& preview);

// The same as twoColourPicture followed by convertToWheel, without the full-size two-colour
// picture: the rule decides every pixel on its own, so converting the pixels the sampling canvas
// takes gives exactly the canvas that stretching the converted picture gives.
void convertSourceToWheel(const ImageView& source, const ConversionSettings& s, bool negative,
                          const WheelGeometry& g, const WalkColours& colours, BitGrid& bity, MemoryImage& bajty,
                          Bitmap& preview);

// The read-back drawing: unpacks the first 2048 bytes of precitaneBajty into precitaneBity and
// draws them with the current N (drawReadBack).
void drawMemoryImage(const std::uint8_t* precitaneBajty, int N, const WalkColours& colours, BitGrid& precitaneBity,
                     Bitmap& preview);

} // namespace orbisko
