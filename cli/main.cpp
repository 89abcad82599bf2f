// orbisko-cli: the headless companion of Orbisko. `orbisko-cli COMMAND ARGUMENTS...`; each
// command lives in its own file (commands.h), the command line as a whole in commandline.h.
// Exit 0 success, 1 failure, 2 usage error.
#include "commandline.h"

#include <QCoreApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Picture decoders and serial ports want an application object; no display is needed.
    QCoreApplication app(argc, argv);
    return orbisko::cli::runCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
