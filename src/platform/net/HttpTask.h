#pragma once

#include "platform/rt/Limits.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt {
class Timer;
}

namespace net {

// One outgoing HTTP exchange (GET, POST or another method) run off the main thread. Whatever happens, the
// completion runs exactly once, on the main thread: with the reply, or with an error that tells a
// cancellation and a time-out apart from a failure. Only http and https URLs are accepted.
class HttpTask : public std::enable_shared_from_this<HttpTask> {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string url;
        std::string method = "GET";
        Headers headers;
        std::string body;
        // Seconds on the process clock from start to completion; 0 means no limit. The transfer itself also
        // ends on a steady clock a few seconds after that, whatever happens to the process clock meanwhile.
        double timeout = 60;
        bool followRedirects = true;
        // A longer body ends the task with TooLarge.
        size_t maxBodyBytes = rt::kMaxHttpBodyBytes;
        // Something on screen waits for the answer. A report or a configuration kept for later says false: it is
        // left out of awaitedCount(), so a slow one does not keep the screen from coming to rest.
        bool awaited = true;
    };

    enum class Error {
        None,
        Cancelled,      // cancel() was called
        TimedOut,       // no complete reply within the time-out
        UnsupportedUrl, // not an http or https URL
        BadStatus,      // the server answered outside 200-299
        TooLarge,       // the body passed maxBodyBytes
        Transport,      // connection, name lookup, protocol or other transfer failure
    };

    struct Result {
        Error error = Error::None;
        std::string errorText; // empty on success
        long status = 0;       // HTTP status when an answer came, also with BadStatus
        std::string body;      // the reply body, also with BadStatus
        Headers headers;       // of the final answer after redirects
        std::string url;       // the final URL after redirects

        bool ok() const { return error == Error::None; }
        bool cancelled() const { return error == Error::Cancelled; }
        // First header of that name, compared without case; empty when absent.
        std::string header(std::string_view name) const;
    };

    using Completion = std::function<void(const Result&)>;

    static std::shared_ptr<HttpTask> create(Request request, Completion completion);
    // Shorthands that create and start a task.
    static std::shared_ptr<HttpTask> get(std::string url, double timeout, Completion completion);
    static std::shared_ptr<HttpTask> post(std::string url, std::string body, double timeout, Completion completion);

    // True for an absolute http or https URL with a host.
    static bool isSupportedUrl(std::string_view url);

    ~HttpTask();
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    // Starts the transfer (once; later calls do nothing). Any thread.
    void resume();
    // Ends the task with Error::Cancelled unless it has already ended. Any thread; the completion still
    // arrives later, on main.
    void cancel();

    // True once the outcome is decided (the completion may still be on its way to main).
    bool isFinished() const { return finished_.load(); }
    // True once cancel() was called, also after the outcome was decided: work that goes on from the reply (reading
    // it off the main thread) ends there too.
    bool isCancelled() const { return cancelRequested_.load(); }
    const Request& request() const { return request_; }
    uint64_t identifier() const { return id_; }

    // Transfers started and not yet wound down, across the process (tests wait for 0 between cases).
    static size_t runningCount();
    // Awaited tasks started whose completion has not yet run, across the process: a screen waits for them.
    static size_t awaitedCount();

private:
    friend class CurlEngine;
    HttpTask(Request request, Completion completion);

    // From the transfer thread: the exchange ended; delivered on main unless the task ended otherwise first.
    void transferEnded(Result result);
    void armTimeout();
    void deliver(Result result);
    void stopCounting();
    static Result failure(Error error, std::string text);

    Request request_;
    Completion completion_;
    std::unique_ptr<rt::Timer> timeoutTimer_; // main thread only
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> counted_{false}; // in awaitedCount()
    const uint64_t id_;
};

} // namespace net
