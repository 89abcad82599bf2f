#include "transfer.h"

#include "arguments.h"
#include "files.h"
#include "progress.h"

#include "devicedata.h"
#include "memoryimage.h"
#include "portname.h"
#include "ports.h"
#include "protocol.h"
#include "qttimer.h"
#include "verify.h"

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
    case Transfer::Write:
        return "write";
    case Transfer::Format:
        return "format";
    case Transfer::Read:
        return "read";
    case Transfer::Verify:
        return "verify";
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
        return std::string("usage: orbisko-cli write IMAGE.bin --port NAME [--verify] [--wait S]\n"
                           "Sends a 2048-byte memory image (- reads it from standard input) into the\n"
                           "display's EEPROM.\n"
                           "  --verify              then read the display back and compare: exit 0 and\n"
                           "                        \"2048 bajtov overených\" when equal, else exit 1 with the\n"
                           "                        number of differing bytes and the first address\n") +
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
    case Transfer::Verify:
        return std::string("usage: orbisko-cli verify IMAGE.bin --port NAME [--wait S]\n"
                           "Reads the display's memory and compares it with a 2048-byte memory image,\n"
                           "writing nothing: exit 0 and \"2048 bajtov overených\" when equal, else exit 1\n"
                           "with the number of differing bytes and the first address.\n") +
               kPortHelp;
    }
    return "";
}

struct TransferArgs {
    std::string port;        // --port NAME
    double waitSeconds = 10; // --wait S
    std::string image;       // write, verify: the memory image
    std::string output;      // read: -o FILE
    bool verify = false;     // write --verify
};

TransferArgs parse(Transfer kind, const std::vector<std::string>& args)
{
    TransferArgs out;
    const bool takesImage = kind == Transfer::Write || kind == Transfer::Verify;
    const std::vector<std::string> words = scanArguments(args, [&out, kind](ArgScanner& a) {
        const std::string n = a.name();
        if (n == "--port")
            out.port = a.nonEmptyValue("a port name");
        else if (n == "--wait")
            out.waitSeconds = parseSeconds(n, a.value());
        else if (kind == Transfer::Read && (n == "-o" || n == "--output"))
            out.output = a.nonEmptyValue("a file name");
        else if (kind == Transfer::Write && n == "--verify") {
            a.noValue();
            out.verify = true;
        } else
            return false;
        return true;
    });
    expectWords(words, takesImage ? 1 : 0,
                kind == Transfer::Verify ? "the memory image to compare with is missing"
                                         : "the memory image to write is missing");
    if (takesImage)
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

// The dialog's face without a window: progress on stderr (ProgressLine), message boxes become
// messages, kept for the command to report; an error of a port notification or a timer tick is
// kept until the event loop has stopped.
class ConsoleView : public TransferView {
public:
    ConsoleView(std::string port, std::string label, ProgressLine& line)
        : port_(std::move(port)), label_(std::move(label)), line_(line)
    {
    }
    ~ConsoleView() override { line_.end(); }

    std::string portText() const override { return port_; }
    void changed(Control what, const TransferState& state) override
    {
        // The read's status line stays empty while the reply comes in: the command names it.
        const std::string label = state.labelStav.empty() ? label_ : state.labelStav;
        if (what == Control::ProgressBar1 && state.progressPosition > state.progressMin) {
            const int span = std::max(1, state.progressMax - state.progressMin);
            const int pos = std::min(state.progressPosition, state.progressMax);
            line_.progress(label, (pos - state.progressMin) * 100 / span);
        } else if (what == Control::LabelStav && !state.labelStav.empty()) {
            line_.status(label);
        }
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

    void endLine() { line_.end(); }

    std::vector<std::string> messages;
    bool closed = false;
    std::exception_ptr error;

private:
    std::string port_;
    std::string label_;
    ProgressLine& line_;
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

// Fails unless the output can be written where `target` names it: a read takes the display's
// time and should not end in "cannot write".
void checkWritable(const OutputTarget& target)
{
    Outputs probe;
    probe.add(target, {}); // a temporary beside the file, removed as the uncommitted probe goes
}

// One showing of the dialog without a window: switch the port on, wait for the display, then
// write or format `image`, or read into `readBack`. Returns what the read received after its
// reply (bytes that were not stored).
std::size_t exchange(Transfer kind, const TransferArgs& args, const MemoryImage* image, MemoryImage* readBack,
                     ProgressLine& line, const std::string& label)
{
    DeviceData data;
    if (image)
        data.bajty = *image;
    data.rezimZapisu = kind == Transfer::Write || kind == Transfer::Format;
    data.rezimFormatovania = kind == Transfer::Format;
    data.citanieHotove = false;

    QtOneShotTimer completionTimer(kCompletionMs);
    QtOneShotTimer timeoutTimer(kTimeoutMs);
    SystemClock clock;
    ConsoleView view(args.port, label, line);
    TransferEngine engine(data, openablePort, clock, completionTimer, timeoutTimer, view);

    try {
        if (!data.rezimZapisu)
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

        if (data.rezimZapisu) {
            if (!runUntil(
                    view, [&] { return engine.phase() == TransferPhase::Ready || portGone(); }, dsrDeadline))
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
        if (!runUntil(
                view, [&] { return engine.phase() != TransferPhase::NoDisplay || portGone(); }, dsrDeadline))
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
        const std::string arrived = " (prijatých bajtov: " + std::to_string(engine.pocitadloPrijatych() - 1) + " z " +
                                    std::to_string(kImageBytes) + ")";
        if (lostMidRead())
            throw CommandError(gone() + arrived);
        if (engine.phase() == TransferPhase::TimedOut)
            throw CommandError(kStatusTimedOut + arrived);
        if (!view.closed || !data.citanieHotove || engine.completedReads() == 0)
            throw CommandError((portGone() ? gone() : std::string("the read did not finish")) + arrived);
        for (const std::string& m : view.messages)
            std::cerr << "orbisko-cli " << commandName(kind) << ": " << m
                      << '\n'; // the bytes are in; only the close failed
        std::copy_n(data.precitaneBajty.begin(), kImageBytes, readBack->begin());
        return engine.bytesAfterReply();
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

// Reads the display and compares with `expected`: prints "2048 bajtov overených" and returns 0,
// or throws CommandError with the count and the first address.
int verifyAgainst(Transfer kind, const TransferArgs& args, const MemoryImage& expected, ProgressLine& line)
{
    MemoryImage back{};
    const std::size_t surplus = exchange(Transfer::Read, args, nullptr, &back, line, "overujem...");
    if (surplus > 0)
        std::cerr << "orbisko-cli " << commandName(kind) << ": the display sent " << surplus
                  << " bytes after its 2048-byte reply; they were left out\n";
    const ImageComparison c = compareImages(expected.data(), back.data());
    if (!c.equal())
        throw CommandError(comparisonText(c));
    std::cout << verifiedText() << '\n';
    return 0;
}

int run(Transfer kind, const TransferArgs& args)
{
    ProgressLine line(stderr, isatty(STDERR_FILENO) == 1);
    switch (kind) {
    case Transfer::Write: {
        const MemoryImage image = readMemoryImage(args.image);
        exchange(kind, args, &image, nullptr, line, commandName(kind));
        return args.verify ? verifyAgainst(kind, args, image, line) : 0;
    }
    case Transfer::Format:
        exchange(kind, args, nullptr, nullptr, line, commandName(kind));
        return 0;
    case Transfer::Verify:
        return verifyAgainst(kind, args, readMemoryImage(args.image), line);
    case Transfer::Read: {
        checkWritable(OutputTarget{args.output});
        MemoryImage back{};
        const std::size_t surplus = exchange(kind, args, nullptr, &back, line, commandName(kind));
        if (surplus > 0)
            std::cerr << "orbisko-cli read: the display sent " << surplus
                      << " bytes after its 2048-byte reply; they were left out\n";
        Outputs outputs;
        outputs.add(OutputTarget{args.output},
                    std::string_view(reinterpret_cast<const char*>(back.data()), kImageBytes));
        outputs.commit();
        return 0;
    }
    }
    return 1;
}

} // namespace

std::string transferUsage(Transfer kind) { return usageOf(kind); }

std::function<int()> prepareTransfer(Transfer kind, const std::vector<std::string>& args)
{
    return [kind, parsed = parse(kind, args)] { return run(kind, parsed); };
}

} // namespace orbisko::cli
