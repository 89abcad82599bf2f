// The command line of orbisko-cli on any list of arguments (the input cut at NUL bytes). Rules:
//   - reading a command line never throws and never runs anything: it gives a usage error or
//     something to run (which is not run here: it would open files and ports);
//   - each value parser either refuses with a UsageError or gives a value that, written the way
//     the user would write it, reads back the same.
#include "fuzz.h"

#include "arguments.h"
#include "commandline.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using orbisko::cli::UsageError;

template <class F>
void refusedOrValue(F&& parse)
{
    try {
        parse();
    } catch (const UsageError& e) {
        FUZZ_CHECK(e.what()[0] != '\0', "a usage error without a message");
    }
}

void parsers(const std::string& text)
{
    namespace cli = orbisko::cli;
    refusedOrValue([&] {
        const long long n = cli::parseNumber("--n", text, -1000000, 1000000);
        FUZZ_CHECK(cli::parseNumber("--n", std::to_string(n), -1000000, 1000000) == n,
                   "a number reads back differently");
    });
    refusedOrValue([&] {
        const auto list = cli::parseNumberList("--drag", text, 4, -100000, 100000);
        FUZZ_CHECK(list.size() == 4, "a list of four numbers has another length");
        const std::string again = std::to_string(list[0]) + "," + std::to_string(list[1]) + "," +
                                  std::to_string(list[2]) + "," + std::to_string(list[3]);
        FUZZ_CHECK(cli::parseNumberList("--drag", again, 4, -100000, 100000) == list, "a list reads back differently");
    });
    refusedOrValue([&] {
        const orbisko::TColor c = cli::parseColour("--led", text);
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", unsigned(c & 0xFF), unsigned(c >> 8 & 0xFF),
                      unsigned(c >> 16 & 0xFF));
        if (c <= 0xFFFFFF) // the settings file may hold any 32-bit value; #RRGGBB only colours
            FUZZ_CHECK(cli::parseColour("--led", hex) == c, "a colour written as #RRGGBB reads back differently");
        FUZZ_CHECK(cli::parseColour("--led", std::to_string(std::int32_t(c))) == c,
                   "a colour written as a number reads back differently");
    });
    refusedOrValue([&] { cli::parseNegate("--negate", text); });
    refusedOrValue([&] {
        const double s = cli::parseSeconds("--wait", text);
        FUZZ_CHECK(s >= 0 && s <= 86400, "a waiting time outside 0 s .. one day");
    });
    refusedOrValue([&] {
        const cli::Geometry g = cli::parseGeometry("--crop", text);
        const cli::Geometry h = cli::parseGeometry("--crop", cli::toString(g));
        FUZZ_CHECK(g.width == h.width && g.height == h.height && g.x == h.x && g.y == h.y,
                   "a geometry reads back differently");
    });
    refusedOrValue([&] {
        const cli::PictureTarget t = cli::parsePictureTarget("--preview", text);
        FUZZ_CHECK(t.format != nullptr, "an output picture without a format");
    });
    refusedOrValue([&] {
        const double v = cli::parseSpeed("--speed", text);
        FUZZ_CHECK(v >= 0 && v <= orbisko::kMaxRideSpeedKmh, "a speed outside 0 .. the highest");
    });
    refusedOrValue([&] {
        const cli::Exposure e = cli::parseExposure("--exposure", text);
        FUZZ_CHECK(e.ms >= 0 && e.ms <= orbisko::kMaxExposureSeconds * 1000, "an exposure outside 0 .. the longest");
    });
    refusedOrValue([&] {
        const cli::Placement p = cli::parsePlacement("--place", text);
        FUZZ_CHECK(p.ring >= 1 && p.ring <= orbisko::kRings, "a text placed on a ring the wheel does not have");
    });
    refusedOrValue([&] { cli::parseWheel("--wheel", text); });
    refusedOrValue([&] { cli::parseReading("--reading", text); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    args.push_back(current);

    const orbisko::cli::Invocation in = orbisko::cli::parseCommandLine(args);
    FUZZ_CHECK(in.usageError.has_value() != bool(in.run), "a command line is neither refused nor runnable");
    if (in.usageError)
        FUZZ_CHECK(!in.usageError->empty(), "a usage error without a message");

    for (const std::string& a : args)
        parsers(a);
    return 0;
}
