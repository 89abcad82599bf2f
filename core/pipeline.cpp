#include "pipeline.h"

#include "stretch.h"

namespace orbisko {

Bitmap twoColourPicture(const ImageView& source, const ConversionSettings& s, bool negative)
{
    if (source.isNull())
        return Bitmap();
    Bitmap result(source.width, source.height, clWhite);
    convertTwoColour(source, result.view(), s, negative);
    return result;
}

Bitmap twoColourView(const ImageView& source, const ConversionSettings& s, bool negative)
{
    Bitmap canvas = stretchedCopy(source, kPreviewSize, kPreviewSize);
    if (!source.isNull())
        convertTwoColour(canvas.view(), canvas.view(), s, negative);
    return canvas;
}

void convertToWheel(const ImageView& twoColour, const WheelGeometry& geometry, const SettingsValues& settings,
                    BitGrid& bity, MemoryImage& bajty, Bitmap& preview)
{
    const Bitmap canvas = stretchedCopy(twoColour, kPreviewSize, kPreviewSize);
    samplePolar(canvas.view(), geometry, settings, bity, preview);
    prekonvertujNaBajty(bity, bajty);
}

void convertSourceToWheel(const ImageView& source, bool negative, const WheelGeometry& geometry,
                          const SettingsValues& settings, BitGrid& bity, MemoryImage& bajty, Bitmap& preview)
{
    const Bitmap canvas = twoColourView(source, settings.conversion, negative);
    samplePolar(canvas.view(), geometry, settings, bity, preview);
    prekonvertujNaBajty(bity, bajty);
}

void drawMemoryImage(const std::uint8_t* precitaneBajty, const SettingsValues& settings, BitGrid& precitaneBity,
                     Bitmap& preview)
{
    prekonvertujNaBity(precitaneBajty, precitaneBity);
    drawReadBack(precitaneBity, settings, preview);
}

} // namespace orbisko
