#pragma once
// How orbisko-cli shows the progress of a transfer on stderr. On a terminal one line is redrawn in
// place: the status text and the percentage, padded with blanks to the width of the line it
// replaces (counted in characters: the Slovak texts are UTF-8). Elsewhere (a log, a pipe) a whole
// line is written at every quarter reached, so the log shows the transfer without carriage
// returns.
#include <cstdio>
#include <string>

namespace orbisko::cli {

class ProgressLine {
public:
    ProgressLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
    ~ProgressLine() { end(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The status text alone (a new phase of the transfer).
    void status(const std::string& text);
    // The status text with the progress, `percent` 0..100.
    void progress(const std::string& text, int percent);
    // Ends a redrawn line with a newline, if one is open; a new transfer starts its quarters anew.
    void end();

private:
    void redraw(const std::string& line);

    std::FILE* out_;
    bool terminal_;
    std::size_t width_ = 0; // characters of the line shown now, 0 when none is open
    int nextQuarter_ = 25;  // the next percentage a log line is written at
};

// Characters in UTF-8 text (every byte that does not continue a sequence counts).
std::size_t utf8Length(const std::string& text);

} // namespace orbisko::cli
