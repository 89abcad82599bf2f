#include "gifwriter.h"

#include "arguments.h"

#include <gif_lib.h>

#include <algorithm>
#include <string>

namespace orbisko::cli {

namespace {

int appendBytes(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

[[noreturn]] void fail(const char* what, int error)
{
    const char* text = GifErrorString(error);
    throw CommandError(std::string("the animation could not be written (") + what + "): " + (text ? text : "?"));
}

} // namespace

GifWriter::GifWriter(int width, int height, const std::vector<TColor>& palette, int delayCs)
    : width_(width), height_(height), delayCs_(delayCs), palette_(palette)
{
    if (palette_.empty() || palette_.size() > 256 || width < 1 || height < 1 || width > 65535 || height > 65535)
        throw CommandError("the animation needs 1 to 256 colours and a size of at most 65535 pixels");
    int error = 0;
    gif_ = EGifOpen(&bytes_, appendBytes, &error);
    if (!gif_)
        fail("open", error);
    int size = 2;
    while (size < int(palette_.size()))
        size *= 2;
    std::vector<GifColorType> colours(std::size_t(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette_.size(); ++i)
        colours[i] = GifColorType{redOf(palette_[i]), greenOf(palette_[i]), blueOf(palette_[i])};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    EGifSetGifVersion(gif_, true);
    const int put = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
    GifFreeMapObject(map);
    if (put != GIF_OK)
        fail("screen", gif_->Error);
    // Loop for ever (the NETSCAPE2.0 application extension).
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof kApplication, kApplication) != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
        fail("loop", gif_->Error);
}

GifWriter::~GifWriter()
{
    if (gif_) {
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
}

void GifWriter::add(const Bitmap& frame)
{
    if (!gif_ || frame.width() != width_ || frame.height() != height_)
        throw CommandError("an animation frame of the wrong size");
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delayCs_;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
        EGifPutImageDesc(gif_, 0, 0, width_, height_, false, nullptr) != GIF_OK)
        fail("frame", gif_->Error);
    std::vector<GifPixelType> row(static_cast<std::size_t>(width_));
    TColor last = palette_[0];
    GifPixelType lastIndex = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const TColor c = frame.pixel(x, y);
            if (c != last) {
                const auto it = std::find(palette_.begin(), palette_.end(), c);
                if (it == palette_.end())
                    throw CommandError("an animation frame holds a colour outside its palette");
                last = c;
                lastIndex = GifPixelType(it - palette_.begin());
            }
            row[std::size_t(x)] = lastIndex;
        }
        if (EGifPutLine(gif_, row.data(), width_) != GIF_OK)
            fail("line", gif_->Error);
    }
}

QByteArray GifWriter::finish()
{
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (!gif || EGifCloseFile(gif, &error) != GIF_OK)
        fail("close", error);
    return bytes_;
}

} // namespace orbisko::cli
