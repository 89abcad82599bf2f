#pragma once
// What the user reads when a port cannot be switched on: one Slovak sentence per cause, the same
// in the transfer dialog's message box and on orbisko-cli's stderr.
#include <exception>
#include <string>

namespace orbisko {

// The message for a failed switching-on of `portName` (the text the user gave). A SerialError
// with a known kind names its cause; "… je obsadený iným programom alebo zariadením! …" is kept
// for a port another program holds. Any other error names the port and its own text.
std::string portOpenFailedMessage(const std::string& portName, const std::exception& error);

} // namespace orbisko
