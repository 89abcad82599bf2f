// The command line of orbisko-cli read without running anything: the scanner, the value parsers
// and what each command accepts. parseCommandLine touches no file, so these cases name files
// that do not exist.
#include "arguments.h"
#include "commandline.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <vector>

using namespace orbisko::cli;
using orbisko::RimPlace;
using orbisko::RimReading;
using orbisko::WheelSize;
using Args = std::vector<std::string>;

namespace {

struct Scanned {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> options; // name, value ("" for a flag)
};

// Walks args with the options -o, --radius and --drag taking values and --marker none.
Scanned scan(const Args& args)
{
    Scanned out;
    out.words = scanArguments(args, [&](ArgScanner& a) {
        if (a.name() == "-o" || a.name() == "--radius" || a.name() == "--drag") {
            out.options.emplace_back(a.name(), a.value());
        } else if (a.name() == "--marker") {
            a.noValue();
            out.options.emplace_back(a.name(), "");
        } else {
            return false;
        }
        return true;
    });
    return out;
}

} // namespace

TEST(ArgScanner, ValuesAttachedOrFollowingAndTheWordsBetween)
{
    const Scanned s = scan({"pic.jpg", "-oimage.bin", "--radius=20", "--drag", "-5,0,9,9", "-", "--marker", "-o", "-",
                            "--", "--radius", "-x"});
    EXPECT_EQ(s.words, (std::vector<std::string>{"pic.jpg", "-", "--radius", "-x"}));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"-o", "image.bin"}, {"--radius", "20"}, {"--drag", "-5,0,9,9"}, {"--marker", ""}, {"-o", "-"}};
    EXPECT_EQ(s.options, expected);
    EXPECT_EQ(scan({"--radius="}).options, (std::vector<std::pair<std::string, std::string>>{{"--radius", ""}}));
}

TEST(ArgScanner, UsageErrors)
{
    const Args cases[] = {
        {"--radius"},     // no value left
        {"-o"},           // the same for a short option
        {"--marker=yes"}, // a flag with a value
        {"-m"},           // unknown short option
        {"--frobnicate"}, // unknown long option
        {"--markerx"},    // no prefix matching
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(args[0]);
        EXPECT_THROW(scan(args), UsageError);
    }
}

TEST(ValueParsers, PictureTargets)
{
    struct Case {
        std::string text;
        std::string path; // "" when it is a usage error
        std::string format;
    };
    const Case cases[] = {
        {"wheel.png", "wheel.png", "PNG"},
        {"WHEEL.BMP", "WHEEL.BMP", "BMP"},
        {"png:-", "-", "PNG"},
        {"BMP:-", "-", "BMP"},
        {"png:wheel.out", "wheel.out", "PNG"},
        {"bmp:dir/x.png", "dir/x.png", "BMP"},
        {"-", "", ""},
        {"png:", "", ""},
        {"wheel.jpg", "", ""},
        {"wheel", "", ""},
        {"gif:-", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.path.empty()) {
            EXPECT_THROW(parsePictureTarget("--preview", c.text), UsageError);
            continue;
        }
        const PictureTarget t = parsePictureTarget("--preview", c.text);
        EXPECT_EQ(t.target.path, c.path);
        EXPECT_EQ(t.target.standardOutput(), c.path == "-");
        EXPECT_EQ(std::string(t.format), c.format);
    }
}

TEST(ValueParsers, CropGeometry)
{
    struct Case {
        std::string text;
        bool valid;
        Geometry g;
    };
    const Case cases[] = {
        {"200x150+10+20", true, {200, 150, 10, 20}},
        {"200X150", true, {200, 150, 0, 0}},
        {"5x6-7+8", true, {5, 6, -7, 8}},
        {"1x1-0-0", true, {1, 1, 0, 0}},
        {"0x10+0+0", false, {}},
        {"10x0", false, {}},
        {"10x10+5", false, {}},
        {"10x10+5+5+5", false, {}},
        {"10x10++5+5", false, {}},
        {"x10", false, {}},
        {"10x", false, {}},
        {"10,10,5,5", false, {}},
        {"1000001x1", false, {}},
        {"99999999999999999999x1", false, {}},
        {" 10x10", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.valid) {
            EXPECT_THROW(parseGeometry("--crop", c.text), UsageError);
            continue;
        }
        const Geometry g = parseGeometry("--crop", c.text);
        EXPECT_EQ(g.width, c.g.width);
        EXPECT_EQ(g.height, c.g.height);
        EXPECT_EQ(g.x, c.g.x);
        EXPECT_EQ(g.y, c.g.y);
    }
    EXPECT_EQ(toString(Geometry{5, 6, -7, 8}), "5x6-7+8");
}

TEST(ValueParsers, NumbersListsAndSeconds)
{
    EXPECT_EQ(parseNumberList("--drag", "-5,0,9,9", 4, -10, 10), (std::vector<long long>{-5, 0, 9, 9}));
    for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,2,3,4,", ",1,2,3", "1,,2,3", "1,2,3,11", "1, 2,3,4"})
        EXPECT_THROW(parseNumberList("--drag", bad, 4, -10, 10), UsageError) << bad;
    EXPECT_DOUBLE_EQ(parseSeconds("--wait", "2.5"), 2.5);
    EXPECT_DOUBLE_EQ(parseSeconds("--wait", "0"), 0.0);
    for (const char* bad : {"", "-1", "1e3", "inf", "nan", ".", "1.2.3", "86401", " 1"})
        EXPECT_THROW(parseSeconds("--wait", bad), UsageError) << bad;
}

TEST(ValueParsers, RideAndTextValues)
{
    EXPECT_DOUBLE_EQ(parseDecimal("--speed", "12.5", 0, 100), 12.5);
    EXPECT_DOUBLE_EQ(parseDecimal("--speed", "100", 0, 100), 100.0);
    EXPECT_DOUBLE_EQ(parseDecimal("--speed", "0", 0, 100), 0.0);
    for (const char* bad : {"", ".", "-3", "1e2", "100.01", "inf", "nan", "1.2.3", " 1", "12,5"})
        EXPECT_THROW(parseDecimal("--speed", bad, 0, 100), UsageError) << bad;
    const WheelSize w = parseWheel("--wheel", "47-406");
    EXPECT_EQ(w.tyreWidthMm, 47);
    EXPECT_EQ(w.beadSeatMm, 406);
    EXPECT_THROW(parseWheel("--wheel", "29er"), UsageError);

    EXPECT_EQ(parseExposure("--exposure", "eye").kind, Exposure::Kind::Eye);
    EXPECT_EQ(parseExposure("--exposure", "revolution").kind, Exposure::Kind::Revolution);
    const Exposure ms = parseExposure("--exposure", "30.5");
    EXPECT_EQ(ms.kind, Exposure::Kind::Milliseconds);
    EXPECT_DOUBLE_EQ(ms.ms, 30.5);
    for (const char* bad : {"Eye", "10000.5", "-1", ""})
        EXPECT_THROW(parseExposure("--exposure", bad), UsageError) << bad;

    EXPECT_EQ(parsePlacement("--place", "outer").place, RimPlace::Outer);
    EXPECT_EQ(parsePlacement("--place", "inner").place, RimPlace::Inner);
    const Placement ring = parsePlacement("--place", "32");
    EXPECT_EQ(ring.place, RimPlace::Ring);
    EXPECT_EQ(ring.ring, 32);
    for (const char* bad : {"0", "33", "middle", "Outer", ""})
        EXPECT_THROW(parsePlacement("--place", bad), UsageError) << bad;
    EXPECT_EQ(parseReading("--reading", "out"), RimReading::TopsOut);
    EXPECT_EQ(parseReading("--reading", "in"), RimReading::TopsIn);
    EXPECT_THROW(parseReading("--reading", "up"), UsageError);
}

TEST(ValueParsers, TwoOutputsInOnePlace)
{
    EXPECT_NO_THROW(expectDistinctOutputs({{"a.bin"}, {"a.png"}, {"-"}}));
    EXPECT_THROW(expectDistinctOutputs({{"-"}, {"-"}}), UsageError);
    EXPECT_THROW(expectDistinctOutputs({{"a.bin"}, {"./sub/../a.bin"}}), UsageError);
}

// What each command accepts. A line that is accepted is not run.
TEST(CommandLine, WhatIsAcceptedAndWhatIsAUsageError)
{
    struct Case {
        Args args;
        bool accepted;
        const char* command; // the command named, "" for none
    };
    const Case cases[] = {
        {{"convert", "pic.jpg", "-oimage.bin", "--radius=20", "--center", "10,20", "--two-color", "two.png"},
         true,
         "convert"},
        {{"convert", "-", "-o", "-", "--preview", "png:wheel"}, true, "convert"},
        {{"convert", "pic.jpg", "-o", "a.bin", "--crop", "20x20+5+5", "--thresholds", "1,2,3"}, true, "convert"},
        {{"convert", "pic.jpg", "-o", "a.bin", "--crop", "20x20+5+5", "--drag", "1,1,50,50"}, false, "convert"},
        {{"convert", "pic.jpg", "-o", "-", "--preview", "png:-"}, false, "convert"},
        {{"convert", "pic.jpg", "-o", "a.bin", "--preview", "-"}, false, "convert"},
        {{"convert", "pic.jpg", "-o", "same.png", "--two-colour", "same.png"}, false, "convert"},
        {{"draw", "-", "--preview", "bmp:-", "--points", "200", "--marker", "--led", "#FF0000", "--background", "0",
          "--settings", "x.cfg"},
         true,
         "draw"},
        // Options that change nothing in a drawing are not taken by draw.
        {{"draw", "a.bin", "--preview", "w.png", "--thresholds", "1,2,3"}, false, "draw"},
        {{"draw", "a.bin", "--preview", "w.png", "--method", "1"}, false, "draw"},
        {{"draw", "a.bin", "--preview", "w.png", "--negate", "r"}, false, "draw"},
        {{"draw", "a.bin", "--preview", "w.png", "--negative"}, false, "draw"},
        {{"draw", "a.bin", "--preview", "w.png", "--radius", "3"}, false, "draw"},
        {{"write", "-", "--port", "/dev/ttyUSB0", "--wait=2.5"}, true, "write"},
        {{"read", "--port", "rfc2217://host:7000", "-o-"}, true, "read"},
        {{"read", "--port", "rfc2217://host:7000"}, false, "read"},
        {{"format", "--port"}, false, "format"},
        {{"ride", "-", "--speed", "12.5", "--wheel", "47-406", "--exposure", "revolution", "--at", "30", "-o", "gif:-",
          "--points", "200"},
         true,
         "ride"},
        {{"ride", "a.bin", "--speed", "20", "--exposure", "eye", "-o", "png:-"}, true, "ride"},
        {{"ride", "a.bin", "--speed", "20", "-o", "-"}, false, "ride"},    // a still names its format
        {{"ride", "a.bin", "--speed", "0", "-o", "r.gif"}, false, "ride"}, // never comes round
        {{"ride", "a.bin", "--speed", "0.5", "--exposure", "revolution", "-o", "r.png"}, false, "ride"}, // > 10 s
        {{"ride", "a.bin", "--speed", "20", "--exposure", "10001", "-o", "r.png"}, false, "ride"},
        {{"ride", "a.bin", "--speed", "20", "--at", "-1", "-o", "r.png"}, false, "ride"},
        {{"ride", "a.bin", "--speed", "20", "-o", "r.png", "--thresholds", "1,2,3"}, false, "ride"},
        {{"text", "AHOJ", "-o", "-", "--place", "inner", "--reading", "in", "--preview", "png:w", "--marker"},
         true,
         "text"},
        {{"text", "AHOJ", "-o", "a.bin", "--place", "32", "--font", "No Such Font"}, true, "text"}, // fonts: at run
        {{"text", "AHOJ", "-o", "a.bin", "--place", "0"}, false, "text"},
        {{"text", "AHOJ", "-o", "-", "--preview", "png:-"}, false, "text"},
        {{"text", "AHOJ", "-o", "a.bin", "--reading", "up"}, false, "text"},
        {{"write", "a.bin", "--port", "COM3", "--verify"}, true, "write"},
        {{"write", "a.bin", "--port", "COM3", "--verify=yes"}, false, "write"},
        {{"read", "--port", "COM3", "-o", "a.bin", "--verify"}, false, "read"},
        {{"verify", "-", "--port", "rfc2217://host:7000"}, true, "verify"},
        {{"verify", "--port", "COM3"}, false, "verify"},
        {{"verify", "a.bin", "--port", "rfc2217://host"}, false, "verify"},
        {{"convert", "--help", "--frobnicate"}, true, "convert"},
        {{"help"}, true, ""},
        {{"help", "draw"}, true, ""},
        {{"help", "paint"}, false, ""},
        {{"help", "draw", "convert"}, false, ""},
        {{"-V"}, true, ""},
        {{"--version"}, true, ""},
        {{"-V", "x"}, false, ""},
        {{"-x"}, false, ""},
        {{"paint"}, false, ""},
        {{}, false, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const Invocation in = parseCommandLine(c.args);
        EXPECT_EQ(!in.usageError, c.accepted) << in.usageError.value_or("");
        EXPECT_EQ(bool(in.run), c.accepted);
        EXPECT_EQ(in.command ? std::string(in.command->name) : std::string(), c.command);
    }
}

// The help of draw lists only what draw takes; every command's help is one usage block first.
TEST(CommandLine, EveryCommandsHelpStartsWithItsUsageAndListsWhatItTakes)
{
    for (const Command* c : allCommands()) {
        SCOPED_TRACE(c->name);
        const std::string usage = c->usage();
        const std::string head = std::string("usage: orbisko-cli ") + c->name;
        EXPECT_EQ(usage.rfind(head, 0), 0u);
        EXPECT_TRUE(usage.size() > head.size() && (usage[head.size()] == ' ' || usage[head.size()] == '\n'));
        EXPECT_EQ(usage.find("usage:", 1), std::string::npos) << "one usage block";
        EXPECT_NE(programUsage().find(std::string("  ") + c->name + " " + c->arguments), std::string::npos);
    }
    const std::string draw = kDrawCommand.usage();
    for (const char* absent : {"--thresholds", "--method", "--negate", "--negative"})
        EXPECT_EQ(draw.find(absent), std::string::npos) << absent;
    for (const char* present : {"--settings", "--background", "--led", "--points", "--marker", "--preview"})
        EXPECT_NE(draw.find(present), std::string::npos) << present;
}

// Any list of strings is read to an invocation or a usage error, never to another exception:
// command lines made at random (fixed seed) from pieces that sit near the edges of the parsers.
TEST(CommandLine, RandomCommandLinesEndInAnInvocationOrAUsageError)
{
    const std::vector<std::string> pieces{
        "convert",
        "draw",
        "write",
        "read",
        "format",
        "verify",
        "--verify",
        "help",
        "-",
        "--",
        "-o",
        "-o-",
        "--output=",
        "--preview",
        "png:-",
        "bmp:",
        "x.PNG",
        "--two-color",
        "--crop",
        "1x1+0+0",
        "99999999999999999999x1",
        "--drag",
        "-2147483649,0,0,0",
        "1,2,3,4,5",
        "--centre",
        "265,265",
        "--radius=",
        "--points",
        "512",
        "--led",
        "#GGGGGG",
        "-4294967296",
        "--negate",
        "rgbx",
        "--wait",
        "1e400",
        "99999999999999999999999999999999.9",
        "--port",
        "",
        "--settings",
        "--marker=",
        "-V",
        "-h",
        "--help",
        "-x",
        "\xFF\xFE",
        std::string("a\0b", 3),
        "=",
        "--=",
        "ride",
        "text",
        "--speed",
        "0",
        "0.05",
        "100.1",
        "--wheel",
        "700c",
        "--exposure",
        "revolution",
        "--at",
        "gif:-",
        "x.GIF",
        "--place",
        "33",
        "--reading",
        "--second-line",
        "--weight",
    };
    std::uint32_t state = 12345;
    const auto random = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int round = 0; round < 5000; ++round) {
        Args args(random(8));
        for (std::string& a : args)
            a = pieces[random(std::uint32_t(pieces.size()))];
        const Invocation in = parseCommandLine(args);
        ASSERT_EQ(bool(in.run), !in.usageError);
    }
}
