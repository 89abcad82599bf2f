#include "commandline.h"

#include "arguments.h"

#include <iostream>

#ifndef ORBISKO_VERSION
#define ORBISKO_VERSION "1.0.0"
#endif

namespace orbisko::cli {

namespace {

const Command* findCommand(const std::string& name)
{
    for (const Command* c : allCommands())
        if (name == c->name)
            return c;
    return nullptr;
}

// The "usage:" line of a usage text and the indented lines that continue it.
std::string synopsisOf(const std::string& usage)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < usage.size()) {
        const auto eol = usage.find('\n', pos);
        const std::string line = usage.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (!(pos == 0 || (!line.empty() && line[0] == ' ')))
            break;
        out += line + '\n';
        if (eol == std::string::npos)
            break;
        pos = eol + 1;
    }
    return out;
}

std::function<int()> print(std::string text)
{
    return [text = std::move(text)] {
        std::cout << text << std::flush;
        return 0;
    };
}

} // namespace

const std::vector<const Command*>& allCommands()
{
    static const std::vector<const Command*> commands{&kConvertCommand, &kDrawCommand,   &kWriteCommand,
                                                      &kReadCommand,    &kFormatCommand, &kVerifyCommand,
                                                      &kPortsCommand,   &kRideCommand,   &kTextCommand};
    return commands;
}

std::string programUsage()
{
    std::string out = "usage: orbisko-cli COMMAND [ARGUMENTS]\n"
                      "The headless companion of Orbisko, the tool for the rotating LED display of a bicycle "
                      "wheel.\n"
                      "commands:\n";
    for (const Command* c : allCommands()) {
        std::string head = std::string("  ") + c->name + " " + c->arguments;
        head.resize(std::max<std::size_t>(head.size() + 1, 39), ' ');
        out += head + c->summary + "\n";
    }
    out += "options:\n"
           "  -h, --help            this help; `orbisko-cli help COMMAND` or `orbisko-cli COMMAND --help`\n"
           "                        describes a command\n"
           "  -V, --version         the version\n"
           "A file name - is standard input or output; an output picture on standard output names its\n"
           "format, png:- or bmp:-.\n";
    return out;
}

Invocation parseCommandLine(const std::vector<std::string>& args)
{
    Invocation in;
    try {
        if (args.empty())
            throw UsageError("no command given");
        const std::string& first = args[0];
        if (first == "--help" || first == "-h" || (first == "help" && args.size() == 1)) {
            in.run = print(programUsage());
        } else if (first == "help") {
            const Command* c = findCommand(args[1]);
            if (!c)
                throw UsageError("unknown command " + args[1]);
            if (args.size() > 2)
                throw UsageError("help takes one command, not \"" + args[2] + "\"");
            in.run = print(c->usage());
        } else if (first == "--version" || first == "-V") {
            if (args.size() > 1)
                throw UsageError("unexpected argument " + args[1]);
            in.run = print("orbisko-cli " ORBISKO_VERSION "\n");
        } else if (!first.empty() && first[0] == '-') {
            throw UsageError("unknown option " + first);
        } else {
            in.command = findCommand(first);
            if (!in.command)
                throw UsageError("unknown command " + first);
            const std::vector<std::string> rest(args.begin() + 1, args.end());
            in.run = asksForHelp(rest) ? print(in.command->usage()) : in.command->prepare(rest);
        }
    } catch (const UsageError& e) {
        in.usageError = e.what();
        in.run = nullptr;
    }
    return in;
}

int runCommandLine(const std::vector<std::string>& args)
{
    const Invocation in = parseCommandLine(args);
    const std::string lead = in.command ? std::string("orbisko-cli ") + in.command->name + ": " : "orbisko-cli: ";
    const auto usageError = [&](const std::string& what) {
        std::cerr << lead << what << '\n';
        if (in.command)
            std::cerr << synopsisOf(in.command->usage()) << "Try 'orbisko-cli " << in.command->name
                      << " --help' for the options.\n";
        else
            std::cerr << programUsage();
        return 2;
    };
    if (in.usageError)
        return usageError(*in.usageError);
    try {
        return in.run();
    } catch (const UsageError& e) {
        return usageError(e.what());
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << lead << e.what() << '\n';
        return 1;
    }
}

} // namespace orbisko::cli
