// orbisko-decoder: draws one metafile for orbisko and orbisko-cli, which start it. It takes the
// file on descriptor 3, draws the picture into the memory file on descriptor 4 (4 bytes a pixel,
// Qt's RGB32) and reports on its standard output "ok WIDTH HEIGHT" or "error CAUSE" (the cause a
// Slovak phrase). Before it reads the file it limits its own address space and processor time and
// installs a system-call filter, so a hostile file can crash it, but not its parent or the machine.
//
//   orbisko-decoder emf|wmf SECONDS
//   orbisko-decoder probe        (under the same limits, tries what the filter refuses and
//                                 prints "refused" or "allowed" for each; for the tests)
#include "pictureloader.h"
#ifdef ORBISKO_HAVE_EMF
#include "emfdecoder.h"
#endif
#ifdef ORBISKO_HAVE_WMF
#include "wmfdecoder.h"
#endif

#include <QByteArray>
#include <QImage>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <seccomp.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Built with AddressSanitizer (the sanitizer build of the tests), the helper keeps its filter and
// its time limit but not the address-space limit: the sanitizer's shadow memory alone is larger
// than any such limit, so every later mapping would fail. Its leak check at exit is left out too:
// it stops the process with calls that the filter refuses.
#if defined(__SANITIZE_ADDRESS__)
#define ORBISKO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBISKO_UNDER_ASAN 1
#endif
#endif
#ifdef ORBISKO_UNDER_ASAN
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

constexpr int fileFd = 3, pixelsFd = 4;

void report(const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
}

void limit(int resource, rlim_t value)
{
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

// Calls that drawing a picture never needs. Each fails with EPERM (a library that tries one gets
// an error it can handle), except that a new process can't be made at all.
bool installFilter()
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (ctx == nullptr)
        return false;
    const auto deny = [&](int call) { return seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), call, 0) == 0; };
    bool ok = true;
    for (const int call : {SCMP_SYS(execve),
                           SCMP_SYS(execveat),
                           SCMP_SYS(fork),
                           SCMP_SYS(vfork),
                           SCMP_SYS(socket),
                           SCMP_SYS(socketpair),
                           SCMP_SYS(connect),
                           SCMP_SYS(bind),
                           SCMP_SYS(listen),
                           SCMP_SYS(accept),
                           SCMP_SYS(accept4),
                           SCMP_SYS(ptrace),
                           SCMP_SYS(process_vm_readv),
                           SCMP_SYS(process_vm_writev),
                           SCMP_SYS(kill),
                           SCMP_SYS(unlink),
                           SCMP_SYS(unlinkat),
                           SCMP_SYS(rename),
                           SCMP_SYS(renameat),
                           SCMP_SYS(renameat2),
                           SCMP_SYS(mkdir),
                           SCMP_SYS(mkdirat),
                           SCMP_SYS(rmdir),
                           SCMP_SYS(link),
                           SCMP_SYS(linkat),
                           SCMP_SYS(symlink),
                           SCMP_SYS(symlinkat),
                           SCMP_SYS(chmod),
                           SCMP_SYS(fchmodat),
                           SCMP_SYS(chown),
                           SCMP_SYS(fchownat),
                           SCMP_SYS(lchown),
                           SCMP_SYS(truncate),
                           SCMP_SYS(creat),
                           SCMP_SYS(mount),
                           SCMP_SYS(umount2),
                           SCMP_SYS(chroot),
                           SCMP_SYS(pivot_root),
                           SCMP_SYS(setuid),
                           SCMP_SYS(setgid),
                           SCMP_SYS(setreuid),
                           SCMP_SYS(setregid),
                           SCMP_SYS(setresuid),
                           SCMP_SYS(setresgid),
                           SCMP_SYS(personality),
                           SCMP_SYS(keyctl),
                           SCMP_SYS(add_key),
                           SCMP_SYS(request_key),
                           SCMP_SYS(bpf),
                           SCMP_SYS(perf_event_open),
                           SCMP_SYS(userfaultfd),
                           SCMP_SYS(init_module),
                           SCMP_SYS(finit_module),
                           SCMP_SYS(delete_module),
                           SCMP_SYS(reboot),
                           SCMP_SYS(swapon),
                           SCMP_SYS(swapoff),
                           SCMP_SYS(io_uring_setup),
                           SCMP_SYS(setrlimit),
                           SCMP_SYS(prlimit64),
                           SCMP_SYS(unshare),
                           SCMP_SYS(setns),
                           SCMP_SYS(memfd_create)})
        ok = ok && deny(call);
    // Files are opened for reading only (fonts); nothing is created, written or truncated.
    for (const unsigned flag : {unsigned(O_WRONLY), unsigned(O_RDWR), unsigned(O_CREAT), unsigned(O_TRUNC)}) {
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(open), 1,
                                    SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)) == 0;
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(openat), 1,
                                    SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)) == 0;
    }
    // Threads may be made, processes not; clone3 is refused so that the C library falls back on
    // clone, whose flags the filter can see.
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0;
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    ok = ok && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}

QByteArray readInput()
{
    struct stat st {};
    if (::fstat(fileFd, &st) != 0 || st.st_size <= 0)
        return {};
    void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fileFd, 0);
    if (p == MAP_FAILED)
        return {};
    return QByteArray::fromRawData(static_cast<const char*>(p), qsizetype(st.st_size));
}

} // namespace

// Each thing a hostile file must not get the helper to do, tried.
int probe()
{
    const auto say = [](const char* what, bool refused) {
        report(std::string(what) + (refused ? " refused" : " allowed"));
    };
    const int w = ::open("/tmp/orbisko-decoder-probe", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    say("write", w < 0);
    if (w >= 0) {
        ::close(w);
        ::unlink("/tmp/orbisko-decoder-probe");
    }
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    say("fork", child < 0);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    say("socket", s < 0);
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    ::execv(argv[0], argv); // returns only when refused
    say("exec", true);
    const int r = ::open("/proc/self/exe", O_RDONLY);
    say("read", r < 0);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "probe") == 0) {
        limit(RLIMIT_CORE, 0);
        if (!installFilter())
            return 1;
        return probe();
    }
    if (argc != 3 || (std::strcmp(argv[1], "emf") != 0 && std::strcmp(argv[1], "wmf") != 0)) {
        std::fprintf(stderr, "usage: orbisko-decoder emf|wmf SECONDS (started by orbisko)\n");
        return 2;
    }
    const bool emf = std::strcmp(argv[1], "emf") == 0;
    const long seconds = std::strtol(argv[2], nullptr, 10);

    // The limits: processor time, address space (the picture, a copy of it and the libraries),
    // no core files, a few open files.
    limit(RLIMIT_CPU, rlim_t(seconds > 0 ? seconds : 1));
#ifndef ORBISKO_UNDER_ASAN
    limit(RLIMIT_AS, rlim_t(3) * rlim_t(orbisko::pictureByteLimit()) + (rlim_t(1) << 30));
#endif
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_NOFILE, 256);
    if (!installFilter()) {
        report("error obmedzenia pomocného programu sa nedajú nastaviť");
        return 1;
    }

    try {
        const QByteArray bytes = readInput();
        if (bytes.isEmpty())
            orbisko::pictureload::failDamaged();
        // The picture lives in the memory file, so that the parent maps it as it is.
        void* shared = nullptr;
        std::size_t sharedSize = 0;
        const auto inSharedMemory = [&](int width, int height) {
            orbisko::pictureload::checkSize(width, height);
            sharedSize = std::size_t(width) * std::size_t(height) * 4;
            if (::ftruncate(pixelsFd, off_t(sharedSize)) != 0)
                throw std::bad_alloc();
            shared = ::mmap(nullptr, sharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, pixelsFd, 0);
            if (shared == MAP_FAILED)
                throw std::bad_alloc();
            return QImage(static_cast<uchar*>(shared), width, height, qsizetype(width) * 4, QImage::Format_RGB32);
        };
        QImage image;
#ifdef ORBISKO_HAVE_EMF
        if (emf)
            image = orbisko::decodeEmf(bytes, inSharedMemory);
#endif
#ifdef ORBISKO_HAVE_WMF
        if (!emf)
            image = orbisko::decodeWmf(bytes);
#endif
        if (image.isNull())
            orbisko::pictureload::failUndrawable();
        if (image.constBits() != shared) { // drawn elsewhere: copied in once
            const QImage target = inSharedMemory(image.width(), image.height());
            const std::size_t rowBytes = std::size_t(image.width()) * 4;
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(static_cast<char*>(shared) + rowBytes * std::size_t(y), image.constScanLine(y), rowBytes);
        }
        report("ok " + std::to_string(image.width()) + " " + std::to_string(image.height()));
        return 0;
    } catch (const orbisko::PictureError& e) {
        report(std::string("error ") + e.what());
    } catch (const std::bad_alloc&) {
        report("error na obrázok nie je dosť pamäte");
    }
    return 1;
}
