// Programme states for a long list: 5,000 programmes against 1,000 local reservations. The goal is under
// 5 µs per programme; "per_programme" reports it.
#include "core/db/DBHelper.h"
#include "core/util/Utils.h"
#include "platform/rt/Clock.h"
#include "platform/store/AppFolders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A fixed instant that the manual clock reports, so whether a programme has ended, is live or is
// upcoming is decided against this value rather than the wall clock.
constexpr double kNow = 1700000000.0;
constexpr int kProgrammes = 5000;
constexpr int kReservations = 1000;

struct Programme {
    int64_t channel;
    double start, end;
};

// Built once per process. It points the app folders at a fresh temporary root and installs the
// manual clock before any database call, so the reservations go into a database under that root.
struct Fixture {
    std::filesystem::path root;
    std::vector<Programme> mixed;  // ended, live, reservable and reserved
    std::vector<Programme> future; // every one needs the database

    Fixture() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ombra-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        root = tmpl;
        store::AppFolders::setRoot(root);
        rt::Clock::install(std::make_shared<rt::ManualClock>(kNow));

        // A fixed seed makes both lists identical from run to run.
        std::mt19937 rng(7);
        auto& db = DBHelper::sharedDBManage();
        // Reservations spread over 100 channels in the coming week, half-hour slots.
        std::vector<Programme> reserved;
        for (int i = 0; i < kReservations; ++i) {
            // Starts fall on half-hour steps 1 to 336 ahead, which is up to seven days; rng() %
            // 336 == 0 gives kNow + 1800.
            Programme p{int64_t(rng() % 100), kNow + 1800.0 * (1 + rng() % 336), 0};
            p.end = p.start + 1800;
            db.bookInsert(DBHelper::textOfChannelId(p.channel), "", "tv", std::to_string(i),
                          DBHelper::textOfStartTime(p.start), "programme", "", "1", "2", "2023-11-15");
            reserved.push_back(p);
        }
        for (int i = 0; i < kProgrammes; ++i) {
            int64_t channel = int64_t(rng() % 100);
            // Cases 0, 1 and 2 give 1,000 ended, live and reserved programmes each; cases 3 and 4
            // give 2,000 upcoming ones.
            switch (i % 5) {
            case 0: // ended
                mixed.push_back({channel, kNow - 7200, kNow - 3600});
                break;
            case 1: // live
                mixed.push_back({channel, kNow - 600, kNow + 1200});
                break;
            case 2: // reserved
                mixed.push_back(reserved[size_t(i) % reserved.size()]);
                break;
            default: // upcoming, not reserved
                // The extra 60 s keeps these starts off the half-hour grid that every reserved
                // start lies on.
                mixed.push_back({channel, kNow + 1800.0 * (1 + rng() % 336) + 60, 0});
                mixed.back().end = mixed.back().start + 1800;
            }
            // Odd i reuse a reservation. Even i get a 15-minute slot after kNow; for example, i =
            // 0 runs from kNow + 900 to kNow + 1800.
            future.push_back(i % 2 ? reserved[size_t(i) % reserved.size()]
                                   : Programme{channel, kNow + 900.0 * (1 + i), kNow + 900.0 * (2 + i)});
        }
    }
    // The database is closed before the root that holds it is removed.
    ~Fixture() {
        DBHelper::sharedDBManage().close();
        rt::Clock::install(nullptr);
        store::AppFolders::setRoot(std::nullopt);
        std::filesystem::remove_all(root);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void run(benchmark::State& state, const std::vector<Programme>& list) {
    int64_t reserved = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports one pass over the list.
        reserved = 0;
        for (const auto& p : list)
            reserved += Utils::computeBillState(p.channel, p.start, p.end) == BillStateReserved;
        benchmark::DoNotOptimize(reserved);
    }
    state.counters["reserved"] = double(reserved);
    // The rate is list.size() × iterations per second, and kInvert turns it into seconds per
    // programme.
    state.counters["per_programme"] = benchmark::Counter(
        double(list.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BillStateMixedList(benchmark::State& state) {
    run(state, fixture().mixed);
}
void BM_BillStateAllUpcoming(benchmark::State& state) {
    run(state, fixture().future);
}

BENCHMARK(BM_BillStateMixedList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillStateAllUpcoming)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
