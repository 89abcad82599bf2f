#include "settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace orbisko;

namespace {

std::string crlf(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\r\n";
    return s;
}

const std::string kExample = crlf({"0", "255", "128", "128", "128", "0", "FALSE", "FALSE", "FALSE", "TRUE", "496"});

SettingsValues read(const std::string& text, SettingsValues start = {})
{
    std::istringstream in(text);
    readSettings(in, start);
    return start;
}

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        path = std::filesystem::temp_directory_path() /
               ("orbisko-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

#ifndef _WIN32
// Lowers the process's file size limit for its lifetime: a write beyond it fails (EFBIG) instead
// of raising SIGXFSZ.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lowered = old;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
    rlimit old{};
};
#endif

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(SettingsFile, WritesTheExampleByteForByte)
{
    SettingsValues v;
    v.conversion.farbaPozadia = 0;
    v.conversion.farbaLED = 255;
    v.conversion.prahR = v.conversion.prahG = v.conversion.prahB = 128;
    v.zaciatokVykreslovania = true;
    v.bodyNaKruznicu = 496;
    std::ostringstream out;
    writeSettings(out, v);
    EXPECT_EQ(out.str(), kExample);
}

TEST(SettingsFile, RoundTripOfAllElevenValues)
{
    SettingsValues v;
    v.conversion.farbaPozadia = 0x00123456;
    v.conversion.farbaLED = 0x00FFFFFF;
    v.conversion.prahR = 1;
    v.conversion.prahG = 254;
    v.conversion.prahB = 0;
    v.conversion.metoda = 3;
    v.conversion.negR = true;
    v.conversion.negB = true;
    v.zaciatokVykreslovania = true;
    v.bodyNaKruznicu = 128;
    std::ostringstream out;
    writeSettings(out, v);
    const SettingsValues back = read(out.str());
    EXPECT_EQ(back.conversion.farbaPozadia, v.conversion.farbaPozadia);
    EXPECT_EQ(back.conversion.farbaLED, v.conversion.farbaLED);
    EXPECT_EQ(back.conversion.prahR, 1);
    EXPECT_EQ(back.conversion.prahG, 254);
    EXPECT_EQ(back.conversion.prahB, 0);
    EXPECT_EQ(back.conversion.metoda, 3);
    EXPECT_TRUE(back.conversion.negR);
    EXPECT_FALSE(back.conversion.negG);
    EXPECT_TRUE(back.conversion.negB);
    EXPECT_TRUE(back.zaciatokVykreslovania);
    EXPECT_EQ(back.bodyNaKruznicu, 128);
    EXPECT_TRUE(back == v);
    EXPECT_NE(out.str().find("\r\nTRUE\r\n"), std::string::npos) << "booleans are written in upper case";
}

TEST(SettingsFile, ThresholdsKeepTheLowEightBitsAndNegativeColoursStayWhole)
{
    const auto v = read(crlf({"-1", "16777215", "300", "-1", "256", "259", "false", "False", "TRUE", "tRuE", "900"}));
    EXPECT_EQ(v.conversion.farbaPozadia, 0xFFFFFFFFu);
    EXPECT_EQ(v.conversion.farbaLED, 0x00FFFFFFu);
    EXPECT_EQ(v.conversion.prahR, 44);
    EXPECT_EQ(v.conversion.prahG, 255);
    EXPECT_EQ(v.conversion.prahB, 0);
    EXPECT_EQ(v.conversion.metoda, 3);
    EXPECT_FALSE(v.conversion.negR);
    EXPECT_FALSE(v.conversion.negG);
    EXPECT_TRUE(v.conversion.negB);
    EXPECT_TRUE(v.zaciatokVykreslovania);
    EXPECT_EQ(v.bodyNaKruznicu, 900) << "the value is handed on as read; the track bar clamps it";
}

TEST(SettingsFile, ConversionsOfOneLine)
{
    struct Case {
        const char* text;
        bool isInteger;
        bool converts;
        long long value;
    };
    const Case cases[] = {
        {"0", true, true, 0},
        {"-2147483648", true, true, -2147483648LL},
        {"2147483647", true, true, 2147483647},
        {"2147483648", true, false, 0},
        {"", true, false, 0},
        {"12a", true, false, 0},
        {"abc", true, false, 0},
        {"--1", true, false, 0},
        {"+-1", true, false, 0},
        {" 42 ", true, true, 42},
        {"true", false, true, 1},
        {"True", false, true, 1},
        {"TRUE", false, true, 1},
        {"fAlSe", false, true, 0},
        {"yes", false, false, 0},
        {"1", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        if (!c.converts) {
            if (c.isInteger)
                EXPECT_THROW(parseSettingsInteger(c.text), SettingsError);
            else
                EXPECT_THROW(parseSettingsBoolean(c.text), SettingsError);
        } else if (c.isInteger) {
            EXPECT_EQ(parseSettingsInteger(c.text), c.value);
        } else {
            EXPECT_EQ(parseSettingsBoolean(c.text), c.value != 0);
        }
    }
}

TEST(SettingsFile, StopsAtTheFirstBadLineWithTheEarlierValuesInEffect)
{
    SettingsValues start;
    start.conversion.prahB = 7;
    start.conversion.negR = true;
    start.bodyNaKruznicu = 496;
    std::istringstream in(crlf({"1", "2", "3", "4", "300", "0", "yes", "TRUE", "TRUE", "TRUE", "200"}));
    try {
        readSettings(in, start);
        FAIL() << "a bad boolean must not convert";
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find("'yes'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(start.conversion.farbaPozadia, 1u);
    EXPECT_EQ(start.conversion.prahB, 44);
    EXPECT_TRUE(start.conversion.negR) << "line 7 failed, so the flag keeps its earlier value";
    EXPECT_FALSE(start.conversion.negG);
    EXPECT_EQ(start.bodyNaKruznicu, 496);
}

TEST(SettingsFile, TenLinesLoadTenValuesThenFailAndATwelfthLineIsIgnored)
{
    SettingsValues v;
    std::istringstream ten(crlf({"5", "6", "7", "8", "9", "1", "TRUE", "FALSE", "TRUE", "TRUE"}));
    EXPECT_THROW(readSettings(ten, v), SettingsError);
    EXPECT_EQ(v.conversion.farbaPozadia, 5u);
    EXPECT_TRUE(v.zaciatokVykreslovania);
    EXPECT_EQ(v.bodyNaKruznicu, 496);

    const auto twelve = read(kExample + "garbage\r\n");
    EXPECT_EQ(twelve.conversion.farbaLED, 255u);
    EXPECT_EQ(twelve.bodyNaKruznicu, 496);

    const auto lf = read("0\n255\n128\n128\n128\n0\nFALSE\nFALSE\nFALSE\nTRUE\n300\n");
    EXPECT_EQ(lf.bodyNaKruznicu, 300) << "plain LF line ends are read too";
}

TEST(SettingsFile, MissingFileFailsBeforeAnythingChanges)
{
    TempDir dir;
    SettingsValues v;
    v.conversion.prahR = 9;
    EXPECT_THROW(loadSettingsFile(dir.path, v), SettingsError);
    EXPECT_EQ(v.conversion.prahR, 9);
}

TEST(SettingsFile, SaveThenLoadAndAFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    SettingsValues v;
    v.conversion.farbaLED = 255;
    v.bodyNaKruznicu = 300;
    saveSettingsFile(dir.path, v);
    EXPECT_EQ(slurp(dir.path / kSettingsFileName),
              crlf({"0", "255", "0", "0", "0", "0", "FALSE", "FALSE", "FALSE", "FALSE", "300"}));
    SettingsValues back;
    loadSettingsFile(dir.path, back);
    EXPECT_EQ(back.bodyNaKruznicu, 300);

#ifndef _WIN32
    // A write that fails half-way (the file size limit of the process stops it after 10 bytes)
    // leaves the previous settings and no temporary file.
    v.bodyNaKruznicu = 400;
    {
        FileSizeLimit limit(10);
        EXPECT_THROW(saveSettingsFile(dir.path, v), SettingsError);
    }
    SettingsValues after;
    loadSettingsFile(dir.path, after);
    EXPECT_EQ(after.bodyNaKruznicu, 300) << "the previous settings survive a failed write";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "no temporary file is left";
#endif
}

#ifndef _WIN32
TEST(SettingsFile, SaveKeepsTheFileModeAndWritesThroughALink)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path / "real");
    SettingsValues v;
    saveSettingsFile(dir.path / "real", v);
    std::filesystem::permissions(dir.path / "real" / kSettingsFileName, std::filesystem::perms(0600));
    std::filesystem::create_symlink("real/nastavenia.cfg", dir.path / kSettingsFileName);

    v.bodyNaKruznicu = 200;
    saveSettingsFile(dir.path, v);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / kSettingsFileName)) << "the link stays a link";
    SettingsValues back;
    loadSettingsFile(dir.path / "real", back);
    EXPECT_EQ(back.bodyNaKruznicu, 200) << "the file the link points at is written";
    EXPECT_EQ(std::filesystem::status(dir.path / "real" / kSettingsFileName).permissions(),
              std::filesystem::perms(0600));
}
#endif

// A bad line is quoted short and harmless: the window shows the message in a box and orbisko-cli
// on a terminal, where an escape sequence would act.
TEST(SettingsFile, BadLinesAreQuotedShortAndPrintable)
{
    struct Case {
        const char* what;
        std::string line;
        std::string quoted;
    };
    const std::string longLine(10 * 1024 * 1024, '7');
    const Case cases[] = {
        {"plain", "12x", "12x"},
        {"terminal escape", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"NUL does not cut it short", std::string("1\0002", 3), "1\\x002"},
        {"diacritics stay", "päť", "päť"},
        {"a byte that is no UTF-8",
         "a\xFF"
         "b",
         "a\\xFFb"},
        {"C1 control in UTF-8",
         "a\xC2\x9B"
         "2J",
         "a\\x9B2J"},
        {"right-to-left override", "a\u202Eb", "a\\u202Eb"},
        {"forty characters", std::string(40, 'a'), std::string(40, 'a')},
        {"cut after forty", std::string(41, 'a'), std::string(40, 'a') + "…"},
        {"cut after forty, multibyte", std::string(50, 'x') + "ť", std::string(40, 'x') + "…"},
        {"a 10 MB line", longLine, std::string(40, '7') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quoteSettingsLine(c.line), c.quoted);
        std::istringstream in(c.line + "\r\n255\r\n");
        SettingsValues v;
        try {
            readSettings(in, v);
            FAIL() << "the line must not convert";
        } catch (const SettingsError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message, "'" + c.quoted + "' nie je platné celé číslo (riadok 1 súboru nastavenia.cfg)");
        }
    }
}

namespace {

// An endless stream of one byte that counts what is taken from it, like /dev/zero.
class EndlessStream : public std::streambuf {
public:
    explicit EndlessStream(char c) : c_(c) {}
    std::size_t taken = 0;

protected:
    int_type underflow() override
    {
        buffer_ = c_;
        setg(&buffer_, &buffer_, &buffer_ + 1);
        ++taken;
        return traits_type::to_int_type(c_);
    }

private:
    char c_;
    char buffer_ = 0;
};

} // namespace

TEST(SettingsFile, AnEndlessLineEndsTheReadingWithAnError)
{
    for (const char c : {'\0', '5', ' '}) {
        SCOPED_TRACE(int(c));
        EndlessStream endless(c);
        std::istream in(&endless);
        SettingsValues v;
        EXPECT_THROW(readSettings(in, v), SettingsError);
        EXPECT_LE(endless.taken, kMaxSettingsLine + 2);
    }
}

TEST(SettingsFile, MessagesNameTheFileTheyAreAbout)
{
    std::istringstream in(crlf({"0", "255", "12x"}));
    SettingsValues v;
    try {
        readSettings(in, v, "../moje.cfg");
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_STREQ(e.what(), "'12x' nie je platné celé číslo (riadok 3 súboru ../moje.cfg)");
    }

    TempDir dir;
    const auto file = dir.path / "moje.cfg";
    EXPECT_FALSE(loadSettingsFrom(file, v, "moje.cfg", IfMissing::Skip)) << "a missing file may be skipped";
    try {
        loadSettingsFrom(file, v, "moje.cfg");
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find("moje.cfg sa nedá otvoriť"), std::string::npos) << e.what();
    }
    EXPECT_THROW(loadSettingsFrom(dir.path, v, "folder", IfMissing::Skip), SettingsError) << "a folder is no file";
#ifdef __linux__
    EXPECT_THROW(loadSettingsFrom("/dev/zero", v, "/dev/zero"), SettingsError);
#endif
}
