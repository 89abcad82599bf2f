#pragma once
// An endlessly looping GIF animation of equal-sized frames, written with giflib into memory (so
// that it is written out with the other outputs, all or nothing). The palette is known before
// the first frame: the few colours a ride frame can hold.
#include "raster.h"

#include <QByteArray>

#include <vector>

struct GifFileType;

namespace orbisko::cli {

class GifWriter {
public:
    // palette: at most 256 colours; delayCs: the time each frame shows, in hundredths of a second.
    // Throws CommandError when giflib can't start.
    GifWriter(int width, int height, const std::vector<TColor>& palette, int delayCs);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // A frame of the writer's size whose colours are all in the palette; CommandError otherwise.
    void add(const Bitmap& frame);
    // Ends the file and returns its bytes.
    QByteArray finish();

private:
    GifFileType* gif_ = nullptr;
    QByteArray bytes_;
    int width_, height_, delayCs_;
    std::vector<TColor> palette_;
};

} // namespace orbisko::cli
