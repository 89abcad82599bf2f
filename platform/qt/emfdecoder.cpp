// glib's headers use "signals" and friends as names, so they come before any Qt header and Qt's
// keyword macros stay off in this file.
#define QT_NO_KEYWORDS
#include <cairo.h>
#include <emf2svg.h>
#include <glib-object.h>
#include <librsvg/rsvg.h>

#include "emfdecoder.h"

#include "pictureloader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// libemf2svg looks up a font through fontconfig for every text record it converts and then calls
// FcFini(), which tears down the fontconfig state that Qt and pango (under librsvg) still hold:
// later text drawing works on freed caches and fontconfig aborts the process at exit. This
// definition in the program takes the place of fontconfig's own for every library in the process,
// so fontconfig is simply never finalised; the operating system takes its memory back at exit.
// That works where fontconfig is a shared library resolved by name across the process (Linux and
// the other Unix systems); Windows and macOS bind each library's calls to the library they name.
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
extern "C" void FcFini(void) {}
#endif

namespace orbisko {
namespace {

constexpr std::uint32_t emrHeader = 1;
constexpr std::uint32_t emrEof = 14;
constexpr std::uint32_t emrSetWindowExtEx = 9;
constexpr std::uint32_t emrSetViewportExtEx = 11;
constexpr std::uint32_t emfSignature = 0x464D4520; // " EMF"
constexpr std::size_t headerMinSize = 88;          // ENHMETAHEADER without its extensions

std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::int32_t i32(const unsigned char* p) { return std::int32_t(u32(p)); }

struct RectL {
    std::int64_t left, top, right, bottom;
};

RectL rectAt(const unsigned char* p) { return {i32(p), i32(p + 4), i32(p + 8), i32(p + 12)}; }

struct EmfHeader {
    RectL bounds;       // device units of the reference device, inclusive
    RectL frame;        // 0.01 mm, inclusive
    double deviceX = 0; // reference device pixels in one 0.01 mm, 0 when unknown
    double deviceY = 0;
    std::size_t headerSize = 0;
    std::size_t usedBytes = 0; // up to and including the end-of-file record
};

// Checks the header and the chain of records up to the end-of-file record. A file that is not an
// enhanced metafile at all fails as such; one whose chain breaks or ends early is damaged.
EmfHeader readHeader(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    if (n < headerMinSize || u32(d) != emrHeader || u32(d + 40) != emfSignature)
        pictureload::failNotFormat("rozšírený metasúbor EMF");
    const std::uint32_t headerSize = u32(d + 4);
    if (headerSize < headerMinSize || headerSize > n)
        pictureload::failDamaged();

    EmfHeader h;
    h.headerSize = headerSize;
    h.bounds = rectAt(d + 8);
    h.frame = rectAt(d + 24);

    // Millimetres of the reference device; the micrometre extension is finer when present.
    const std::int64_t devW = i32(d + 72), devH = i32(d + 76);
    double hundredthsW = double(i32(d + 80)) * 100.0, hundredthsH = double(i32(d + 84)) * 100.0;
    // The extension is there only if no description or pixel format lies where it would be.
    const std::uint32_t descriptionChars = u32(d + 60), descriptionAt = u32(d + 64);
    const bool extended = headerSize >= 108 && (descriptionChars == 0 || descriptionAt >= 108) &&
                          (u32(d + 88) == 0 || u32(d + 92) >= 108);
    if (extended && i32(d + 100) > 0 && i32(d + 104) > 0) {
        hundredthsW = double(i32(d + 100)) / 10.0;
        hundredthsH = double(i32(d + 104)) / 10.0;
    }
    if (devW > 0 && devH > 0 && hundredthsW > 0 && hundredthsH > 0) {
        h.deviceX = double(devW) / hundredthsW;
        h.deviceY = double(devH) / hundredthsH;
    }

    std::size_t pos = 0;
    for (;;) {
        if (n - pos < 8)
            pictureload::failDamaged();
        const std::uint32_t type = u32(d + pos), size = u32(d + pos + 4);
        if (size < 8 || size % 4 != 0 || size > n - pos)
            pictureload::failDamaged();
        pos += size;
        if (type == emrEof)
            break;
    }
    h.usedBytes = pos;
    return h;
}

// Rounds 0.01 mm to pixels at 96 DPI.
std::int64_t framePixels(std::int64_t hundredths) { return (hundredths * 96 + 1270) / 2540; }

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct CairoSurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct FreeC {
    void operator()(char* p) const { std::free(p); }
};

} // namespace

QImage decodeEmf(const QByteArray& bytes, const std::function<QImage(int, int)>& allocate)
{
    const EmfHeader h = readHeader(bytes);
    if (h.frame.right < h.frame.left || h.frame.bottom < h.frame.top)
        pictureload::failDamaged();
    const std::int64_t width = framePixels(h.frame.right - h.frame.left);
    const std::int64_t height = framePixels(h.frame.bottom - h.frame.top);
    pictureload::checkSize(width, height);

    // libemf2svg wants a writable buffer; hand it the records up to the end-of-file one, with the
    // extents a device context starts with (window and viewport 1 x 1) set right after the header:
    // libemf2svg starts them at 0, so a metafile that switches to an anisotropic mapping and sets
    // only its window would otherwise shrink to nothing.
    QByteArray records = bytes.left(qsizetype(h.headerSize));
    for (const std::uint32_t type : {emrSetWindowExtEx, emrSetViewportExtEx})
        for (const std::uint32_t v : {type, 16u, 1u, 1u})
            for (int i = 0; i < 4; ++i)
                records.append(char((v >> (8 * i)) & 0xFF));
    records.append(bytes.constData() + h.headerSize, qsizetype(h.usedBytes - h.headerSize));
    bool plus = false;
    if (emf2svg_is_emfplus(records.data(), std::size_t(records.size()), &plus) != 1)
        plus = false;
    generatorOptions options{};
    options.nameSpace = nullptr; // with a prefix it closes some elements without it
    options.verbose = false;
    options.emfplus = plus;
    options.svgDelimiter = true;
    options.imgWidth = 0; // keep the metafile's own units; the scaling happens in cairo below
    options.imgHeight = 0;
    char* svgText = nullptr;
    std::size_t svgLength = 0;
    const int converted = emf2svg(records.data(), std::size_t(records.size()), &svgText, &svgLength, &options);
    std::unique_ptr<char, FreeC> svgOwner(svgText);
    if (converted != 1 || svgText == nullptr || svgLength == 0)
        pictureload::failUndrawable();

    // Edges are drawn without anti-aliasing, as Windows draws metafiles (and as libwmf does): a
    // rectangle keeps square corners in the two-colour view. The property is inherited from the
    // root element by every shape.
    std::string svg(svgText, svgLength);
    svgOwner.reset();
    const std::size_t root = svg.find("<svg");
    if (root != std::string::npos)
        svg.insert(root + 4, " shape-rendering=\"crispEdges\"");

    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (error != nullptr)
        g_error_free(error);
    if (!handle)
        pictureload::failUndrawable();
    svg = std::string();

    // The SVG's user space is the reference device's, shifted so that the bounds' corner is at 0.
    const double boundsW = double(h.bounds.right - h.bounds.left);
    const double boundsH = double(h.bounds.bottom - h.bounds.top);
    double svgW = 0, svgH = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &svgW, &svgH) || svgW <= 0 || svgH <= 0) {
        svgW = boundsW;
        svgH = boundsH;
    }
    const bool anythingDrawn = svgW > 0 && svgH > 0; // empty bounds: a blank picture

    // The frame in device units is what the picture shows, edge to edge; without a usable
    // reference device the bounds stand in for it.
    double frameX = double(h.bounds.left), frameY = double(h.bounds.top);
    double frameW = boundsW, frameH = boundsH;
    if (h.deviceX > 0 && h.deviceY > 0 && h.frame.right > h.frame.left && h.frame.bottom > h.frame.top) {
        frameX = double(h.frame.left) * h.deviceX;
        frameY = double(h.frame.top) * h.deviceY;
        frameW = double(h.frame.right - h.frame.left) * h.deviceX;
        frameH = double(h.frame.bottom - h.frame.top) * h.deviceY;
    }

    QImage image = allocate ? allocate(int(width), int(height)) : QImage(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(0xFFFFFFFFu);
    if (anythingDrawn) {
        std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface(cairo_image_surface_create_for_data(
            image.bits(), CAIRO_FORMAT_RGB24, image.width(), image.height(), int(image.bytesPerLine())));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            throw std::bad_alloc();
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        if (frameW > 0 && frameH > 0 && std::isfinite(frameW) && std::isfinite(frameH)) {
            cairo_scale(cr.get(), double(width) / frameW, double(height) / frameH);
            cairo_translate(cr.get(), double(h.bounds.left) - frameX, double(h.bounds.top) - frameY);
        }
        const RsvgRectangle viewport{0.0, 0.0, svgW, svgH};
        error = nullptr;
        const bool drawn = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error);
        if (error != nullptr)
            g_error_free(error);
        cairo_surface_flush(surface.get());
        if (!drawn)
            pictureload::failUndrawable();
    }
    // cairo leaves the unused top byte of RGB24 undefined; Qt's RGB32 wants it 0xFF.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return image;
}

} // namespace orbisko
