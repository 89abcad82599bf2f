// orbisko-cli format: see transfer.h.
#include "commands.h"
#include "transfer.h"

int cmdFormat(const std::vector<std::string>& args)
{
    return orbisko::cli::runTransferCommand(orbisko::cli::Transfer::Format, args);
}
