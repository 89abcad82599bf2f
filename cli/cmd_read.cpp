// orbisko-cli read: see transfer.h.
#include "commands.h"
#include "transfer.h"

namespace orbisko::cli {

const Command kReadCommand{
    "read",
    "--port NAME -o IMAGE.bin",
    "read the display's memory image",
    [] { return transferUsage(Transfer::Read); },
    [](const std::vector<std::string>& args) { return prepareTransfer(Transfer::Read, args); },
};

} // namespace orbisko::cli
