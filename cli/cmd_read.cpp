// orbisko-cli read: see transfer.h.
#include "commands.h"
#include "transfer.h"

int cmdRead(const std::vector<std::string>& args)
{
    return orbisko::cli::runTransferCommand(orbisko::cli::Transfer::Read, args);
}
