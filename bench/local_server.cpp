// The local playlist server under load: clients, each on its own keep-alive connection, ask for the playlist as
// fast as they can for a few seconds, first from the stream stand-in directly and then through the local server,
// in the same run. Goals: at one connection the p50 through the local server is at most twice the direct p50; at
// 64 connections the throughput through it is at least half the direct throughput. Each run prints both ratios
// ("p50_ratio" and "rps_ratio", through the server over direct) beside the figures of both roads.
#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "platform/rt/Log.h"
#include "support/StreamServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kWarmUpSeconds = 0.3;
constexpr double kRunSeconds = 3.0;

using Clock = std::chrono::steady_clock;

// A bare keep-alive HTTP/1.1 client, so the clients' own cost stays small beside the servers'.
class Connection {
public:
    explicit Connection(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Connection() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // One GET; the status, or 0 when the connection failed.
    int get(const std::string& target) {
        if (fd_ < 0)
            return 0;
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return 0;
        size_t headerEnd;
        while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return 0;
        int status = std::atoi(buffer_.c_str() + 9);
        size_t length = 0;
        size_t at = buffer_.find("Content-Length: ");
        if (at != std::string::npos && at < headerEnd)
            length = std::strtoul(buffer_.c_str() + at + 16, nullptr, 10);
        while (buffer_.size() < headerEnd + 4 + length)
            if (!fill())
                return 0;
        buffer_.erase(0, headerEnd + 4 + length);
        return status;
    }

private:
    bool fill() {
        char chunk[16384];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, size_t(n));
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
};

struct Run {
    double requestsPerSecond = 0;
    double p50Us = 0, p99Us = 0;
    long failures = 0;
};

// 64 clients for the given time; makeTarget builds each request's target (the direct road needs a fresh key).
template <class MakeTarget> Run load(int kClients, uint16_t port, MakeTarget makeTarget) {
    std::atomic<bool> measuring{false}, done{false};
    std::vector<std::vector<double>> latencies(kClients);
    std::vector<long> failures(kClients, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            Connection connection(port);
            latencies[i].reserve(200000);
            while (!done.load(std::memory_order_relaxed)) {
                std::string target = makeTarget();
                auto start = Clock::now();
                int status = connection.get(target);
                double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
                if (!measuring.load(std::memory_order_relaxed))
                    continue;
                if (status == 200)
                    latencies[i].push_back(us);
                else
                    ++failures[i];
                if (status == 0)
                    break;
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
    measuring = true;
    auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kRunSeconds));
    measuring = false;
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    done = true;
    for (auto& c : clients)
        c.join();

    std::vector<double> all;
    Run run;
    for (int i = 0; i < kClients; ++i) {
        all.insert(all.end(), latencies[i].begin(), latencies[i].end());
        run.failures += failures[i];
    }
    if (all.empty())
        return run;
    std::sort(all.begin(), all.end());
    run.requestsPerSecond = double(all.size()) / elapsed;
    run.p50Us = all[all.size() / 2];
    run.p99Us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return run;
}

void BM_LocalPlaylistServer(benchmark::State& state) {
    rt::setLogEnabled(false); // the per-request console lines would measure the terminal, not the server
    StreamServer stream;
    if (stream.start() == 0) {
        state.SkipWithError(("stream stand-in: " + StreamServer::segmentError()).c_str());
        return;
    }
    stream.installAsStreamService();
    TVPlayerSDKSettings settings = TVPlayerSDKSettings::current();
    settings.localPort = 0;
    TVPlayerSDKSettings::install(settings);
    if (!TVPlayerSDKManage::sharedInstance().startPlayWebServer()) {
        state.SkipWithError("local server did not start");
        return;
    }
    uint16_t localPort = TVPlayerSDK::listeningPort();
    const std::string query = "/m3u8?id=cctv1&version=3.0.0&rate=1000k&key=";

    Run direct, local;
    for (auto _ : state) {
        int clients = int(state.range(0));
        direct = load(clients, stream.port(), [&] {
            std::string target = query;
            target += TVPlayerSDK().getKey();
            return target;
        });
        local = load(clients, localPort, [&] { return query; });
    }
    TVPlayerSDKManage::sharedInstance().stopPlayWebServer();
    stream.stop();

    state.counters["direct_rps"] = direct.requestsPerSecond;
    state.counters["direct_p50_us"] = direct.p50Us;
    state.counters["direct_p99_us"] = direct.p99Us;
    state.counters["local_rps"] = local.requestsPerSecond;
    state.counters["local_p50_us"] = local.p50Us;
    state.counters["local_p99_us"] = local.p99Us;
    state.counters["added_p50_us"] = local.p50Us - direct.p50Us;
    state.counters["added_p99_us"] = local.p99Us - direct.p99Us;
    state.counters["failures"] = double(direct.failures + local.failures);
    double p50Ratio = direct.p50Us > 0 ? local.p50Us / direct.p50Us : 0;
    double rpsRatio = direct.requestsPerSecond > 0 ? local.requestsPerSecond / direct.requestsPerSecond : 0;
    state.counters["p50_ratio"] = p50Ratio;
    state.counters["rps_ratio"] = rpsRatio;
    std::printf("%d clients\n"
                "direct: %.0f req/s, p50 %.0f us, p99 %.0f us\n"
                "local:  %.0f req/s, p50 %.0f us, p99 %.0f us\n"
                "added by the local server: p50 %.0f us, p99 %.0f us; failures %ld\n"
                "through the server / direct: p50 %.2fx (goal at 1 connection: at most 2x), "
                "throughput %.2fx (goal at 64 connections: at least 0.5x)\n",
                int(state.range(0)), direct.requestsPerSecond, direct.p50Us, direct.p99Us, local.requestsPerSecond,
                local.p50Us, local.p99Us, local.p50Us - direct.p50Us, local.p99Us - direct.p99Us,
                direct.failures + local.failures, p50Ratio, rpsRatio);
}

BENCHMARK(BM_LocalPlaylistServer)->Arg(64)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
