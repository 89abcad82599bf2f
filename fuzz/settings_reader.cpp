// The settings reader on any text: it either takes the eleven values or refuses with a message
// that is short and safe to print on a terminal (it quotes the bad line). What it takes, written
// back and read again, gives the same values.
#include "fuzz.h"
#include "text_checks.h"

#include "settings.h"

#include <sstream>

namespace {

// The reader's conversions alone, as orbisko-cli uses them on option values.
void convertAlone(const std::string& text)
{
    try {
        const std::int32_t n = orbisko::parseSettingsInteger(text);
        FUZZ_CHECK(orbisko::parseSettingsInteger(std::to_string(n)) == n, "a number read back differs");
    } catch (const orbisko::SettingsError& e) {
        fuzz::checkMessage(e.what());
    }
    try {
        const bool b = orbisko::parseSettingsBoolean(text);
        FUZZ_CHECK(orbisko::parseSettingsBoolean(b ? "TRUE" : "FALSE") == b, "a switch read back differs");
    } catch (const orbisko::SettingsError& e) {
        fuzz::checkMessage(e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    convertAlone(text.substr(0, text.find_first_of("\r\n")));

    std::istringstream in(text);
    orbisko::SettingsValues values;
    try {
        orbisko::readSettings(in, values);
    } catch (const orbisko::SettingsError& e) {
        fuzz::checkMessage(e.what());
        return 0;
    }

    std::ostringstream written;
    orbisko::writeSettings(written, values);
    std::istringstream again(written.str());
    orbisko::SettingsValues reread;
    try {
        orbisko::readSettings(again, reread);
    } catch (const orbisko::SettingsError& e) {
        FUZZ_CHECK(false, std::string("the reader refuses what the writer wrote: ") + e.what());
    }
    FUZZ_CHECK(values == reread, "values written and read back differ");
    std::ostringstream rewritten;
    orbisko::writeSettings(rewritten, reread);
    FUZZ_CHECK(rewritten.str() == written.str(), "the same values are written differently");
    return 0;
}
