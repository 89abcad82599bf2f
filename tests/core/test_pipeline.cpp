#include "pipeline.h"

#include <gtest/gtest.h>

using namespace orbisko;

// Converting only the sampled pixels must give the same wheel as converting the whole picture.
TEST(Pipeline, SourceToWheelEqualsConvertingTheWholePictureFirst)
{
    Bitmap source(701, 333);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, rgb(std::uint8_t(x * 7), std::uint8_t(y * 3 + x), std::uint8_t(x ^ y)));
    for (std::uint8_t metoda : {0, 1, 2, 3, 7}) {
        for (bool negative : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << int(metoda) << " negative " << negative);
            ConversionSettings s;
            s.farbaLED = 0x0000FF;
            s.farbaPozadia = 0x101010;
            s.prahR = s.prahG = s.prahB = 120;
            s.metoda = metoda;
            s.negB = metoda == 3;
            WheelGeometry g;
            g.stredX = 100;
            g.stredY = 150;
            g.polomer = 20;
            g.bodyNaKruznicu = 300;
            const WalkColours colours{s.farbaPozadia, s.farbaLED, true};

            BitGrid bitsA{}, bitsB{};
            MemoryImage bytesA{}, bytesB{};
            Bitmap previewA, previewB;
            const Bitmap twoColour = twoColourPicture(source.view(), s, negative);
            convertToWheel(twoColour.view(), g, colours, bitsA, bytesA, previewA);
            convertSourceToWheel(source.view(), s, negative, g, colours, bitsB, bytesB, previewB);
            EXPECT_EQ(bytesA, bytesB);
            EXPECT_TRUE(previewA == previewB);
        }
    }
}
