#include "transfer.h"

#include "arguments.h"
#include "files.h"

#include "devicedata.h"
#include "portname.h"
#include "ports.h"
#include "protocol.h"
#include "qttimer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

namespace orbisko::cli {

namespace {

const char* commandName(Transfer kind)
{
    switch (kind) {
    case Transfer::Write: return "write";
    case Transfer::Format: return "format";
    case Transfer::Read: return "read";
    }
    return "";
}

const char* const kPortHelp =
    "  --port NAME           the display's serial port: a local device (/dev/ttyUSB0, COM3) or\n"
    "                        rfc2217://HOST:PORT\n"
    "  --wait S              how long to wait for the display to raise DSR, in seconds\n"
    "                        (default 10)\n";

std::string usageOf(Transfer kind)
{
    switch (kind) {
    case Transfer::Write:
        return std::string("usage: orbisko-cli write IMAGE.bin --port NAME [--wait S]\n"
                           "Sends a 2048-byte memory image (- reads it from standard input) into the\n"
                           "display's EEPROM.\n") +
               kPortHelp;
    case Transfer::Format:
        return std::string("usage: orbisko-cli format --port NAME [--wait S]\n"
                           "Fills the display's EEPROM (addresses 0..8191) with 0xFF.\n") +
               kPortHelp;
    case Transfer::Read:
        return std::string("usage: orbisko-cli read --port NAME -o IMAGE.bin [--wait S]\n"
                           "Reads the display's 2048-byte memory image.\n"
                           "  -o IMAGE.bin          the memory image to write (- for standard output)\n") +
               kPortHelp;
    }
    return "";
}

struct TransferArgs {
    std::string port;        // --port NAME
    double waitSeconds = 10; // --wait S
    std::string image;       // write: the memory image to send
    std::string output;      // read: -o FILE
};

TransferArgs parse(Transfer kind, const std::vector<std::string>& args)
{
    TransferArgs out;
    const std::vector<std::string> words = scanArguments(args, [&out, kind](ArgScanner& a) {
        const std::string n = a.name();
        if (n == "--port")
            out.port = a.nonEmptyValue("a port name");
        else if (n == "--wait")
            out.waitSeconds = parseSeconds(n, a.value());
        else if (kind == Transfer::Read && (n == "-o" || n == "--output"))
            out.output = a.nonEmptyValue("a file name");
        else
            return false;
        return true;
    });
    expectWords(words, kind == Transfer::Write ? 1 : 0, "the memory image to write is missing");
    if (kind == Transfer::Write)
        out.image = words[0];
    if (out.port.empty())
        throw UsageError("--port NAME is required");
    try {
        parsePortName(out.port);
    } catch (const SerialError& e) {
        throw UsageError("--port \"" + out.port + "\": " + e.detail());
    }
    if (kind == Transfer::Read && out.output.empty())
        throw UsageError("-o IMAGE.bin is required");
    return out;
}

// The dialog's face on a terminal: the status line and the progress bar on one line of stderr,
// redrawn in place. Nothing is shown when stderr is not a terminal. Message boxes become
// messages, kept for the command to report; an error of a port notification or a timer tick is
// kept until the event loop has stopped.
class ConsoleView : public TransferView {
public:
    ConsoleView(std::string port, std::string command, bool showProgress)
        : port_(std::move(port)), command_(std::move(command)), show_(showProgress)
    {
    }
    ~ConsoleView() override { endLine(); }

    std::string portText() const override { return port_; }
    void changed(Control what, const TransferState& state) override
    {
        if (!show_)
            return;
        // The read's status line stays empty while the reply comes in: the command names it.
        const std::string label = state.labelStav.empty() ? command_ : state.labelStav;
        if (what == Control::ProgressBar1 && state.progressPosition > state.progressMin) {
            const int span = std::max(1, state.progressMax - state.progressMin);
            const int pos = std::min(state.progressPosition, state.progressMax);
            std::fprintf(stderr, "\r%-24s %3d%%", label.c_str(), (pos - state.progressMin) * 100 / span);
        } else if (what == Control::LabelStav && !state.labelStav.empty()) {
            std::fprintf(stderr, "\r%-24s     ", label.c_str());
        } else {
            return;
        }
        std::fflush(stderr);
        lineOpen_ = true;
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void closeDialog() override { closed = true; }
    void reportError(std::exception_ptr e) override
    {
        if (!error)
            error = e; // the first one is the one worth reporting
    }

    // Throws the kept error, if any.
    void rethrowError()
    {
        if (error)
            std::rethrow_exception(std::exchange(error, nullptr));
    }

    void endLine()
    {
        if (lineOpen_)
            std::fputc('\n', stderr);
        lineOpen_ = false;
    }

    std::vector<std::string> messages;
    bool closed = false;
    std::exception_ptr error;

private:
    std::string port_;
    std::string command_;
    bool show_;
    bool lineOpen_ = false;
};

// Runs the event loop until `done`, the deadline, or an error in a port notification or timer
// tick, which is thrown here, after the loop has stopped. True when done.
template <class Done>
bool runUntil(ConsoleView& view, Done done, const QDeadlineTimer& deadline)
{
    const auto stop = [&] { return view.error || done(); };
    if (!stop()) {
        QEventLoop loop;
        QTimer check;
        check.setInterval(5);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (stop() || deadline.hasExpired())
                loop.quit();
        });
        check.start();
        loop.exec();
    }
    view.rethrowError();
    return done();
}

int run(Transfer kind, const TransferArgs& args)
{
    DeviceData data;
    if (kind == Transfer::Write) {
        const MemoryImage image = readMemoryImage(args.image);
        std::copy(image.begin(), image.end(), data.bajty.begin());
    }
    data.rezimZapisu = kind != Transfer::Read;
    data.rezimFormatovania = kind == Transfer::Format;
    data.citanieHotove = false;

    QtOneShotTimer completionTimer(kCompletionMs);
    QtOneShotTimer timeoutTimer(kTimeoutMs);
    SystemClock clock;
    ConsoleView view(args.port, commandName(kind), isatty(STDERR_FILENO) == 1);
    TransferEngine engine(data, openablePort, clock, completionTimer, timeoutTimer, view);

    try {
        if (kind == Transfer::Read)
            engine.setNahrajEnabled(false);
        engine.FormShow();
        engine.Button_connectClick();
        if (!view.messages.empty())
            throw CommandError(view.messages.front());
        if (!engine.portOpen())
            throw CommandError("the port " + args.port + " did not open");

        const auto waitMs = static_cast<qint64>(std::llround(args.waitSeconds * 1000));
        const QDeadlineTimer dsrDeadline(waitMs);
        const auto portGone = [&] { return !engine.portOpen(); };
        const auto gone = [&] {
            const std::string why = engine.port() ? engine.port()->lostReason() : std::string();
            return "the port " + args.port + " went away" + (why.empty() ? "" : ": " + why);
        };
        const std::string absent = "the display did not announce itself (DSR) on " + args.port + " within " +
                                   QString::number(args.waitSeconds).toStdString() + " s";

        if (kind != Transfer::Read) {
            if (!runUntil(view, [&] { return engine.phase() == TransferPhase::Ready || portGone(); }, dsrDeadline))
                throw CommandError(absent);
            if (portGone())
                throw CommandError(gone());
            engine.Button_nahrajClick(); // the whole transmission, paced
            engine.Button_zavriClick();
            view.endLine();
            if (!view.messages.empty())
                throw CommandError(view.messages.front());
            return 0;
        }

        // Read: the engine sends "y" as soon as DSR rises and times the reply out by itself. A
        // port that goes away before the reply is complete leaves only the time-out to wait for,
        // unless the port knows why it went (then the reply cannot come any more).
        if (!runUntil(view, [&] { return engine.phase() != TransferPhase::NoDisplay || portGone(); }, dsrDeadline))
            throw CommandError(absent);
        const auto lostMidRead = [&] {
            return engine.port() && !engine.port()->lostReason().empty() && !data.citanieHotove;
        };
        runUntil(
            view,
            [&] {
                return view.closed || engine.phase() == TransferPhase::TimedOut || lostMidRead() ||
                       (portGone() && !timeoutTimer.isActive() && !completionTimer.isActive());
            },
            QDeadlineTimer(kTimeoutMs + kCompletionMs + 10000));
        view.endLine();
        if (lostMidRead())
            throw CommandError(gone());
        if (engine.phase() == TransferPhase::TimedOut)
            throw CommandError(kStatusTimedOut);
        if (!view.closed || !data.citanieHotove)
            throw CommandError(portGone() ? gone() : "the read did not finish");
        for (const std::string& m : view.messages)
            std::cerr << "orbisko-cli read: " << m << '\n'; // the bytes are in; only the close failed
        Outputs outputs;
        outputs.add(OutputTarget{args.output},
                    std::string_view(reinterpret_cast<const char*>(data.precitaneBajty.data()), kImageBytes));
        outputs.commit();
        return 0;
    } catch (...) {
        // Leave the line as the dialog's close button would; the first failure is the one to
        // report.
        view.endLine();
        try {
            if (engine.portOpen())
                engine.Button_zavriClick();
        } catch (const std::exception&) {
        }
        throw;
    }
}

} // namespace

std::string transferUsage(Transfer kind) { return usageOf(kind); }

std::function<int()> prepareTransfer(Transfer kind, const std::vector<std::string>& args)
{
    return [kind, parsed = parse(kind, args)] { return run(kind, parsed); };
}

} // namespace orbisko::cli
