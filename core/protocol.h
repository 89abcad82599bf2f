#pragma once
// The exchange with the wheel display over its serial line, and every decision of the transfer
// dialog that runs it. No Qt here: the engine talks to the port through SerialPort, waits through
// Clock::sleepMs, and uses two OneShotTimer objects; it shows what happens through TransferView,
// which the Qt dialog (TFormZvacs) implements with its widgets and orbisko-cli by printing.
//
// The line: 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, DTR always low. RTS is
// raised right after every successful open and lowered right before every close. The display
// announces itself by raising DSR.
//
// Write: 64 frames, frame k (0..63) is
//     0x78 ('x'), high byte of a, low byte of a, bajty[a+1..a+32]        with a = 32*k
// sent as one 3-byte write for the header, then 32 one-byte writes. Pauses: 30 ms before the
// first frame, 1 ms after each header, 1 ms after each data byte, 20 ms after each frame.
// Format: 256 frames with a = 0..8160 and 32 bytes 0xFF each; no pause after the header, 1 ms
// after each data byte, 15 ms after each frame.
// Read: the host sends "y" (0x79); the display answers with 2048 bytes in any number of pieces;
// the i-th byte received lands in precitaneBajty[i] (1-based). The read completes when 2048 bytes
// are in; 500 ms later the port and the dialog close. 5000 ms after the first request the read
// times out if it has not finished.
//
// Cells are 1-based in the dialog's language (bajty[1..2048]); DeviceData keeps cell j at index
// j - 1.
//
// Typical use by a headless driver (orbisko-cli), on a thread that runs a Qt event loop (the port
// bindings and QtOneShotTimer deliver their notifications through it):
//
//     struct Printer : orbisko::TransferView { ... };       // portText(), changed(), ...
//     orbisko::DeviceData data;  data.rezimZapisu = true;   // write or format direction
//     data.rezimFormatovania = false;                       // true: format
//     orbisko::QtOneShotTimer precitane, chyba;  orbisko::SystemClock clock;
//     orbisko::TransferEngine engine(data, orbisko::openablePort, clock, precitane, chyba, printer);
//     engine.Button_connectClick();   // opens printer.portText(); a failed open arrives as
//                                     // printer.showMessage(portOpenFailedMessage(...)), port closed
//     // run the event loop until engine.phase() == TransferPhase::Ready (the display raised DSR);
//     // an error in a port notification or a timer tick meanwhile comes to printer.reportError()
//     engine.Button_nahrajClick();    // the whole write, paced; returns after the last frame
//                                     // (phase Done) or throws SerialError from a failed write
//     engine.Button_zavriClick();     // lowers RTS, closes, calls printer.closeDialog()
//
// A read: rezimZapisu = false, Button_connectClick(), then run the event loop. When the display
// raises DSR the engine sends "y" by itself (also when DSR is already high at the open) and
// collects the reply; what came when no request waited is dropped, and bytes after the 2048th
// are only counted (bytesAfterReply()). It ends either
//   - completed: 500 ms after the 2048th byte the completion step lowers RTS, closes the port and
//     calls closeDialog(); data.citanieHotove is true, phase() is Off, the bytes are in
//     data.precitaneBajty[0..2047]; or
//   - timed out: 5000 ms after the first request; data.citanieHotove is true, the port is closed,
//     phase() is TimedOut and state().labelStav is kStatusTimedOut; the dialog stays open, the
//     read buffer keeps the bytes that came and the earlier contents after them.
// Progress: changed(Control::ProgressBar1, s) with s.progressPosition out of s.progressMax
// (64 frames for a write, 256 for a format, 2048 bytes for a read; 0 again at the end).

#include "devicedata.h"
#include "serialport.h"
#include "timer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace orbisko {

// ---- Bytes on the line -------------------------------------------------------------------

constexpr std::uint8_t kFrameStart = 0x78;                  // 'x', first byte of every write or format frame
constexpr std::uint8_t kReadRequest = 0x79;                 // 'y', asks the display for its 2048 bytes
constexpr std::uint8_t kFormatByte = 0xFF;                  // what a format writes into every EEPROM cell
constexpr int kFrameDataBytes = 32;                         // data bytes in one frame
constexpr int kWriteFrames = kImageBytes / kFrameDataBytes; // 64: addresses 0..2047
constexpr int kFormatFrames = 256;                          // addresses 0..8191
constexpr int kReadChunk = 128; // the receive step takes at most this many bytes per notification

// The 3-byte header of the frame for EEPROM byte address `address`: 0x78, high byte, low byte.
constexpr std::array<std::uint8_t, 3> frameHeader(int address)
{
    return {kFrameStart, static_cast<std::uint8_t>((address >> 8) & 0xFF), static_cast<std::uint8_t>(address & 0xFF)};
}

// ---- Pauses and timer intervals, in milliseconds -----------------------------------------

constexpr int kPauseBeforeTransmission = 30; // after the status text, before the first frame
constexpr int kPauseAfterWriteHeader = 1;    // a format has no pause after its header
constexpr int kPauseAfterDataByte = 1;       // write and format
constexpr int kPauseAfterWriteFrame = 20;
constexpr int kPauseAfterFormatFrame = 15;
constexpr int kPauseBeforeRequest = 50; // read: after "Pripojené!", before "y"
constexpr int kPauseBeforeReady = 50;   // write/format: DSR high, before Button_nahraj is on
constexpr int kCompletionMs = 500;      // Timer_precitane
constexpr int kTimeoutMs = 5000;        // Timer_chyba

// ---- Texts the dialog shows (exact, Slovak) -----------------------------------------------

inline constexpr const char* kLabelPortOn = "Zapnutý!";
inline constexpr const char* kLabelPortOff = "Vypnutý!";
inline constexpr const char* kLabelConnected = "Pripojené!";
inline constexpr const char* kLabelDisconnected = "Nepripojené!";
inline constexpr const char* kCaptionPortOn = "Zapni port";    // Button_connect while closed
inline constexpr const char* kCaptionPortOff = "Vypni port";   // Button_connect while open
inline constexpr const char* kCaptionWrite = "Nahraj obrázok"; // Button_nahraj, write mode
inline constexpr const char* kCaptionFormat = "Naformátuj";    // Button_nahraj, format mode
inline constexpr const char* kStatusReady = "Pripojený a pripravený na akciu!";
inline constexpr const char* kStatusWriting = "nahrávam...";
inline constexpr const char* kStatusFormatting = "formátujem...";
inline constexpr const char* kStatusDone = "Akcia dokončená!";
inline constexpr const char* kStatusReadOk = " Ok"; // with the leading blank
inline constexpr const char* kStatusTimedOut = "zariadenie nekomunikuje, reštartnite ho a skúste znovu";

// "Chyba: Port NAME je obsadený iným programom alebo zariadením! Skúste prepnúť na iný port!"
std::string portBusyMessage(const std::string& portName);
// "Chyba: Port NAME prestal reagovať"
std::string portStoppedMessage(const std::string& portName);

// ---- What the dialog shows ---------------------------------------------------------------

enum class StatusColour { WindowText, Green };

// The visible state of the dialog's controls, kept by the engine. Initial values are the
// dialog's look at design time.
struct TransferState {
    std::string labelStav;                                   // Label_stav, the status line
    StatusColour labelStavColour = StatusColour::WindowText; // its font colour
    std::string labelPort = kLabelPortOff;                   // Label_port
    std::string labelPrip = kLabelDisconnected;              // Label_prip
    std::string connectCaption = kCaptionPortOn;             // Button_connect
    bool connectEnabled = true;
    bool zavriEnabled = true;                  // Button_zavri
    std::string nahrajCaption = kCaptionWrite; // Button_nahraj
    bool nahrajEnabled = false;
    bool comboEnabled = true; // ComboBox1
    // ProgressBar1. The position may exceed the maximum during a read (up to 2048 + 127); a
    // view shows such a value as a full bar.
    int progressMin = 0;
    int progressMax = 100;
    int progressPosition = 0;
    bool comLed1 = false; // lit while the port is open (follows afterOpen/afterClose)
    bool comLed2 = false; // lit while DSR is high (follows every DSR notification)
    bool comLed3 = false; // green lamp: on at received characters, off when the dialog closes the port
};

// Which control TransferView::changed() is about.
enum class Control {
    LabelStav, // text or colour
    LabelPort,
    LabelPrip,
    ButtonConnect, // caption or enabled
    ButtonZavri,
    ButtonNahraj, // caption or enabled
    ComboBox1,    // enabled
    ProgressBar1, // minimum, maximum or position
    ComLed1,
    ComLed2,
    ComLed3,
};

// The states of one showing of the dialog (S0..S7).
enum class TransferPhase {
    Off,          // S0 port closed
    NoDisplay,    // S1 port open, DSR low
    Ready,        // S2 port open, DSR high, write or format direction
    Transmitting, // S3 a write or format is running
    Done,         // S4 a write or format has finished ("Akcia dokončená!" in green)
    Receiving,    // S5 read request sent, reply coming in, Timer_chyba running
    ReadComplete, // S6 all 2048 bytes stored, Timer_precitane running
    TimedOut,     // S7 no complete reply within 5000 ms; port closed
};

// Implemented by whoever shows the exchange. All calls come on the thread that drives the engine.
class TransferView {
public:
    virtual ~TransferView() = default;
    // The port name as the user gave it (text of ComboBox1); used unchanged for opening and in
    // messages.
    virtual std::string portText() const = 0;
    // `what` has just changed; `state` is the engine's whole visible state after the change.
    // Called only on a real change. During a transmission the Qt dialog repaints the progress bar
    // here at once.
    virtual void changed(Control what, const TransferState& state) = 0;
    // A modal message box with one OK button (the two port messages above).
    virtual void showMessage(const std::string& text) = 0;
    // End the modal showing of the dialog (Button_zavri and the completion step of a read).
    virtual void closeDialog() = 0;
    // An error escaped a port notification or a timer tick that the engine handled on its own
    // (not inside one of its entry points, which rethrow). Such a notification comes from the
    // port binding or the timer through the event loop, where no exception may pass: the dialog
    // shows it in the application's default error report, orbisko-cli ends its wait and fails.
    // Without an override the error goes on to whoever delivered the notification.
    virtual void reportError(std::exception_ptr error) { std::rethrow_exception(error); }
};

// Makes a closed port object for a port name (a local device or rfc2217://HOST:PORT). Called at
// every switching-on of the port; may throw, which counts as a failed open.
using PortFactory = std::function<std::unique_ptr<SerialPort>(const std::string& name)>;

// The transfer dialog's logic. One engine lives as long as its dialog; its state (odosielanie,
// pocitadloPrijatych, the texts and enables) carries over from one showing to the next.
//
// Entry points are the dialog's handlers; the port's notifications and the two timers' ticks
// arrive through the same door. Each handler runs to its end before the next one starts: a
// notification or tick that arrives while a handler is running (for example during a pause whose
// Clock pumps events, or during a whole write) is queued and handled after it, in the order it
// came. A click (Button_connect, Button_zavri, Button_nahraj) that arrives then is dropped: it
// was made on a greyed button. Notifications that the port raises synchronously inside open() and close() (afterOpen,
// the present DSR level, DSR low, afterClose) are handled at once, as part of that call.
//
// Errors: the engine catches what the dialog catches (a failed switching-on, a failed lowering
// of RTS or closing in the completion and time-out steps) and reports those through
// showMessage(). Every other error (SerialError from a write, from lowering RTS in
// Button_connectClick/Button_zavriClick, ...) is rethrown from the entry point after the queued
// events have been handled, for the application's default error report. The port's
// notifications and the timers' ticks have no caller to rethrow to: what escapes them goes to
// view.reportError() once their handler and the queue behind it are done.
//
// A port that closes by itself (a USB adapter pulled out, a network server gone) reports DSR low
// and afterClose like a close of the engine's own; the dialog then goes back to "Zapni port"
// with the port box enabled, as if the port button had switched it off.
class TransferEngine : public SerialPortListener {
public:
    // `timerPrecitane` and `timerChyba` get their intervals (500 and 5000 ms) and their onTimeout
    // here. All references must outlive the engine.
    TransferEngine(DeviceData& data, PortFactory openPort, Clock& clock, OneShotTimer& timerPrecitane,
                   OneShotTimer& timerChyba, TransferView& view);
    ~TransferEngine() override;
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    // The dialog is being shown: Button_nahraj reads "Naformátuj" when data.rezimFormatovania,
    // else "Nahraj obrázok". Nothing else is reset.
    void FormShow();
    // Switches the port on when it is closed: a new port from the factory for view.portText(),
    // open (which reports afterOpen and the present DSR level at once), odosielanie := false,
    // raise RTS, "Vypni port". Any failure there shows portOpenFailedMessage(name, error), which
    // names its cause (core/portmessages.h), and skips the rest.
    // Switches it off when it is open: lower RTS (an error propagates), ComLed3 off, close,
    // "Zapni port", status line emptied.
    // Pressed between a complete read and its completion step, it completes the read at once
    // (citanieHotove := true, both timers stopped): the step does not run on a closed port later.
    void Button_connectClick();
    // Closes the port if it is open (lower RTS, ComLed3 off, close), resets the port button,
    // progress and status line, then view.closeDialog(). Completes a pending read like above.
    void Button_zavriClick();
    // A whole write (data.rezimFormatovania false) or format, frame by frame, paced through the
    // clock; returns after the last frame with "Akcia dokončená!" in green (phase Done).
    // If a write fails, the transmission stops at that write; the progress bar goes to 0, the
    // status line is emptied, Button_connect and Button_zavri are enabled again, Button_nahraj
    // too while the port is open and DSR high; then the SerialError propagates.
    void Button_nahrajClick();
    // Completion step, 500 ms after a read completed: citanieHotove := true, timers off, lower
    // RTS and close (a failure shows portStoppedMessage), then view.closeDialog(). A port already
    // closed in the meantime is left alone.
    void Timer_precitaneTimer();
    // Time-out step, 5000 ms after the first read request: lower RTS and close (a failure shows
    // portStoppedMessage and the step goes on), status kStatusTimedOut, citanieHotove := true;
    // the dialog stays open (phase TimedOut).
    void Timer_chybaTimer();

    // Button_nahraj switched on or off from outside the engine (the read command of the main
    // window disables it before the dialog is shown); the view follows through changed().
    void setNahrajEnabled(bool enabled);

    // SerialPortListener: ComPort1AfterOpen, ComPort1AfterClose, ComPort1DSRChange, ComPort1RxChar.
    void afterOpen() override;
    void afterClose() override;
    void dsrChanged(bool level) override;
    void rxChar(std::size_t count) override;

    const TransferState& state() const { return state_; }
    TransferPhase phase() const { return phase_; }
    bool odosielanie() const { return odosielanie_; }
    std::uint16_t pocitadloPrijatych() const { return pocitadloPrijatych_; }
    // Bytes the display sent after the 2048 of its reply, since the last request. They are not
    // stored; a display that keeps talking after its reply is worth a word to the user.
    std::size_t bytesAfterReply() const { return bytesAfterReply_; }
    // How many reads got their 2048 bytes, and how many writes or formats ran to their last
    // frame, in the engine's life: a command compares them before and after the dialog.
    int completedReads() const { return completedReads_; }
    int completedTransmissions() const { return completedTransmissions_; }
    SerialPort* port() const { return port_.get(); } // null before the first switching-on
    bool portOpen() const { return port_ && port_->connected(); }

private:
    enum class Kind {
        FormShow,
        Connect,
        Zavri,
        Nahraj,
        TimerPrecitane,
        TimerChyba,
        AfterOpen,
        AfterClose,
        Dsr,
        RxChar,
    };
    struct Event {
        Kind kind;
        bool level = false;
        bool waited = false; // came in while a handler ran and was handled after it
    };

    void enter(Event event);
    void deliver(Event event); // a notification or tick: its errors go to view.reportError()
    void run(const Event& event);
    void drainQueue(std::exception_ptr& firstError);

    void doFormShow();
    void doConnect();
    void backToPortOff();
    void doZavri();
    void doNahraj();
    void doPrecitane();
    void doChyba();
    void doAfterOpenClose();
    void doDsr(bool level);
    void doRxChar(bool waited);

    void readRequest();
    void discardInput(); // reads and drops what the port holds now
    static bool isClick(Kind kind);
    void pause(int ms);
    void portWrite(const std::uint8_t* bytes, std::size_t n);
    void openPort(const std::string& name);
    void closePort(); // lower RTS, then close
    void finishReadEarly();

    void startTimer(OneShotTimer& timer, Kind tick);
    void stopTimer(OneShotTimer& timer, Kind tick);

    void setStatus(const std::string& text);
    void setStatusColour(StatusColour colour);
    void setLabelPort(const std::string& text);
    void setLabelPrip(const std::string& text);
    void setConnect(const std::string& caption, bool enabled);
    void setConnectEnabled(bool enabled);
    void setZavriEnabled(bool enabled);
    void setNahraj(const std::string& caption, bool enabled);
    void setNahrajState(bool enabled);
    void setComboEnabled(bool enabled);
    void setProgress(int minimum, int maximum, int position);
    void setProgressPosition(int position);
    void setLed(Control led, bool on);
    template <class T>
    void assign(T& field, const T& value, Control what);

    DeviceData& data_;
    PortFactory openPort_;
    Clock& clock_;
    OneShotTimer& timerPrecitane_;
    OneShotTimer& timerChyba_;
    TransferView& view_;
    std::unique_ptr<SerialPort> port_;

    TransferState state_;
    TransferPhase phase_ = TransferPhase::Off;
    bool odosielanie_ = false;
    std::uint16_t pocitadloPrijatych_ = 1;
    bool dsr_ = false;           // last DSR level reported
    bool replyComplete_ = false; // 2048 bytes stored since the last request
    std::size_t bytesAfterReply_ = 0;
    int completedReads_ = 0;
    int completedTransmissions_ = 0;
    static constexpr int kDiscardChunks = 8192; // at most 1 MiB dropped before a request

    int depth_ = 0;           // handlers running
    bool direct_ = false;     // inside port open()/close(): its notifications run at once
    bool closing_ = false;    // inside closePort(): an afterClose is the engine's own
    std::deque<Event> queue_; // arrived while a handler was running
};

} // namespace orbisko
