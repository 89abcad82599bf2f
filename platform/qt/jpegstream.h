#pragma once
// The quick road of a JPEG or a bitmap to the 266 x 266 sampling canvas, for orbisko-cli convert
// without a crop or a two-colour output: the picture is decoded row by row into one row buffer
// (a bitmap's rows that the stretch does not take are not even read, a JPEG's are skipped as
// cheaply as libjpeg can) and only the pixels the nearest-neighbour stretch takes are kept, so a
// picture of any size converts in a few megabytes.
#include "raster.h"

#include <QString>

#include <optional>

namespace orbisko {

// The picture at path stretched over width x height (both at least 1), pixel for pixel what
// stretchedCopy(constViewOf(loadPicture(path)), width, height) gives: the same decoder
// settings as Qt's JPEG reader, the EXIF orientation applied, grey pictures as grey.
//
// Returns std::nullopt, having kept nothing, when the file is not for this road: its name does
// not end in .jpg or .jpeg (case-insensitive), or its colours are neither grey, YCbCr nor RGB
// (CMYK, YCCK and the like). Load it with loadPicture then, which also reports what is wrong
// with it. A build without libjpeg (ORBISKO_HAVE_JPEGSTREAM not defined) always returns
// std::nullopt. Otherwise throws PictureError with loadPicture's text for a missing or unreadable
// file, content that is not a JPEG, damaged or truncated data and a picture whose header claims
// more than pictureByteLimit().
std::optional<Bitmap> loadStretchedJpeg(const QString& path, int width, int height);

// The same for JPEGs and for the bitmaps that bmpreader.h reads itself (.bmp); std::nullopt for
// every other file.
std::optional<Bitmap> loadStretched(const QString& path, int width, int height);

} // namespace orbisko
