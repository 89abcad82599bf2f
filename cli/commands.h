#pragma once
// The commands of orbisko-cli, one file each. A command reads the arguments that follow its name
// on the command line (for `orbisko-cli write image.bin --port /dev/ttyUSB0` that is
// {"image.bin", "--port", "/dev/ttyUSB0"}) into a run; the run returns the exit code: 0 success,
// 1 failure (it throws; message on stderr, no partial output file), 2 usage error (UsageError).
#include <functional>
#include <string>
#include <vector>

namespace orbisko::cli {

struct Command {
    const char* name;
    const char* arguments; // its main arguments, for the program's help ("IMAGE.bin --port NAME")
    const char* summary;   // what it does, one line of the program's help
    // Its whole help: one "usage: orbisko-cli NAME ..." block (continued on indented lines), a
    // sentence, then its options, two blanks in, one a line.
    std::string (*usage)();
    // Reads the arguments into the run. A plain function of them: nothing is opened, read or
    // written before the run is called. Throws UsageError.
    std::function<int()> (*prepare)(const std::vector<std::string>& args);
    // Whether its run draws with the system's fonts, which only a GUI application knows: main
    // makes one (on the offscreen platform) for such a command alone, so no other command needs a
    // display.
    bool drawsWithFonts = false;
};

extern const Command kConvertCommand; // cmd_convert.cpp
extern const Command kDrawCommand;    // cmd_draw.cpp
extern const Command kWriteCommand;   // cmd_write.cpp
extern const Command kReadCommand;    // cmd_read.cpp
extern const Command kFormatCommand;  // cmd_format.cpp
extern const Command kVerifyCommand;  // cmd_verify.cpp
extern const Command kPortsCommand;   // cmd_ports.cpp
extern const Command kRideCommand;    // cmd_ride.cpp
extern const Command kTextCommand;    // cmd_text.cpp

} // namespace orbisko::cli
