#pragma once
// Enhanced metafiles (.emf): libemf2svg turns the records into SVG, librsvg draws that through
// cairo straight into the pixels of the result.
#include <QByteArray>
#include <QImage>

#include <functional>

namespace orbisko {

// Draws the enhanced metafile held in bytes. The result is Format_RGB32, white where nothing is
// drawn, as large as the header's frame (rclFrame, 0.01 mm) at 96 DPI, with the frame mapped onto
// the whole picture. Header, frame and record chain are checked before anything is allocated for
// the picture. Throws PictureError carrying only the cause. allocate, when given, makes the
// Format_RGB32 picture of the given size (in memory the caller chooses); it may throw.
QImage decodeEmf(const QByteArray& bytes, const std::function<QImage(int, int)>& allocate = {});

} // namespace orbisko
