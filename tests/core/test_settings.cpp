#include "settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
        {"0", true, true, 0},          {"-2147483648", true, true, -2147483648LL},
        {"2147483647", true, true, 2147483647}, {"2147483648", true, false, 0},
        {"", true, false, 0},           {"12a", true, false, 0},
        {"abc", true, false, 0},        {"--1", true, false, 0},
        {"+-1", true, false, 0},        {" 42 ", true, true, 42},
        {"true", false, true, 1},      {"True", false, true, 1},
        {"TRUE", false, true, 1},      {"fAlSe", false, true, 0},
        {"yes", false, false, 0},      {"1", false, false, 0},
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

    // A folder in the way of the temporary file makes the write fail.
    std::filesystem::create_directory(dir.path / "nastavenia.cfg.tmp");
    v.bodyNaKruznicu = 400;
    EXPECT_THROW(saveSettingsFile(dir.path, v), SettingsError);
    SettingsValues after;
    loadSettingsFile(dir.path, after);
    EXPECT_EQ(after.bodyNaKruznicu, 300) << "the previous settings survive a failed write";
}
