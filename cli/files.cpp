#include "files.h"

#include "pictureloader.h"
#include "jpegstream.h"
#include "qimageview.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace orbisko::cli {

namespace {

QString qpath(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

std::string readStandardInput(std::int64_t maxBytes)
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
        bytes.append(buffer, n);
        if (std::int64_t(bytes.size()) > maxBytes)
            throw CommandError("standard input: more than " + std::to_string(maxBytes) + " bytes");
        if (n < sizeof buffer) {
            if (std::ferror(stdin))
                throw CommandError(std::string("standard input: ") + std::strerror(errno));
            return bytes;
        }
    }
}

std::uint32_t le32(std::string_view b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::uint16_t le16(std::string_view b, std::size_t at)
{
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

} // namespace

std::string inputName(const std::string& name) { return name == "-" ? "standard input" : name; }

std::string readInput(const std::string& name, std::int64_t maxBytes)
{
    if (name == "-")
        return readStandardInput(maxBytes);
    QFile file(qpath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(name + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw CommandError(name + ": " + file.errorString().toStdString());
    if (bytes.size() > maxBytes)
        throw CommandError(name + ": the file is larger than " + std::to_string(maxBytes) + " bytes");
    return bytes.toStdString();
}

MemoryImage readMemoryImage(const std::string& name)
{
    const std::string bytes = readInput(name, kImageBytes);
    if (bytes.size() != std::size_t(kImageBytes))
        throw CommandError(inputName(name) + ": a memory image has exactly " + std::to_string(kImageBytes) +
                           " bytes, not " + std::to_string(bytes.size()));
    MemoryImage image{};
    std::memcpy(image.data(), bytes.data(), image.size());
    return image;
}

std::string pictureExtensionOf(std::string_view b)
{
    if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF")
        return ".jpg";
    if (b.size() >= 2 && b.substr(0, 2) == "BM")
        return ".bmp";
    if (b.size() >= 4 && b.substr(0, 4) == std::string_view("\0\0\1\0", 4))
        return ".ico";
    if (b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1A\n")
        return ".png";
    if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
        return ".gif";
    if (b.size() >= 44 && le32(b, 0) == 1 && b.substr(40, 4) == " EMF")
        return ".emf";
    if (b.size() >= 4 && b.substr(0, 4) == "\xD7\xCD\xC6\x9A") // placeable metafile
        return ".wmf";
    if (b.size() >= 18 && (le16(b, 0) == 1 || le16(b, 0) == 2) && le16(b, 2) == 9)
        return ".wmf";
    return {};
}

PictureInput::PictureInput(const std::string& name) : name_(name)
{
    if (name != "-")
        return;
    const std::string bytes = readStandardInput(maxPictureFileBytes);
    const std::string extension = pictureExtensionOf(bytes);
    if (extension.empty())
        throw CommandError("standard input holds no JPEG, BMP, ICO, PNG, GIF, EMF or WMF picture");
    try {
        scratch_ = std::make_unique<ScratchFile>(bytes, extension);
    } catch (const FileWriteError& e) {
        throw CommandError(std::string("standard input could not be kept for decoding: ") + e.what());
    }
}

PictureInput::~PictureInput() = default;

QString PictureInput::path() const
{
    return scratch_ ? QString::fromStdString(scratch_->path().string()) : qpath(name_);
}

void PictureInput::fail(const std::exception& e) const
{
    std::string message = e.what();
    if (scratch_) {
        // The loader names the file it read; the user gave standard input.
        const std::string scratchName = scratch_->path().filename().string();
        for (auto at = message.find(scratchName); at != std::string::npos; at = message.find(scratchName, at + 1))
            message.replace(at, scratchName.size(), "-");
    }
    throw CommandError(message);
}

QImage PictureInput::load() const
{
    try {
        return loadPicture(path());
    } catch (const PictureError& e) {
        fail(e);
    }
}

std::optional<Bitmap> PictureInput::loadStretched(int width, int height) const
{
    try {
        return orbisko::loadStretched(path(), width, height);
    } catch (const PictureError& e) {
        fail(e);
    }
}

QByteArray encodePicture(const ImageView& picture, const char* format)
{
    const QImage image = toQImage(picture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (image.isNull() || !writer.write(image))
        throw CommandError(std::string("the picture could not be encoded as ") + format + ": " +
                           writer.errorString().toStdString());
    return bytes;
}

void Outputs::add(const OutputTarget& target, std::string_view bytes)
{
    try {
        if (target.standardOutput())
            files_.addStandardOutput(bytes);
        else
            files_.add(std::filesystem::path(target.path), bytes);
    } catch (const FileWriteError& e) {
        throw CommandError(e.what());
    }
}

void Outputs::add(const PictureTarget& target, const ImageView& picture)
{
    const QByteArray bytes = encodePicture(picture, target.format);
    add(target.target, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void Outputs::commit()
{
    try {
        files_.commit();
    } catch (const FileWriteError& e) {
        throw CommandError(e.what());
    }
}

} // namespace orbisko::cli
