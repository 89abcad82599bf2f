// The Telnet / RFC 2217 codec byte for byte: what it answers, what it passes on as data, and that
// a stream cut anywhere gives the same result as the stream in one piece.
#include "linepacer.h"
#include "rfc2217codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orbisko;
using namespace orbisko::telnet;
using Bytes = Rfc2217Codec::Bytes;

namespace {

constexpr std::uint8_t ECHO = 1, TTYPE = 24, NAWS = 31, NOP = 241;
constexpr std::uint8_t kAnswerBaud = rfc2217::SET_BAUDRATE + rfc2217::kServerOffset;
constexpr std::uint8_t kModemNotice = rfc2217::NOTIFY_MODEMSTATE + rfc2217::kServerOffset;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A codec with everything it hands out collected.
struct Client {
    Rfc2217Codec codec;
    Bytes data;
    Bytes modemStates;

    Client()
    {
        codec.onData = [this](const std::uint8_t* d, std::size_t n) { data.insert(data.end(), d, d + n); };
        codec.onModemState = [this](std::uint8_t s) { modemStates.push_back(s); };
    }
    bool feed(const Bytes& b) { return codec.feed(b.data(), b.size()); }
    Bytes replies() { return codec.takeReplies(); }
};

// ---- Option negotiation ----------------------------------------------------------------------

TEST(Rfc2217Codec, StartOffersComPortAndBinaryAndSettlesOnTheAnswers)
{
    Client c;
    EXPECT_EQ(c.codec.start(), (Bytes{IAC, WILL, COM_PORT_OPTION, IAC, WILL, BINARY, IAC, DO, BINARY}));
    EXPECT_FALSE(c.codec.settled());
    c.feed({IAC, DO, COM_PORT_OPTION, IAC, DO, BINARY});
    EXPECT_FALSE(c.codec.settled()); // the server's side of BINARY is still open
    c.feed({IAC, WILL, BINARY});
    EXPECT_TRUE(c.codec.settled());
    EXPECT_TRUE(c.codec.comPortAgreed());
    EXPECT_TRUE(c.codec.binaryAgreed());
    EXPECT_EQ(c.replies(), Bytes{}); // answers to our own requests are not answered again
}

TEST(Rfc2217Codec, ARefusalSettlesWithoutAgreement)
{
    Client c;
    c.codec.start();
    c.feed({IAC, DONT, COM_PORT_OPTION, IAC, DO, BINARY, IAC, WONT, BINARY});
    EXPECT_TRUE(c.codec.settled());
    EXPECT_FALSE(c.codec.comPortAgreed());
    EXPECT_FALSE(c.codec.binaryAgreed());
    EXPECT_EQ(c.replies(), Bytes{});
}

TEST(Rfc2217Codec, AServerOfferingComPortItselfIsTaken)
{
    Client c;
    c.codec.start();
    c.feed({IAC, WONT, COM_PORT_OPTION}); // no answer to ours yet, nothing on: nothing to say
    c.feed({IAC, WILL, COM_PORT_OPTION, IAC, DONT, COM_PORT_OPTION});
    EXPECT_TRUE(c.codec.comPortAgreed());
    EXPECT_EQ(c.replies(), (Bytes{IAC, DO, COM_PORT_OPTION}));
}

struct OptionCase {
    const char* name;
    Bytes from;    // what the server sends, on a fresh connection
    Bytes replies; // exactly what the client answers
};

class Rfc2217CodecOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Rfc2217CodecOptions, AnswersExactly)
{
    Client c;
    EXPECT_TRUE(c.feed(GetParam().from));
    EXPECT_EQ(c.replies(), GetParam().replies);
    EXPECT_EQ(c.data, Bytes{});
    EXPECT_FALSE(c.codec.comPortAgreed());
}

INSTANTIATE_TEST_SUITE_P(
    , Rfc2217CodecOptions,
    ::testing::Values(
        // Options the client never offered are refused, whichever side would perform them.
        OptionCase{"will_echo_refused", {IAC, WILL, ECHO}, {IAC, DONT, ECHO}},
        OptionCase{"do_terminal_type_refused", {IAC, DO, TTYPE}, {IAC, WONT, TTYPE}},
        OptionCase{"do_window_size_refused", {IAC, DO, NAWS}, {IAC, WONT, NAWS}},
        OptionCase{"will_unknown_refused", {IAC, WILL, 200}, {IAC, DONT, 200}},
        // Switching off what is off needs no answer.
        OptionCase{"wont_echo_ignored", {IAC, WONT, ECHO}, {}},
        OptionCase{"dont_binary_ignored", {IAC, DONT, BINARY}, {}},
        // What the client takes, it agrees to once, and lets go once.
        OptionCase{"will_sga_taken", {IAC, WILL, SGA}, {IAC, DO, SGA}},
        OptionCase{"do_sga_taken", {IAC, DO, SGA}, {IAC, WILL, SGA}},
        OptionCase{"will_sga_twice", {IAC, WILL, SGA, IAC, WILL, SGA}, {IAC, DO, SGA}},
        OptionCase{"do_then_dont_binary", {IAC, DO, BINARY, IAC, DONT, BINARY}, {IAC, WILL, BINARY, IAC, WONT, BINARY}},
        // Commands without options and a stray SE are passed over.
        OptionCase{"nop_ga_se", {IAC, NOP, IAC, 249, IAC, SE}, {}},
        // A sub-negotiation cut short by another command: the command still counts.
        OptionCase{"sub_cut_by_will", {IAC, SB, COM_PORT_OPTION, kAnswerBaud, 0, IAC, WILL, ECHO}, {IAC, DONT, ECHO}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rfc2217Codec, AServerFlippingOptionsWithoutEndBreaksTheStream)
{
    Client c;
    Bytes flood;
    for (int i = 0; i < 1000; ++i)
        flood = flood + Bytes{IAC, WILL, SGA, IAC, WONT, SGA};
    EXPECT_FALSE(c.feed(flood));
    EXPECT_NE(c.codec.error().find("options"), std::string::npos) << c.codec.error();
}

// ---- 0xFF in data and in values ---------------------------------------------------------------

TEST(Rfc2217Codec, DoublesIacInDataAndRequests)
{
    const Bytes data{0x00, 0xFF, 0x41, 0xFF, 0xFF, 0xF0};
    EXPECT_EQ(Rfc2217Codec::escape(data.data(), data.size()),
              (Bytes{0x00, 0xFF, 0xFF, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(Rfc2217Codec::request(rfc2217::SET_BAUDRATE, {0x00, 0x00, 0xFF, 0x25}),
              (Bytes{IAC, SB, COM_PORT_OPTION, rfc2217::SET_BAUDRATE, 0x00, 0x00, 0xFF, 0xFF, 0x25, IAC, SE}));
    EXPECT_EQ(Rfc2217Codec::request(rfc2217::NOTIFY_MODEMSTATE, {}),
              (Bytes{IAC, SB, COM_PORT_OPTION, rfc2217::NOTIFY_MODEMSTATE, IAC, SE}));
}

TEST(Rfc2217Codec, UndoublesIacInDataAndAnswers)
{
    Client c;
    c.feed({0x41, IAC, IAC, 0x42, IAC, IAC, IAC, IAC});
    c.feed({IAC, SB, COM_PORT_OPTION, kAnswerBaud, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x25, IAC, SE});
    EXPECT_EQ(c.data, (Bytes{0x41, 0xFF, 0x42, 0xFF, 0xFF}));
    ASSERT_TRUE(c.codec.answer(rfc2217::SET_BAUDRATE));
    EXPECT_EQ(*c.codec.answer(rfc2217::SET_BAUDRATE), (Bytes{0x00, 0xFF, 0xFF, 0x25}));
    EXPECT_EQ(c.replies(), Bytes{});
}

TEST(Rfc2217Codec, IacSplitAcrossReads)
{
    Client c;
    c.feed({0x41, IAC});
    EXPECT_EQ(c.data, Bytes{0x41}); // the IAC waits for its second byte
    c.feed({IAC});
    EXPECT_EQ(c.data, (Bytes{0x41, 0xFF}));
    c.feed({IAC});
    c.feed({WILL});
    c.feed({ECHO, 0x42});
    EXPECT_EQ(c.data, (Bytes{0x41, 0xFF, 0x42}));
    EXPECT_EQ(c.replies(), (Bytes{IAC, DONT, ECHO}));
}

// ---- Sub-negotiations ----------------------------------------------------------------------

TEST(Rfc2217Codec, ModemStatesAndAnswersAreKeptApart)
{
    Client c;
    c.feed({IAC, SB, COM_PORT_OPTION, kModemNotice, 0x20, IAC, SE});
    c.feed({IAC, SB, COM_PORT_OPTION, kModemNotice, IAC, SE}); // no value: not a state
    c.feed({IAC, SB, COM_PORT_OPTION, kModemNotice, 0x00, IAC, SE});
    c.feed({IAC, SB, COM_PORT_OPTION, rfc2217::SET_DATASIZE, 8, IAC, SE}); // the server's own request
    c.feed({IAC, SB, TTYPE, 0, IAC, SE});                                  // another option's
    EXPECT_EQ(c.modemStates, (Bytes{0x20, 0x00}));
    EXPECT_EQ(c.codec.modemStates(), 2u);
    EXPECT_FALSE(c.codec.answer(rfc2217::SET_DATASIZE));
    EXPECT_FALSE(c.codec.answer(rfc2217::NOTIFY_MODEMSTATE));

    c.feed({IAC, SB, COM_PORT_OPTION, rfc2217::SET_DATASIZE + rfc2217::kServerOffset, 8, IAC, SE});
    ASSERT_TRUE(c.codec.answer(rfc2217::SET_DATASIZE));
    EXPECT_EQ(*c.codec.answer(rfc2217::SET_DATASIZE), Bytes{8});
    c.codec.forgetAnswer(rfc2217::SET_DATASIZE);
    EXPECT_FALSE(c.codec.answer(rfc2217::SET_DATASIZE));
    EXPECT_EQ(c.data, Bytes{});
}

TEST(Rfc2217Codec, SubnegotiationsAreBounded)
{
    const std::size_t limit = Rfc2217Codec::kMaxSubnegotiation;
    // The longest allowed one (option and command count, a doubled 0xFF counts once) is taken.
    {
        Client c;
        Bytes content{COM_PORT_OPTION, kModemNotice, 0x20};
        content.resize(limit - 1, 0x00);
        content.push_back(0xFF);
        const Bytes longest =
            Bytes{IAC, SB} + Rfc2217Codec::escape(content.data(), content.size()) + Bytes{IAC, SE, 0x41};
        EXPECT_TRUE(c.feed(longest)) << c.codec.error();
        EXPECT_EQ(c.modemStates, Bytes{0x20});
        EXPECT_EQ(c.data, Bytes{0x41});
    }
    // One byte more, or no end at all: the stream is broken, fed in one piece or byte by byte,
    // and nothing after it is taken.
    for (const bool byteByByte : {false, true}) {
        Client c;
        Bytes endless{IAC, SB, COM_PORT_OPTION, kModemNotice};
        endless.resize(2 + limit + 1, 0x20);
        bool ok = true;
        if (byteByByte) {
            for (std::uint8_t b : endless)
                ok = c.feed({b}) && ok;
        } else {
            ok = c.feed(endless);
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(c.codec.error().find("longer than 256 bytes"), std::string::npos) << c.codec.error();
        EXPECT_FALSE(c.feed({IAC, SE, 0x41, IAC, WILL, ECHO}));
        EXPECT_EQ(c.data, Bytes{});
        EXPECT_EQ(c.modemStates, Bytes{});
        EXPECT_EQ(c.replies(), Bytes{});
    }
}

TEST(Rfc2217Codec, ResetStartsAFreshConnection)
{
    Client c;
    c.codec.start();
    c.feed({IAC, DO, COM_PORT_OPTION, IAC, SB, COM_PORT_OPTION, kAnswerBaud, 1, IAC, SE, IAC, SB});
    c.codec.reset();
    EXPECT_FALSE(c.codec.comPortAgreed());
    EXPECT_FALSE(c.codec.answer(rfc2217::SET_BAUDRATE));
    EXPECT_TRUE(c.feed({0x41})); // not inside the old sub-negotiation any more
    EXPECT_EQ(c.data, Bytes{0x41});
}

// ---- A stream cut anywhere -------------------------------------------------------------------

// One piece of a server's stream and what it must have produced once it is all in. Data pieces
// produce their bytes one by one; every other piece only when its last byte is in.
struct Piece {
    Bytes bytes;
    Bytes data; // serial data it carries (data pieces only)
    bool isData = false;
    int modemStates = 0;
    bool baudAnswer = false;
    Bytes replies;
};

std::vector<Piece> serverStream()
{
    return {
        {{IAC, DO, COM_PORT_OPTION}, {}, false, 0, false, {}},
        {{IAC, WILL, BINARY}, {}, false, 0, false, {}},
        {{IAC, DO, BINARY}, {}, false, 0, false, {}},
        {{IAC, WILL, ECHO}, {}, false, 0, false, {IAC, DONT, ECHO}},
        {{IAC, SB, COM_PORT_OPTION, kAnswerBaud, 0x00, 0x00, IAC, IAC, 0x80, IAC, SE}, {}, false, 0, true, {}},
        {{0x61, 0x62}, {0x61, 0x62}, true, 0, false, {}},
        {{IAC, IAC}, {0xFF}, false, 0, false, {}},
        {{IAC, SB, COM_PORT_OPTION, kModemNotice, 0x20, IAC, SE}, {}, false, 1, false, {}},
        {{IAC, NOP}, {}, false, 0, false, {}},
        {{0x00, 0x0D, 0x0A}, {0x00, 0x0D, 0x0A}, true, 0, false, {}},
        {{IAC, DO, TTYPE}, {}, false, 0, false, {IAC, WONT, TTYPE}},
        {{0xF0, 0xFA}, {0xF0, 0xFA}, true, 0, false, {}},
    };
}

struct Expected {
    Bytes data, replies;
    int modemStates = 0;
    bool baudAnswer = false;
    bool settled = false;
};

// What the first `k` bytes of the stream must have produced.
Expected expectedAfter(std::size_t k)
{
    Expected e;
    std::size_t at = 0;
    int answered = 0; // of the first three pieces, which answer start()
    int index = 0;
    for (const Piece& p : serverStream()) {
        const std::size_t end = at + p.bytes.size();
        if (p.isData) {
            const std::size_t in = k > at ? std::min(k, end) - at : 0;
            e.data.insert(e.data.end(), p.data.begin(), p.data.begin() + static_cast<std::ptrdiff_t>(in));
        } else if (k >= end) {
            e.data = e.data + p.data;
            e.replies = e.replies + p.replies;
            e.modemStates += p.modemStates;
            e.baudAnswer = e.baudAnswer || p.baudAnswer;
            answered += index < 3 ? 1 : 0;
        }
        at = end;
        ++index;
    }
    e.settled = answered == 3;
    return e;
}

Bytes wholeStream()
{
    Bytes all;
    for (const Piece& p : serverStream())
        all = all + p.bytes;
    return all;
}

void expectState(Client& c, const Expected& e, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_FALSE(c.codec.failed()) << c.codec.error();
    EXPECT_EQ(c.data, e.data);
    EXPECT_EQ(c.replies(), e.replies);
    EXPECT_EQ(static_cast<int>(c.codec.modemStates()), e.modemStates);
    EXPECT_EQ(c.codec.answer(rfc2217::SET_BAUDRATE).has_value(), e.baudAnswer);
    EXPECT_EQ(c.codec.settled(), e.settled);
}

TEST(Rfc2217Codec, EveryPrefixProducesOnlyWhatIsCompleteAndTheRestFollows)
{
    const Bytes all = wholeStream();
    for (std::size_t k = 0; k <= all.size(); ++k) {
        Client c;
        c.codec.start();
        c.feed(Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k)));
        expectState(c, expectedAfter(k), "prefix of " + std::to_string(k) + " bytes");
        // The rest completes it exactly as the whole stream would (replies already taken).
        const Expected whole = expectedAfter(all.size());
        Expected rest = whole;
        rest.replies = Bytes(whole.replies.begin() + static_cast<std::ptrdiff_t>(expectedAfter(k).replies.size()),
                             whole.replies.end());
        c.feed(Bytes(all.begin() + static_cast<std::ptrdiff_t>(k), all.end()));
        expectState(c, rest, "the rest after " + std::to_string(k) + " bytes");
    }
}

TEST(Rfc2217Codec, ByteByByteAndInChunksAsInOnePiece)
{
    const Bytes all = wholeStream();
    const Expected whole = expectedAfter(all.size());
    ASSERT_EQ(whole.data, (Bytes{0x61, 0x62, 0xFF, 0x00, 0x0D, 0x0A, 0xF0, 0xFA}));
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7}, all.size()}) {
        Client c;
        c.codec.start();
        for (std::size_t at = 0; at < all.size(); at += chunk)
            c.feed(Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                         all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + chunk))));
        expectState(c, whole, "chunks of " + std::to_string(chunk));
        EXPECT_TRUE(c.codec.comPortAgreed());
        EXPECT_TRUE(c.codec.binaryAgreed());
        EXPECT_EQ(*c.codec.answer(rfc2217::SET_BAUDRATE), (Bytes{0x00, 0x00, 0xFF, 0x80}));
        EXPECT_EQ(c.modemStates, Bytes{0x20});
    }
}

// ---- Pacing of the remote line ---------------------------------------------------------------

TEST(LinePacer, CharactersTakeTenBitTimesAndQueueBehindEachOther)
{
    using std::chrono::nanoseconds;
    LinePacer pacer(9600);
    const nanoseconds t0(1'000'000'000);
    // One character at 9600 baud: 10 / 9600 s.
    EXPECT_EQ(pacer.handOver(1, t0), t0 + nanoseconds(1'041'666));
    // Handed over while the line is busy: starts when it is free.
    EXPECT_EQ(pacer.handOver(3, t0 + nanoseconds(500'000)), t0 + nanoseconds(1'041'666 + 3'125'000));
    // After a pause the line is idle: starts at once.
    const nanoseconds later = t0 + nanoseconds(10'000'000);
    EXPECT_EQ(pacer.handOver(35, later), later + nanoseconds(36'458'333));
    pacer.reset();
    EXPECT_EQ(pacer.handOver(1, t0), t0 + nanoseconds(1'041'666));
}

} // namespace
