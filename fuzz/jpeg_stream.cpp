// The JPEG road of orbisko-cli convert (libjpeg row by row, only the sampled pixels kept) against
// the window's road (the whole picture through loadPicture, then the stretch) on any file: where
// both give a picture, the 266 x 266 canvas is the same pixel for pixel; a JPEG the window loads
// is not refused by the streaming road; messages are short and printable.
#include "fuzz.h"
#include "text_checks.h"

#include "jpegstream.h"
#include "pictureloader.h"
#include "qimageview.h"
#include "stretch.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <optional>

namespace {

QString picturePath;
constexpr int kCanvas = 266;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid(), "no temporary folder");
    picturePath = folder.filePath(QStringLiteral("picture.jpg"));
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
    std::optional<orbisko::Bitmap> streamed;
    bool streamRefused = false;
    try {
        streamed = orbisko::loadStretchedJpeg(picturePath, kCanvas, kCanvas);
    } catch (const orbisko::PictureError& e) {
        fuzz::checkMessage(e.what());
        streamRefused = true;
    }
    if (!streamed && !streamRefused)
        return 0; // not for this road (CMYK and the like): the window's road takes it

    std::optional<orbisko::Bitmap> whole;
    try {
        whole = orbisko::stretchedCopy(orbisko::constViewOf(orbisko::loadPicture(picturePath)), kCanvas, kCanvas);
    } catch (const orbisko::PictureError& e) {
        fuzz::checkMessage(e.what());
    }
    if (streamed && whole)
        FUZZ_CHECK(*streamed == *whole, "the streaming road samples other pixels than the window's road");
    if (whole)
        FUZZ_CHECK(streamed, "the streaming road refuses a JPEG that the window loads");
    return 0;
}
