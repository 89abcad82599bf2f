// The network port's own costs.
//   Codec/plain, Codec/iac: the Telnet codec taking serial data from the server (bytes/s), plain
//   and every byte an escaped 0xFF (the worst case).
//   FloodDuringWrite: 256 one-byte writes (paced at 9600 baud: 0.267 s of line time) while the
//   server sends serial data as fast as it can, nobody reading it, as during the dialog's write.
//   Counters: what the server got through (MB), the growth of the process's peak memory (MB), and
//   the write's time against its floor.
// Run: build/bench_rfc2217 --benchmark_counters_tabular=true
#include "rfc2217codec.h"
#include "rfc2217port.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace orbisko;

namespace {

void codecTakesData(benchmark::State& state, bool allIac)
{
    std::vector<std::uint8_t> chunk(64 * 1024, 'A');
    if (allIac)
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = telnet::IAC;
    Rfc2217Codec codec;
    std::size_t taken = 0;
    codec.onData = [&taken](const std::uint8_t*, std::size_t n) { taken += n; };
    for (auto _ : state) {
        codec.feed(chunk.data(), chunk.size());
        benchmark::DoNotOptimize(taken);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK_CAPTURE(codecTakesData, plain, false);
BENCHMARK_CAPTURE(codecTakesData, iac, true);

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A device server that agrees to everything, then floods serial data until the client goes.
class FloodingServer {
public:
    FloodingServer()
    {
        std::promise<quint16> listening;
        auto port = listening.get_future();
        thread_ = std::thread([this, &listening] { serve(listening); });
        port_ = port.get();
    }
    ~FloodingServer()
    {
        stop_ = true;
        thread_.join();
    }
    std::string url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    std::atomic<std::int64_t> sent{0};

private:
    void serve(std::promise<quint16>& listening)
    {
        using namespace telnet;
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        listening.set_value(server.serverPort());
        while (!stop_ && !server.hasPendingConnections())
            server.waitForNewConnection(50);
        std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
        if (!s)
            return;
        QByteArray in;
        bool flooding = false;
        const QByteArray chunk(256 * 1024, 'A');
        while (!stop_ && s->state() == QAbstractSocket::ConnectedState) {
            if (flooding) {
                s->write(chunk);
                while (!stop_ && s->bytesToWrite() > 0 && s->state() == QAbstractSocket::ConnectedState)
                    s->waitForBytesWritten(50);
                sent += chunk.size();
                continue;
            }
            if (!s->waitForReadyRead(50))
                continue;
            in += s->readAll();
            qsizetype i = 0;
            while (i < in.size()) {
                if (std::uint8_t(in[i]) != IAC) {
                    flooding = true; // the first serial byte: the line is set up
                    ++i;
                    continue;
                }
                if (i + 2 >= in.size())
                    break;
                const auto verb = std::uint8_t(in[i + 1]);
                if (verb == SB) {
                    const qsizetype end = in.indexOf(QByteArray("\xFF\xF0", 2), i);
                    if (end < 0)
                        break;
                    QByteArray answer = in.mid(i, end + 2 - i);
                    answer[3] = char(std::uint8_t(answer[3]) + rfc2217::kServerOffset);
                    if (std::uint8_t(in[i + 3]) == rfc2217::NOTIFY_MODEMSTATE)
                        answer = QByteArray("\xFF\xFA\x2C\x6B\x20\xFF\xF0", 7);
                    s->write(answer);
                    i = end + 2;
                } else {
                    const char reply[3] = {char(IAC), char(verb == WILL ? DO : WILL), in[i + 2]};
                    s->write(reply, 3);
                    i += 3;
                }
            }
            in = in.mid(i);
            s->flush();
        }
    }

    std::thread thread_;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
};

void FloodDuringWrite(benchmark::State& state)
{
    constexpr int kBytes = 256;
    const double floor = kBytes * 10.0 / 9600.0;
    double seconds = 0, megabytes = 0, grewMiB = 0;
    for (auto _ : state) {
        FloodingServer server;
        Rfc2217Port port;
        port.setPortName(server.url());
        port.open();
        const std::uint8_t first = 'x';
        port.write(&first, 1); // starts the flood
        while (server.sent < 8 * 1024 * 1024)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const long before = peakKiB();
        const std::int64_t sentBefore = server.sent;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBytes; ++i) {
            const std::uint8_t b = static_cast<std::uint8_t>(i);
            port.write(&b, 1);
            QCoreApplication::processEvents(); // the dialog's pauses keep the events going
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        megabytes += double(server.sent - sentBefore) / 1e6;
        grewMiB += double(peakKiB() - before) / 1024.0;
        port.close();
    }
    const double n = double(state.iterations());
    state.counters["write_s"] = seconds / n;
    state.counters["floor_s"] = floor;
    state.counters["flood_MB"] = megabytes / n;
    state.counters["peak_growth_MiB"] = grewMiB / n;
}
BENCHMARK(FloodDuringWrite)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
