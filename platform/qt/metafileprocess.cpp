#include "metafileprocess.h"

#include "pictureloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace orbisko::metafile {

QString helperPath() { return helperPathFor(QCoreApplication::applicationDirPath()); }

QString helperPathFor(const QString& here)
{
    for (const QString& place : {here, here + QStringLiteral("/../libexec/orbisko")}) {
        const QFileInfo f(QDir(place).filePath(QLatin1String(helperName)));
        if (f.isFile() && f.isExecutable())
            return QDir::cleanPath(f.absoluteFilePath());
    }
    return {};
}

#if defined(Q_OS_LINUX)

namespace {

[[noreturn]] void fail(const QString& cause) { throw PictureError(cause.toStdString()); }

// A file descriptor closed however the drawing ends.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::bad_alloc(); // a memory file that can't grow: out of memory
        data += n;
        size -= std::size_t(n);
    }
}

void unmapPicture(void* info)
{
    const auto* m = static_cast<std::pair<void*, std::size_t>*>(info);
    ::munmap(m->first, m->second);
    delete m;
}

} // namespace

QImage drawInHelper(const QByteArray& bytes, Kind kind, int seconds)
{
    const QString helper = helperPath();
    if (helper.isEmpty())
        fail(QStringLiteral("chýba pomocný program %1, ktorý kreslí metasúbory").arg(QLatin1String(helperName)));
    const QByteArray program = QFile::encodeName(helper);

    // The file for the helper, and the memory it draws the picture into.
    Fd input(::memfd_create("orbisko-metafile", MFD_CLOEXEC));
    Fd pixels(::memfd_create("orbisko-pixels", MFD_CLOEXEC));
    int pipeFds[2];
    if (input.fd < 0 || pixels.fd < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        fail(QStringLiteral("pomocný program na kreslenie metasúborov sa nedá spustiť"));
    Fd reportRead(pipeFds[0]), reportWrite(pipeFds[1]);
    writeAll(input.fd, bytes.constData(), std::size_t(bytes.size()));
    Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));

#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build's helper must not run the leak check at exit, whatever the tests'
    // ASAN_OPTIONS ask for: it stops the process with calls the helper's filter refuses. This
    // process parsed its own options at start, so only the helper sees the change.
    static const bool helperLeakCheckOff = [] {
        return qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_leaks=0");
    }();
    (void)helperLeakCheckOff;
#endif
    // Everything the child needs is made before fork: between fork and exec only plain system
    // calls run.
    const QByteArray kindArg = kind == Kind::Emf ? "emf" : "wmf";
    const QByteArray secondsArg = QByteArray::number(seconds);
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(kindArg.constData()),
                          const_cast<char*>(secondsArg.constData()), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0)
        fail(QStringLiteral("pomocný program na kreslenie metasúborov sa nedá spustiť"));
    if (pid == 0) {
        // The helper's descriptors: 0 nothing, 1 its report, 2 nothing, 3 the file, 4 the pixels.
        int in = ::fcntl(input.fd, F_DUPFD, 10), out = ::fcntl(pixels.fd, F_DUPFD, 10),
            rep = ::fcntl(reportWrite.fd, F_DUPFD, 10);
        if (in < 0 || out < 0 || rep < 0 || ::dup2(devNull.fd, 0) < 0 || ::dup2(rep, 1) < 0 ||
            ::dup2(devNull.fd, 2) < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0)
            ::_exit(127);
        ::close_range(5, ~0U, 0);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(reportWrite.fd); // the helper holds the only writing end now
    reportWrite.fd = -1;

    // The report, until the helper closes it by ending, or the time is up.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds) + std::chrono::milliseconds(500);
    QByteArray report;
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{reportRead.fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(reportRead.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (report.size() < 65536)
            report.append(chunk, qsizetype(n));
    }
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            break;
        if (timedOut) // waitpid above was blocking: only an interruption gets here
            continue;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            timedOut = true;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }

    if (timedOut || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)))
        fail(QStringLiteral("kreslenie metasúboru trvalo priveľa času (viac ako %1 s), súbor je zrejme poškodený")
                 .arg(seconds));
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        fail(QStringLiteral("kreslenie metasúboru sa pokúsilo o nepovolenú operáciu, súbor je zrejme poškodený"));
    if (WIFSIGNALED(status))
        fail(QStringLiteral("kreslenie metasúboru zlyhalo (signál %1), súbor je zrejme poškodený")
                 .arg(WTERMSIG(status)));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && report.isEmpty())
        fail(QStringLiteral("pomocný program %1 sa nedá spustiť").arg(QLatin1String(helperName)));

    // "ok WIDTH HEIGHT" or "error CAUSE".
    if (report.startsWith("error ")) {
        const QByteArray cause = report.mid(6).trimmed();
        throw PictureError(cause.toStdString());
    }
    const QList<QByteArray> words = report.trimmed().split(' ');
    bool okW = false, okH = false;
    const int width = words.size() == 3 && words[0] == "ok" ? words[1].toInt(&okW) : 0;
    const int height = okW ? words[2].toInt(&okH) : 0;
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) || !okW || !okH)
        fail(QStringLiteral("kreslenie metasúboru zlyhalo, súbor je zrejme poškodený"));
    pictureload::checkSize(width, height);

    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    struct stat st {};
    if (::fstat(pixels.fd, &st) != 0 || std::size_t(st.st_size) != size)
        fail(QStringLiteral("kreslenie metasúboru zlyhalo, súbor je zrejme poškodený"));
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, pixels.fd, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    // The shared memory becomes the picture; the mapping goes when the picture does.
    return QImage(static_cast<uchar*>(mapped), width, height, qsizetype(width) * 4, QImage::Format_RGB32, unmapPicture,
                  new std::pair<void*, std::size_t>(mapped, size));
}

#else

QImage drawInHelper(const QByteArray&, Kind kind, int)
{
    throw PictureError(kind == Kind::Emf ? "tento build Orbiska nevie čítať metasúbory EMF"
                                         : "tento build Orbiska nevie čítať metasúbory WMF");
}

#endif

} // namespace orbisko::metafile
