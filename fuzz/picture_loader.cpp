// The picture loader on any file of one kind, through loadPicture as the window opens a picture,
// with the loader's limits in force. Built once per kind: ORBISKO_FUZZ_SUFFIX is the extension
// the file gets ("jpg", "bmp", "ico", ...).
//
// Rules: a file either loads into an RGB32 picture of at least one pixel, no larger than the
// loader's limit, or is refused with a PictureError whose message is short and printable. An icon
// that loads holds every image its directory lists (a cut-off icon is refused, not shown from its
// first images).
#include "fuzz.h"
#include "text_checks.h"

#include "pictureloader.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

QString picturePath;

std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// Whether every image of an icon's directory lies inside the file.
bool iconComplete(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return false;
    const std::size_t count = data[4] | data[5] << 8;
    if (6 + count * 16 > size)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + 6 + i * 16;
        const std::uint64_t length = le32(e + 8), offset = le32(e + 12);
        if (offset + length > size)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The loader may draw (metafiles) and needs the image plug-ins: a GUI application without a
    // screen.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid(), "no temporary folder");
    picturePath = folder.filePath(QStringLiteral("picture." ORBISKO_FUZZ_SUFFIX));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(picturePath);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the picture file");
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
                   "cannot write the picture file");
    }
    QImage image;
    try {
        image = orbisko::loadPicture(picturePath);
    } catch (const orbisko::PictureError& e) {
        fuzz::checkMessage(e.what());
        return 0;
    }
    FUZZ_CHECK(image.format() == QImage::Format_RGB32, "a picture loads in another format than RGB32");
    FUZZ_CHECK(image.width() >= 1 && image.height() >= 1, "an empty picture loads");
    FUZZ_CHECK(image.sizeInBytes() <= orbisko::pictureByteLimit(), "a picture over the limit loads");
    if (QStringLiteral(ORBISKO_FUZZ_SUFFIX) == u"ico")
        FUZZ_CHECK(iconComplete(data, size), "an icon whose images run past the end of the file loads");
    return 0;
}
