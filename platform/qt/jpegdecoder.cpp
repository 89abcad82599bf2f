#include "jpegdecoder.h"

#include "pictureloader.h"

#include <QStringLiteral>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h wants FILE declared first
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace orbisko::jpeg {

std::chrono::milliseconds timeBound(std::int64_t pixels)
{
    // A 24-megapixel photo decodes in a fraction of a second; a second and a half a megapixel
    // leaves room for a slow, busy machine and a progressive file.
    return std::chrono::milliseconds(10000 + pixels / 1000000 * 1500);
}

namespace {

// libjpeg-turbo decodes Huffman codes on a fast path while at least 512 bytes a block of an MCU are
// buffered, and that path turns a bad code into a zero without a word. Pieces smaller than that
// keep it on the careful path, which reports every bad code, for a few per cent of the time. The
// QFile underneath reads the file in larger blocks.
constexpr std::size_t chunkBytes = 256;

// Why libjpeg was stopped, when it was not libjpeg's own decision.
enum class Stop { None, Scans, Time };

// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back to the
// setjmp of the step that was running. Throwing instead would unwind through C frames.
struct ErrorManager {
    jpeg_error_mgr pub; // first, so that cinfo->err is this struct
    std::jmp_buf jump;
    bool damaged = false; // a warning that means missing or damaged data
    Stop stop = Stop::None;
};

void jumpBack(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// Warnings about the data itself mean that pixels are missing or made up; the others (extra bytes
// before a marker, an unknown JFIF revision, a scan that repeats an earlier one) change nothing
// (the scan limit takes care of repeats). Nothing is printed.
void noteMessage(j_common_ptr cinfo, int level)
{
    if (level != -1)
        return; // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    switch (err->pub.msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        err->damaged = true;
        break;
    default: {
        // The arithmetic decoder's warning has no name in every build's headers.
        const int code = err->pub.msg_code;
        if (code > 0 && code <= err->pub.last_jpeg_message && err->pub.jpeg_message_table[code] != nullptr &&
            std::strstr(err->pub.jpeg_message_table[code], "bad arithmetic code") != nullptr)
            err->damaged = true;
        break;
    }
    }
}

// Reads the file in pieces; at its end it hands libjpeg an end-of-image marker, as libjpeg's own
// sources do, and remembers that the file ran out.
struct Source {
    jpeg_source_mgr pub; // first, so that cinfo->src is this struct
    QIODevice* device = nullptr;
    std::vector<JOCTET> buffer;
    bool ranOut = false;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    const qint64 n =
        src->ranOut ? 0 : src->device->read(reinterpret_cast<char*>(src->buffer.data()), qint64(chunkBytes));
    if (n <= 0) {
        src->ranOut = true;
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.next_input_byte = src->buffer.data();
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = std::size_t(n);
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0)
        return;
    auto left = static_cast<std::size_t>(count);
    while (left > src->pub.bytes_in_buffer) {
        left -= src->pub.bytes_in_buffer;
        src->pub.bytes_in_buffer = 0;
        if (src->ranOut)
            return;
        // Skip what is not needed without reading it, when the device can seek.
        if (!src->device->isSequential() && src->device->seek(src->device->pos() + qint64(left)))
            return;
        fillInput(cinfo);
    }
    src->pub.next_input_byte += left;
    src->pub.bytes_in_buffer -= left;
}

struct Progress {
    jpeg_progress_mgr pub; // first, so that cinfo->progress is this struct
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Called by libjpeg between rows and between scans: the place to stop a file that asks too much.
void watch(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    const auto* progress = reinterpret_cast<Progress*>(cinfo->progress);
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (err->damaged) // no need to decode the rest
        err->stop = Stop::None;
    else if (d->input_scan_number > maxScans)
        err->stop = Stop::Scans;
    else if (std::chrono::steady_clock::now() > progress->deadline)
        err->stop = Stop::Time;
    else
        return;
    jumpBack(cinfo);
}

// The EXIF orientation (1..8) of the first APP1 segment that holds EXIF data, or 0.
int exifOrientation(const jpeg_decompress_struct& cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 + 8 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        const JOCTET* t = m->data + 6;
        const std::size_t n = m->data_length - 6;
        bool big;
        if (t[0] == 'M' && t[1] == 'M')
            big = true;
        else if (t[0] == 'I' && t[1] == 'I')
            big = false;
        else
            return 0;
        const auto u16 = [&](std::size_t at) {
            return big ? unsigned(t[at]) << 8 | t[at + 1] : unsigned(t[at + 1]) << 8 | t[at];
        };
        const auto u32 = [&](std::size_t at) {
            return big ? std::uint32_t(u16(at)) << 16 | u16(at + 2) : std::uint32_t(u16(at + 2)) << 16 | u16(at);
        };
        if (u16(2) != 42)
            return 0;
        const std::uint32_t ifd = u32(4);
        if (ifd > n || n - ifd < 2)
            return 0;
        const unsigned entries = u16(ifd);
        for (unsigned i = 0; i < entries; ++i) {
            const std::size_t e = ifd + 2 + std::size_t(i) * 12;
            if (e + 12 > n)
                return 0;
            if (u16(e) == 0x0112) {
                const unsigned v = u16(e + 8);
                return v >= 1 && v <= 8 ? int(v) : 0;
            }
        }
        return 0;
    }
    return 0;
}

QImageIOHandler::Transformations transformationOf(int orientation)
{
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

} // namespace

struct Decoder::State {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    Source src{};
    Progress progress{};
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;

    State() { std::memset(&cinfo, 0, sizeof cinfo); }
};

namespace {

// The steps that call libjpeg. Each returns false when libjpeg gave up or was stopped; nothing
// with a destructor lives in their frames, so the jump back skips no clean-up.
bool header(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    return true;
}

bool start(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_start_decompress(cinfo);
    return true;
}

bool readRow(jpeg_decompress_struct* cinfo, ErrorManager* err, JSAMPROW row)
{
    if (setjmp(err->jump))
        return false;
    return jpeg_read_scanlines(cinfo, &row, 1) == 1;
}

bool skipRows(jpeg_decompress_struct* cinfo, ErrorManager* err, JDIMENSION count)
{
    if (setjmp(err->jump))
        return false;
    return jpeg_skip_scanlines(cinfo, count) == count;
}

bool finish(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

Decoder::Decoder(QIODevice& source) : s_(std::make_unique<State>())
{
    jpeg_decompress_struct& cinfo = s_->cinfo;
    cinfo.err = jpeg_std_error(&s_->err.pub);
    s_->err.pub.error_exit = jumpBack;
    s_->err.pub.emit_message = noteMessage;
    jpeg_create_decompress(&cinfo);
    s_->src.device = &source;
    s_->src.buffer.resize(chunkBytes);
    s_->src.pub.init_source = initSource;
    s_->src.pub.fill_input_buffer = fillInput;
    s_->src.pub.skip_input_data = skipInput;
    s_->src.pub.resync_to_restart = jpeg_resync_to_restart;
    s_->src.pub.term_source = termSource;
    cinfo.src = &s_->src.pub;
    s_->progress.pub.progress_monitor = watch;
    cinfo.progress = &s_->progress.pub;
}

Decoder::~Decoder() { jpeg_destroy_decompress(&s_->cinfo); }

int Decoder::width() const { return int(s_->cinfo.image_width); }
int Decoder::height() const { return int(s_->cinfo.image_height); }
QImageIOHandler::Transformations Decoder::orientation() const { return s_->orientation; }

namespace {

[[noreturn]] void failStopped(const ErrorManager& err)
{
    if (err.stop == Stop::Scans)
        throw PictureError(
            QStringLiteral("obrázok JPEG má priveľa skenov (najviac sa dá %1)").arg(maxScans).toStdString());
    if (err.stop == Stop::Time)
        throw PictureError("dekódovanie obrázka JPEG trvalo priveľa času");
    pictureload::failDamaged();
}

} // namespace

bool Decoder::readHeader()
{
    jpeg_decompress_struct& cinfo = s_->cinfo;
    if (!header(&cinfo, &s_->err) || s_->err.damaged || s_->src.ranOut)
        failStopped(s_->err);
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1) {
        // libjpeg-turbo spreads a grey value over red, green and blue, as Qt's conversion does.
    } else if (!((cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) &&
                 cinfo.num_components == 3)) {
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGRX; // Qt's RGB32 in memory; the spare byte is 0xFF
    // Qt's reader at its default quality keeps libjpeg's defaults: the accurate integer DCT and
    // smooth ("fancy") upsampling of the colour planes.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.scale_num = cinfo.scale_denom = 1;
    s_->orientation = transformationOf(exifOrientation(cinfo));
    return true;
}

void Decoder::decode(const std::function<std::uint32_t*(int)>& target,
                     const std::function<void(int, const std::uint32_t*)>& done, const std::function<bool(int)>& wanted)
{
    jpeg_decompress_struct& cinfo = s_->cinfo;
    ErrorManager& err = s_->err;
    s_->progress.deadline =
        std::chrono::steady_clock::now() + timeBound(std::int64_t(cinfo.image_width) * cinfo.image_height);
    if (!start(&cinfo, &err))
        failStopped(err);
    // A progressive file has been read whole by now. One cut short and closed with an end marker
    // misses whole scans without a warning; a colour plane that never got its first scan is missing.
    if (cinfo.progressive_mode && cinfo.coef_bits != nullptr)
        for (int c = 0; c < cinfo.num_components; ++c)
            if (cinfo.coef_bits[c][0] < 0)
                pictureload::failDamaged();
    std::vector<std::uint32_t> own;
    const int rows = int(cinfo.output_height);
    while (int(cinfo.output_scanline) < rows) {
        const int y = int(cinfo.output_scanline);
        if (wanted && !wanted(y)) {
            int next = y + 1;
            while (next < rows && !wanted(next))
                ++next;
            if (!skipRows(&cinfo, &err, JDIMENSION(next - y)))
                failStopped(err);
            continue;
        }
        std::uint32_t* row = target ? target(y) : nullptr;
        if (row == nullptr) {
            own.resize(cinfo.output_width);
            row = own.data();
        }
        if (!readRow(&cinfo, &err, reinterpret_cast<JSAMPROW>(row)))
            failStopped(err);
        // Data found missing or damaged ends the work at once: a header that claims a large
        // picture over a few bytes of data must not make the rest of it up.
        if (err.damaged || s_->src.ranOut)
            failStopped(err);
        done(y, row);
    }
    // Reads on to the end-of-image marker, as Qt's reader does: damage there fails too.
    if (!finish(&cinfo, &err) || err.damaged || s_->src.ranOut)
        failStopped(err);
}

} // namespace orbisko::jpeg
