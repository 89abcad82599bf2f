#include "options.h"

#include "qimageview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <system_error>

namespace orbisko::cli {

// ---- the argument scanner ----------------------------------------------------------------------

bool ArgScanner::next()
{
    inline_.reset();
    if (pos_ >= args_.size())
        return false;
    const std::string& arg = args_[pos_++];
    if (!wordsOnly_ && arg == "--") {
        wordsOnly_ = true;
        return next();
    }
    option_ = !wordsOnly_ && arg.size() > 1 && arg[0] == '-';
    name_ = arg;
    if (option_ && arg.rfind("--", 0) == 0) {
        const auto eq = arg.find('=');
        if (eq != std::string::npos) {
            name_ = arg.substr(0, eq);
            inline_ = arg.substr(eq + 1);
        }
    }
    return true;
}

std::string ArgScanner::value()
{
    if (inline_) {
        std::string v = *inline_;
        inline_.reset();
        return v;
    }
    if (pos_ >= args_.size())
        throw UsageError(name_ + " needs a value");
    return args_[pos_++];
}

std::string ArgScanner::nonEmptyValue(const std::string& what)
{
    std::string v = value();
    if (v.empty())
        throw UsageError(name_ + " needs " + what);
    return v;
}

void ArgScanner::noValue() const
{
    if (inline_)
        throw UsageError(name_ + " takes no value");
}

void ArgScanner::unknown() const { throw UsageError("unknown option " + name_); }

std::vector<std::string> scanArguments(const std::vector<std::string>& args,
                                       const std::function<bool(ArgScanner&)>& takeOption)
{
    std::vector<std::string> words;
    ArgScanner a(args);
    while (a.next()) {
        if (!a.isOption())
            words.push_back(a.name());
        else if (!takeOption(a))
            a.unknown();
    }
    return words;
}

void expectWords(const std::vector<std::string>& words, std::size_t count, const std::string& missing)
{
    if (words.size() < count)
        throw UsageError(missing);
    if (words.size() > count)
        throw UsageError("unexpected argument " + words[count]);
}

// ---- values ------------------------------------------------------------------------------------

long long parseNumber(const std::string& option, const std::string& text, long long lo, long long hi)
{
    long long v = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw UsageError(option + " needs a whole number, not \"" + text + "\"");
    if (v < lo || v > hi)
        throw UsageError(option + " " + text + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

std::vector<long long> parseNumberList(const std::string& option, const std::string& text, std::size_t count,
                                       long long lo, long long hi)
{
    std::vector<long long> out;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        out.push_back(parseNumber(option, text.substr(start, comma - start), lo, hi));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (out.size() != count)
        throw UsageError(option + " needs " + std::to_string(count) + " numbers separated by commas, not \"" + text +
                         "\"");
    return out;
}

TColor parseColour(const std::string& option, const std::string& text)
{
    if (!text.empty() && text[0] == '#') {
        const bool hex = text.size() == 7 && std::all_of(text.begin() + 1, text.end(), [](unsigned char c) {
                             return std::isxdigit(c) != 0;
                         });
        if (!hex)
            throw UsageError(option + " needs #RRGGBB or a decimal colour value, not \"" + text + "\"");
        const unsigned long v = std::stoul(text.substr(1), nullptr, 16);
        return rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
    }
    try {
        return static_cast<TColor>(parseNumber(option, text, INT32_MIN, UINT32_MAX));
    } catch (const UsageError&) {
        throw UsageError(option + " needs #RRGGBB or a decimal colour value, not \"" + text + "\"");
    }
}

std::array<bool, 3> parseNegate(const std::string& option, const std::string& text)
{
    std::array<bool, 3> flags{false, false, false};
    for (const char c : text) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'r': flags[0] = true; break;
        case 'g': flags[1] = true; break;
        case 'b': flags[2] = true; break;
        default: throw UsageError(option + " takes letters from r, g and b, not \"" + text + "\"");
        }
    }
    return flags;
}

// ---- the shared options ------------------------------------------------------------------------

const char* const kSharedOptionsHelp =
    "conversion options (they override the settings file):\n"
    "  --settings FILE       the application's settings file (default: nastavenia.cfg in the\n"
    "                        current directory when it exists, else built-in defaults)\n"
    "  --background C        background colour: decimal 0x00BBGGRR value or #RRGGBB\n"
    "  --led C               LED colour, as --background\n"
    "  --thresholds R,G,B    channel thresholds, 0..255 each\n"
    "  --method M            comparison method 0..3 (0 two of three, 1 AND, 2 OR, 3 XOR)\n"
    "  --negate LETTERS      negated channels, a subset of r, g, b (\"\" for none)\n"
    "  --points N            angular positions per revolution, 128..512\n"
    "  --marker              draw the start marker in the wheel preview\n";

bool SharedOptions::take(ArgScanner& a)
{
    const std::string& n = a.name();
    if (!a.isOption())
        return false;
    if (n == "--settings") {
        const std::string v = a.value();
        if (v.empty())
            throw UsageError("--settings needs a file name");
        settingsFile = v;
    } else if (n == "--background") {
        background = parseColour(n, a.value());
    } else if (n == "--led") {
        led = parseColour(n, a.value());
    } else if (n == "--thresholds") {
        const auto t = parseNumberList(n, a.value(), 3, 0, 255);
        thresholds = {std::uint8_t(t[0]), std::uint8_t(t[1]), std::uint8_t(t[2])};
    } else if (n == "--method") {
        method = static_cast<std::uint8_t>(parseNumber(n, a.value(), 0, 3));
    } else if (n == "--negate") {
        negate = parseNegate(n, a.value());
    } else if (n == "--points") {
        points = static_cast<int>(parseNumber(n, a.value(), 128, 512));
    } else if (n == "--marker") {
        a.noValue();
        marker = true;
    } else {
        return false;
    }
    return true;
}

SettingsValues defaultSettings()
{
    SettingsValues v;
    v.conversion.farbaPozadia = 0;
    v.conversion.farbaLED = 255;
    v.conversion.prahR = v.conversion.prahG = v.conversion.prahB = 128;
    v.conversion.metoda = 0;
    v.conversion.negR = v.conversion.negG = v.conversion.negB = false;
    v.zaciatokVykreslovania = false;
    v.bodyNaKruznicu = 496;
    return v;
}

int trackBarPoints(int value) { return std::clamp(value, 128, 512); }

SettingsValues resolveSettings(const SharedOptions& o, const std::filesystem::path& folder)
{
    SettingsValues v = defaultSettings();
    try {
        if (o.settingsFile) {
            const std::filesystem::path path(*o.settingsFile);
            std::ifstream in(path, std::ios::binary);
            if (!in)
                throw SettingsError("Súbor nastavení " + path.string() + " sa nedá otvoriť: " + std::strerror(errno));
            try {
                readSettings(in, v);
            } catch (const SettingsError& e) {
                throw SettingsError(path.string() + ": " + e.what());
            }
        } else {
            std::error_code ec;
            if (std::filesystem::exists(folder / kSettingsFileName, ec))
                loadSettingsFile(folder, v);
        }
    } catch (const SettingsError& e) {
        throw CommandError(e.what());
    }
    v.bodyNaKruznicu = trackBarPoints(v.bodyNaKruznicu);

    if (o.background)
        v.conversion.farbaPozadia = *o.background;
    if (o.led)
        v.conversion.farbaLED = *o.led;
    if (o.thresholds) {
        v.conversion.prahR = (*o.thresholds)[0];
        v.conversion.prahG = (*o.thresholds)[1];
        v.conversion.prahB = (*o.thresholds)[2];
    }
    if (o.method)
        v.conversion.metoda = *o.method;
    if (o.negate) {
        v.conversion.negR = (*o.negate)[0];
        v.conversion.negG = (*o.negate)[1];
        v.conversion.negB = (*o.negate)[2];
    }
    if (o.points)
        v.bodyNaKruznicu = *o.points;
    if (o.marker)
        v.zaciatokVykreslovania = true;
    return v;
}

// ---- files -------------------------------------------------------------------------------------

const char* pictureFormatOf(const std::string& option, const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png")
        return "PNG";
    if (ext == ".bmp")
        return "BMP";
    throw UsageError(option + " " + path + ": the picture must be named .png or .bmp");
}

QByteArray encodePicture(const ImageView& picture, const char* format)
{
    const QImage image = toQImage(picture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (image.isNull() || !writer.write(image))
        throw CommandError(std::string("the picture could not be encoded as ") + format + ": " +
                           writer.errorString().toStdString());
    return bytes;
}

void PictureOutput::take(ArgScanner& args)
{
    path = args.value();
    format = pictureFormatOf(args.name(), path);
}

OutputFile PictureOutput::encode(const ImageView& picture) const { return {path, encodePicture(picture, format)}; }

namespace {

QString qpath(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

void removeQuietly(const std::filesystem::path& p)
{
    std::error_code ignored;
    std::filesystem::remove(p, ignored);
}

// A new file beside `target` that no one else uses; it gets the ordinary permissions of a new file.
std::filesystem::path createTemporaryBeside(const std::string& target, QFile& file)
{
    const std::string base = target + ".tmp" + std::to_string(QCoreApplication::applicationPid());
    for (int n = 0;; ++n) {
        const std::string candidate = n == 0 ? base : base + "-" + std::to_string(n);
        file.setFileName(qpath(candidate));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return std::filesystem::path(candidate);
        if (file.error() != QFileDevice::OpenError || !QFile::exists(file.fileName()) || n >= 100)
            throw CommandError(target + ": " + file.errorString().toStdString());
    }
}

} // namespace

void writeOutputs(const std::vector<OutputFile>& files)
{
    std::vector<std::filesystem::path> temporaries;
    auto cleanUp = [&] {
        for (const auto& t : temporaries)
            removeQuietly(t);
    };
    try {
        for (const OutputFile& f : files) {
            QFile file;
            temporaries.push_back(createTemporaryBeside(f.path, file));
            const bool written = file.write(f.bytes) == f.bytes.size() && file.flush();
            const QString why = file.errorString();
            file.close();
            if (!written || file.error() != QFileDevice::NoError)
                throw CommandError(f.path + ": " + (written ? file.errorString() : why).toStdString());
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::error_code ec;
            std::filesystem::rename(temporaries[i], std::filesystem::path(files[i].path), ec);
            if (ec) {
                // The targets renamed so far go too: a failed run leaves no output behind.
                for (std::size_t j = 0; j < i; ++j)
                    removeQuietly(files[j].path);
                throw CommandError(files[i].path + ": " + ec.message());
            }
        }
    } catch (...) {
        cleanUp();
        throw;
    }
}

QByteArray readWholeFile(const std::string& path, qint64 maxBytes)
{
    QFile file(qpath(path));
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(path + ": " + file.errorString().toStdString());
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw CommandError(path + ": " + file.errorString().toStdString());
    if (bytes.size() > maxBytes)
        throw CommandError(path + ": the file is larger than " + std::to_string(maxBytes) + " bytes");
    return bytes;
}

namespace {

// The "usage:" line of a usage text and the indented lines that continue it.
std::string synopsisOf(const std::string& usage)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < usage.size()) {
        const auto eol = usage.find('\n', pos);
        const std::string line = usage.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (!(pos == 0 || (!line.empty() && line[0] == ' ')))
            break;
        out += line + '\n';
        if (eol == std::string::npos)
            break;
        pos = eol + 1;
    }
    return out;
}

} // namespace

int runCommand(const char* name, const char* usage, const std::vector<std::string>& args,
               const std::function<int()>& body)
{
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        }
    }
    const std::string lead = std::string("orbisko-cli ") + name + ": ";
    try {
        return body();
    } catch (const UsageError& e) {
        std::cerr << lead << e.what() << '\n' << synopsisOf(usage) << "Try 'orbisko-cli " << name
                  << " --help' for the options.\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << lead << e.what() << '\n';
        return 1;
    }
}

} // namespace orbisko::cli
