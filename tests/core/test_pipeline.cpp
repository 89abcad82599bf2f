#include "pipeline.h"
#include "stretch.h"

#include <gtest/gtest.h>

using namespace orbisko;

// Converting only the sampled pixels (the two-colour view) must give the same wheel as converting
// the whole picture first and stretching that.
TEST(Pipeline, SourceToWheelEqualsConvertingTheWholePictureFirst)
{
    Bitmap source(701, 333);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, rgb(std::uint8_t(x * 7), std::uint8_t(y * 3 + x), std::uint8_t(x ^ y)));
    for (std::uint8_t metoda : {0, 1, 2, 3, 7}) {
        for (bool negative : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << int(metoda) << " negative " << negative);
            SettingsValues s;
            s.conversion.farbaLED = 0x0000FF;
            s.conversion.farbaPozadia = 0x101010;
            s.conversion.prahR = s.conversion.prahG = s.conversion.prahB = 120;
            s.conversion.metoda = metoda;
            s.conversion.negB = metoda == 3;
            s.zaciatokVykreslovania = true;
            s.bodyNaKruznicu = 300;
            WheelGeometry g;
            g.centreX = 100;
            g.centreY = 150;
            g.radius = 20;

            BitGrid bitsA{}, bitsB{}, bitsC{};
            MemoryImage bytesA{}, bytesB{}, bytesC{};
            Bitmap previewA, previewB, previewC;
            const Bitmap twoColour = twoColourPicture(source.view(), s.conversion, negative);
            convertToWheel(twoColour.view(), g, s, bitsA, bytesA, previewA);
            convertSourceToWheel(source.view(), negative, g, s, bitsB, bytesB, previewB);
            const Bitmap view = twoColourView(source.view(), s.conversion, negative);
            EXPECT_EQ(view, stretchedCopy(twoColour.view(), kPreviewSize, kPreviewSize));
            convertToWheel(view.view(), g, s, bitsC, bytesC, previewC);
            EXPECT_EQ(bytesA, bytesB);
            EXPECT_EQ(bytesA, bytesC);
            EXPECT_TRUE(previewA == previewB);
            EXPECT_TRUE(previewA == previewC);
        }
    }
}
