#pragma once
// Metafiles are drawn by libraries that can't be trusted with a hostile file (libwmf crashes and
// loops for ever on some), so they are drawn in a helper program, orbisko-decoder: it runs with
// limits on address space and processor time and under a system-call filter (no programs, no
// network, no files opened for writing), and hands the pixels back through shared memory that
// becomes the picture here without a copy. A crash, a limit or a time-out in the helper is a
// PictureError; the caller's state is untouched.
//
// The helper is looked for beside the running program, then in ../libexec/orbisko/ relative to it.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace orbisko::metafile {

enum class Kind { Emf, Wmf };

// The helper's name and where it is found for a program in programFolder: beside it, then in
// ../libexec/orbisko/ relative to it; an empty string when it is in neither place.
inline constexpr const char* helperName = "orbisko-decoder";
QString helperPathFor(const QString& programFolder);
// helperPathFor the running program's folder.
QString helperPath();

// Draws the metafile held in bytes in the helper, giving up after seconds of wall-clock or
// processor time. Throws PictureError carrying only the cause.
QImage drawInHelper(const QByteArray& bytes, Kind kind, int seconds);

} // namespace orbisko::metafile
