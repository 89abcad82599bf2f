#pragma once
// libjpeg-turbo behind one class, for the loader and the streaming road alike: the file is read in
// small pieces (never whole), the EXIF orientation is read from the header as Qt's reader reads
// it, and every row comes out as Qt's RGB32 pixels (0xFFRRGGBB) with the decoder settings of Qt's
// reader, so the pixels are Qt's to the byte. A file gets the limits an untrusted one needs: a
// number of scans, a time bound, and data that libjpeg reports as corrupt (a bad Huffman code, a
// segment that ends early, a file without its end) fails as damaged; harmless warnings (extra
// bytes before a marker) do not.
#include <QIODevice>
#include <QImageIOHandler>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace orbisko::jpeg {

// A progressive JPEG needs a few scans, ten or so; hostile ones repeat a scan thousands of times.
inline constexpr int maxScans = 100;

// The time one JPEG may take to decode: a base plus some for each megapixel.
std::chrono::milliseconds timeBound(std::int64_t pixels);

class Decoder {
public:
    // Reads from source, which must stay open while the decoder lives.
    explicit Decoder(QIODevice& source);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Reads the header. Throws PictureError (a cause) when the data is not a JPEG or its header is
    // damaged; returns false when its colours are neither grey, YCbCr nor RGB (CMYK, YCCK): Qt's
    // reader decodes those.
    bool readHeader();
    int width() const; // as stored, before the orientation
    int height() const;
    // The EXIF orientation as Qt's reader applies it.
    QImageIOHandler::Transformations orientation() const;

    // Decodes the stored rows top to bottom. For each row y, target(y) says where its width()
    // pixels go (nullptr: into a buffer of the decoder's), then done(y, pixels) sees them.
    // wanted(y), when given, tells whether row y is needed at all; rows that are not are skipped
    // as cheaply as libjpeg can. Throws PictureError for damaged data, too many scans or too much
    // time; done may throw too.
    void decode(const std::function<std::uint32_t*(int)>& target,
                const std::function<void(int, const std::uint32_t*)>& done,
                const std::function<bool(int)>& wanted = {});

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace orbisko::jpeg
