// The local playlist server beside nginx as a reverse proxy, both in front of the same stream stand-in and both
// pinned to the same CPUs, with the clients and the stand-in on the other CPUs. Clients, each on its own
// keep-alive connection, ask for the playlist as fast as they can: straight from the stand-in, through the local
// server and through nginx, in alternating rounds of one run. At one connection it prints the p50 each server adds
// to the direct fetch; at 64 the throughput of each per pinned CPU and per CPU second it used; and the ratios
// local / nginx beside their goals (added p50 at most 1.5 times nginx's, throughput at least 0.75 times).
//
// nginx is looked for on the PATH and in the system folders; without it the nginx column is skipped.
// OMBRA_BENCH_PROXY_CPUS sets how many CPUs each server gets (1 by default). For profiling one server,
// OMBRA_BENCH_CONNECTIONS (1 or 64) runs only that part and OMBRA_BENCH_NGINX=0 leaves nginx out.
#include "NginxProxy.h"
#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "TVPlayerSDK/TimeKey.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "support/StreamServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kWarmUpSeconds = 0.3;
constexpr double kRoundSeconds = 1.5;
constexpr int kRounds = 3;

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
    double cpuUsed = 0; // CPU seconds per second the server under test used (0: not measured)
    long failures = 0;
};

// Clients for one round; makeTarget builds each request's target (the direct road and nginx need a fresh key),
// cpuSeconds reads the CPU time the server under test has used so far.
template <class MakeTarget>
Run load(int clientCount, uint16_t port, MakeTarget makeTarget, const std::function<double()>& cpuSeconds) {
    std::atomic<bool> measuring{false}, done{false};
    std::vector<std::vector<double>> latencies(clientCount);
    std::vector<long> failures(clientCount, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.emplace_back([&, i] {
            Connection connection(port);
            latencies[i].reserve(100000);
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
    double cpuBefore = cpuSeconds ? cpuSeconds() : 0;
    measuring = true;
    auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kRoundSeconds));
    measuring = false;
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    double cpuAfter = cpuSeconds ? cpuSeconds() : 0;
    done = true;
    for (auto& c : clients)
        c.join();

    std::vector<double> all;
    Run run;
    for (int i = 0; i < clientCount; ++i) {
        all.insert(all.end(), latencies[i].begin(), latencies[i].end());
        run.failures += failures[i];
    }
    run.cpuUsed = (cpuAfter - cpuBefore) / elapsed;
    if (all.empty())
        return run;
    std::sort(all.begin(), all.end());
    run.requestsPerSecond = double(all.size()) / elapsed;
    run.p50Us = all[all.size() / 2];
    run.p99Us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return run;
}

// The median of the rounds, figure by figure: one round that another program on the machine disturbed does not
// decide the result.
Run median(std::vector<Run> rounds) {
    auto middle = [&](double Run::*field) {
        std::vector<double> values;
        for (const auto& r : rounds)
            values.push_back(r.*field);
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    };
    Run out;
    out.requestsPerSecond = middle(&Run::requestsPerSecond);
    out.p50Us = middle(&Run::p50Us);
    out.p99Us = middle(&Run::p99Us);
    out.cpuUsed = middle(&Run::cpuUsed);
    for (const auto& r : rounds)
        out.failures += r.failures;
    return out;
}

std::string cpuList(const cpu_set_t& set) {
    std::string text;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            text += (text.empty() ? "" : ",") + std::to_string(cpu);
    return text;
}

// CPU seconds used so far by this process's threads that run on exactly the given CPUs: the local server's, which
// are the only ones started pinned there.
double threadsCpuSeconds(const cpu_set_t& pinned) {
    double total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (dirent* entry = ::readdir(tasks)) {
        int tid = std::atoi(entry->d_name);
        if (tid <= 0)
            continue;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(tid, sizeof set, &set) != 0 || !CPU_EQUAL(&set, &pinned))
            continue;
        total += NginxProxy::statCpuSeconds("/proc/self/task/" + std::to_string(tid) + "/stat");
    }
    ::closedir(tasks);
    return total;
}

struct Road {
    const char* name;
    uint16_t port;
    bool keyed; // the client puts a fresh key into the query itself
    std::function<double()> cpuSeconds;
    Run one, many;
};

void BM_LocalServerBesideNginx(benchmark::State& state) {
    rt::setLogEnabled(false); // the per-request console lines would measure the terminal, not the server
    int proxyCpus = 1;
    if (const char* text = std::getenv("OMBRA_BENCH_PROXY_CPUS"))
        proxyCpus = std::max(1, std::atoi(text));

    // The servers under test get the last CPUs this process may use; everything else runs on the rest.
    cpu_set_t allowed, pinned, rest;
    CPU_ZERO(&pinned);
    CPU_ZERO(&rest);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    if (int(cpus.size()) < proxyCpus + 1) {
        state.SkipWithError("not enough CPUs to pin the servers apart from the clients");
        return;
    }
    for (size_t i = 0; i < cpus.size(); ++i)
        CPU_SET(cpus[i], i + size_t(proxyCpus) >= cpus.size() ? &pinned : &rest);
    ::sched_setaffinity(0, sizeof rest, &rest);

    StreamServer stream;
    if (stream.start() == 0) {
        state.SkipWithError(("stream stand-in: " + StreamServer::segmentError()).c_str());
        return;
    }
    stream.installAsStreamService();
    TVPlayerSDKSettings settings = TVPlayerSDKSettings::current();
    settings.localPort = 0;
    TVPlayerSDKSettings::install(settings);
    // The local server's threads take this thread's CPUs as they are when they start.
    ::sched_setaffinity(0, sizeof pinned, &pinned);
    bool localStarted = TVPlayerSDKManage::sharedInstance().startPlayWebServer();
    ::sched_setaffinity(0, sizeof rest, &rest);
    if (!localStarted) {
        state.SkipWithError("local server did not start");
        return;
    }

    NginxProxy nginx;
    std::string nginxError;
    uint16_t nginxPort = nginx.start(stream.port(), pinned, &nginxError);

    std::vector<Road> roads;
    roads.push_back({"direct", stream.port(), true, {}, {}, {}});
    roads.push_back(
        {"local server", TVPlayerSDK::listeningPort(), false, [&] { return threadsCpuSeconds(pinned); }, {}, {}});
    if (const char* text = std::getenv("OMBRA_BENCH_NGINX"); text && std::string(text) == "0") {
        nginx.stop();
        nginxPort = 0;
        nginxError = "left out (OMBRA_BENCH_NGINX=0)";
    }
    if (nginxPort != 0)
        roads.push_back({"nginx", nginxPort, true, [&] { return nginx.cpuSeconds(); }, {}, {}});

    const std::string query = "/m3u8?id=cctv1&version=3.0.0&rate=1000k";
    // The clients make keys straight from the table, without the library's settings lock, so the roads that need
    // one do not pay for it in their clients.
    const Alg::Table table = TVPlayerSDKSettings::current().table;
    auto keyedTarget = [&] { return query + "&key=" + TimeKey::keyForTime(uint64_t(std::floor(rt::now())), table); };
    for (auto _ : state) {
        std::vector<int> connectionCounts = {1, 64};
        if (const char* text = std::getenv("OMBRA_BENCH_CONNECTIONS"))
            connectionCounts = {std::max(1, std::atoi(text))};
        for (int clients : connectionCounts) {
            std::vector<std::vector<Run>> rounds(roads.size());
            for (int round = 0; round < kRounds; ++round)
                for (size_t k = 0; k < roads.size(); ++k) {
                    // Each round starts with another road, so a slow spell of the machine falls on each in turn.
                    size_t index = (k + size_t(round)) % roads.size();
                    const Road& road = roads[index];
                    rounds[index].push_back(load(
                        clients, road.port, [&] { return road.keyed ? keyedTarget() : query; }, road.cpuSeconds));
                }
            for (size_t k = 0; k < roads.size(); ++k)
                (clients == 1 ? roads[k].one : roads[k].many) = median(rounds[k]);
        }
    }
    TVPlayerSDKManage::sharedInstance().stopPlayWebServer();
    nginx.stop();
    stream.stop();

    const Run& direct1 = roads[0].one;
    std::printf("\nEach server pinned to CPU %s; the clients and the stream stand-in on CPUs %s. Medians of %d rounds "
                "of %.1f s.\n",
                cpuList(pinned).c_str(), cpuList(rest).c_str(), kRounds, kRoundSeconds);
    if (nginxPort == 0)
        std::printf("nginx column skipped: %s\n", nginxError.c_str());
    std::printf("\n1 connection      p50 us  added p50 us  p99 us\n");
    for (const auto& road : roads)
        std::printf("  %-14s %7.0f  %12.0f  %6.0f\n", road.name, road.one.p50Us, road.one.p50Us - direct1.p50Us,
                    road.one.p99Us);
    std::printf("\n64 connections    req/s  req/s per pinned CPU  CPU used  req per CPU second  p50 us  p99 us\n");
    for (const auto& road : roads) {
        const Run& r = road.many;
        bool pinnedRoad = bool(road.cpuSeconds);
        std::printf("  %-14s %7.0f  %20s  %8s  %18s  %6.0f  %6.0f\n", road.name, r.requestsPerSecond,
                    pinnedRoad ? fmt::format("{:.0f}", r.requestsPerSecond / proxyCpus).c_str() : "-",
                    pinnedRoad ? fmt::format("{:.2f}", r.cpuUsed).c_str() : "-",
                    pinnedRoad && r.cpuUsed > 0 ? fmt::format("{:.0f}", r.requestsPerSecond / r.cpuUsed).c_str() : "-",
                    r.p50Us, r.p99Us);
    }
    long failures = 0;
    for (const auto& road : roads)
        failures += road.one.failures + road.many.failures;
    std::printf("\nfailed requests: %ld\n", failures);

    const Run& local1 = roads[1].one;
    const Run& local64 = roads[1].many;
    state.counters["local_added_p50_us"] = local1.p50Us - direct1.p50Us;
    state.counters["local_rps_per_cpu"] = local64.requestsPerSecond / proxyCpus;
    state.counters["failures"] = double(failures);
    if (nginxPort == 0)
        return;
    const Run& nginx1 = roads[2].one;
    const Run& nginx64 = roads[2].many;
    double addedRatio = (local1.p50Us - direct1.p50Us) / std::max(1.0, nginx1.p50Us - direct1.p50Us);
    double throughputRatio = local64.requestsPerSecond / std::max(1.0, nginx64.requestsPerSecond);
    double cpuSecondRatio =
        local64.cpuUsed > 0 && nginx64.cpuUsed > 0
            ? (local64.requestsPerSecond / local64.cpuUsed) / std::max(1.0, nginx64.requestsPerSecond / nginx64.cpuUsed)
            : 0;
    std::printf("local / nginx: added p50 %.2fx (goal: at most 1.5x); throughput per pinned CPU %.2fx, per CPU "
                "second %.2fx (goal: at least 0.75x)\n",
                addedRatio, throughputRatio, cpuSecondRatio);
    state.counters["nginx_added_p50_us"] = nginx1.p50Us - direct1.p50Us;
    state.counters["nginx_rps_per_cpu"] = nginx64.requestsPerSecond / proxyCpus;
    state.counters["added_p50_ratio"] = addedRatio;
    state.counters["rps_ratio"] = throughputRatio;
}

BENCHMARK(BM_LocalServerBesideNginx)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
