#include "ports.h"

#include "localserialport.h"
#include "portlist.h"
#include "portname.h"
#include "rfc2217port.h"

#include <algorithm>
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
    QMetaObject::invokeMethod(
        this, [this] { deliverOne(); }, Qt::QueuedConnection);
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
        QMetaObject::invokeMethod(
            this, [this] { deliverOne(); }, Qt::QueuedConnection);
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

void QtSerialPortBase::fail(const QString& text, PortErrorKind kind) const
{
    throw SerialError(kind, name_, text.toStdString());
}

void QtSerialPortBase::received(const char* data, qsizetype n)
{
    if (n <= 0)
        return;
    const qsizetype room = std::max<qsizetype>(0, kInputLimit - input_.size());
    const qsizetype kept = std::min(n, room);
    input_.append(data, kept);
    dropped_ += static_cast<std::uint64_t>(n - kept);
    if (kept > 0)
        events_.received();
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
    dropped_ = 0;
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

std::unique_ptr<SerialPort> openablePort(const std::string& name)
{
    std::unique_ptr<SerialPort> port;
    if (parsePortName(name).network)
        port = std::make_unique<Rfc2217Port>();
    else
        port = std::make_unique<LocalSerialPort>();
    port->setPortName(name);
    return port;
}

QStringList systemSerialPorts()
{
    QStringList names;
    for (const SerialPortDescription& port : listSerialPorts())
        names << port.name;
    return names;
}

} // namespace orbisko
