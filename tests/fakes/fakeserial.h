#pragma once
// A simulated wheel display behind a fake serial port. The display holds DSR, keeps an 8 KiB
// EEPROM that takes "x" frames (0x78, address high, address low, 32 data bytes), and answers "y"
// with its first 2048 bytes, which the test hands over in chunks of its choosing (sendReply).
// Every write call is recorded with its own bytes, so write boundaries can be checked.
//
// FakeSerialPort objects come from FakeDisplay::factory(); at most one is open at a time and the
// display talks to that one. Notifications (dsrChanged, rxChar) are delivered at once, on the
// calling thread, as a binding would hand them to the UI thread.
#include "journal.h"
#include "serialport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fakes {

class FakeSerialPort;

class FakeDisplay {
public:
    FakeDisplay() { eeprom.fill(0x00); }

    // ---- what the test sets ----
    std::set<std::string> missingPorts; // names whose open fails
    bool rtsFails = false;              // setRts throws
    bool closeFails = false;            // close throws (the port stays open)
    long writeFailsAt = -1;             // the write call with this index (from 0) throws
    Journal* journal = nullptr;         // also gets every write and RTS change
    std::function<void()> onRequest;    // runs when a "y" has come in and its reply is queued

    // ---- what the test reads ----
    std::array<std::uint8_t, 8192> eeprom{};
    std::vector<std::vector<std::uint8_t>> writes; // every write call, in order
    std::vector<std::string> opened;               // names of successful opens
    int requests = 0;                              // "y" received
    int framesTaken = 0;                           // complete frames stored in the EEPROM
    std::vector<std::uint8_t> stray;               // bytes that were neither frame nor "y"
    bool rts = false;
    std::size_t pendingReply() const { return reply_.size(); }

    bool dsr() const { return dsr_; }
    FakeSerialPort* openPort() const { return open_; }

    // The display raises or drops DSR; an open port reports it at once.
    void setDsr(bool level);
    // The open port goes away by itself (a USB adapter pulled out, a network server gone): it
    // reports DSR low and afterClose from its own side, and every later call on it fails. The
    // display keeps its DSR level for the next port that opens.
    void losePort();
    // Characters from the display: queued in the open port and announced by one notification.
    void send(const std::vector<std::uint8_t>& bytes);
    // One more notification without new characters (the rest of an earlier burst still waits).
    void notifyRx();
    // Hands over up to `limit` bytes of the pending "y" reply, `chunk` bytes per notification.
    // Returns the number of notifications made.
    int sendReply(std::size_t chunk, std::size_t limit = SIZE_MAX);

    std::function<std::unique_ptr<orbisko::SerialPort>(const std::string&)> factory();

private:
    friend class FakeSerialPort;
    void take(const std::uint8_t* data, std::size_t n); // bytes that reached the display
    bool dsr_ = false;
    FakeSerialPort* open_ = nullptr;
    std::deque<std::uint8_t> reply_;
    std::vector<std::uint8_t> frame_; // partial frame being received
};

class FakeSerialPort : public orbisko::SerialPort {
public:
    explicit FakeSerialPort(FakeDisplay& display) : display_(display) {}
    ~FakeSerialPort() override
    {
        if (display_.open_ == this)
            display_.open_ = nullptr;
    }

    void setListener(orbisko::SerialPortListener* l) override { listener_ = l; }
    void setPortName(const std::string& name) override { name_ = name; }
    std::string portName() const override { return name_; }

    void open() override
    {
        if (connected_)
            throw orbisko::SerialError("already open");
        if (display_.missingPorts.count(name_))
            throw orbisko::SerialError(orbisko::PortErrorKind::NoSuchDevice, name_, "no such device");
        if (display_.open_)
            throw orbisko::SerialError(orbisko::PortErrorKind::Busy, name_, "in use by another port");
        connected_ = true;
        display_.open_ = this;
        display_.rts = false;
        display_.opened.push_back(name_);
        if (listener_)
            listener_->afterOpen();
        if (listener_)
            listener_->dsrChanged(display_.dsr_);
    }
    void close() override
    {
        if (!connected_)
            return;
        if (display_.closeFails)
            throw orbisko::SerialError("close failed");
        lose(); // from here a close tells the listener what a lost port does
    }
    bool connected() const override { return connected_; }

    void lose()
    {
        if (!connected_)
            return;
        if (listener_)
            listener_->dsrChanged(false);
        connected_ = false;
        rx_.clear();
        display_.open_ = nullptr;
        display_.rts = false;
        if (listener_)
            listener_->afterClose();
    }
    void setRts(bool level) override
    {
        if (!connected_ || display_.rtsFails)
            throw orbisko::SerialError("RTS failed");
        display_.rts = level;
        if (display_.journal)
            display_.journal->push_back(rtsEvent(level));
    }
    void write(const std::uint8_t* data, std::size_t n) override
    {
        if (!connected_)
            throw orbisko::SerialError("port not open");
        if (display_.writeFailsAt >= 0 && long(display_.writes.size()) == display_.writeFailsAt)
            throw orbisko::SerialError("write failed");
        display_.writes.emplace_back(data, data + n);
        if (display_.journal)
            display_.journal->push_back(writeEvent({data, data + n}));
        display_.take(data, n);
    }
    std::size_t read(std::uint8_t* buffer, std::size_t max) override
    {
        const std::size_t n = std::min(max, rx_.size());
        std::copy_n(rx_.begin(), n, buffer);
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    std::size_t waiting() const { return rx_.size(); }

private:
    friend class FakeDisplay;
    FakeDisplay& display_;
    orbisko::SerialPortListener* listener_ = nullptr;
    std::string name_;
    bool connected_ = false;
    std::deque<std::uint8_t> rx_;
};

inline void FakeDisplay::setDsr(bool level)
{
    dsr_ = level;
    if (open_ && open_->listener_)
        open_->listener_->dsrChanged(level);
}

inline void FakeDisplay::losePort()
{
    if (open_)
        open_->lose();
}

inline void FakeDisplay::send(const std::vector<std::uint8_t>& bytes)
{
    if (!open_)
        return;
    open_->rx_.insert(open_->rx_.end(), bytes.begin(), bytes.end());
    if (open_->listener_)
        open_->listener_->rxChar(bytes.size());
}

inline void FakeDisplay::notifyRx()
{
    if (open_ && open_->listener_)
        open_->listener_->rxChar(0);
}

inline int FakeDisplay::sendReply(std::size_t chunk, std::size_t limit)
{
    int notifications = 0;
    while (!reply_.empty() && limit > 0 && open_) {
        const std::size_t n = std::min({chunk, limit, reply_.size()});
        std::vector<std::uint8_t> piece(reply_.begin(), reply_.begin() + static_cast<std::ptrdiff_t>(n));
        reply_.erase(reply_.begin(), reply_.begin() + static_cast<std::ptrdiff_t>(n));
        limit -= n;
        send(piece);
        ++notifications;
    }
    return notifications;
}

inline std::function<std::unique_ptr<orbisko::SerialPort>(const std::string&)> FakeDisplay::factory()
{
    return [this](const std::string&) { return std::make_unique<FakeSerialPort>(*this); };
}

// The display's side: frames go into the EEPROM, "y" queues a fresh reply of 2048 bytes.
inline void FakeDisplay::take(const std::uint8_t* data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        if (frame_.empty()) {
            if (b == 0x78) {
                frame_.push_back(b);
            } else if (b == 0x79) {
                ++requests;
                reply_.assign(eeprom.begin(), eeprom.begin() + 2048);
                if (onRequest)
                    onRequest();
            } else {
                stray.push_back(b);
            }
            continue;
        }
        frame_.push_back(b);
        if (frame_.size() == 35) {
            const std::size_t address = (std::size_t(frame_[1]) << 8 | frame_[2]) % eeprom.size();
            for (std::size_t k = 0; k < 32; ++k)
                eeprom[(address + k) % eeprom.size()] = frame_[3 + k];
            ++framesTaken;
            frame_.clear();
        }
    }
}

} // namespace fakes
