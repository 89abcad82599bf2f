#include "rfc2217codec.h"

#include <algorithm>
#include <cstring>

namespace orbisko {

using namespace telnet;

namespace {

bool weTake(std::uint8_t option) { return option == BINARY || option == SGA || option == COM_PORT_OPTION; }

} // namespace

void Rfc2217Codec::reset()
{
    parse_ = Parse::Data;
    verb_ = 0;
    sub_.clear();
    replies_.clear();
    us_.fill(Side::No);
    him_.fill(Side::No);
    for (auto& a : answers_)
        a.reset();
    modemStates_ = 0;
    error_.clear();
}

Rfc2217Codec::Bytes Rfc2217Codec::start()
{
    us_[COM_PORT_OPTION] = Side::WantYes;
    us_[BINARY] = Side::WantYes;
    him_[BINARY] = Side::WantYes;
    return {IAC, WILL, COM_PORT_OPTION, IAC, WILL, BINARY, IAC, DO, BINARY};
}

bool Rfc2217Codec::settled() const
{
    return us_[COM_PORT_OPTION] != Side::WantYes && us_[BINARY] != Side::WantYes && him_[BINARY] != Side::WantYes;
}

bool Rfc2217Codec::comPortAgreed() const
{
    return us_[COM_PORT_OPTION] == Side::Yes || him_[COM_PORT_OPTION] == Side::Yes;
}

bool Rfc2217Codec::binaryAgreed() const { return us_[BINARY] == Side::Yes && him_[BINARY] == Side::Yes; }

Rfc2217Codec::Bytes Rfc2217Codec::takeReplies()
{
    Bytes out;
    out.swap(replies_);
    return out;
}

Rfc2217Codec::Bytes Rfc2217Codec::escape(const std::uint8_t* data, std::size_t n)
{
    Bytes out;
    out.reserve(n + n / 8 + 1);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(data[i]);
        if (data[i] == IAC)
            out.push_back(IAC);
    }
    return out;
}

Rfc2217Codec::Bytes Rfc2217Codec::request(std::uint8_t command, const Bytes& value)
{
    Bytes out{IAC, SB, COM_PORT_OPTION, command};
    const Bytes v = escape(value.data(), value.size());
    out.insert(out.end(), v.begin(), v.end());
    out.push_back(IAC);
    out.push_back(SE);
    return out;
}

void Rfc2217Codec::fail(const std::string& why)
{
    if (error_.empty())
        error_ = why;
}

bool Rfc2217Codec::feed(const std::uint8_t* bytes, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && !failed()) {
        if (parse_ == Parse::Data) {
            // Plain data up to the next IAC goes out in one piece.
            const void* hit = std::memchr(bytes + i, IAC, n - i);
            const std::size_t end = hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes) : n;
            if (end > i && onData)
                onData(bytes + i, end - i);
            if (end < n)
                parse_ = Parse::Iac;
            i = end + 1;
            continue;
        }
        const std::uint8_t b = bytes[i++];
        switch (parse_) {
        case Parse::Data:
            break;
        case Parse::Iac:
            command(b);
            break;
        case Parse::Verb:
            parse_ = Parse::Data;
            option(verb_, b);
            break;
        case Parse::Sub:
            if (b == IAC) {
                parse_ = Parse::SubIac;
            } else if (sub_.size() >= kMaxSubnegotiation) {
                fail("the server sent a sub-negotiation longer than " + std::to_string(kMaxSubnegotiation) + " bytes");
            } else {
                sub_.push_back(b);
            }
            break;
        case Parse::SubIac:
            if (b == IAC) {
                if (sub_.size() >= kMaxSubnegotiation)
                    fail("the server sent a sub-negotiation longer than " + std::to_string(kMaxSubnegotiation) +
                         " bytes");
                sub_.push_back(IAC);
                parse_ = Parse::Sub;
            } else if (b == SE) {
                parse_ = Parse::Data;
                subnegotiation();
                sub_.clear();
            } else {
                // A sub-negotiation cut short by another command: drop it, take the command.
                sub_.clear();
                command(b);
            }
            break;
        }
    }
    if (replies_.size() > kMaxPendingReplies)
        fail("the server keeps changing Telnet options");
    return !failed();
}

void Rfc2217Codec::command(std::uint8_t b)
{
    if (b == IAC) { // a doubled 0xFF is one data byte
        parse_ = Parse::Data;
        if (onData)
            onData(&b, 1);
    } else if (b >= WILL && b <= DONT) {
        verb_ = b;
        parse_ = Parse::Verb;
    } else if (b == SB) {
        sub_.clear();
        parse_ = Parse::Sub;
    } else {
        parse_ = Parse::Data; // NOP, GA, a stray SE and the like
    }
}

void Rfc2217Codec::reply(std::uint8_t verb, std::uint8_t option)
{
    replies_.insert(replies_.end(), {IAC, verb, option});
}

void Rfc2217Codec::option(std::uint8_t verb, std::uint8_t option)
{
    Side& mine = us_[option];
    Side& his = him_[option];
    switch (verb) {
    case DO: // the server asks us to perform `option`
        if (!weTake(option)) {
            reply(WONT, option);
        } else if (mine == Side::No) {
            reply(WILL, option);
            mine = Side::Yes;
        } else {
            mine = Side::Yes; // the answer to our WILL
        }
        break;
    case DONT:
        if (mine == Side::Yes)
            reply(WONT, option);
        mine = Side::No; // also: our WILL refused
        break;
    case WILL: // the server offers to perform `option`
        if (!weTake(option)) {
            reply(DONT, option);
        } else if (his == Side::No) {
            reply(DO, option);
            his = Side::Yes;
        } else {
            his = Side::Yes;
        }
        break;
    case WONT:
        if (his == Side::Yes)
            reply(DONT, option);
        his = Side::No;
        break;
    default:
        break;
    }
}

void Rfc2217Codec::subnegotiation()
{
    if (sub_.size() < 2 || sub_[0] != COM_PORT_OPTION)
        return;
    const std::uint8_t command = sub_[1];
    if (command < rfc2217::kServerOffset)
        return; // the server's own requests (signature and the like) are not answered
    Bytes value(sub_.begin() + 2, sub_.end());
    if (command == rfc2217::NOTIFY_MODEMSTATE + rfc2217::kServerOffset) {
        if (value.empty())
            return;
        ++modemStates_;
        if (onModemState)
            onModemState(value[0]);
        return;
    }
    answers_[command - rfc2217::kServerOffset] = std::move(value);
}

} // namespace orbisko
