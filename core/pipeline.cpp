#include "pipeline.h"

#include "stretch.h"

namespace orbisko {

ConversionSettings conversionSettingsOf(const SettingsValues& v)
{
    ConversionSettings s;
    s.farbaLED = v.farbaLED & 0xFFFFFF;
    s.farbaPozadia = v.farbaPozadia & 0xFFFFFF;
    s.prahR = v.prahR;
    s.prahG = v.prahG;
    s.prahB = v.prahB;
    s.metoda = v.metoda;
    s.negR = v.negR;
    s.negG = v.negG;
    s.negB = v.negB;
    return s;
}

WalkColours walkColoursOf(const SettingsValues& v)
{
    return WalkColours{v.farbaPozadia & 0xFFFFFF, v.farbaLED & 0xFFFFFF, v.zaciatokVykreslovania};
}

Bitmap twoColourPicture(const ImageView& source, const ConversionSettings& s, bool negative)
{
    if (source.isNull())
        return Bitmap();
    Bitmap result(source.width, source.height, clWhite);
    convertTwoColour(source, result.view(), s, negative);
    return result;
}

void convertSourceToWheel(const ImageView& source, const ConversionSettings& s, bool negative,
                          const WheelGeometry& g, const WalkColours& colours, BitGrid& bity, MemoryImage& bajty,
                          Bitmap& preview)
{
    const Bitmap stretched = stretchedCopy(source, kPreviewSize, kPreviewSize);
    Bitmap canvas(kPreviewSize, kPreviewSize, clWhite);
    convertTwoColour(stretched.view(), canvas.view(), s, negative);
    samplePolar(canvas.view(), g.stredX, g.stredY, g.polomer, g.bodyNaKruznicu, colours, bity, preview);
    prekonvertujNaBajty(bity, bajty);
}

void convertToWheel(const ImageView& twoColour, const WheelGeometry& g, const WalkColours& colours, BitGrid& bity,
                    MemoryImage& bajty, Bitmap& preview)
{
    const Bitmap canvas = stretchedCopy(twoColour, kPreviewSize, kPreviewSize);
    samplePolar(canvas.view(), g.stredX, g.stredY, g.polomer, g.bodyNaKruznicu, colours, bity, preview);
    prekonvertujNaBajty(bity, bajty);
}

void drawMemoryImage(const std::uint8_t* precitaneBajty, int N, const WalkColours& colours, BitGrid& precitaneBity,
                     Bitmap& preview)
{
    prekonvertujNaBity(precitaneBajty, precitaneBity);
    drawReadBack(precitaneBity, N, colours, preview);
}

} // namespace orbisko
