// A whole write and a whole format through the network port to the simulated display
// (tools/simdisplay.py), timed from "Nahraj obrázok" to the return after the last frame, against
// the pacing floor: line time at 9600 baud (10 bit times a character) plus every pause.
//   write:  64 * 35 characters = 2.333 s + 30 + 64 * (1 + 32 + 20) ms = 5.755 s
//   format: 256 * 35 characters = 9.333 s + 30 + 256 * (32 + 15) ms  = 21.395 s
// LineOnly runs the write with pauses of no length (its floor is the line time alone): the port's
// own cost. SystemClock is orbisko-cli's pause, PumpingClock the dialog's.
// Run: build/bench_transfer --benchmark_counters_tabular=true   (about two minutes; needs
// /usr/bin/python3 with python3-serial)
#include "eventpumpingclock.h" // the transfer dialog's pauses
#include "ports.h"
#include "protocol.h"
#include "qttimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <type_traits>
#include <filesystem>
#include <memory>
#include <thread>

using namespace orbisko;

namespace {

const std::string kSimulator =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "tools" / "simdisplay.py").string();

constexpr double kCharSeconds = 10.0 / 9600.0;
constexpr double kWriteFloor = 64 * 35 * kCharSeconds + (30 + 64 * (1 + 32 + 20)) / 1000.0;
constexpr double kFormatFloor = 256 * 35 * kCharSeconds + (30 + 256 * (32 + 15)) / 1000.0;

class Simulator {
public:
    Simulator()
    {
        proc_.start("/usr/bin/python3", {QString::fromStdString(kSimulator), "--port", "0"});
        if (proc_.waitForReadyRead(10000)) {
            const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
            if (line.startsWith("listening on 127.0.0.1:"))
                url_ = "rfc2217://127.0.0.1:" + line.section(':', -1).toStdString();
        }
    }
    ~Simulator()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(3000))
            proc_.kill();
        proc_.waitForFinished(3000);
    }
    const std::string& url() const { return url_; }

private:
    QProcess proc_;
    std::string url_;
};

// Pauses of no length: what is left is line time and the port's own cost.
class NoPauseClock : public Clock {
public:
    void sleepMs(int) override {}
    std::int64_t nowMs() const override { return 0; }
};

// Times every pause of `Base` and adds up how much longer than asked they took.
template <class Base>
class Measured : public Base {
public:
    void sleepMs(int ms) override
    {
        const auto start = std::chrono::steady_clock::now();
        Base::sleepMs(ms);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        excessSeconds += std::max(0.0, took.count() - ms / 1000.0);
        ++pauses;
    }
    double excessSeconds = 0;
    long pauses = 0;
};

class QuietView : public TransferView {
public:
    explicit QuietView(std::string port) : port_(std::move(port)) {}
    std::string portText() const override { return port_; }
    void changed(Control, const TransferState&) override {}
    void showMessage(const std::string& text) override { message = text; }
    void closeDialog() override {}
    std::string message;

private:
    std::string port_;
};

template <class PauseClock>
void transmission(benchmark::State& state, bool format)
{
    Simulator sim;
    if (sim.url().empty()) {
        state.SkipWithError("the simulated display did not start (python3-serial missing?)");
        return;
    }
    DeviceData data;
    for (int i = 0; i < kImageBytes; ++i)
        data.bajty[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 37);
    data.rezimZapisu = true;
    data.rezimFormatovania = format;
    QtOneShotTimer precitane(kCompletionMs), chyba(kTimeoutMs);
    Measured<PauseClock> clock;
    QuietView view(sim.url());
    TransferEngine engine(data, openablePort, clock, precitane, chyba, view);

    for (auto _ : state) {
        engine.FormShow();
        engine.Button_connectClick();
        QDeadlineTimer deadline(10000);
        while (engine.phase() != TransferPhase::Ready && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (engine.phase() != TransferPhase::Ready) {
            state.SkipWithError(("no DSR from the simulated display " + view.message).c_str());
            return;
        }
        clock.excessSeconds = 0;
        clock.pauses = 0;
        const auto start = std::chrono::steady_clock::now();
        engine.Button_nahrajClick();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        engine.Button_zavriClick();
        state.SetIterationTime(took.count());
        const double lineOnly = (format ? 256 : 64) * 35 * kCharSeconds;
        const double floor = std::is_same_v<PauseClock, NoPauseClock> ? lineOnly : format ? kFormatFloor : kWriteFloor;
        state.counters["seconds"] = took.count();
        state.counters["floor_s"] = floor;
        state.counters["over_floor_%"] = (took.count() / floor - 1.0) * 100.0;
        // The excess split: pauses that ran long, and the rest (line waits, port, engine).
        state.counters["pause_excess_ms"] = clock.excessSeconds * 1000.0;
        state.counters["other_excess_ms"] = (took.count() - floor - clock.excessSeconds) * 1000.0;
    }
}

void BM_Write_LineOnly(benchmark::State& s) { transmission<NoPauseClock>(s, false); }
void BM_Write_SystemClock(benchmark::State& s) { transmission<SystemClock>(s, false); }
void BM_Format_SystemClock(benchmark::State& s) { transmission<SystemClock>(s, true); }
void BM_Write_PumpingClock(benchmark::State& s) { transmission<EventPumpingClock>(s, false); }
void BM_Format_PumpingClock(benchmark::State& s) { transmission<EventPumpingClock>(s, true); }

BENCHMARK(BM_Write_LineOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_SystemClock)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_PumpingClock)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format_SystemClock)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format_PumpingClock)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
