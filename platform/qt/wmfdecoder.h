#pragma once
// Plain Windows metafiles (.wmf), with or without the placeable header, drawn by libwmf's gd layer.
#include <QByteArray>
#include <QImage>

namespace orbisko {

// Draws the Windows metafile held in bytes into a Format_RGB32 picture, white where nothing is
// drawn. Its size: with a placeable header, the header's frame at 96 DPI (units per inch from the
// header); without one, the extent libwmf finds by scanning the records, at 96 DPI. Headers and
// the record chain are checked first, libwmf's own allocations are capped, its messages are
// silenced and playing gives up after a minute. Throws PictureError carrying only the cause.
QImage decodeWmf(const QByteArray& bytes);

} // namespace orbisko
