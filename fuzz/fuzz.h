#pragma once
// What every fuzz target shares. A target defines both entry points below; built with clang and
// -fsanitize=fuzzer it is a libFuzzer program, otherwise replay.cpp supplies a main that feeds it
// the files of its corpus (the CTest test fuzz_<target>).
//
// A target checks what must hold for every input, not only that nothing crashes: a broken rule
// is reported by FUZZ_CHECK, which aborts, so libFuzzer keeps the input as a crash and a replay
// fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#define FUZZ_CHECK(condition, message)                                                                                 \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: broken rule: %s\n  (%s)\n", __FILE__, __LINE__, std::string(message).c_str(), \
                         #condition);                                                                                  \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

// Takes an input apart front to back; past its end every read yields zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    std::size_t left() const { return std::size_t(end_ - p_); }
    std::uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
    std::uint8_t peek() const { return p_ == end_ ? 0 : *p_; }
    std::uint16_t u16()
    {
        const std::uint16_t hi = byte();
        return std::uint16_t(hi << 8 | byte());
    }
    // Up to n bytes as they stand.
    std::string take(std::size_t n)
    {
        n = n < left() ? n : left();
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }
    std::string rest() { return take(left()); }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

} // namespace fuzz
