#include "transfer.h"

#include "devicedata.h"
#include "ports.h"
#include "protocol.h"
#include "qttimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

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

// The dialog's face on a terminal: the status line and the progress bar on one line of stderr,
// redrawn in place. Nothing is shown when stderr is not a terminal. Message boxes become
// messages, kept for the command to report.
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

    void endLine()
    {
        if (lineOpen_)
            std::fputc('\n', stderr);
        lineOpen_ = false;
    }

    std::vector<std::string> messages;
    bool closed = false;

private:
    std::string port_;
    std::string command_;
    bool show_;
    bool lineOpen_ = false;
};

// Runs the event loop until `done` or the deadline; true when done.
template <class Done>
bool runUntil(Done done, const QDeadlineTimer& deadline)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    check.start();
    loop.exec();
    return done();
}

int failure(Transfer kind, const std::string& text)
{
    std::cerr << "orbisko-cli " << commandName(kind) << ": " << text << '\n';
    return 1;
}

bool loadImage(const std::string& path, DeviceData& data, std::string& error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": " + file.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = file.read(kImageBytes + 1);
    if (bytes.size() != kImageBytes) {
        error = path + ": a memory image has exactly " + std::to_string(kImageBytes) + " bytes";
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), data.bajty.begin());
    return true;
}

bool saveImage(const std::string& path, const DeviceData& data, std::string& error)
{
    // Written beside the target and renamed over it: a failure leaves no partial file.
    QSaveFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char*>(data.precitaneBajty.data()), kImageBytes) == kImageBytes &&
        file.commit())
        return true;
    error = path + ": " + file.errorString().toStdString();
    return false;
}

int run(Transfer kind, const TransferArgs& args)
{
    DeviceData data;
    std::string error;
    if (kind == Transfer::Write && !loadImage(args.image, data, error))
        return failure(kind, error);
    data.rezimZapisu = kind != Transfer::Read;
    data.rezimFormatovania = kind == Transfer::Format;
    data.citanieHotove = false;

    QtOneShotTimer timerPrecitane(kCompletionMs);
    QtOneShotTimer timerChyba(kTimeoutMs);
    SystemClock clock;
    ConsoleView view(args.port, commandName(kind), isatty(STDERR_FILENO) == 1);
    TransferEngine engine(data, openablePort, clock, timerPrecitane, timerChyba, view);

    const auto giveUp = [&](const std::string& text) {
        view.endLine();
        try {
            if (engine.portOpen())
                engine.Button_zavriClick();
        } catch (const std::exception&) {
            // the first failure is the one worth reporting
        }
        return failure(kind, text);
    };

    try {
        if (kind == Transfer::Read)
            engine.setNahrajEnabled(false);
        engine.FormShow();
        engine.Button_connectClick();
        if (!view.messages.empty())
            return giveUp(view.messages.front());
        if (!engine.portOpen())
            return giveUp("the port " + args.port + " did not open");

        const auto waitMs = static_cast<qint64>(std::llround(args.waitSeconds * 1000));
        const QDeadlineTimer dsrDeadline(waitMs);
        const std::string absent = "the display did not announce itself (DSR) on " + args.port + " within " +
                                   QString::number(args.waitSeconds).toStdString() + " s";

        if (kind != Transfer::Read) {
            if (!runUntil([&] { return engine.phase() == TransferPhase::Ready; }, dsrDeadline))
                return giveUp(absent);
            engine.Button_nahrajClick(); // the whole transmission, paced
            engine.Button_zavriClick();
            view.endLine();
            if (!view.messages.empty())
                return failure(kind, view.messages.front());
            return 0;
        }

        // Read: the engine sends "y" as soon as DSR rises and times the reply out by itself.
        if (!runUntil([&] { return engine.phase() != TransferPhase::NoDisplay; }, dsrDeadline))
            return giveUp(absent);
        runUntil([&] { return view.closed || engine.phase() == TransferPhase::TimedOut; },
                 QDeadlineTimer(kTimeoutMs + kCompletionMs + 10000));
        view.endLine();
        if (engine.phase() == TransferPhase::TimedOut)
            return giveUp(kStatusTimedOut);
        if (!view.closed || !data.citanieHotove)
            return giveUp("the read did not finish");
        for (const std::string& m : view.messages)
            std::cerr << "orbisko-cli read: " << m << '\n'; // the bytes are in; only the close failed
        if (!saveImage(args.output, data, error))
            return failure(kind, error);
        return 0;
    } catch (const std::exception& e) {
        return giveUp(e.what());
    }
}

bool parseSeconds(const std::string& text, double& seconds)
{
    try {
        std::size_t used = 0;
        seconds = std::stod(text, &used);
        return used == text.size() && std::isfinite(seconds) && seconds >= 0 && seconds <= 24 * 3600;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

const char* transferUsage(Transfer kind)
{
    switch (kind) {
    case Transfer::Write: return "usage: orbisko-cli write IMAGE.bin --port NAME [--wait S]";
    case Transfer::Format: return "usage: orbisko-cli format --port NAME [--wait S]";
    case Transfer::Read: return "usage: orbisko-cli read --port NAME -o IMAGE.bin [--wait S]";
    }
    return "";
}

std::optional<TransferArgs> parseTransferArgs(Transfer kind, const std::vector<std::string>& args,
                                              std::string& error)
{
    TransferArgs out;
    bool havePort = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        const auto takeValue = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        if (arg == "--port") {
            if (!takeValue())
                return std::nullopt;
            if (value.empty()) {
                error = "--port needs a port name";
                return std::nullopt;
            }
            out.port = value;
            havePort = true;
        } else if (arg == "--wait") {
            if (!takeValue())
                return std::nullopt;
            if (!parseSeconds(value, out.waitSeconds)) {
                error = "--wait needs a number of seconds, not \"" + value + "\"";
                return std::nullopt;
            }
        } else if (kind == Transfer::Read && (arg == "-o" || arg == "--output")) {
            if (!takeValue())
                return std::nullopt;
            out.output = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (!havePort) {
        error = "--port NAME is required";
        return std::nullopt;
    }
    const std::size_t wanted = kind == Transfer::Write ? 1 : 0;
    if (positional.size() != wanted) {
        error = positional.size() < wanted ? "the memory image to write is missing"
                                           : "unexpected argument " + positional[wanted];
        return std::nullopt;
    }
    if (kind == Transfer::Write)
        out.image = positional[0];
    if (kind == Transfer::Read && out.output.empty()) {
        error = "-o IMAGE.bin is required";
        return std::nullopt;
    }
    return out;
}

int runTransferCommand(Transfer kind, const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << transferUsage(kind) << '\n';
            return 0;
        }
    }
    std::string error;
    const auto parsed = parseTransferArgs(kind, args, error);
    if (!parsed) {
        std::cerr << "orbisko-cli " << commandName(kind) << ": " << error << '\n' << transferUsage(kind) << '\n';
        return 2;
    }
    // The ports and timers need Qt's event loop; main may not have made an application object.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "orbisko-cli";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return run(kind, *parsed);
}

} // namespace orbisko::cli
