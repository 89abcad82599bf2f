#include "twocolour.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orbisko {

namespace {

// A channel's term as a comparison against an effective threshold: a negated channel gets the
// threshold -1, which every value 0..255 is above.
int effectiveThreshold(std::uint8_t prah, bool neg) { return neg ? -1 : int(prah); }

template <int Method>
bool combine(bool a, bool b, bool c)
{
    if constexpr (Method == 0)
        return (a && b) || (b && c) || (c && a);
    else if constexpr (Method == 1)
        return a && b && c;
    else if constexpr (Method == 2)
        return a || b || c;
    else
        return a != (b != c);
}

// The same on all-ones / all-zeros masks, so a row converts without branches.
template <int Method>
std::uint32_t combineMask(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    if constexpr (Method == 0)
        return (a & b) | (b & c) | (c & a);
    else if constexpr (Method == 1)
        return a & b & c;
    else if constexpr (Method == 2)
        return a | b | c;
    else
        return a ^ b ^ c;
}

// Thresholds by byte position of the packed pixel (bits 0-7, 8-15, 16-23). The four rules treat
// the three channels alike, so a source in either pixel order only permutes the thresholds.
struct RowRule {
    int tLow, tMid, tHigh;
    std::uint32_t led, bg; // output pixels already packed in the destination's order
};

template <int Method>
inline std::uint32_t convertPacked(std::uint32_t p, const RowRule& k)
{
    const int lo = int(p & 0xFFu), mid = int((p >> 8) & 0xFFu), hi = int((p >> 16) & 0xFFu);
    const std::uint32_t a = 0u - std::uint32_t(lo > k.tLow);
    const std::uint32_t b = 0u - std::uint32_t(mid > k.tMid);
    const std::uint32_t c = 0u - std::uint32_t(hi > k.tHigh);
    return k.bg ^ ((k.bg ^ k.led) & combineMask<Method>(a, b, c));
}

template <int Method>
void convertRow(const std::uint32_t* in, std::uint32_t* out, int n, const RowRule& k)
{
    // Blocks of a fixed size through local buffers: no aliasing between in and out, and a trip
    // count the compiler vectorises without a cost model of its own.
    constexpr int kBlock = 16;
    int x = 0;
    for (; x + kBlock <= n; x += kBlock) {
        std::uint32_t src[kBlock], dst[kBlock];
        std::memcpy(src, in + x, sizeof src);
        for (int i = 0; i < kBlock; ++i)
            dst[i] = convertPacked<Method>(src[i], k);
        std::memcpy(out + x, dst, sizeof dst);
    }
    for (; x < n; ++x)
        out[x] = convertPacked<Method>(in[x], k);
}

template <int Method>
void convertRows(const ImageView& src, const ImageView& dst, const RowRule& k)
{
    for (int y = 0; y < src.height; ++y)
        convertRow<Method>(src.row(y), dst.row(y), src.width, k);
}

} // namespace

bool isKnownMethod(std::uint8_t metoda) { return metoda <= 3; }

bool ledTest(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t prahR, std::uint8_t prahG, std::uint8_t prahB,
             std::uint8_t metoda, bool negR, bool negG, bool negB)
{
    const bool aR = r > prahR || negR;
    const bool aG = g > prahG || negG;
    const bool aB = b > prahB || negB;
    switch (metoda) {
    case 0:
        return combine<0>(aR, aG, aB);
    case 1:
        return combine<1>(aR, aG, aB);
    case 2:
        return combine<2>(aR, aG, aB);
    case 3:
        return combine<3>(aR, aG, aB);
    default:
        return false;
    }
}

void convertTwoColour(const ImageView& src, const ImageView& dst, const ConversionSettings& s, bool negative)
{
    if (src.isNull() || dst.isNull())
        return;
    if (src.width != dst.width || src.height != dst.height)
        throw std::invalid_argument("convertTwoColour: the result must have the size of the source");

    if (!isKnownMethod(s.metoda)) {
        const std::uint32_t white = packPixel(dst.order, clWhite);
        for (int y = 0; y < dst.height; ++y)
            std::fill_n(dst.row(y), dst.width, white);
        return;
    }

    const int tR = effectiveThreshold(s.prahR, s.negR);
    const int tG = effectiveThreshold(s.prahG, s.negG);
    const int tB = effectiveThreshold(s.prahB, s.negB);
    RowRule k{};
    k.tMid = tG;
    if (src.order == PixelOrder::Xbgr) {
        k.tLow = tR;
        k.tHigh = tB;
    } else {
        k.tLow = tB;
        k.tHigh = tR;
    }
    const TColor lit = negative ? s.farbaPozadia : s.farbaLED;
    const TColor dark = negative ? s.farbaLED : s.farbaPozadia;
    k.led = packPixel(dst.order, lit & 0xFFFFFFu);
    k.bg = packPixel(dst.order, dark & 0xFFFFFFu);

    switch (s.metoda) {
    case 0:
        convertRows<0>(src, dst, k);
        break;
    case 1:
        convertRows<1>(src, dst, k);
        break;
    case 2:
        convertRows<2>(src, dst, k);
        break;
    default:
        convertRows<3>(src, dst, k);
        break;
    }
}

} // namespace orbisko
