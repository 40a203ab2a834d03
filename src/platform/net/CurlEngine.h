#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net {

class HttpTask;

// The one thread that runs every HttpTask's transfer on a libcurl multi handle. Tasks are handed over and
// withdrawn through queues, so curl handles are only ever touched on this thread. Stopped and joined at exit.
class CurlEngine {
public:
    static CurlEngine& instance();
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    void start(std::shared_ptr<HttpTask> task);
    // Drops the task's transfer without a report (the task has already decided its outcome).
    void abort(uint64_t taskId);
    // Transfers handed over and not yet wound down.
    size_t activeCount() const { return active_.load(); }

    // One running exchange; public only so curl's plain-function callbacks can name it.
    struct Transfer;

private:
    CurlEngine();
    void run();
    void takeQueued();
    void finish(void* easy, int code);
    void drop(std::map<void*, std::unique_ptr<Transfer>>::iterator it);

    std::mutex mutex_;
    std::vector<std::shared_ptr<HttpTask>> toStart_;
    std::vector<uint64_t> toAbort_;
    bool stop_ = false;
    std::atomic<size_t> active_{0};

    // A member, not a static of its own: the engine's thread uses it until the engine is destroyed at exit.
    const std::string noProxy_;
    void* multi_ = nullptr;
    std::map<void*, std::unique_ptr<Transfer>> transfers_; // engine thread only, keyed by easy handle
    std::thread thread_;
};

} // namespace net
