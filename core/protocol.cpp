#include "protocol.h"

#include "portmessages.h"

#include <algorithm>
#include <exception>

namespace orbisko {

std::string portBusyMessage(const std::string& portName)
{
    return "Chyba: Port " + portName + " je obsadený iným programom alebo zariadením! Skúste prepnúť na iný port!";
}

std::string portStoppedMessage(const std::string& portName) { return "Chyba: Port " + portName + " prestal reagovať"; }

namespace {

// Sets a flag for the life of a scope and puts the old value back afterwards.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

} // namespace

TransferEngine::TransferEngine(DeviceData& data, PortFactory openPort, Clock& clock, OneShotTimer& timerPrecitane,
                               OneShotTimer& timerChyba, TransferView& view)
    : data_(data), openPort_(std::move(openPort)), clock_(clock), timerPrecitane_(timerPrecitane),
      timerChyba_(timerChyba), view_(view)
{
    timerPrecitane_.setInterval(kCompletionMs);
    timerChyba_.setInterval(kTimeoutMs);
    timerPrecitane_.onTimeout = [this] { deliver({Kind::TimerPrecitane}); };
    timerChyba_.onTimeout = [this] { deliver({Kind::TimerChyba}); };
}

TransferEngine::~TransferEngine()
{
    timerPrecitane_.onTimeout = nullptr;
    timerChyba_.onTimeout = nullptr;
    timerPrecitane_.stop();
    timerChyba_.stop();
    if (port_)
        port_->setListener(nullptr);
}

// ---- Entry points --------------------------------------------------------------------------

void TransferEngine::FormShow() { enter({Kind::FormShow}); }
void TransferEngine::Button_connectClick() { enter({Kind::Connect}); }
void TransferEngine::Button_zavriClick() { enter({Kind::Zavri}); }
void TransferEngine::Button_nahrajClick() { enter({Kind::Nahraj}); }
void TransferEngine::Timer_precitaneTimer() { enter({Kind::TimerPrecitane}); }
void TransferEngine::Timer_chybaTimer() { enter({Kind::TimerChyba}); }
void TransferEngine::afterOpen() { deliver({Kind::AfterOpen}); }
void TransferEngine::afterClose() { deliver({Kind::AfterClose}); }
void TransferEngine::dsrChanged(bool level) { deliver({Kind::Dsr, level}); }
void TransferEngine::rxChar(std::size_t) { deliver({Kind::RxChar}); }

void TransferEngine::setNahrajEnabled(bool enabled) { setNahrajState(enabled); }

// One handler at a time. What arrives while one runs waits in the queue, except the port's own
// notifications from inside open() and close(), which belong to that call.
void TransferEngine::enter(Event event)
{
    // A click that comes while a handler runs (a transmission, a pause before a request) was
    // made on a greyed button: it is dropped, never carried out after the handler.
    if (depth_ > 0 && isClick(event.kind))
        return;
    if (depth_ > 0 && !direct_) {
        event.waited = true;
        queue_.push_back(event);
        return;
    }
    if (depth_ > 0) {
        FlagScope nested(direct_, false); // a pause inside it queues again
        run(event);
        return;
    }
    std::exception_ptr firstError;
    ++depth_;
    try {
        run(event);
    } catch (...) {
        firstError = std::current_exception();
    }
    drainQueue(firstError);
    --depth_;
    if (firstError)
        std::rethrow_exception(firstError);
}

// The port and the timers reach the engine from the event loop, which must not see an exception.
// Inside a handler (open() and close() report at once, or the notification is queued) an error
// belongs to that handler's caller.
void TransferEngine::deliver(Event event)
{
    if (depth_ > 0) {
        enter(event);
        return;
    }
    std::exception_ptr error;
    try {
        enter(event);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        view_.reportError(error);
}

void TransferEngine::drainQueue(std::exception_ptr& firstError)
{
    while (!queue_.empty()) {
        Event next = queue_.front();
        queue_.pop_front();
        try {
            run(next);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
}

void TransferEngine::run(const Event& event)
{
    switch (event.kind) {
    case Kind::FormShow:
        doFormShow();
        break;
    case Kind::Connect:
        doConnect();
        break;
    case Kind::Zavri:
        doZavri();
        break;
    case Kind::Nahraj:
        doNahraj();
        break;
    case Kind::TimerPrecitane:
        doPrecitane();
        break;
    case Kind::TimerChyba:
        doChyba();
        break;
    case Kind::AfterOpen:
    case Kind::AfterClose:
        doAfterOpenClose();
        break;
    case Kind::Dsr:
        doDsr(event.level);
        break;
    case Kind::RxChar:
        doRxChar(event.waited);
        break;
    }
}

// ---- Handlers --------------------------------------------------------------------------------

void TransferEngine::doFormShow()
{
    setNahraj(data_.rezimFormatovania ? kCaptionFormat : kCaptionWrite, state_.nahrajEnabled);
}

void TransferEngine::doConnect()
{
    if (portOpen()) {
        setStatusColour(StatusColour::WindowText);
        closePort(); // an error here goes to the default error report
        backToPortOff();
        return;
    }

    const std::string name = view_.portText();
    setStatusColour(StatusColour::WindowText);
    try {
        openPort(name);
        odosielanie_ = false;
        replyComplete_ = false; // the surplus of an earlier read ends with its port
        port_->setRts(true);
        setComboEnabled(false);
        setConnect(kCaptionPortOff, state_.connectEnabled);
        setProgressPosition(0);
        setStatus("");
    } catch (const std::exception& e) {
        view_.showMessage(portOpenFailedMessage(name, e));
    }
}

// After the user closed the port: a read under way counts as ended, the port box is free again
// and the port button offers to switch it on.
void TransferEngine::backToPortOff()
{
    finishReadEarly();
    phase_ = TransferPhase::Off;
    setComboEnabled(true);
    setConnect(kCaptionPortOn, state_.connectEnabled);
    setProgressPosition(0);
    setStatus("");
}

void TransferEngine::doZavri()
{
    setStatusColour(StatusColour::WindowText);
    if (portOpen())
        closePort();
    backToPortOff();
    view_.closeDialog();
}

void TransferEngine::doNahraj()
{
    const bool format = data_.rezimFormatovania;
    const int frames = format ? kFormatFrames : kWriteFrames;
    phase_ = TransferPhase::Transmitting;
    setStatus(format ? kStatusFormatting : kStatusWriting);
    pause(kPauseBeforeTransmission);
    odosielanie_ = true;
    setProgress(state_.progressMin, frames, 0);
    setNahrajState(false);
    setZavriEnabled(false);
    setConnectEnabled(false);
    try {
        for (int n = 1; n <= frames; ++n) {
            const int a = kFrameDataBytes * (n - 1);
            const auto header = frameHeader(a);
            portWrite(header.data(), header.size());
            if (!format)
                pause(kPauseAfterWriteHeader);
            for (int j = a + 1; j <= a + kFrameDataBytes; ++j) {
                const std::uint8_t byte = format ? kFormatByte : data_.bajty[j - 1];
                portWrite(&byte, 1);
                pause(kPauseAfterDataByte);
            }
            setProgressPosition(n);
            pause(format ? kPauseAfterFormatFrame : kPauseAfterWriteFrame);
        }
    } catch (...) {
        // The transmission ends at the failed write. Give the user the dialog back: the close
        // and port buttons on, the action button on again only while a display is there.
        const bool open = portOpen();
        setProgressPosition(0);
        setStatus("");
        if (!open) {
            setComboEnabled(true);
            setConnect(kCaptionPortOn, true);
        }
        setConnectEnabled(true);
        setZavriEnabled(true);
        setNahrajState(open && dsr_);
        phase_ = !open ? TransferPhase::Off : (dsr_ ? TransferPhase::Ready : TransferPhase::NoDisplay);
        throw;
    }
    ++completedTransmissions_;
    setStatusColour(StatusColour::Green);
    setStatus(kStatusDone);
    setProgressPosition(0);
    setNahrajState(true);
    setZavriEnabled(true);
    setConnectEnabled(true);
    phase_ = TransferPhase::Done;
}

void TransferEngine::doPrecitane()
{
    stopTimer(timerPrecitane_, Kind::TimerPrecitane);
    setLed(Control::ComLed3, false);
    setComboEnabled(true);
    setConnect(kCaptionPortOn, state_.connectEnabled);
    setProgressPosition(0);
    setStatus("");
    data_.citanieHotove = true;
    stopTimer(timerChyba_, Kind::TimerChyba);
    // The port may already be closed (the time-out step ran in the meantime): nothing to release.
    if (portOpen()) {
        try {
            closePort();
        } catch (const std::exception&) {
            view_.showMessage(portStoppedMessage(view_.portText()));
        }
    }
    phase_ = TransferPhase::Off;
    view_.closeDialog();
}

void TransferEngine::doChyba()
{
    if (portOpen()) {
        try {
            closePort();
        } catch (const std::exception&) {
            view_.showMessage(portStoppedMessage(view_.portText()));
        }
    }
    setZavriEnabled(true);
    setConnectEnabled(true);
    setLed(Control::ComLed3, false);
    setComboEnabled(true);
    setConnect(kCaptionPortOn, state_.connectEnabled);
    setProgressPosition(0);
    setStatus(kStatusTimedOut);
    data_.citanieHotove = true;
    stopTimer(timerChyba_, Kind::TimerChyba);
    phase_ = TransferPhase::TimedOut;
}

void TransferEngine::doAfterOpenClose()
{
    const bool open = portOpen();
    setLabelPort(open ? kLabelPortOn : kLabelPortOff);
    setLed(Control::ComLed1, open);
    if (open) {
        if (phase_ == TransferPhase::Off || phase_ == TransferPhase::TimedOut)
            phase_ = TransferPhase::NoDisplay;
        return;
    }
    phase_ = TransferPhase::Off;
    if (closing_)
        return; // the closing handler puts the dialog back itself
    // The port went away by itself (adapter pulled out, server gone): back to "Zapni port" as the
    // port button's closing path leaves it, so the next press opens the port anew. A read under
    // way still ends by its completion or time-out step.
    setStatusColour(StatusColour::WindowText);
    setLed(Control::ComLed3, false);
    setComboEnabled(true);
    setConnect(kCaptionPortOn, state_.connectEnabled);
    setProgressPosition(0);
    setStatus("");
}

void TransferEngine::doDsr(bool level)
{
    dsr_ = level;
    setLed(Control::ComLed2, level);
    if (level && !data_.rezimZapisu) {
        // A display that drops and raises DSR in the 500 ms after its complete reply is not
        // asked again: the reply stands until the completion step.
        if (phase_ == TransferPhase::ReadComplete) {
            setLabelPrip(kLabelConnected);
            return;
        }
        readRequest();
        return;
    }
    if (level) {
        setLabelPrip(kLabelConnected);
        pause(kPauseBeforeReady);
        setNahrajState(true);
        setStatus(kStatusReady);
        phase_ = TransferPhase::Ready;
        return;
    }
    setLabelPrip(kLabelDisconnected);
    setNahrajState(false);
    if (phase_ == TransferPhase::Ready || phase_ == TransferPhase::Done)
        phase_ = TransferPhase::NoDisplay;
}

void TransferEngine::readRequest()
{
    setLabelPrip(kLabelConnected);
    pause(kPauseBeforeRequest);
    startTimer(timerChyba_, Kind::TimerChyba); // a second request keeps the first one's time
    // A completion step still pending from a read whose port went away belongs to that read.
    stopTimer(timerPrecitane_, Kind::TimerPrecitane);
    // What came before this request (the rest of an earlier reply, line noise) is not part of
    // the reply to it.
    discardInput();
    pocitadloPrijatych_ = 1;
    replyComplete_ = false;
    bytesAfterReply_ = 0;
    portWrite(&kReadRequest, 1);
    setZavriEnabled(false);
    setConnectEnabled(false);
    phase_ = TransferPhase::Receiving;
}

// `waited`: the notification came while another handler ran. The port announced its characters
// then and will not again for what is left of them, so a full chunk is followed by another
// receive step through the queue until the port has no more.
void TransferEngine::doRxChar(bool waited)
{
    // A notification that waited in the queue while its port was closed has nothing to read.
    if (!portOpen())
        return;
    setLed(Control::ComLed3, true);
    if (odosielanie_)
        return; // after a write or format nothing received is stored
    // Only a read that asked with "y" stores what comes (and, once complete, counts the rest).
    // Before any request and in the direction of a write, bytes are read and dropped.
    const bool forARead = phase_ == TransferPhase::Receiving || replyComplete_;
    if (forARead)
        setProgress(0, kImageBytes, state_.progressPosition);
    std::uint8_t chunk[kReadChunk];
    const std::size_t got = std::min<std::size_t>(port_->read(chunk, kReadChunk), kReadChunk);
    if (got == 0)
        return; // an extra step found nothing left: nothing to store or show
    if (waited && got == kReadChunk)
        queue_.push_back({Kind::RxChar, false, true});
    if (!forARead)
        return;
    if (replyComplete_) {
        // The reply already has its 2048 bytes: what keeps coming is counted, never stored.
        bytesAfterReply_ += got;
        return;
    }
    for (std::size_t i = 0; i < got; ++i) {
        const std::size_t slot = pocitadloPrijatych_; // 1-based
        if (slot <= data_.precitaneBajty.size())
            data_.precitaneBajty[slot - 1] = chunk[i];
        ++pocitadloPrijatych_;
    }
    setProgressPosition(pocitadloPrijatych_);
    if (pocitadloPrijatych_ > kImageBytes) {
        // Bytes of this very chunk beyond the 2048th landed in the spare slots only.
        bytesAfterReply_ += pocitadloPrijatych_ - 1 - kImageBytes;
        replyComplete_ = true;
        ++completedReads_;
        pocitadloPrijatych_ = 1;
        setProgressPosition(0);
        setStatus(kStatusReadOk);
        setZavriEnabled(true);
        setConnectEnabled(true);
        startTimer(timerPrecitane_, Kind::TimerPrecitane);
        phase_ = TransferPhase::ReadComplete;
    }
}

// The user closed the port or the dialog in the 500 ms between a complete read and its
// completion step: the read stands (citanieHotove), and neither step may run later on a closed
// port or a closed dialog.
void TransferEngine::finishReadEarly()
{
    const bool pending = timerPrecitane_.isActive() || std::any_of(queue_.begin(), queue_.end(), [](const Event& e) {
                             return e.kind == Kind::TimerPrecitane;
                         });
    if (!pending)
        return;
    stopTimer(timerPrecitane_, Kind::TimerPrecitane);
    stopTimer(timerChyba_, Kind::TimerChyba);
    setLed(Control::ComLed3, false);
    data_.citanieHotove = true;
}

// ---- Port, clock and timers --------------------------------------------------------------

void TransferEngine::openPort(const std::string& name)
{
    if (port_)
        port_->setListener(nullptr);
    port_.reset();
    port_ = openPort_(name);
    if (!port_)
        throw SerialError("no port for " + name);
    port_->setListener(this);
    port_->setPortName(name);
    FlagScope direct(direct_, true);
    port_->open();
}

void TransferEngine::closePort()
{
    port_->setRts(false);
    setLed(Control::ComLed3, false);
    FlagScope closing(closing_, true);
    FlagScope direct(direct_, true);
    port_->close();
}

void TransferEngine::portWrite(const std::uint8_t* bytes, std::size_t n)
{
    if (!port_)
        throw SerialError("port not open");
    port_->write(bytes, n);
}

void TransferEngine::discardInput()
{
    // Everything the port holds goes, however much piled up. Bounded: a peer that is still
    // sending after kDiscardChunks chunks cannot hold the request back; the request goes out
    // then and what it sends after that counts as the reply (it fills the read or times out).
    std::uint8_t chunk[kReadChunk];
    for (int i = 0; i < kDiscardChunks && port_; ++i)
        if (port_->read(chunk, kReadChunk) == 0)
            break;
}

bool TransferEngine::isClick(Kind kind) { return kind == Kind::Connect || kind == Kind::Zavri || kind == Kind::Nahraj; }

void TransferEngine::pause(int ms)
{
    if (ms > 0)
        clock_.sleepMs(ms);
}

void TransferEngine::startTimer(OneShotTimer& timer, Kind tick)
{
    // A tick that already fired but still waits in the queue means the timer has not ended yet.
    const bool queued = std::any_of(queue_.begin(), queue_.end(), [tick](const Event& e) { return e.kind == tick; });
    if (!queued)
        timer.start();
}

void TransferEngine::stopTimer(OneShotTimer& timer, Kind tick)
{
    timer.stop();
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [tick](const Event& e) { return e.kind == tick; }),
                 queue_.end());
}

// ---- Visible state -------------------------------------------------------------------------

template <class T>
void TransferEngine::assign(T& field, const T& value, Control what)
{
    if (field == value)
        return;
    field = value;
    view_.changed(what, state_);
}

void TransferEngine::setStatus(const std::string& text) { assign(state_.labelStav, text, Control::LabelStav); }
void TransferEngine::setStatusColour(StatusColour colour)
{
    assign(state_.labelStavColour, colour, Control::LabelStav);
}
void TransferEngine::setLabelPort(const std::string& text) { assign(state_.labelPort, text, Control::LabelPort); }
void TransferEngine::setLabelPrip(const std::string& text) { assign(state_.labelPrip, text, Control::LabelPrip); }

namespace {

// Gives a button its caption and state; true when either of them changed.
bool setButton(std::string& caption, bool& enabled, const std::string& newCaption, bool newEnabled)
{
    if (caption == newCaption && enabled == newEnabled)
        return false;
    caption = newCaption;
    enabled = newEnabled;
    return true;
}

} // namespace

void TransferEngine::setConnect(const std::string& caption, bool enabled)
{
    if (setButton(state_.connectCaption, state_.connectEnabled, caption, enabled))
        view_.changed(Control::ButtonConnect, state_);
}
void TransferEngine::setConnectEnabled(bool enabled) { assign(state_.connectEnabled, enabled, Control::ButtonConnect); }
void TransferEngine::setZavriEnabled(bool enabled) { assign(state_.zavriEnabled, enabled, Control::ButtonZavri); }

void TransferEngine::setNahraj(const std::string& caption, bool enabled)
{
    if (setButton(state_.nahrajCaption, state_.nahrajEnabled, caption, enabled))
        view_.changed(Control::ButtonNahraj, state_);
}
void TransferEngine::setNahrajState(bool enabled) { assign(state_.nahrajEnabled, enabled, Control::ButtonNahraj); }
void TransferEngine::setComboEnabled(bool enabled) { assign(state_.comboEnabled, enabled, Control::ComboBox1); }

void TransferEngine::setProgress(int minimum, int maximum, int position)
{
    if (state_.progressMin == minimum && state_.progressMax == maximum && state_.progressPosition == position)
        return;
    state_.progressMin = minimum;
    state_.progressMax = maximum;
    state_.progressPosition = position;
    view_.changed(Control::ProgressBar1, state_);
}
void TransferEngine::setProgressPosition(int position)
{
    assign(state_.progressPosition, position, Control::ProgressBar1);
}

void TransferEngine::setLed(Control led, bool on)
{
    bool& field = led == Control::ComLed1 ? state_.comLed1 : led == Control::ComLed2 ? state_.comLed2 : state_.comLed3;
    assign(field, on, led);
}

} // namespace orbisko
