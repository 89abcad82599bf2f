// orbisko-cli write: see transfer.h.
#include "commands.h"
#include "transfer.h"

namespace orbisko::cli {

const Command kWriteCommand{
    "write",
    "IMAGE.bin --port NAME",
    "send a memory image to the display",
    [] { return transferUsage(Transfer::Write); },
    [](const std::vector<std::string>& args) { return prepareTransfer(Transfer::Write, args); },
};

} // namespace orbisko::cli
