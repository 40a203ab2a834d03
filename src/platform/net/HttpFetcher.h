#pragma once

#include "platform/rt/Limits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace net {

// GETs over plain HTTP/1.1 that run on an I/O context's threads without holding one while they wait, so a server
// that fetches from another server keeps serving its other connections. Connections to the same host stay open
// and are reused; redirects are followed within http unless the limits say none. A fetch ends exactly once: with the
// reply, a failure, its time-out, or the fetcher's shutdown.
class HttpFetcher {
public:
    struct Limits {
        double timeout = 5; // seconds from start to the whole body, redirects included
        size_t maxBodyBytes = rt::kMaxServerFetchBodyBytes;
        int maxRedirects = rt::kMaxServerFetchRedirects; // 0: a redirect is not followed but is the reply itself
    };

    struct Result {
        bool transportOk = false; // a whole reply arrived
        long status = 0;
        std::string body;
        std::string error; // set when no whole reply arrived
        bool tooLarge = false;
        bool ok() const { return transportOk && status >= 200 && status <= 299; }
    };
    using Completion = std::function<void(Result)>;

    // The fetcher runs on the context's threads; shut it down before the context goes. oneThread promises that
    // only one thread ever runs the context, which lets each fetch run on it without a strand of its own.
    static std::shared_ptr<HttpFetcher> create(boost::asio::io_context& context, bool oneThread = false);
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // Starts a GET of an "http://host[:port]/target" URL; the completion runs on one of the context's threads
    // (at once, on the caller's thread, for a URL it refuses or after shutdown).
    void get(const std::string& url, const Limits& limits, Completion completion);

    // Ends every fetch in flight at once (each completes with an error), closes the kept connections and refuses
    // later fetches. Waits for nothing.
    void shutdown();

    // Fetches started and not yet ended.
    size_t inFlight() const;

    struct Impl;

private:
    explicit HttpFetcher(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

} // namespace net
