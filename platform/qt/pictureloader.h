#pragma once
// Picture files as the user picks them: JPEG, Windows bitmap, icon, PNG, GIF, enhanced and plain
// Windows metafile, each decoded by the decoder its extension names, into a white-backed RGB32 QImage.
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace orbisko {

// A picture that can't be loaded. what() is a Slovak sentence in UTF-8 that names the file
// (without its folder) and the cause; show it with QString::fromUtf8(e.what()).
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes the file with the decoder chosen by its extension (case-insensitive):
// .jpg/.jpeg by libjpeg-turbo straight into the picture (Qt's reader for CMYK and YCCK ones),
// .bmp row by row from the file (Qt's reader for the kinds bmpreader.h names), .ico (its largest
// image), .png and .gif (the first frame) through Qt's readers, each with the format forced (a PNG
// named .jpg fails); .emf and .wmf in the helper program orbisko-decoder, under limits of memory,
// processor time and system calls (a build without the metafile libraries, ORBISKO_HAVE_EMF or
// ORBISKO_HAVE_WMF not defined, refuses the file with a PictureError saying so). Returns a
// Format_RGB32 image of exactly the picture's size, transparent parts composited on white; a
// JPEG's EXIF orientation is applied; a metafile's size is its frame at 96 DPI. Throws
// PictureError for a missing or unreadable file, an extension outside the list, content that does
// not match the extension, damaged or truncated data, a picture larger than pictureByteLimit()
// once decoded (refused before anything that size is allocated), an empty one, and a decoder that
// crashes, runs out of its limits or takes too long.
QImage loadPicture(const QString& path);

// How long the helper may take over one metafile, wall-clock and processor time alike.
inline constexpr int defaultMetafileSeconds = 10;
// loadPicture with another time limit for metafiles.
QImage loadPictureWithin(const QString& path, int metafileSeconds);

// The sample picture of the conversion settings: decoded as JPEG whatever its name, with the same
// checks and errors as loadPicture.
QImage loadJpeg(const QString& path);

// The largest picture accepted, counted as 4 bytes a pixel: a 250-megapixel photo fits, a
// header claiming tens of gigabytes does not.
inline constexpr std::int64_t maxPictureBytes = std::int64_t(2) * 1024 * 1024 * 1024;
// maxPictureBytes, or the machine's memory when it has less.
std::int64_t pictureByteLimit();

// Files read whole into memory (icons, PNG, GIF, metafiles, the bitmaps and JPEGs that Qt's readers
// decode) may be at most this large; JPEGs and the common bitmaps are read in small pieces.
inline constexpr std::int64_t maxPictureFileBytes = std::int64_t(256) * 1024 * 1024;

namespace pictureload {
// Shared by the decoders. Each throws PictureError carrying only the cause (a lower-case Slovak
// phrase); loadPicture puts the file's name in front of it.
[[noreturn]] void failDamaged();
[[noreturn]] void failNotFormat(const char* formatName);
// A metafile whose records pass the checks but that its library can't draw.
[[noreturn]] void failUndrawable();
// Throws for an empty (0 x 0, or either side 0) or too large picture; widths and heights may
// come straight from a file's header, so they are 64-bit and may be negative.
void checkSize(std::int64_t width, std::int64_t height);
// The picture as Format_RGB32, transparent and half-transparent parts composited on white.
QImage onWhite(const QImage& image);
// For decoders that take a file apart themselves: the file opened for reading with
// loadPicture's checks and causes (missing, a folder, unreadable, empty);
void openFile(QFile& file);
// runs work and gives its failure loadPicture's whole message naming path's file: a
// PictureError carrying a cause, or running out of memory.
void runNamed(const QString& path, const std::function<void()>& work);
} // namespace pictureload

} // namespace orbisko
