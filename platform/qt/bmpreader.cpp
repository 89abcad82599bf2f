#include "bmpreader.h"

#include "pictureloader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace orbisko::bmp {
namespace {

std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) { return std::uint32_t(le16(p)) | std::uint32_t(le16(p + 2)) << 16; }

constexpr std::uint32_t biRgb = 0, biBitfields = 3, biAlphaBitfields = 6;

} // namespace

std::optional<Layout> check(const QByteArray& head, std::int64_t fileSize)
{
    const auto* d = reinterpret_cast<const unsigned char*>(head.constData());
    const std::size_t n = std::size_t(head.size());
    if (n < 2 || d[0] != 'B' || d[1] != 'M')
        pictureload::failNotFormat("bitmapa BMP");
    if (n < 26)
        pictureload::failDamaged();
    const std::uint32_t pixelsAt = le32(d + 10);
    const std::uint32_t infoSize = le32(d + 14);
    std::int64_t width, height, bits;
    std::uint32_t compression = biRgb;
    if (infoSize == 12) { // the old core header
        width = le16(d + 18);
        height = le16(d + 20);
        bits = le16(d + 24);
    } else {
        if (infoSize < 40 || n < 34)
            pictureload::failDamaged();
        width = std::int32_t(le32(d + 18));
        height = std::int32_t(le32(d + 22));
        bits = le16(d + 28);
        compression = le32(d + 30);
    }
    pictureload::checkSize(std::abs(width), std::abs(height));
    // Qt's reader leaves the missing rows of a truncated uncompressed bitmap as they happen to be
    // and calls it a success; run-length and embedded data are its to judge.
    const std::int64_t stride = (std::abs(width) * bits + 31) / 32 * 4;
    const bool uncompressed = compression == biRgb || compression == biBitfields || compression == biAlphaBitfields;
    if (uncompressed && std::int64_t(pixelsAt) + stride * std::abs(height) > fileSize)
        pictureload::failDamaged();

    const bool own = compression == biRgb && le16(d + 26) == 1 && pixelsAt >= 14 + infoSize &&
                     ((bits == 24 && infoSize >= 40) || (bits == 32 && infoSize == 40));
    if (!own)
        return std::nullopt;
    Layout l;
    l.width = int(std::abs(width));
    l.height = int(std::abs(height));
    l.bottomUp = height > 0;
    l.bytesPerPixel = int(bits / 8);
    l.pixelsAt = pixelsAt;
    l.stride = stride;
    return l;
}

namespace {

// Blue, green, red in memory are Qt's RGB32 pixel on a little-endian machine once the fourth byte
// is 0xFF. The input has at least one readable byte after its last pixel (slack in the buffers).
void convertRow(const unsigned char* in, int width, int bytesPerPixel, std::uint32_t* out)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (int x = 0; x < width; ++x, in += bytesPerPixel) {
            std::uint32_t p;
            std::memcpy(&p, in, 4);
            out[x] = p | 0xFF000000u;
        }
    } else {
        for (int x = 0; x < width; ++x, in += bytesPerPixel)
            out[x] = 0xFF000000u | std::uint32_t(in[2]) << 16 | std::uint32_t(in[1]) << 8 | in[0];
    }
}

[[noreturn]] void failRead() { throw PictureError("súbor sa nedá prečítať"); }

} // namespace

void readRows(QIODevice& file, const Layout& l, const std::function<std::uint32_t*(int)>& target,
              const std::function<void(int, const std::uint32_t*)>& done, const std::function<bool(int)>& wanted)
{
    const auto pictureRow = [&](int stored) { return l.bottomUp ? l.height - 1 - stored : stored; };
    std::vector<std::uint32_t> own;
    const auto deliver = [&](int y, const unsigned char* bytes) {
        std::uint32_t* out = target ? target(y) : nullptr;
        if (out == nullptr) {
            own.resize(std::size_t(l.width));
            out = own.data();
        }
        convertRow(bytes, l.width, l.bytesPerPixel, out);
        if (done)
            done(y, out);
    };

    if (wanted) {
        const qint64 rowBytes = qint64(l.width) * l.bytesPerPixel;
        std::vector<unsigned char> row(std::size_t(rowBytes) + 1);
        for (int y = 0; y < l.height; ++y) {
            if (!wanted(y))
                continue;
            const int stored = pictureRow(y);
            if (!file.seek(l.pixelsAt + std::int64_t(stored) * l.stride) ||
                file.read(reinterpret_cast<char*>(row.data()), rowBytes) != rowBytes)
                failRead();
            deliver(y, row.data());
        }
        return;
    }

    if (!file.seek(l.pixelsAt))
        failRead();
    const int rowsAtOnce = int(std::clamp<std::int64_t>((1 << 20) / l.stride, 1, l.height));
    std::vector<unsigned char> chunk(std::size_t(l.stride) * std::size_t(rowsAtOnce) + 1);
    for (int stored = 0; stored < l.height; stored += rowsAtOnce) {
        const int rows = std::min(rowsAtOnce, l.height - stored);
        const qint64 bytes = qint64(rows) * l.stride;
        if (file.read(reinterpret_cast<char*>(chunk.data()), bytes) != bytes)
            failRead();
        for (int r = 0; r < rows; ++r)
            deliver(pictureRow(stored + r), chunk.data() + std::size_t(r) * std::size_t(l.stride));
    }
}

} // namespace orbisko::bmp
