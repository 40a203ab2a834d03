#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponder.h"
#include "platform/rt/Limits.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace net {

// An HTTP/1.1 server that listens on the loopback interface only (127.0.0.1, and ::1 when the machine has it).
// Connections are served concurrently on the server's own threads with keep-alive; the handler runs on one of
// them and answers through its responder, now or later, from any thread.
class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, std::shared_ptr<HttpResponder>)>;

    struct Options {
        uint16_t port = 0; // 0: the system picks a free port; port() tells which
        bool ipv6 = true;  // also listen on ::1 (skipped where the machine has no IPv6 loopback)
        int threads = 2;   // threads serving connections; a handler that blocks holds one of them
        size_t bodyLimit = rt::kMaxServedRequestBodyBytes;   // larger bodies are answered 413
        size_t headerLimit = rt::kMaxServedRequestHeadBytes; // larger request heads are answered 431
        // Seconds a connection may wait for the first byte of its next request, and then for that request's head
        // and body; a connection that overruns either is closed. Writing a reply also gets idleTimeout.
        double idleTimeout = 60;
        double requestTimeout = 30;
        // Connections served at once; 0: no bound. A connection beyond it takes the place of the one that has
        // waited longest for a request, and is closed at once when every connection has a request in hand.
        size_t maxConnections = 0;
    };

    HttpServer() = default;
    explicit HttpServer(Handler handler) : handler_(std::move(handler)) {}
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Only while stopped.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // Binds and starts serving. On failure (port taken, no permission) returns false with the reason in *error
    // and leaves the server stopped. Starting a running server restarts it.
    bool start(const Options& options, std::string* error = nullptr);
    bool start(uint16_t port = 0, std::string* error = nullptr);

    // Closes the listening sockets and every open connection, then joins the server's threads. The port can be
    // bound again at once. Calling it on a stopped server does nothing. Never call it from the handler.
    void stop();

    bool isRunning() const { return core_ != nullptr; }
    uint16_t port() const { return port_; }
    // Accepts that failed since the start (descriptors ran out, for one): each one waits a little longer before
    // the next try, up to half a second, so a full descriptor table does not spin the accept loop.
    uint64_t acceptFailures() const;

    struct Core;

private:
    Handler handler_;
    std::shared_ptr<Core> core_;
    uint16_t port_ = 0;
};

} // namespace net
