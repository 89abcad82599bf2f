#include "progress.h"

namespace orbisko::cli {

std::size_t utf8Length(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

void ProgressLine::redraw(const std::string& line)
{
    const std::size_t length = utf8Length(line);
    const std::string padding(width_ > length ? width_ - length : 0, ' ');
    std::fprintf(out_, "\r%s%s", line.c_str(), padding.c_str());
    std::fflush(out_);
    width_ = length;
}

void ProgressLine::status(const std::string& text)
{
    if (terminal_)
        redraw(text);
}

void ProgressLine::progress(const std::string& text, int percent)
{
    if (terminal_) {
        redraw(text + " " + std::to_string(percent) + " %");
        return;
    }
    if (percent < nextQuarter_)
        return;
    while (nextQuarter_ <= percent)
        nextQuarter_ += 25;
    std::fprintf(out_, "%s %d %%\n", text.c_str(), (nextQuarter_ - 25));
    std::fflush(out_);
}

void ProgressLine::end()
{
    if (terminal_ && width_ > 0) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    width_ = 0;
    nextQuarter_ = 25;
}

} // namespace orbisko::cli
