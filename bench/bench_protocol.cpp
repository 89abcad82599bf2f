// Pacing of the display exchange: how long the pauses really take, and what the engine itself
// costs. A write's pauses add up to 30 + 64 * (1 + 32 + 20) = 3422 ms on paper.
//   build/bench_protocol --benchmark_counters_tabular=true
#include "eventpumpingclock.h"
#include "protocol.h"
#include "qttimer.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace orbisko;

namespace {

// A port that takes everything and reports DSR high at the open.
class NullPort : public SerialPort {
public:
    void setListener(SerialPortListener* l) override { listener_ = l; }
    void setPortName(const std::string& n) override { name_ = n; }
    std::string portName() const override { return name_; }
    void open() override
    {
        open_ = true;
        listener_->afterOpen();
        listener_->dsrChanged(true);
    }
    void close() override
    {
        listener_->dsrChanged(false);
        open_ = false;
        listener_->afterClose();
    }
    bool connected() const override { return open_; }
    void setRts(bool) override {}
    void write(const std::uint8_t*, std::size_t n) override { written += n; }
    std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
    std::size_t written = 0;

private:
    SerialPortListener* listener_ = nullptr;
    std::string name_;
    bool open_ = false;
};

class NoClock : public Clock {
public:
    void sleepMs(int ms) override { total += ms; }
    std::int64_t nowMs() const override { return total; }
    std::int64_t total = 0;
};

class SilentView : public TransferView {
public:
    std::string portText() const override { return "COM1"; }
    void changed(Control, const TransferState&) override {}
    void showMessage(const std::string&) override {}
    void closeDialog() override {}
};

template <class C>
void pause(benchmark::State& state)
{
    C clock;
    const int ms = static_cast<int>(state.range(0));
    for (auto _ : state)
        clock.sleepMs(ms);
}

void BM_PumpingClockPause(benchmark::State& state) { pause<EventPumpingClock>(state); }
void BM_SystemClockPause(benchmark::State& state) { pause<SystemClock>(state); }

// Engine work for one whole write or format, pauses not waited.
void BM_EngineTransmission(benchmark::State& state)
{
    DeviceData data;
    data.rezimZapisu = true;
    data.rezimFormatovania = state.range(0) != 0;
    NoClock clock;
    QtOneShotTimer precitane, chyba;
    SilentView view;
    NullPort* port = nullptr;
    TransferEngine engine(
        data,
        [&port](const std::string&) {
            auto p = std::make_unique<NullPort>();
            port = p.get();
            return p;
        },
        clock, precitane, chyba, view);
    engine.Button_connectClick();
    for (auto _ : state)
        engine.Button_nahrajClick();
    state.counters["bytes"] = benchmark::Counter(double(port->written), benchmark::Counter::kAvgIterations);
    state.counters["paused_ms"] = benchmark::Counter(double(clock.total), benchmark::Counter::kAvgIterations);
}

// A whole write paced by the dialog's clock on a port that takes bytes at once: the real time
// against the 3422 ms of pauses on paper.
void BM_PacedWrite(benchmark::State& state)
{
    DeviceData data;
    data.rezimZapisu = true;
    EventPumpingClock clock;
    QtOneShotTimer precitane, chyba;
    SilentView view;
    TransferEngine engine(
        data, [](const std::string&) { return std::make_unique<NullPort>(); }, clock, precitane, chyba, view);
    engine.Button_connectClick();
    for (auto _ : state)
        engine.Button_nahrajClick();
    state.counters["paper_ms"] = 3422;
}

} // namespace

BENCHMARK(BM_PumpingClockPause)->Arg(1)->Arg(15)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SystemClockPause)->Arg(1)->Arg(15)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EngineTransmission)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacedWrite)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv); // the dialog's clock runs the event loop during its pauses
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
