// orbisko-cli format: see transfer.h.
#include "commands.h"
#include "transfer.h"

namespace orbisko::cli {

const Command kFormatCommand{
    "format",
    "--port NAME",
    "erase the display's memory",
    [] { return transferUsage(Transfer::Format); },
    [](const std::vector<std::string>& args) { return prepareTransfer(Transfer::Format, args); },
};

} // namespace orbisko::cli
