#pragma once
// write, format and read of orbisko-cli: the transfer dialog's engine driven without a window.
// The port is set up, the frames and pauses go out, the request is answered and timed out
// exactly as in the dialog; the command only presses its buttons and waits for DSR.
#include <functional>
#include <string>
#include <vector>

namespace orbisko::cli {

enum class Transfer { Write, Format, Read, Verify };

// The command's help and its run (commands.h):
//   write IMAGE.bin --port NAME [--verify] [--wait S]
//   format --port NAME [--wait S]
//   read --port NAME -o IMAGE.bin [--wait S]
//   verify IMAGE.bin --port NAME [--wait S]
std::string transferUsage(Transfer kind);
std::function<int()> prepareTransfer(Transfer kind, const std::vector<std::string>& args);

} // namespace orbisko::cli
