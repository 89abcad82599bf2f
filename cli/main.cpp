// orbisko-cli: the headless companion of Orbisko. `orbisko-cli COMMAND ARGUMENTS...`; each
// command lives in its own file (commands.h), the command line as a whole in commandline.h.
// Exit 0 success, 1 failure, 2 usage error.
#include "commandline.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Picture decoders and serial ports want an application object; no display is needed. A
    // command that draws with the system's fonts gets a GUI application on the offscreen
    // platform, which needs no display either.
    const orbisko::cli::Invocation in = orbisko::cli::parseCommandLine(args);
    std::unique_ptr<QCoreApplication> app;
    if (in.command && in.command->drawsWithFonts && in.run) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return orbisko::cli::runCommandLine(args);
}
