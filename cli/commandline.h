#pragma once
// The command line of orbisko-cli as a whole: `orbisko-cli COMMAND ARGUMENTS...`,
// `orbisko-cli help [COMMAND]`, `orbisko-cli COMMAND --help`, `--help`, `-V`, `--version`.
#include "commands.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbisko::cli {

// What a command line asks for.
struct Invocation {
    const Command* command = nullptr;      // the command named, when one is
    std::optional<std::string> usageError; // what is wrong with the command line, if anything
    std::function<int()> run;              // otherwise: prints a help or the version, or runs the command
};

// Reads a command line (the arguments after the program's name). A plain function of its
// argument: for any list of strings it returns, never throws (but for lack of memory), and opens,
// reads and writes nothing; only `run` does.
Invocation parseCommandLine(const std::vector<std::string>& args);

// Reads the command line, runs it and reports: usage errors on stderr with the command's usage
// line (exit 2), a failed run's message on stderr (exit 1). "orbisko-cli NAME: " leads every
// message. Returns the exit code.
int runCommandLine(const std::vector<std::string>& args);

// The commands in the order the program's help lists them.
const std::vector<const Command*>& allCommands();

// The program's own help.
std::string programUsage();

} // namespace orbisko::cli
