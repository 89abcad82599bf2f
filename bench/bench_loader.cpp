// The picture loader side by side with the plain tools, for a 24-megapixel JPEG, a 24-megapixel
// BMP and a 200-megapixel JPEG that it makes itself: the window's load (loadPicture, as the window
// calls it) in CPU time and peak memory above the process's own, orbisko-cli convert as a whole
// process (CPU time and peak memory), and djpeg or cat on the same file, with the ratios.
// Each figure is the best of RUNS runs, each run a fresh process.
//
//   bench_loader [RUNS]          (orbisko-cli is looked for beside this program)
//   bench_loader load FILE       (one load, reporting its own figures; used by the above)
#include "pictureloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// A photo-like pixel: smooth gradients with a little texture, so that it compresses like a
// photo and not like a flat area.
void photoRow(int y, int width, int height, std::vector<unsigned char>& row)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 13;
        const int grain = int(h & 15) - 8;
        const int r = 255 * x / width, g = 255 * y / height, b = 128 + int(100 * std::sin(x / 300.0 + y / 500.0));
        row[3 * x] = static_cast<unsigned char>(std::clamp(r + grain, 0, 255));
        row[3 * x + 1] = static_cast<unsigned char>(std::clamp(g + grain, 0, 255));
        row[3 * x + 2] = static_cast<unsigned char>(std::clamp(b + grain, 0, 255));
    }
}

// Written row by row, so that even the 200-megapixel file needs no picture in memory.
void makeJpeg(const std::string& path, int width, int height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        photoRow(y, width, height, row);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void makeBmp(const std::string& path, int width, int height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::uint32_t stride = std::uint32_t(width * 3 + 3) / 4 * 4, pixels = stride * std::uint32_t(height);
    unsigned char h[54] = {'B', 'M'};
    const auto put32 = [&](int at, std::uint32_t v) { std::memcpy(h + at, &v, 4); };
    put32(2, 54 + pixels);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    h[26] = 1;
    h[28] = 24;
    put32(34, pixels);
    std::fwrite(h, 1, 54, f);
    std::vector<unsigned char> row(stride);
    for (int y = height - 1; y >= 0; --y) {
        photoRow(y, width, height, row);
        for (int x = 0; x < width; ++x)
            std::swap(row[3 * x], row[3 * x + 2]); // B, G, R
        std::fwrite(row.data(), 1, stride, f);
    }
    std::fclose(f);
}

struct Figures {
    double cpu = -1; // seconds
    double peakMb = -1;
    bool ok = false;
};

// Runs the command as a child, its output thrown away; CPU time and peak memory of the child.
Figures runChild(const std::vector<std::string>& args, bool keepStdout = false, std::string* out = nullptr)
{
    int pipeFds[2] = {-1, -1};
    if (keepStdout && ::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(keepStdout ? pipeFds[1] : null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (keepStdout) {
        ::close(pipeFds[1]);
        char buf[512];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
            out->append(buf, std::size_t(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    rusage r{};
    ::wait4(pid, &status, 0, &r);
    Figures f;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    f.cpu = cpuSeconds(r);
    f.peakMb = double(r.ru_maxrss) / 1024.0;
    return f;
}

Figures best(int runs, const std::vector<std::string>& args)
{
    Figures b;
    for (int i = 0; i < runs; ++i) {
        const Figures f = runChild(args);
        if (!f.ok)
            return f;
        if (b.cpu < 0 || f.cpu < b.cpu)
            b.cpu = f.cpu;
        b.peakMb = std::max(b.peakMb, f.peakMb);
        b.ok = true;
    }
    return b;
}

// The window's load: the loader's own CPU time and the memory it adds to the process at its peak.
Figures bestLoad(int runs, const std::string& self, const std::string& file)
{
    Figures b;
    for (int i = 0; i < runs; ++i) {
        std::string out;
        runChild({self, "load", file}, true, &out);
        double cpu = 0, mb = 0;
        if (std::sscanf(out.c_str(), "%lf %lf", &cpu, &mb) != 2)
            return {};
        if (b.cpu < 0 || cpu < b.cpu)
            b.cpu = cpu;
        b.peakMb = std::max(b.peakMb, mb);
        b.ok = true;
    }
    return b;
}

int loadOnce(const char* file)
{
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    try {
        const QImage img = orbisko::loadPicture(QString::fromLocal8Bit(file));
        ::getrusage(RUSAGE_SELF, &after);
        std::printf("%.4f %.1f\n", cpuSeconds(after) - cpuSeconds(before),
                    double(after.ru_maxrss - before.ru_maxrss) / 1024.0);
        return img.isNull() ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return loadOnce(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string cli = QDir(QCoreApplication::applicationDirPath()).filePath("orbisko-cli").toStdString();
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    struct Case {
        const char* label;
        std::string file;
        int width, height;
        bool jpeg;
    };
    const std::vector<Case> cases = {
        {"24 MP JPEG", dir + "/photo24.jpg", 6000, 4000, true},
        {"24 MP BMP", dir + "/photo24.bmp", 6000, 4000, false},
        {"200 MP JPEG", dir + "/photo200.jpg", 16320, 12240, true},
    };
    std::fprintf(stderr, "making the pictures in %s ...\n", dir.c_str());
    for (const Case& c : cases)
        c.jpeg ? makeJpeg(c.file, c.width, c.height) : makeBmp(c.file, c.width, c.height);
    {
        QFile settings(QString::fromStdString(dir + "/nastavenia.cfg"));
        settings.open(QIODevice::WriteOnly);
        settings.write("0\r\n255\r\n128\r\n128\r\n128\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n496\r\n");
    }

    std::printf("%-12s %8s | %-28s | %-28s | %-18s | %s\n", "picture", "file MB", "window load: CPU s, peak MB",
                "orbisko-cli convert: CPU s, MB", "djpeg/cat: CPU s", "ratios (goal)");
    for (const Case& c : cases) {
        const double fileMb = double(QFileInfo(QString::fromStdString(c.file)).size()) / (1024.0 * 1024.0);
        const double decodedMb = double(c.width) * c.height * 4 / (1024.0 * 1024.0);
        const Figures load = bestLoad(runs, self, c.file);
        const Figures conv =
            best(runs, {cli, "convert", c.file, "-o", dir + "/out.bin", "--settings", dir + "/nastavenia.cfg"});
        const Figures tool = c.jpeg ? best(runs, {"djpeg", "-outfile", "/dev/null", c.file})
                                    : best(runs, {"sh", "-c", "cat \"$0\" > /dev/null", c.file});
        std::printf("%-12s %8.1f | %6.3f s %7.0f MB (+%4.0f) | %6.3f s %7.1f MB        | %6.3f s %s | ", c.label,
                    fileMb, load.cpu, load.peakMb, load.peakMb - decodedMb, conv.cpu, conv.peakMb, tool.cpu,
                    c.jpeg ? "djpeg" : "cat  ");
        const double loadRatio = load.cpu / tool.cpu, convRatio = conv.cpu / tool.cpu;
        if (c.jpeg)
            std::printf("load %.2fx%s, convert %.2fx%s, convert %.0f MB (<= 40)\n", loadRatio,
                        c.width == 6000 ? " (<= 1.3)" : "", convRatio, c.width == 6000 ? " (<= 1.0)" : "", conv.peakMb);
        else
            std::printf("load %.2fx (<= 3), convert %.2fx, convert %.0f MB (<= 40)\n", loadRatio, convRatio,
                        conv.peakMb);
        if (!load.ok || !conv.ok || !tool.ok)
            std::printf("  (a run failed: load %d, convert %d, tool %d)\n", load.ok, conv.ok, tool.ok);
    }
    std::printf("window peak: the memory the load adds at its peak; (+N) is that above the decoded picture "
                "(goal: +40 MB at most).\n");
    return 0;
}
