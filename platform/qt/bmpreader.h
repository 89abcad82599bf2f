#pragma once
// Windows bitmaps read row by row straight from the file: the common kinds that cameras, scanners
// and paint programs write (uncompressed 24-bit pixels with any info header, uncompressed 32-bit
// pixels with the 40-byte info header). The other kinds (1, 4, 8 and 16 bits a pixel, run-length
// compressed, bit fields, 32 bits with a V4 or V5 header, which may carry alpha, and the old
// 12-byte core header) are left to Qt's reader. The pixels are Qt's to the byte.
#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <functional>
#include <optional>

namespace orbisko::bmp {

// Bytes from the start of the file that the checks below look at.
inline constexpr int headBytes = 54;

// Where the rows of a bitmap read here lie.
struct Layout {
    int width = 0, height = 0;
    bool bottomUp = true; // the file stores the bottom row first
    int bytesPerPixel = 3;
    std::int64_t pixelsAt = 0; // offset of the first stored row
    std::int64_t stride = 0;   // bytes from one stored row to the next
};

// Checks the file's first bytes (head: up to headBytes of them) against its size: not a bitmap,
// a damaged header, an empty or too large picture, rows missing from an uncompressed one. Throws
// PictureError with the cause; returns the layout for the kinds read here, std::nullopt for the
// ones Qt's reader decodes.
std::optional<Layout> check(const QByteArray& head, std::int64_t fileSize);

// Reads the rows of file as Qt's RGB32 pixels (0xFFRRGGBB). Row y counts from the top of the
// picture. For each row read, target(y) says where its width pixels go, then done(y, pixels)
// sees them. Without wanted, every row is read in the file's order, in pieces of about a
// megabyte; with it, only the rows it wants, each from its place. Throws PictureError when the
// file can't be read.
void readRows(QIODevice& file, const Layout& layout, const std::function<std::uint32_t*(int)>& target,
              const std::function<void(int, const std::uint32_t*)>& done = {},
              const std::function<bool(int)>& wanted = {});

} // namespace orbisko::bmp
