#include "wmfdecoder.h"

#include "pictureloader.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

namespace orbisko {
namespace {

constexpr std::uint32_t placeableKey = 0x9AC6CDD7;
constexpr std::size_t placeableSize = 22;
constexpr std::size_t metaHeaderSize = 18;
constexpr std::size_t maxRecordOffset = 12; // mtMaxRecord inside the metafile header

// Record functions: the end of the records, the ones that set up the coordinate system, and the
// ones that only change state, so that the first record outside these is the first drawing.
constexpr std::uint16_t metaEof = 0x0000;
constexpr std::uint16_t metaSetWindowOrg = 0x020B;
constexpr std::uint16_t metaSetWindowExt = 0x020C;
constexpr std::uint16_t metaExtFloodFill = 0x0548;
constexpr std::uint16_t mappingRecords[] = {
    0x0103,                         // SETMAPMODE
    0x020B, 0x020C, 0x020D, 0x020E, // SETWINDOWORG, SETWINDOWEXT, SETVIEWPORTORG, SETVIEWPORTEXT
    0x020F, 0x0410, 0x0211, 0x0412, // OFFSETWINDOWORG, SCALEWINDOWEXT, OFFSETVIEWPORTORG, SCALEVIEWPORTEXT
    0x001E, 0x0127,                 // SAVEDC, RESTOREDC
};
constexpr std::uint16_t stateRecords[] = {
    0x0201, 0x0102, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0209, 0x020A, 0x012E, 0x0231, 0x0149, // setters
    0x012D, 0x01F0, 0x02FA, 0x02FC, 0x02FB, 0x0142, 0x01F9, 0x06FF,                                 // objects
    0x00F7, 0x0234, 0x0035, 0x0037, 0x0139, 0x0436,                                                 // palettes
    0x0416, 0x0415, 0x012C, 0x0220, 0x0214, 0x0626, // clip, move, escape
};

// What libwmf may allocate for one file besides the picture: records, objects, bitmaps, fonts.
constexpr std::size_t allocationBudget = std::size_t(256) * 1024 * 1024;
// A metafile whose records take longer than this to draw is given up.
constexpr auto playingTimeLimit = std::chrono::seconds(60);

std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::int16_t i16(const unsigned char* p) { return std::int16_t(u16(p)); }
std::uint32_t u32(const unsigned char* p) { return std::uint32_t(u16(p)) | std::uint32_t(u16(p + 2)) << 16; }

void put16(QByteArray& b, std::uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, std::uint32_t v)
{
    put16(b, std::uint16_t(v & 0xFFFF));
    put16(b, std::uint16_t(v >> 16));
}
void patch32(QByteArray& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[qsizetype(at) + i] = char((v >> (8 * i)) & 0xFF);
}

template <std::size_t N>
bool among(const std::uint16_t (&list)[N], std::uint16_t f)
{
    return std::find(std::begin(list), std::end(list), f) != std::end(list);
}

struct LogicalRect {
    std::int32_t left, top, right, bottom;
};

struct WmfLayout {
    std::size_t headerBytes = 0; // placeable header, if any, and the metafile header
    bool placeable = false;
    LogicalRect frame{}; // placeable frame in metafile units
    std::int64_t unitsPerInch = 0;
    std::size_t usedBytes = 0; // up to and including the end-of-file record
    std::uint32_t maxRecordWords = 0;
    QByteArray setup; // the coordinate set-up records met before the first drawing
    std::uint32_t setupMaxWords = 0;
    std::optional<LogicalRect> window; // the window set up before the first drawing
};

// Checks the headers and walks the records to the end-of-file record, so that libwmf only ever
// sees a chain whose every record lies inside the data.
WmfLayout readLayout(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    WmfLayout l;
    std::size_t head = 0;
    if (n >= 4 && u32(d) == placeableKey) {
        if (n < placeableSize + metaHeaderSize)
            pictureload::failDamaged();
        l.placeable = true;
        l.frame = {i16(d + 6), i16(d + 8), i16(d + 10), i16(d + 12)};
        l.unitsPerInch = u16(d + 14);
        if (l.unitsPerInch == 0)
            pictureload::failDamaged();
        head = placeableSize;
    }
    const bool headerOk = n - head >= metaHeaderSize && (u16(d + head) == 1 || u16(d + head) == 2) &&
                          u16(d + head + 2) == metaHeaderSize / 2;
    if (!headerOk) {
        if (l.placeable)
            pictureload::failDamaged();
        pictureload::failNotFormat("metasúbor WMF");
    }
    l.headerBytes = head + metaHeaderSize;

    std::size_t pos = l.headerBytes;
    bool drawing = false;
    std::int32_t orgX = 0, orgY = 0;
    for (;;) {
        if (n - pos < 6)
            pictureload::failDamaged();
        const std::uint32_t words = u32(d + pos);
        const std::uint16_t function = u16(d + pos + 4);
        if (words < 3 || words > (n - pos) / 2)
            pictureload::failDamaged();
        l.maxRecordWords = std::max(l.maxRecordWords, words);
        if (function == metaEof)
            drawing = true;
        if (!drawing && among(mappingRecords, function)) {
            l.setup.append(bytes.constData() + pos, qsizetype(words) * 2);
            l.setupMaxWords = std::max(l.setupMaxWords, words);
            if (function == metaSetWindowOrg && words >= 5) { // parameters y, x
                orgY = i16(d + pos + 6);
                orgX = i16(d + pos + 8);
                if (l.window)
                    l.window = LogicalRect{orgX, orgY, orgX + (l.window->right - l.window->left),
                                           orgY + (l.window->bottom - l.window->top)};
            }
            if (function == metaSetWindowExt && words >= 5) {
                const std::int32_t extY = i16(d + pos + 6), extX = i16(d + pos + 8);
                l.window = LogicalRect{orgX, orgY, orgX + extX, orgY + extY};
            }
        } else if (!among(stateRecords, function)) {
            drawing = true;
        }
        pos += std::size_t(words) * 2;
        if (function == metaEof)
            break;
    }
    l.usedBytes = pos;
    return l;
}

// libwmf's memory goes through these, so a file can't make it take more than its budget.
struct Budget {
    std::size_t used = 0;
    std::size_t limit = allocationBudget;
};
constexpr std::size_t blockHeader = 16; // keeps the payload aligned like malloc's

void* budgetMalloc(void* context, std::size_t size)
{
    auto* b = static_cast<Budget*>(context);
    if (size > b->limit - b->used)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + blockHeader));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    b->used += size;
    return block + blockHeader;
}

void budgetFree(void* context, void* mem)
{
    if (mem == nullptr)
        return;
    auto* b = static_cast<Budget*>(context);
    auto* block = static_cast<unsigned char*>(mem) - blockHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    b->used -= size;
    std::free(block);
}

void* budgetRealloc(void* context, void* mem, std::size_t size)
{
    if (mem == nullptr)
        return budgetMalloc(context, size);
    auto* b = static_cast<Budget*>(context);
    auto* block = static_cast<unsigned char*>(mem) - blockHeader;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > b->limit - b->used)
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + blockHeader));
    if (grown == nullptr)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    b->used = b->used - old + size;
    return grown + blockHeader;
}

struct Deadline {
    std::chrono::steady_clock::time_point end;
};

int checkDeadline(void* context, float)
{
    return std::chrono::steady_clock::now() > static_cast<Deadline*>(context)->end ? 1 : 0;
}

// One libwmf instance with the gd device, reading a metafile held in memory; messages off, memory
// through a budget, everything released on every way out.
class Player {
public:
    explicit Player(QByteArray& records)
    {
        wmfAPI_Options options{};
        options.context = &budget_;
        options.malloc = budgetMalloc;
        options.realloc = budgetRealloc;
        options.free = budgetFree;
        options.function = wmf_gd_function;
        const unsigned long flags =
            WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            api_ = nullptr;
            return;
        }
        open_ =
            wmf_mem_open(api_, reinterpret_cast<unsigned char*>(records.data()), long(records.size())) == wmf_E_None;
    }
    ~Player()
    {
        if (api_ != nullptr) {
            if (open_)
                wmf_mem_close(api_);
            wmf_api_destroy(api_);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool ready() const { return api_ != nullptr && open_; }
    wmfAPI* get() const { return api_; }

private:
    Budget budget_;
    wmfAPI* api_ = nullptr;
    bool open_ = false;
};

// The window of a placeable metafile in libwmf's device coordinates, found by letting libwmf scan
// the metafile's own coordinate set-up followed by two flood-fill records at the window's corners
// (a scan registers a flood fill's point exactly and draws nothing).
std::optional<wmfD_Rect> deviceWindow(const QByteArray& bytes, const WmfLayout& l, LogicalRect w)
{
    for (const std::int32_t v : {w.left, w.top, w.right, w.bottom})
        if (v < INT16_MIN || v > INT16_MAX)
            return std::nullopt; // a corner a record can't name
    QByteArray probe = bytes.left(qsizetype(l.headerBytes));
    probe.append(l.setup);
    for (const auto& [x, y] : {std::pair{w.left, w.top}, std::pair{w.right, w.bottom}}) {
        put32(probe, 8);
        put16(probe, metaExtFloodFill);
        put16(probe, 0); // fill type
        put32(probe, 0); // colour
        put16(probe, std::uint16_t(y));
        put16(probe, std::uint16_t(x));
    }
    put32(probe, 3);
    put16(probe, metaEof);
    patch32(probe, l.headerBytes - metaHeaderSize + maxRecordOffset, std::max<std::uint32_t>(l.setupMaxWords, 8));

    Player player(probe);
    wmfD_Rect box{};
    if (!player.ready() || wmf_scan(player.get(), 0, &box) != wmf_E_None)
        return std::nullopt;
    if (!(box.BR.x > box.TL.x && box.BR.y > box.TL.y && std::isfinite(box.BR.x) && std::isfinite(box.BR.y)))
        return std::nullopt;
    return box;
}

int collectPng(void* context, char* buffer, int length)
{
    if (length > 0)
        static_cast<QByteArray*>(context)->append(buffer, length);
    return length;
}

// Pixels at 96 DPI from a length in units of the given size, rounded.
std::int64_t toPixels(std::int64_t units, std::int64_t unitsPerInch)
{
    return (units * 96 + unitsPerInch / 2) / unitsPerInch;
}

} // namespace

QImage decodeWmf(const QByteArray& bytes)
{
    const WmfLayout layout = readLayout(bytes);
    std::int64_t width = 0, height = 0;
    if (layout.placeable) {
        width = toPixels(std::abs(std::int64_t(layout.frame.right) - layout.frame.left), layout.unitsPerInch);
        height = toPixels(std::abs(std::int64_t(layout.frame.bottom) - layout.frame.top), layout.unitsPerInch);
        pictureload::checkSize(width, height);
    }

    // libwmf reads from this copy: only the chain up to its end, with the header's largest record
    // size made true, since libwmf sizes its record buffer by it and rejects records above it.
    QByteArray records = bytes.left(qsizetype(layout.usedBytes));
    patch32(records, layout.headerBytes - metaHeaderSize + maxRecordOffset, layout.maxRecordWords);

    Player player(records);
    if (!player.ready())
        pictureload::failUndrawable();
    wmfD_Rect contentBox{};
    if (wmf_scan(player.get(), 0, &contentBox) != wmf_E_None)
        pictureload::failUndrawable();

    // What the picture shows edge to edge. A placeable metafile's window (its own, or else the
    // frame of its header) maps onto the picture as Windows maps it, unless the drawing spills out
    // of that window: then the drawing's own extent maps onto the picture, so nothing is cut off.
    // A metafile without the header shows its drawing's extent.
    wmfD_Rect shown = contentBox;
    if (layout.placeable) {
        const LogicalRect window = layout.window.value_or(layout.frame);
        if (const auto box = deviceWindow(bytes, layout, window)) {
            const float slackX = (box->BR.x - box->TL.x) / 50, slackY = (box->BR.y - box->TL.y) / 50;
            const bool inside = contentBox.TL.x >= box->TL.x - slackX && contentBox.BR.x <= box->BR.x + slackX &&
                                contentBox.TL.y >= box->TL.y - slackY && contentBox.BR.y <= box->BR.y + slackY;
            const bool drawn = contentBox.BR.x > contentBox.TL.x && contentBox.BR.y > contentBox.TL.y;
            if (inside || !drawn)
                shown = *box;
        }
    } else {
        // No frame in the file: the extent the drawing reaches, one device unit a pixel.
        float w = 0, h = 0;
        if (wmf_size(player.get(), &w, &h) != wmf_E_None)
            pictureload::failUndrawable();
        if (!std::isfinite(w) || !std::isfinite(h) || w > 1e9f || h > 1e9f)
            pictureload::failDamaged();
        width = std::int64_t(std::ceil(std::max(w, 0.0f)));
        height = std::int64_t(std::ceil(std::max(h, 0.0f)));
        pictureload::checkSize(width, height);
    }

    if (!(shown.BR.x > shown.TL.x && shown.BR.y > shown.TL.y)) { // nothing drawn, nothing to map
        QImage blank(int(width), int(height), QImage::Format_RGB32);
        if (blank.isNull())
            throw std::bad_alloc();
        blank.fill(0xFFFFFFFFu);
        return blank;
    }

    // The gd layer hands its picture over as PNG: an image handed over raw would be the caller's
    // to free, and libwmf gives no way to free it.
    QByteArray png;
    auto* device = WMF_GD_GetData(player.get());
    if ((device->flags & WMF_GD_SUPPORTS_PNG) == 0)
        pictureload::failUndrawable();
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &png;
    device->sink.function = collectPng;
    device->bbox = shown;
    device->width = unsigned(width);
    device->height = unsigned(height);

    Deadline deadline{std::chrono::steady_clock::now() + playingTimeLimit};
    wmf_status_function(player.get(), &deadline, checkDeadline);
    wmfD_Rect played = shown;
    if (wmf_play(player.get(), 0, &played) != wmf_E_None || png.isEmpty())
        pictureload::failUndrawable();

    QImage image = QImage::fromData(png, "PNG");
    if (image.isNull())
        pictureload::failUndrawable();
    if (image.size() != QSize(int(width), int(height)))
        pictureload::failUndrawable();
    return pictureload::onWhite(image);
}

} // namespace orbisko
