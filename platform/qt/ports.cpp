#include "ports.h"

#include "localserialport.h"
#include "rfc2217port.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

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

QtSerialPortBase::QtSerialPortBase(QString goneReason, QObject* parent)
    : QObject(parent), goneReason_(std::move(goneReason))
{
    events_.unread = [this] { return static_cast<std::size_t>(input_.size()); };
    events_.onLost = [this] { finishLost(); };
}

void QtSerialPortBase::fail(const QString& text) const
{
    throw SerialError("Port " + name_ + ": " + text.toStdString());
}

void QtSerialPortBase::failIfLost() const
{
    if (!lostReason_.isEmpty())
        fail(lostReason_);
}

void QtSerialPortBase::ensureUsable() const
{
    failIfLost();
    if (!open_)
        fail(QStringLiteral("the port is not open"));
}

void QtSerialPortBase::becomeOpen()
{
    open_ = true;
    events_.clear();
    if (SerialPortListener* l = events_.listener()) {
        l->afterOpen();
        l->dsrChanged(dsr_);
    }
}

std::size_t QtSerialPortBase::read(std::uint8_t* buffer, std::size_t max)
{
    if (!open_)
        fail(lostReason_.isEmpty() ? QStringLiteral("the port is not open") : lostReason_);
    const auto n = std::min<std::size_t>(max, static_cast<std::size_t>(input_.size()));
    if (n > 0) {
        std::memcpy(buffer, input_.constData(), n);
        input_.remove(0, static_cast<qsizetype>(n));
    }
    return n;
}

void QtSerialPortBase::close()
{
    if (open_)
        shutDown(true);
}

void QtSerialPortBase::portLost(const QString& reason)
{
    if (!open_ || !lostReason_.isEmpty())
        return;
    lostReason_ = reason.isEmpty() ? goneReason_ : reason;
    stopWatching();
    deviceLost();
    events_.lost();
}

void QtSerialPortBase::finishLost()
{
    if (open_)
        shutDown(false);
}

void QtSerialPortBase::shutDown(bool orderly)
{
    stopWatching();
    events_.clear();
    if (SerialPortListener* l = events_.listener())
        l->dsrChanged(false);
    open_ = false;
    releaseDevice(orderly);
    input_.clear();
    if (SerialPortListener* l = events_.listener())
        l->afterClose();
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
