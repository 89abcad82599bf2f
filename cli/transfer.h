#pragma once
// write, format and read of orbisko-cli: the transfer dialog's engine driven without a window.
// The port is set up, the frames and pauses go out, the request is answered and timed out
// exactly as in the dialog; the command only presses its buttons and waits for DSR.
#include <optional>
#include <string>
#include <vector>

namespace orbisko::cli {

enum class Transfer { Write, Format, Read };

struct TransferArgs {
    std::string port;        // --port NAME
    double waitSeconds = 10; // --wait S: how long to wait for the display's DSR
    std::string image;       // write: the 2048-byte memory image to send
    std::string output;      // read: -o FILE
};

// Parses the arguments of one command. On a usage error returns nothing and sets `error`.
std::optional<TransferArgs> parseTransferArgs(Transfer kind, const std::vector<std::string>& args,
                                              std::string& error);

const char* transferUsage(Transfer kind);

// The whole command: parse, run, report. Returns the exit code (0, 1, 2).
int runTransferCommand(Transfer kind, const std::vector<std::string>& args);

} // namespace orbisko::cli
