#pragma once
// The files of orbisko-cli: inputs named on the command line ("-" is standard input), the
// 2048-byte memory image, output pictures, and the outputs of one run written together.
#include "arguments.h"

#include "atomicfile.h"
#include "memoryimage.h"
#include "raster.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orbisko::cli {

// How messages name an input or output: the file's name, or "standard input"/"standard output"
// for "-".
std::string inputName(const std::string& name);

// The whole of a file, or of standard input for "-", of at most maxBytes; a larger one, or one
// that can't be read, throws CommandError.
std::string readInput(const std::string& name, std::int64_t maxBytes);

// A memory image: exactly 2048 bytes, else CommandError saying how many there are.
MemoryImage readMemoryImage(const std::string& name);

// The picture format that a picture's first bytes show, as the extension the picture loader
// takes (".jpg", ".bmp", ".ico", ".png", ".gif", ".emf", ".wmf"); "" for none of them.
std::string pictureExtensionOf(std::string_view bytes);

// A picture named on the command line. A file is read by the loader from where it lies; standard
// input ("-") is read whole and kept in a scratch file named by the format its first bytes show,
// so it is decoded like a file of that format. Errors are CommandErrors naming the picture as the
// user did.
class PictureInput {
public:
    explicit PictureInput(const std::string& name);
    ~PictureInput();
    // loadPicture's picture.
    QImage load() const;
    // loadStretched's canvas, or nullopt when the picture is not for that road.
    std::optional<Bitmap> loadStretched(int width, int height) const;

private:
    [[noreturn]] void fail(const std::exception& e) const;
    QString path() const;
    std::string name_;
    std::unique_ptr<ScratchFile> scratch_;
};

// Encodes a 32-bit picture in `format` ("PNG" or "BMP"); throws CommandError on failure.
QByteArray encodePicture(const ImageView& picture, const char* format);

// The outputs of one run: each is written as it is added (a file to a temporary beside it), and
// commit puts them all in place together, so a failure on the way leaves every file the user
// already had as it was (AtomicFiles). "-" is standard output. Failures throw CommandError.
class Outputs {
public:
    void add(const OutputTarget& target, std::string_view bytes);
    void add(const PictureTarget& target, const ImageView& picture);
    void commit();

private:
    AtomicFiles files_;
};

} // namespace orbisko::cli
