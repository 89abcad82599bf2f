// The transfer engine driven by any sequence of what its port, its timers and its user can do:
// DSR going up and down, bytes arriving in pieces of any size (announced or not, during pauses
// too), time passing, clicks on the buttons that are enabled, the port going away.
//
// Rules checked after every step:
//   - a read that the engine calls complete holds, in cells 1..2048, exactly the first 2048 bytes
//     that arrived after its last "y" request, and keeps them until the next request (bytes that
//     were waiting before the request, or that come after the 2048th, are never stored there);
//   - bytes that arrive when no request waits for them (before the first "y", in the direction
//     of a write) are not stored: the dialog of a write or format closes only by its button;
//   - a write sends its 64 frames byte for byte (header, then the 32 cells one by one), a format
//     its 256 frames of 0xFF; a read sends nothing but "y", a write or format never "y";
//   - a click that reaches the engine while it pauses (on a button greyed meanwhile) is dropped:
//     no second write after the first, no closing of the dialog at the end of a write;
//   - nothing but a failing port makes the engine throw.
//
// Input: the first byte chooses read, write or format; then one operation per byte (low four
// bits), some with one argument byte. An operation with the top bit set that comes when the
// engine pauses happens during that pause, the way the event loop delivers it while the engine
// waits.
#include "fuzz.h"

#include "devicedata.h"
#include "protocol.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace {

using orbisko::SerialError;

class Line; // the display's side and what the rules need to know

class Port : public orbisko::SerialPort {
public:
    explicit Port(Line& line) : line_(line) {}
    ~Port() override;
    void setListener(orbisko::SerialPortListener* l) override { listener_ = l; }
    void setPortName(const std::string& name) override { name_ = name; }
    std::string portName() const override { return name_; }
    void open() override;
    void close() override { lose(); }
    bool connected() const override { return open_; }
    void setRts(bool) override
    {
        if (!open_)
            throw SerialError("RTS on a closed port");
    }
    void write(const std::uint8_t* data, std::size_t n) override;
    std::size_t read(std::uint8_t* buffer, std::size_t max) override
    {
        const std::size_t n = std::min(max, rx_.size());
        std::copy_n(rx_.begin(), n, buffer);
        rx_.erase(rx_.begin(), rx_.begin() + std::ptrdiff_t(n));
        return n;
    }
    void lose();

    orbisko::SerialPortListener* listener_ = nullptr;
    std::deque<std::uint8_t> rx_;
    bool open_ = false;

private:
    Line& line_;
    std::string name_;
};

class Line {
public:
    bool dsr = false;
    Port* port = nullptr;
    bool readMode = true;
    bool formatMode = false;
    orbisko::DeviceData* data = nullptr;

    // Since the last "y": the first 2048 bytes that arrived, in order, and how many arrived.
    std::vector<std::uint8_t> sinceRequest;
    std::size_t arrivedSinceRequest = 0;
    bool requested = false;
    int requests = 0;
    // What a write or format has sent since it started, checked as it goes.
    std::size_t sentInTransmission = 0;
    bool transmitting = false;

    std::uint32_t sequence = 0; // makes every arriving byte different from its neighbours

    // A port reports DSR when it changes, never the same level twice.
    void setDsr(bool level)
    {
        if (dsr == level)
            return;
        dsr = level;
        if (port && port->listener_)
            port->listener_->dsrChanged(level);
    }
    void arrive(std::size_t count, bool announce)
    {
        if (!port || !port->open_)
            return;
        for (std::size_t i = 0; i < count; ++i) {
            sequence = sequence * 1103515245u + 12345u;
            const auto b = std::uint8_t(sequence >> 16);
            port->rx_.push_back(b);
            if (requested && arrivedSinceRequest++ < std::size_t(orbisko::kImageBytes))
                sinceRequest.push_back(b);
        }
        if (announce)
            this->announce();
    }
    // As the port bindings do: one notification for what is waiting, and another one as long
    // as the engine takes a piece and leaves the rest (a notification that waits in the engine's
    // queue takes nothing yet).
    void announce()
    {
        while (port && port->open_ && port->listener_ && !port->rx_.empty()) {
            const std::size_t before = port->rx_.size();
            port->listener_->rxChar(before);
            if (!port || port->rx_.empty() || port->rx_.size() >= before)
                break;
        }
    }

    // The byte a write or format must send at position `at` of its transmission.
    std::uint8_t expectedSent(std::size_t at) const
    {
        const std::size_t frame = at / 35, inFrame = at % 35;
        const std::size_t address = frame * 32;
        if (inFrame == 0)
            return 0x78;
        if (inFrame == 1)
            return std::uint8_t(address >> 8);
        if (inFrame == 2)
            return std::uint8_t(address & 0xFF);
        return formatMode ? 0xFF : data->bajty[address + inFrame - 3];
    }
    void sent(const std::uint8_t* bytes, std::size_t n)
    {
        if (readMode) {
            FUZZ_CHECK(n == 1 && bytes[0] == orbisko::kReadRequest, "a read sends something but \"y\"");
            requested = true;
            ++requests;
            sinceRequest.clear();
            arrivedSinceRequest = 0;
            data->citanieHotove = false; // as the main window does before it asks
            return;
        }
        FUZZ_CHECK(transmitting, "a write or format sends outside a transmission");
        const std::size_t frames = formatMode ? 256 : 64;
        const std::size_t at = sentInTransmission % 35;
        FUZZ_CHECK(at == 0 ? n == 3 : n == 1, "a frame is not sent as its header and then byte by byte");
        for (std::size_t i = 0; i < n; ++i) {
            FUZZ_CHECK(sentInTransmission < frames * 35, "a transmission sends more than its frames");
            FUZZ_CHECK(bytes[i] == expectedSent(sentInTransmission),
                       "byte " + std::to_string(sentInTransmission) + " of a transmission is wrong");
            ++sentInTransmission;
        }
    }
};

Port::~Port()
{
    if (line_.port == this)
        line_.port = nullptr;
}

void Port::open()
{
    if (open_ || line_.port)
        throw SerialError("busy");
    open_ = true;
    line_.port = this;
    if (listener_)
        listener_->afterOpen();
    if (listener_)
        listener_->dsrChanged(line_.dsr);
}

void Port::write(const std::uint8_t* data, std::size_t n)
{
    if (!open_)
        throw SerialError("write on a closed port");
    line_.sent(data, n);
}

void Port::lose()
{
    if (!open_)
        return;
    if (listener_)
        listener_->dsrChanged(false);
    open_ = false;
    rx_.clear();
    if (line_.port == this)
        line_.port = nullptr;
    if (listener_)
        listener_->afterClose();
}

class Timer;

class Clock : public orbisko::Clock {
public:
    void sleepMs(int ms) override;
    std::int64_t nowMs() const override { return now; }
    void advance(std::int64_t ms);
    std::int64_t now = 0;
    std::vector<Timer*> timers;
    std::function<void()> duringPause;
};

class Timer : public orbisko::OneShotTimer {
public:
    explicit Timer(Clock& clock) : clock_(clock) { clock_.timers.push_back(this); }
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    void start() override
    {
        if (active_)
            return;
        active_ = true;
        deadline = clock_.now + interval_;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void fire()
    {
        active_ = false;
        if (onTimeout)
            onTimeout();
    }
    std::int64_t deadline = 0;

private:
    Clock& clock_;
    int interval_ = 0;
    bool active_ = false;
};

void Clock::advance(std::int64_t ms)
{
    const std::int64_t until = now + ms;
    for (;;) {
        Timer* next = nullptr;
        for (Timer* t : timers)
            if (t->isActive() && t->deadline <= until && (!next || t->deadline < next->deadline))
                next = t;
        if (!next)
            break;
        now = std::max(now, next->deadline);
        next->fire();
    }
    now = until;
}

void Clock::sleepMs(int ms)
{
    if (duringPause)
        duringPause();
    advance(ms);
}

class View : public orbisko::TransferView {
public:
    std::string portText() const override { return "/dev/ttyFUZZ"; }
    void changed(orbisko::Control, const orbisko::TransferState&) override {}
    void showMessage(const std::string&) override {}
    void closeDialog() override
    {
        FUZZ_CHECK(!inTransmissionClick, "a click made during a write or format closes the dialog after it");
        FUZZ_CHECK(readMode || inCloseClick, "the dialog of a write or format closes by itself");
    }
    bool readMode = true;
    bool inTransmissionClick = false; // the action button's handler runs
    bool inCloseClick = false;        // the close button's handler runs
    void reportError(std::exception_ptr error) override
    {
        try {
            std::rethrow_exception(error);
        } catch (const SerialError&) {
            // a port that failed under the engine's feet: the dialog shows it, nothing more
        }
    }
};

struct Run {
    Line line;
    orbisko::DeviceData data;
    Clock clock;
    Timer precitane{clock};
    Timer chyba{clock};
    View view;
    std::unique_ptr<orbisko::TransferEngine> engine;
    bool completed = false; // the engine called the read complete since the last request
    int requestsSeen = 0;
    bool hotoveSeen = false;

    void check()
    {
        if (!line.readMode)
            return;
        if (line.requests != requestsSeen) {
            requestsSeen = line.requests;
            completed = false;
        }
        // Complete: waiting for its completion step, or just through it (not timed out).
        const auto phase = engine->phase();
        if (phase == orbisko::TransferPhase::ReadComplete ||
            (data.citanieHotove && !hotoveSeen && phase != orbisko::TransferPhase::TimedOut))
            completed = true;
        hotoveSeen = data.citanieHotove;
        if (!completed)
            return;
        FUZZ_CHECK(line.arrivedSinceRequest >= std::size_t(orbisko::kImageBytes),
                   "a read completed with " + std::to_string(line.arrivedSinceRequest) +
                       " bytes received after its request");
        const auto first = std::mismatch(line.sinceRequest.begin(), line.sinceRequest.begin() + orbisko::kImageBytes,
                                         data.precitaneBajty.begin());
        FUZZ_CHECK(first.first == line.sinceRequest.begin() + orbisko::kImageBytes,
                   "cell " + std::to_string(first.first - line.sinceRequest.begin() + 1) +
                       " of a completed read is not the byte that arrived there after the request");
    }
};

// One operation; its argument, if it has one, is the next byte. `nested`: it comes while the
// engine pauses, where a click may hit a button that the engine has just greyed (the click was
// on its way): the engine must drop it.
void step(Run& r, fuzz::Input& in, std::uint8_t op, bool nested)
{
    auto& e = *r.engine;
    const auto& s = e.state();
    switch (op & 0x0F) {
    case 0:
        r.line.setDsr(true);
        break;
    case 1:
        r.line.setDsr(false);
        break;
    case 2:
        r.line.arrive(1 + in.byte(), true);
        break; // a small piece
    case 3:
        r.line.arrive(128 * (1 + in.byte() % 32), true);
        break; // up to 4096 bytes at once
    case 4:
        r.line.arrive(1 + in.byte(), false);
        break; // not announced yet
    case 5:
        r.line.announce();
        break;
    case 6:
        r.clock.advance(std::int64_t(in.byte()) * 25);
        break; // up to 6.4 s
    case 7:
        r.clock.advance(in.byte());
        break; // up to 255 ms
    case 8:
        if (s.connectEnabled || nested)
            e.Button_connectClick();
        break;
    case 9:
        if (nested) {
            e.Button_zavriClick();
        } else if (s.zavriEnabled) {
            r.view.inCloseClick = true;
            e.Button_zavriClick();
            r.view.inCloseClick = false;
        }
        break;
    case 10:
        if (nested) {
            e.Button_nahrajClick();
        } else if (s.nahrajEnabled) {
            r.line.transmitting = true;
            r.line.sentInTransmission = 0;
            r.view.inTransmissionClick = true;
            e.Button_nahrajClick();
            r.view.inTransmissionClick = false;
            r.view.inCloseClick = false;
        }
        break;
    case 11:
        if (r.line.port)
            r.line.port->lose();
        break;
    case 12:
        e.FormShow();
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    Run r;
    const std::uint8_t mode = in.byte() % 4;
    r.data.rezimZapisu = mode >= 2;
    r.data.rezimFormatovania = mode == 3;
    for (std::size_t i = 0; i < r.data.bajty.size(); ++i)
        r.data.bajty[i] = std::uint8_t(i * 7 + 3);
    r.line.readMode = r.view.readMode = !r.data.rezimZapisu;
    r.line.formatMode = r.data.rezimFormatovania;
    r.line.data = &r.data;
    r.engine = std::make_unique<orbisko::TransferEngine>(
        r.data, [&](const std::string&) { return std::make_unique<Port>(r.line); }, r.clock, r.precitane, r.chyba,
        r.view);
    if (!r.line.readMode)
        r.engine->FormShow();
    else
        r.engine->setNahrajEnabled(false); // the main window's read command does this

    // What happens while the engine pauses: the operations marked for it, one after another.
    int depth = 0;
    r.clock.duringPause = [&] {
        if (depth > 0)
            return;
        ++depth;
        while ((in.peek() & 0x80) != 0) {
            const std::uint8_t op = in.byte();
            step(r, in, op, true);
        }
        --depth;
    };

    for (int n = 0; n < 4000 && !in.empty(); ++n) {
        const std::uint8_t op = in.byte();
        try {
            step(r, in, op, false);
        } catch (const SerialError&) {
            // a port that went away during a write: the engine reports it to its caller
        }
        r.view.inTransmissionClick = false;
        r.view.inCloseClick = false;
        if (r.line.transmitting && r.engine->phase() != orbisko::TransferPhase::Transmitting)
            r.line.transmitting = false;
        r.check();
    }
    return 0;
}
