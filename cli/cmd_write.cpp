// orbisko-cli write: see transfer.h.
#include "commands.h"
#include "transfer.h"

int cmdWrite(const std::vector<std::string>& args)
{
    return orbisko::cli::runTransferCommand(orbisko::cli::Transfer::Write, args);
}
