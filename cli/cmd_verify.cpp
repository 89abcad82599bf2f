// orbisko-cli verify: see transfer.h.
#include "commands.h"
#include "transfer.h"

namespace orbisko::cli {

const Command kVerifyCommand{
    "verify",
    "IMAGE.bin --port NAME",
    "compare the display's memory with a memory image",
    [] { return transferUsage(Transfer::Verify); },
    [](const std::vector<std::string>& args) { return prepareTransfer(Transfer::Verify, args); },
};

} // namespace orbisko::cli
