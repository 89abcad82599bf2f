#include "atomicfile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <fstream>
#include <io.h>
#include <process.h>
#define getpid _getpid
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orbisko {

FileWriteError::FileWriteError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason))
{
}

namespace {

std::string errorText(int e) { return std::error_code(e, std::generic_category()).message(); }

std::atomic<unsigned> g_counter{0};

// A name for a new temporary file in `folder`, from `stem`; unique within the process, and the
// file is created exclusively, so another process's file is never taken.
std::filesystem::path temporaryName(const std::filesystem::path& folder, const std::string& stem,
                                    const std::string& suffix)
{
    return folder / (stem + "." + std::to_string(getpid()) + "-" + std::to_string(g_counter++) + suffix);
}

// ---- temporaries a signal removes -------------------------------------------------------------
// The handler may run at any moment, on any thread, so the names live in fixed slots that it reads
// without a lock. A name too long for a slot, or one more than the slots hold, is still removed
// on every ordinary way out, only not by a signal.
constexpr int kSlots = 32;
constexpr std::size_t kSlotBytes = 4096;

struct Slot {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 names a file to remove
    char path[kSlotBytes];
};
Slot g_slots[kSlots];

#ifndef _WIN32
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void removeTemporariesAndEnd(int sig)
{
    for (Slot& s : g_slots)
        if (s.state.load() == 2)
            ::unlink(s.path);
    // The signal's own ending, as if this handler had never been installed.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    ::raise(sig);
}

// Only where a signal would end the process anyway: one the program ignores or handles itself
// is left to it.
void installHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int sig : kSignals) {
            struct sigaction current {};
            if (::sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction mine {};
            mine.sa_handler = removeTemporariesAndEnd;
            sigemptyset(&mine.sa_mask);
            for (const int other : kSignals)
                sigaddset(&mine.sa_mask, other);
            ::sigaction(sig, &mine, nullptr);
        }
    });
}
#else
void installHandlers() {}
#endif

int armSlot(const std::string& path)
{
    installHandlers();
    if (path.size() >= kSlotBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int& slot)
{
    if (slot >= 0)
        g_slots[slot].state.store(0);
    slot = -1;
}

void removeQuietly(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(path), ignored);
}

#ifndef _WIN32

// Writes all of `bytes` to fd; false with errno set when that fails.
bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

// The open file of the process that `name` stands for (/dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N); -1 for any other name.
int descriptorNamed(const std::string& name)
{
    if (name == "/dev/stdout")
        return STDOUT_FILENO;
    if (name == "/dev/stderr")
        return STDERR_FILENO;
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t n = std::strlen(folder);
        if (name.size() > n && name.size() <= n + 9 && name.compare(0, n, folder) == 0 &&
            name.find_first_not_of("0123456789", n) == std::string::npos)
            return std::stoi(name.substr(n));
    }
    return -1;
}

// Where the file named `name` really lies: symbolic links in its last part followed, also one
// that points at a file that does not exist yet. A relative link is read from the link's folder;
// the folders on the way are left to the system.
std::string followLinks(std::string name, const std::string& shown)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name;
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
            if (n < 0)
                throw FileWriteError(shown, errorText(errno));
            if (std::size_t(n) < target.size()) {
                target.resize(std::size_t(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        const std::filesystem::path link(name);
        name = (!target.empty() && target[0] == '/') || !link.has_parent_path()
                   ? target
                   : (link.parent_path() / target).string();
    }
    throw FileWriteError(shown, errorText(ELOOP));
}

#endif

} // namespace

AtomicFiles::~AtomicFiles()
{
    for (Entry& e : entries_)
        discard(e);
}

void AtomicFiles::discard(Entry& e)
{
    if (!e.temporary.empty())
        removeQuietly(e.temporary);
    e.temporary.clear();
    releaseSlot(e.slot);
}

void AtomicFiles::addStandardOutput(std::string_view bytes)
{
    for (const Entry& other : entries_)
        if (other.descriptor == 1)
            throw FileWriteError("-", "standard output is named twice");
    Entry e;
    e.name = "-";
    e.descriptor = 1;
    e.bytes = bytes;
    entries_.push_back(std::move(e));
}

#ifndef _WIN32

void AtomicFiles::add(const std::filesystem::path& target, std::string_view bytes)
{
    Entry e;
    e.name = target.string();
    struct stat st {};
    const bool exists = ::stat(e.name.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        throw FileWriteError(e.name, errorText(errno));
    if (exists && S_ISDIR(st.st_mode))
        throw FileWriteError(e.name, errorText(EISDIR));
    if (exists && S_ISSOCK(st.st_mode))
        throw FileWriteError(e.name, "a socket can't be written as a file");
    // The same file twice would leave only the later contents.
    for (const Entry& other : entries_) {
        struct stat ost {};
        if (exists && other.name != "-" && ::stat(other.name.c_str(), &ost) == 0 && ost.st_dev == st.st_dev &&
            ost.st_ino == st.st_ino)
            throw FileWriteError(e.name, "the same file is named for two outputs");
    }
    // The names of the process's open files stand for what they are open on, also a regular
    // file; opening the name again would start a new file position (`-o /dev/stdout >> log`
    // would overwrite log from its start), so the open file itself is written.
    e.descriptor = descriptorNamed(e.name);
    if (exists && (!S_ISREG(st.st_mode) || e.descriptor >= 0)) {
        // A FIFO or a device node: written as it is, at commit.
        e.bytes = bytes;
        entries_.push_back(std::move(e));
        return;
    }

    e.destination = followLinks(e.name, e.name);
    const std::filesystem::path destination(e.destination);
    for (const Entry& other : entries_)
        if (!other.destination.empty() && std::filesystem::absolute(other.destination).lexically_normal() ==
                                              std::filesystem::absolute(destination).lexically_normal())
            throw FileWriteError(e.name, "the same file is named for two outputs");

    std::string stem = "." + destination.filename().string();
    if (stem.size() > 200) // room for the rest within the usual 255 bytes of a name
        stem.resize(200);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        e.temporary = temporaryName(destination.parent_path(), stem, ".tmp").string();
        fd = ::open(e.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            const int err = errno;
            e.temporary.clear();
            throw FileWriteError(e.name, errorText(err));
        }
    }
    e.slot = armSlot(e.temporary);
    auto fail = [&](int err) {
        if (fd >= 0)
            ::close(fd);
        discard(e);
        throw FileWriteError(e.name, errorText(err));
    };
    if (exists) {
        // The file keeps its permissions (and, for a run as root, its owner). A file system that
        // has no permissions refuses this; the contents matter more.
        (void)::fchmod(fd, st.st_mode & 07777);
        if (::geteuid() == 0)
            (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        fail(errno);
    entries_.push_back(std::move(e));
}

void AtomicFiles::commit()
{
    if (committed_)
        return;
    committed_ = true;
    for (const Entry& e : entries_) {
        if (!e.destination.empty())
            continue;
        if (e.descriptor >= 0) {
            std::fflush(nullptr);
            if (!writeAll(e.descriptor, e.bytes))
                throw FileWriteError(e.name == "-" ? std::string("standard output") : e.name, errorText(errno));
            continue;
        }
        const int fd = ::open(e.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            throw FileWriteError(e.name, errorText(errno));
        const bool written = writeAll(fd, e.bytes);
        const int err = errno;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed)
            throw FileWriteError(e.name, errorText(written ? errno : err));
    }
    std::vector<std::string> folders;
    for (Entry& e : entries_) {
        if (e.destination.empty())
            continue;
        if (::rename(e.temporary.c_str(), e.destination.c_str()) != 0)
            throw FileWriteError(e.name, errorText(errno));
        e.temporary.clear();
        releaseSlot(e.slot);
        const std::filesystem::path folder = std::filesystem::path(e.destination).parent_path();
        folders.push_back(folder.empty() ? std::string(".") : folder.string());
    }
    // The renames themselves reach the disk with their folders.
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::fsync(fd);
            ::close(fd);
        }
    }
}

ScratchFile::ScratchFile(std::string_view bytes, const std::string& suffix)
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
        folder = "/tmp";
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        path_ = temporaryName(folder, "orbisko", suffix);
        fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            throw FileWriteError(path_.string(), errorText(errno));
    }
    slot_ = armSlot(path_.string());
    const bool written = writeAll(fd, bytes);
    const int err = errno;
    if (::close(fd) != 0 || !written) {
        removeQuietly(path_.string());
        releaseSlot(slot_);
        throw FileWriteError(path_.string(), errorText(written ? errno : err));
    }
}

#else // Windows: temporaries and renames without links, special files or signals.

void AtomicFiles::add(const std::filesystem::path& target, std::string_view bytes)
{
    Entry e;
    e.name = target.string();
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec))
        throw FileWriteError(e.name, errorText(EISDIR));
    e.destination = e.name;
    const std::filesystem::path folder = target.parent_path();
    e.temporary = temporaryName(folder, "." + target.filename().string(), ".tmp").string();
    std::ofstream out(std::filesystem::path(e.temporary), std::ios::binary | std::ios::trunc);
    e.slot = armSlot(e.temporary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        discard(e);
        throw FileWriteError(e.name, "the file could not be written");
    }
    entries_.push_back(std::move(e));
}

void AtomicFiles::commit()
{
    if (committed_)
        return;
    committed_ = true;
    for (const Entry& e : entries_)
        if (e.descriptor == 1) {
            std::fflush(stdout);
            _setmode(_fileno(stdout), _O_BINARY);
            if (std::fwrite(e.bytes.data(), 1, e.bytes.size(), stdout) != e.bytes.size() || std::fflush(stdout) != 0)
                throw FileWriteError("standard output", errorText(errno));
        }
    for (Entry& e : entries_) {
        if (e.destination.empty())
            continue;
        std::error_code ec;
        std::filesystem::rename(e.temporary, e.destination, ec);
        if (ec)
            throw FileWriteError(e.name, ec.message());
        e.temporary.clear();
        releaseSlot(e.slot);
    }
}

ScratchFile::ScratchFile(std::string_view bytes, const std::string& suffix)
{
    path_ = temporaryName(std::filesystem::temp_directory_path(), "orbisko", suffix);
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        removeQuietly(path_.string());
        throw FileWriteError(path_.string(), "the file could not be written");
    }
}

#endif

ScratchFile::~ScratchFile()
{
    removeQuietly(path_.string());
    releaseSlot(slot_);
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    AtomicFiles files;
    files.add(target, bytes);
    files.commit();
}

} // namespace orbisko
