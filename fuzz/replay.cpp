// The main of a fuzz target built without libFuzzer: runs the target once on every file named on
// the command line, or found (recursively) in a folder named there, in name order. Each file's
// name is printed before it runs, so a crash or a broken rule names the input that caused it.
#include "fuzz.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::recursive_directory_iterator(arg))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (fs::is_regular_file(arg)) {
            files.push_back(arg);
        } else {
            std::cerr << "replay: " << arg.string() << " is neither a file nor a folder\n";
            return 2;
        }
    }
    if (files.empty()) {
        std::cerr << "usage: " << (argc ? argv[0] : "replay") << " FILE|FOLDER...  (no input found)\n";
        return 2;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::cout << "replay: " << file.string() << std::endl;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "replay: cannot open " << file.string() << "\n";
            return 2;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::cout << "replay: " << files.size() << " inputs, all passed" << std::endl;
    return 0;
}
