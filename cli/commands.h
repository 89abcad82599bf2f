#pragma once
// The commands of orbisko-cli. Each takes the arguments that follow its name on the command line
// (for `orbisko-cli write image.bin --port /dev/ttyUSB0` that is {"image.bin", "--port",
// "/dev/ttyUSB0"}) and returns the process's exit code: 0 success, 1 failure (message on stderr,
// no partial output file), 2 usage error.
#include <string>
#include <vector>

// orbisko-cli write IMAGE.bin --port NAME [--wait S]
int cmdWrite(const std::vector<std::string>& args);
// orbisko-cli format --port NAME [--wait S]
int cmdFormat(const std::vector<std::string>& args);
// orbisko-cli read --port NAME -o IMAGE.bin [--wait S]
int cmdRead(const std::vector<std::string>& args);
// orbisko-cli convert PICTURE -o IMAGE.bin [--preview ...] [--two-colour ...] [options]
int cmdConvert(const std::vector<std::string>& args);
// orbisko-cli draw IMAGE.bin --preview WHEEL.png|.bmp [options]
int cmdDraw(const std::vector<std::string>& args);
// orbisko-cli ports
int cmdPorts(const std::vector<std::string>& args);
