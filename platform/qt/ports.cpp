#include "ports.h"

#include "localserialport.h"
#include "rfc2217port.h"

#include <QSerialPortInfo>

#include <cctype>

namespace orbisko {

void LineEvents::received()
{
    if (!queue_.empty() && queue_.back().kind == Kind::Rx)
        return; // the pending notification covers these characters too
    push({Kind::Rx, false});
}

void LineEvents::push(Event e)
{
    queue_.push_back(e);
    if (posted_)
        return;
    posted_ = true;
    QMetaObject::invokeMethod(this, [this] { deliverOne(); }, Qt::QueuedConnection);
}

void LineEvents::deliverOne()
{
    posted_ = false;
    if (queue_.empty())
        return;
    const Event e = queue_.front();
    queue_.pop_front();
    if (!queue_.empty()) {
        // One event per turn of the loop, so timers and input interleave as they would with a
        // port that hands over each notification on its own.
        posted_ = true;
        QMetaObject::invokeMethod(this, [this] { deliverOne(); }, Qt::QueuedConnection);
    }
    switch (e.kind) {
    case Kind::Dsr:
        if (listener_)
            listener_->dsrChanged(e.level);
        break;
    case Kind::Rx: {
        const std::size_t before = unread ? unread() : 0;
        if (before == 0 || !listener_)
            break; // already read in an earlier turn
        listener_->rxChar(before);
        const std::size_t after = unread ? unread() : 0;
        if (after > 0 && after < before)
            received(); // the listener took a piece: the rest comes in the next turn
        break;
    }
    case Kind::Lost:
        if (onLost)
            onLost();
        break;
    }
}

bool isNetworkPortName(const std::string& name)
{
    static const std::string scheme = "rfc2217://";
    if (name.size() < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != scheme[i])
            return false;
    return true;
}

namespace {

// Picks the binding by the port name at every open; the listener and the name pass through.
class AnyPort : public SerialPort {
public:
    explicit AnyPort(const std::string& name) : name_(name) {}

    void setListener(SerialPortListener* listener) override
    {
        listener_ = listener;
        if (local_)
            local_->setListener(listener);
        if (network_)
            network_->setListener(listener);
    }
    void setPortName(const std::string& name) override { name_ = name; }
    std::string portName() const override { return name_; }

    void open() override
    {
        if (current_ && current_->connected())
            return;
        SerialPort* next = nullptr;
        if (isNetworkPortName(name_)) {
            if (!network_) {
                network_ = std::make_unique<Rfc2217Port>();
                network_->setListener(listener_);
            }
            next = network_.get();
        } else {
            if (!local_) {
                local_ = std::make_unique<LocalSerialPort>();
                local_->setListener(listener_);
            }
            next = local_.get();
        }
        next->setPortName(name_);
        current_ = next;
        current_->open();
    }
    void close() override
    {
        if (current_)
            current_->close();
    }
    bool connected() const override { return current_ && current_->connected(); }
    void setRts(bool level) override { used().setRts(level); }
    void write(const std::uint8_t* data, std::size_t n) override { used().write(data, n); }
    std::size_t read(std::uint8_t* buffer, std::size_t max) override { return used().read(buffer, max); }

private:
    SerialPort& used() const
    {
        if (!current_)
            throw SerialError("Port " + name_ + ": the port is not open");
        return *current_;
    }

    std::string name_;
    SerialPortListener* listener_ = nullptr;
    std::unique_ptr<LocalSerialPort> local_;
    std::unique_ptr<Rfc2217Port> network_;
    SerialPort* current_ = nullptr;
};

} // namespace

std::unique_ptr<SerialPort> openablePort(const std::string& name) { return std::make_unique<AnyPort>(name); }

QStringList systemSerialPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    names.sort();
    return names;
}

} // namespace orbisko
