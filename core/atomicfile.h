#pragma once
// Output files that are never lost, half written or misplaced, for the settings file and every
// output of orbisko-cli.
//
//   AtomicFiles out;
//   out.add("image.bin", bytes); // written and flushed to disk now, as a temporary file beside it
//   out.add("wheel.png", png);   // a failure here leaves image.bin as it was
//   out.commit();                // only now are the temporaries renamed over their targets
//
// A target that is a symbolic link is written where the link points (the link stays); a FIFO or a
// device node (/dev/stdout, /dev/null) is written directly at commit, never replaced by a regular
// file; the names of the process's open files (/dev/stdout, /dev/fd/N, /proc/self/fd/N) write to
// what they are open on, also a regular file (`-o /dev/stdout >> log` appends to log); an existing
// file keeps its permission bits. Temporaries are removed when the set is
// dropped without commit and when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the process.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbisko {

// A file that could not be written. path() is the target as the caller named it, reason() the
// cause in words (the system's text).
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(std::string path, std::string reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// Files written together: every regular target is replaced only once all of them have been
// written. Each add throws FileWriteError and leaves every target untouched when its file can't
// be written; commit throws when a direct write or a rename fails (the targets renamed before it
// then hold their complete new contents, the others their old ones).
class AtomicFiles {
public:
    AtomicFiles() = default;
    ~AtomicFiles(); // removes the temporaries of a set that was not committed
    AtomicFiles(const AtomicFiles&) = delete;
    AtomicFiles& operator=(const AtomicFiles&) = delete;

    // A regular file (new or existing, also through symbolic links) is written now to a new
    // temporary file in the folder of the file the links lead to, with the existing file's
    // permission bits, and flushed to disk. A FIFO or device node keeps the bytes for commit. A
    // folder, a socket, a folder that does not exist and the same file named twice are refused.
    void add(const std::filesystem::path& target, std::string_view bytes);
    // The process's standard output, written at commit.
    void addStandardOutput(std::string_view bytes);
    // Writes the direct targets in their order, then renames the temporaries over their targets
    // and flushes the folders. Call once.
    void commit();

private:
    struct Entry {
        std::string name;        // as the caller gave it, for messages
        std::string destination; // the regular file to replace; empty for a direct write
        std::string temporary;   // the temporary written beside it
        std::string bytes;       // for a direct write
        int descriptor = -1;     // a direct write to an open file of the process (1 standard output)
        int slot = -1;           // in the list the signal handler cleans up
    };
    void discard(Entry& e);

    std::vector<Entry> entries_;
    bool committed_ = false;
};

// One file on its own, as above.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// A private file for the run, in the system's folder for temporary files (TMPDIR), holding
// `bytes`; removed by the destructor and, like the temporaries above, when a signal ends the
// process. For data that a reader wants as a named file (a picture arriving on standard input).
class ScratchFile {
public:
    ScratchFile(std::string_view bytes, const std::string& suffix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int slot_ = -1;
};

} // namespace orbisko
