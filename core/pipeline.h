#pragma once
// The road of a picture to the wheel, shared by the main window and orbisko-cli: the two-colour
// view, "Prekonvertuj obrázok" on it, and the drawing of a read-back image.
#include "memoryimage.h"
#include "raster.h"
#include "ringwalk.h"
#include "settings.h"
#include "twocolour.h"

#include <cstdint>

namespace orbisko {

// The two-colour picture of source at its own size (a white bitmap, converted). A null source
// gives an empty bitmap. orbisko-cli's --two-colour output.
Bitmap twoColourPicture(const ImageView& source, const ConversionSettings& s, bool negative);

// The two-colour view: source stretched over the 266 x 266 sampling canvas (stretchNearest, as
// the view shows it) and every pixel of that converted. The rule decides each pixel on its own,
// so this is exactly twoColourPicture stretched onto the canvas, without the full-size picture.
// A null source gives a white canvas.
Bitmap twoColourView(const ImageView& source, const ConversionSettings& s, bool negative);

// "Prekonvertuj obrázok" on the two-colour view: stretches twoColour over the 266 x 266 sampling
// canvas (a plain copy when it already has that size), samples it along the rings around
// `geometry` (samplePolar) and packs the grid (prekonvertujNaBajty). preview becomes the 266 x 266
// wheel.
void convertToWheel(const ImageView& twoColour, const WheelGeometry& geometry, const SettingsValues& settings,
                    BitGrid& bity, MemoryImage& bajty, Bitmap& preview);

// twoColourView followed by convertToWheel.
void convertSourceToWheel(const ImageView& source, bool negative, const WheelGeometry& geometry,
                          const SettingsValues& settings, BitGrid& bity, MemoryImage& bajty, Bitmap& preview);

// The read-back drawing: unpacks the first 2048 bytes of precitaneBajty into precitaneBity and
// draws them with the current N, colours and marker of `settings` (drawReadBack).
void drawMemoryImage(const std::uint8_t* precitaneBajty, const SettingsValues& settings, BitGrid& precitaneBity,
                     Bitmap& preview);

} // namespace orbisko
