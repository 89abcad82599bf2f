// The Telnet / RFC 2217 codec of the network port on any stream from a server. Rules:
//   - the stream cut into pieces anywhere (between IAC and its command, inside a sub-negotiation,
//     between the two bytes of a doubled 0xFF) gives exactly what it gives in one piece: the same
//     serial data, modem states, answers, replies owed to the server, agreement and failure;
//   - serial data escaped for the server and read back by the codec is the same data;
//   - the codec never hands out more data than it was fed, and a failure's message is short and
//     printable.
//
// Input: the first byte says how many cuts follow (low four bits), each cut is one byte (a
// position relative to the stream's length); the rest is the server's stream.
#include "fuzz.h"
#include "text_checks.h"

#include "rfc2217codec.h"

#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a codec made of one stream, with consecutive data pieces joined (how a stream is cut may
// cut its data differently, not change it).
struct Outcome {
    std::vector<std::pair<char, Bytes>> events; // 'D' data, 'M' modem state
    Bytes replies;
    bool failed = false;
    std::string error;
    bool settled = false, comPort = false, binary = false;
    std::size_t modemStates = 0;
    std::vector<std::pair<int, Bytes>> answers;
    std::size_t dataBytes = 0;

    bool operator==(const Outcome& o) const
    {
        return events == o.events && replies == o.replies && failed == o.failed && error == o.error &&
               settled == o.settled && comPort == o.comPort && binary == o.binary && modemStates == o.modemStates &&
               answers == o.answers;
    }
};

Outcome run(const Bytes& stream, const std::vector<std::size_t>& cuts)
{
    orbisko::Rfc2217Codec codec;
    Outcome out;
    codec.onData = [&](const std::uint8_t* d, std::size_t n) {
        out.dataBytes += n;
        if (n == 0)
            return;
        if (out.events.empty() || out.events.back().first != 'D')
            out.events.push_back({'D', {}});
        out.events.back().second.insert(out.events.back().second.end(), d, d + n);
    };
    codec.onModemState = [&](std::uint8_t state) { out.events.push_back({'M', {state}}); };
    codec.start();
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        cut = std::max(cut, at);
        codec.feed(stream.data() + at, cut - at);
        const Bytes r = codec.takeReplies();
        out.replies.insert(out.replies.end(), r.begin(), r.end());
        at = cut;
    }
    codec.feed(stream.data() + at, stream.size() - at);
    const Bytes r = codec.takeReplies();
    out.replies.insert(out.replies.end(), r.begin(), r.end());
    out.failed = codec.failed();
    out.error = codec.error();
    out.settled = codec.settled();
    out.comPort = codec.comPortAgreed();
    out.binary = codec.binaryAgreed();
    out.modemStates = codec.modemStates();
    for (int c = 0; c < 256; ++c)
        if (const auto& a = codec.answer(std::uint8_t(c)))
            out.answers.push_back({c, *a});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const int cutCount = in.byte() & 0x0F;
    std::vector<std::uint8_t> cutBytes;
    for (int i = 0; i < cutCount; ++i)
        cutBytes.push_back(in.byte());
    const std::string rest = in.rest();
    const Bytes stream(rest.begin(), rest.end());

    std::vector<std::size_t> cuts;
    for (std::uint8_t c : cutBytes)
        cuts.push_back(stream.empty() ? 0 : (std::size_t(c) * stream.size()) / 255);
    std::sort(cuts.begin(), cuts.end());

    const Outcome whole = run(stream, {});
    FUZZ_CHECK(whole.dataBytes <= stream.size(), "the codec hands out more data than it was fed");
    if (whole.failed)
        fuzz::checkMessage(whole.error);
    FUZZ_CHECK(run(stream, cuts) == whole, "the stream cut into pieces reads differently");
    if (stream.size() <= 512) {
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < stream.size(); ++i)
            everyByte.push_back(i);
        FUZZ_CHECK(run(stream, everyByte) == whole, "the stream fed byte by byte reads differently");
    }

    // Serial data on its way to the server and back.
    const Bytes escaped = orbisko::Rfc2217Codec::escape(stream.data(), stream.size());
    orbisko::Rfc2217Codec back;
    Bytes got;
    back.onData = [&](const std::uint8_t* d, std::size_t n) { got.insert(got.end(), d, d + n); };
    back.start();
    FUZZ_CHECK(back.feed(escaped.data(), escaped.size()), "escaped data breaks the stream");
    FUZZ_CHECK(got == stream, "escaped data reads back differently");
    return 0;
}
