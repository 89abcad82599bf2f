// orbisko-cli: the headless companion of Orbisko. `orbisko-cli COMMAND ARGUMENTS...`; each
// command lives in its own file (commands.h). Exit 0 success, 1 failure, 2 usage error.
#include "commands.h"

#include <QCoreApplication>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#ifndef ORBISKO_VERSION
#define ORBISKO_VERSION "1.0.0"
#endif

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

constexpr Command kCommands[] = {
    {"convert", cmdConvert}, {"draw", cmdDraw}, {"write", cmdWrite}, {"read", cmdRead}, {"format", cmdFormat},
    {"ports", cmdPorts},
};

const char* const kUsage =
    "usage: orbisko-cli COMMAND [ARGUMENTS]\n"
    "The headless companion of Orbisko, the tool for the rotating LED display of a bicycle wheel.\n"
    "commands:\n"
    "  convert PICTURE -o IMAGE.bin [...]   turn a picture into the display's 2048-byte memory image\n"
    "  draw IMAGE.bin --preview WHEEL.png   draw a memory image as the wheel\n"
    "  write IMAGE.bin --port NAME          send a memory image to the display\n"
    "  read --port NAME -o IMAGE.bin        read the display's memory image\n"
    "  format --port NAME                   erase the display's memory\n"
    "  ports                                list the serial ports of this system\n"
    "`orbisko-cli COMMAND --help` lists the options of a command; `orbisko-cli --version` the version.\n";

} // namespace

int main(int argc, char** argv)
{
    // Picture decoders and serial ports want an application object; no display is needed.
    QCoreApplication app(argc, argv);

    if (argc < 2) {
        std::cerr << "orbisko-cli: no command given\n" << kUsage;
        return 2;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (first == "--version") {
        std::cout << "orbisko-cli " ORBISKO_VERSION "\n";
        return 0;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : kCommands)
        if (first == c.name)
            return c.run(args);
    std::cerr << "orbisko-cli: unknown command " << first << '\n' << kUsage;
    return 2;
}
