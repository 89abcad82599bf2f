// Output files written together: each case in a folder of its own, checked by what the folder
// holds afterwards (contents, kinds of file, permission bits, no temporary left behind).
#include "atomicfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace orbisko;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() /
               ("orbisko-atomic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }

    fs::path operator/(const std::string& name) const { return path / name; }

    // Every entry under the folder, relative to it, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(path))
            out.push_back(fs::relative(e.path(), path).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace

TEST(AtomicFiles, WritesNewFilesAndReplacesOldOnesAtCommitOnly)
{
    TempDir dir;
    spit(dir / "old.bin", "old");
    AtomicFiles files;
    files.add(dir / "old.bin", "new contents");
    files.add(dir / "fresh.png", std::string("\0PNG", 4));
    EXPECT_EQ(slurp(dir / "old.bin"), "old") << "nothing is replaced before commit";
    EXPECT_FALSE(fs::exists(dir / "fresh.png"));
    files.commit();
    EXPECT_EQ(slurp(dir / "old.bin"), "new contents");
    EXPECT_EQ(slurp(dir / "fresh.png"), std::string("\0PNG", 4));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fresh.png", "old.bin"}));
}

TEST(AtomicFiles, ALaterFailureLeavesEveryTargetAsItWas)
{
    struct Case {
        const char* what;
        std::string second; // the target of the second output, relative to the folder
    };
    const Case cases[] = {
        {"a folder's name", "folder"},
        {"in a folder that does not exist", "missing/wheel.png"},
        {"the first file again", "out.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "folder");
        spit(dir / "out.bin", "the user's file");
        const auto before = dir.entries();
        {
            AtomicFiles files;
            files.add(dir / "out.bin", "new");
            try {
                files.add(dir / c.second, "picture");
                files.commit();
                FAIL() << "the second output can't be written";
            } catch (const FileWriteError& e) {
                EXPECT_EQ(e.path(), (dir / c.second).string());
            }
        }
        EXPECT_EQ(slurp(dir / "out.bin"), "the user's file");
        EXPECT_EQ(dir.entries(), before) << "no temporary file is left";
    }
}

TEST(AtomicFiles, ASetDroppedWithoutCommitLeavesNothing)
{
    TempDir dir;
    {
        AtomicFiles files;
        files.add(dir / "a.bin", "a");
        files.add(dir / "b.bin", "b");
        EXPECT_EQ(dir.entries().size(), 2u) << "the temporaries exist until the set is dropped";
    }
    EXPECT_TRUE(dir.entries().empty());
}

#ifndef _WIN32

TEST(AtomicFiles, AReplacedFileKeepsItsPermissionBitsAndANewOneGetsTheUsualOnes)
{
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0755), fs::perms(0444)}) {
        SCOPED_TRACE(int(mode));
        TempDir dir;
        spit(dir / "out.bin", "old");
        fs::permissions(dir / "out.bin", mode);
        writeFileAtomically(dir / "out.bin", "new");
        EXPECT_EQ(slurp(dir / "out.bin"), "new");
        EXPECT_EQ(fs::status(dir / "out.bin").permissions(), mode);
    }
    TempDir dir;
    const mode_t mask = ::umask(022);
    writeFileAtomically(dir / "fresh.bin", "x");
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "fresh.bin").permissions(), fs::perms(0644));
}

TEST(AtomicFiles, SymbolicLinksAreFollowedAndStayLinks)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // link -> what it points at
        std::string written;                                    // the file that gets the bytes
    };
    const Case cases[] = {
        {"to a file", {{"out.bin", "real.bin"}}, "real.bin"},
        {"relative, from a folder", {{"sub/out.bin", "../real.bin"}}, "real.bin"},
        {"absolute", {{"out.bin", "ABS/real.bin"}}, "real.bin"},
        {"to a file not there yet", {{"out.bin", "later.bin"}}, "later.bin"},
        {"a chain", {{"out.bin", "hop.bin"}, {"hop.bin", "sub/real.bin"}}, "sub/real.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "sub");
        spit(dir / "real.bin", "old");
        spit(dir / "sub/real.bin", "old");
        fs::permissions(dir / "real.bin", fs::perms(0600));
        std::string first;
        for (const auto& [link, target] : c.links) {
            std::string t = target;
            if (t.rfind("ABS/", 0) == 0)
                t = (dir / t.substr(4)).string();
            fs::create_symlink(t, dir / link);
            if (first.empty())
                first = link;
        }
        writeFileAtomically(dir / first, "new");
        EXPECT_EQ(slurp(dir / c.written), "new");
        for (const auto& [link, target] : c.links)
            EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        if (c.written == "real.bin")
            EXPECT_EQ(fs::status(dir / "real.bin").permissions(), fs::perms(0600));
        for (const std::string& e : dir.entries())
            EXPECT_EQ(e.find(".tmp"), std::string::npos) << e;
    }
}

TEST(AtomicFiles, TheSameFileUnderTwoNamesIsRefused)
{
    TempDir dir;
    spit(dir / "real.bin", "old");
    fs::create_symlink("real.bin", dir / "link.bin");
    AtomicFiles files;
    files.add(dir / "real.bin", "one");
    EXPECT_THROW(files.add(dir / "link.bin", "two"), FileWriteError);
    EXPECT_THROW(files.add(dir.path / "." / "real.bin", "two"), FileWriteError);
    // Also a file that does not exist yet.
    files.add(dir / "new.bin", "one");
    EXPECT_THROW(files.add(dir.path / "sub" / ".." / "new.bin", "two"), FileWriteError);
    fs::create_symlink("later.bin", dir / "dangling.bin");
    files.add(dir / "later.bin", "one");
    EXPECT_THROW(files.add(dir / "dangling.bin", "two"), FileWriteError);
}

TEST(AtomicFiles, AFifoIsWrittenAsItIs)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The reader is a process of its own that hands on what it got, so that a writer that
    // replaced the FIFO instead of writing into it fails the test instead of hanging it.
    int handOn[2];
    ASSERT_EQ(::pipe(handOn), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::close(handOn[0]);
        std::ifstream in(dir / "pipe", std::ios::binary);
        const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        (void)!::write(handOn[1], got.data(), got.size());
        ::_exit(0);
    }
    ::close(handOn[1]);
    AtomicFiles files;
    files.add(dir / "pipe", "through the pipe");
    files.add(dir / "other.bin", "beside");
    files.commit();
    EXPECT_EQ(fs::status(dir / "pipe").type(), fs::file_type::fifo);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"other.bin", "pipe"}));
    ::kill(reader, SIGKILL); // a reader still waiting got nothing: end it
    std::string received(64, '\0');
    const ssize_t n = ::read(handOn[0], received.data(), received.size());
    received.resize(n > 0 ? std::size_t(n) : 0);
    ::close(handOn[0]);
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(received, "through the pipe");
}

TEST(AtomicFiles, ADeviceNodeIsWrittenAsItIs)
{
    TempDir dir;
    // The null device, made in the folder where the system lets us; otherwise /dev/null itself.
    fs::path node = dir / "null";
    const bool own = ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!own)
        node = "/dev/null";
    writeFileAtomically(node, "into the void");
    EXPECT_EQ(fs::status(node).type(), fs::file_type::character);
    if (own)
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"null"});
}

TEST(AtomicFiles, AWriteThatFailsNamesTheFileAndLeavesNothing)
{
    TempDir dir;
    spit(dir / "out.bin", "old");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lowered = old;
    lowered.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &lowered);
    try {
        writeFileAtomically(dir / "out.bin", "longer than four bytes");
        ADD_FAILURE() << "the write must fail";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.path(), (dir / "out.bin").string());
        EXPECT_FALSE(e.reason().empty());
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(slurp(dir / "out.bin"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bin"});
}

// A run ended by a signal while its outputs are half done leaves the targets as they were and
// no temporary file (nor a scratch copy) behind.
TEST(AtomicFiles, ASignalRemovesTheTemporaries)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        spit(dir / "out.bin", "old");
        const std::string scratchFolder = (dir / "scratch").string();
        fs::create_directory(scratchFolder);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("TMPDIR", scratchFolder.c_str(), 1);
            AtomicFiles files;
            files.add(dir / "out.bin", "new");
            files.add(dir / "wheel.png", "picture");
            ScratchFile scratch("copy of standard input", ".jpg");
            ::raise(sig);
            ::_exit(0); // not reached when the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "the signal still ends the process";
        EXPECT_EQ(slurp(dir / "out.bin"), "old");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.bin", "scratch"}));
    }
}

TEST(AtomicFiles, AScratchFileHoldsItsBytesUntilDropped)
{
    TempDir dir;
    ::setenv("TMPDIR", dir.path.c_str(), 1);
    fs::path where;
    {
        ScratchFile scratch("bytes", ".bmp");
        where = scratch.path();
        EXPECT_EQ(where.parent_path(), dir.path);
        EXPECT_EQ(where.extension(), ".bmp");
        EXPECT_EQ(slurp(where), "bytes");
    }
    ::unsetenv("TMPDIR");
    EXPECT_FALSE(fs::exists(where));
}

#endif
