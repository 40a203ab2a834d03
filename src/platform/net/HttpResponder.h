#pragma once

#include "platform/net/HttpRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace net {

class HttpFetcher;

// The answer side of one request. The handler may answer at once or keep the responder and answer later from
// any thread. Only the first answer counts; a responder dropped without an answer closes its connection, so a
// forgotten request never leaves a client waiting for ever.
class HttpResponder {
public:
    struct Reply {
        enum class Kind { Response, Raw, Close };
        Kind kind = Kind::Response;
        HttpResponse response;
        std::string raw;
    };
    // Hands a reply to the connection; false when the connection is already gone.
    using Deliver = std::function<bool(Reply)>;

    explicit HttpResponder(Deliver deliver, std::weak_ptr<HttpFetcher> fetcher = {})
        : deliver_(std::move(deliver)), fetcher_(std::move(fetcher)) {}
    ~HttpResponder();
    HttpResponder(const HttpResponder&) = delete;
    HttpResponder& operator=(const HttpResponder&) = delete;

    // Each returns false when the request was already answered or its connection is gone.
    bool respond(int status, HttpHeaders headers = {}, std::string body = {});
    bool respond(HttpResponse response);
    // Writes the bytes exactly as given, then closes the connection (malformed or cut-off replies in tests).
    bool sendRaw(std::string bytes);
    // Closes the connection without answering.
    bool close();

    bool answered() const { return answered_.load(); }

    // Fetches from another server on the serving server's own threads without holding one while it waits; the
    // server ends such fetches when it stops. Nothing for a responder made outside a server or kept past its
    // server's stop (held weakly: the fetcher lives no longer than the threads it runs on).
    std::shared_ptr<HttpFetcher> fetcher() const { return fetcher_.lock(); }

private:
    bool send(Reply reply);

    std::atomic<bool> answered_{false};
    Deliver deliver_;
    std::weak_ptr<HttpFetcher> fetcher_;
};

} // namespace net
