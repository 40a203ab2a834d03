/*
 * Runs plain-HTTP GETs asynchronously on an asio context with Beast. HttpFetcher::get parses the
 * URL, registers a Fetch in the Impl's live map under its mutex and makes sure the shared sweep
 * timer runs. The Fetch then takes a pooled socket or connects (resolving only when the host is
 * not an address literal), writes the request, reads the reply, follows redirects by starting over
 * in begin, and ends through finish, which runs the completion once. Impl holds what all fetches
 * share: idle sockets keyed by lowercased host and port, the live map and the closed flag. The
 * sweep cancels fetches past their deadline; shutdown closes the fetcher, the idle sockets and
 * every running fetch.
 */
#include "platform/net/HttpFetcher.h"

#include "platform/rt/WeakCallback.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fmt/core.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Fetch;

// An idle list per pool key holds at most this many sockets; keep closes any socket beyond that.
constexpr size_t kIdlePerHost = 16;

// poolKey is the lowercased host and the port, so "Example.COM:8080" and "example.com:8080" share
// idle connections, while the Host header keeps the authority as written.
struct Url {
    std::string host; // without brackets
    uint16_t port = 80;
    std::string authority; // as written: the Host header
    std::string target;    // "/..." with its query
    std::string poolKey;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && beast::iequals(text.substr(0, prefix.size()), prefix);
}

std::optional<Url> parseUrl(std::string_view text) {
    if (!startsWithNoCase(text, "http://"))
        return std::nullopt;
    text.remove_prefix(7);
    size_t end = text.find_first_of("/?");
    Url url;
    url.authority = std::string(text.substr(0, end));
    url.target = end == std::string_view::npos ? "/" : std::string(text.substr(end));
    if (url.target[0] == '?')
        url.target.insert(0, "/");
    // The target goes on the request line as it is: nothing that could end or split that line.
    for (char c : url.target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '#')
            return std::nullopt;
    std::string_view authority = url.authority;
    std::string_view portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        url.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return std::nullopt;
            portText = after.substr(1);
        }
        for (char c : url.host)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return std::nullopt;
    } else {
        size_t colon = authority.find(':');
        url.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
        for (char c : url.host)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
                return std::nullopt;
    }
    if (url.host.empty())
        return std::nullopt;
    if (!portText.empty() || authority.find(':') != std::string_view::npos) {
        if (portText.empty() || portText.size() > 5)
            return std::nullopt;
        // At most five digits were let through, so the sum cannot overflow; "99999" is then
        // refused by the range check below.
        unsigned value = 0;
        for (char c : portText) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + unsigned(c - '0');
        }
        // Port 0 is refused, and without a colon the port stays 80.
        if (value == 0 || value > 65535)
            return std::nullopt;
        url.port = uint16_t(value);
    }
    // The host keeps its case for connecting; only the pool key is lowercased.
    std::string lower = url.host;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    url.poolKey = fmt::format("{}:{}", lower, url.port);
    return url;
}

// Where a redirect leads: an http URL, a scheme-relative one, or a path on the same server.
std::optional<Url> redirectTarget(const Url& from, std::string_view location) {
    if (startsWithNoCase(location, "http://"))
        return parseUrl(location);
    if (location.substr(0, 2) == "//")
        return parseUrl("http:" + std::string(location));
    if (!location.empty() && location[0] == '/')
        return parseUrl("http://" + from.authority + std::string(location));
    return std::nullopt;
}

// Only these statuses are followed; any other status, 300 and 304 included, is returned as the
// reply.
bool isRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Owned through shared_ptr by the HttpFetcher and by every Fetch, so it stays alive while fetches
// still run after the fetcher is gone. The mutex guards closed, sweeping, idle and live.
struct HttpFetcher::Impl : std::enable_shared_from_this<HttpFetcher::Impl> {
    Impl(asio::io_context& context, bool oneThread)
        : ioc(context), oneThread(oneThread), sweep(asio::make_strand(context)) {}

    // Where a fetch's steps run: a context that only one thread runs keeps them in order by itself, and a strand
    // would cost every step another pass through the context.
    asio::any_io_executor fetchExecutor() const {
        // Otherwise each call makes a new strand, so every Fetch gets its own.
        if (oneThread)
            return ioc.get_executor();
        return asio::make_strand(ioc);
    }

    asio::io_context& ioc;
    const bool oneThread;
    // One timer looks over every fetch now and then instead of a timer for each: arming and cancelling a timer per
    // fetch costs system calls on the way of every request.
    asio::steady_timer sweep;
    mutable std::mutex mutex;
    // Set by shutdown; from then on get refuses fetches, keep closes the sockets it is given and
    // the sweep stops arming itself.
    bool closed = false;
    // True while a sweep is posted or armed, so startSweeping starts at most one chain of them.
    bool sweeping = false;
    std::unordered_map<std::string, std::vector<tcp::socket>> idle;
    // Weak references, so this map never keeps a fetch alive; each fetch removes itself in finish.
    std::unordered_map<Fetch*, std::weak_ptr<Fetch>> live;

    // Takes from the back, so the socket returned most recently is used first. Nothing when the
    // key has no socket.
    std::optional<tcp::socket> takeIdle(const std::string& key) {
        std::lock_guard lock(mutex);
        auto found = idle.find(key);
        if (found == idle.end() || found->second.empty())
            return std::nullopt;
        tcp::socket socket = std::move(found->second.back());
        found->second.pop_back();
        return socket;
    }

    void keep(const std::string& key, tcp::socket socket) {
        std::lock_guard lock(mutex);
        auto& list = idle[key];
        // After shutdown, or when the host already has kIdlePerHost sockets, the socket is closed
        // instead of kept.
        if (closed || list.size() >= kIdlePerHost) {
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        list.push_back(std::move(socket));
    }

    void forget(Fetch* fetch) {
        std::lock_guard lock(mutex);
        live.erase(fetch);
    }

    // With the lock held: makes sure the sweep runs while any fetch does.
    void startSweeping() {
        if (sweeping || closed)
            return;
        sweeping = true;
        // The first arming is posted to the timer's strand, where the timer's own completions run
        // too, so the timer is only handled there.
        asio::post(sweep.get_executor(), rt::weakCallback(this, [](auto self) { self->armSweep(); }));
    }
    void armSweep() {
        // With this interval a fetch can run up to about 50 ms past its deadline before the sweep
        // cancels it.
        sweep.expires_after(std::chrono::milliseconds(50));
        sweep.async_wait(rt::weakCallback(this, [](auto self, beast::error_code ec) {
            if (!ec)
                self->sweepOnce();
        }));
    }
    void sweepOnce();
};

namespace {

// One GET from start to its one completion. Every step runs on the fetch's executor (a strand, or the context's
// only thread), the deadline and a shutdown included, so closing the socket never races an operation on it.
class Fetch : public std::enable_shared_from_this<Fetch> {
public:
    // The deadline is fixed here from seconds given as a double, e.g. 2.5 gives 2500 ms from now,
    // and covers connecting, redirects and the whole body. executor_ reads owner_ in its
    // initializer, which works because owner_ is declared first.
    Fetch(std::shared_ptr<HttpFetcher::Impl> owner, Url url, HttpFetcher::Limits limits,
          HttpFetcher::Completion completion)
        : owner_(std::move(owner)), executor_(owner_->fetchExecutor()),
          deadline_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(limits.timeout))),
          url_(std::move(url)), limits_(limits), completion_(std::move(completion)) {}

    // dispatch runs begin at once when the caller already runs on the executor, and queues it
    // otherwise.
    void start() {
        asio::dispatch(executor_, [self = shared_from_this()] { self->begin(); });
    }

    // Called from the sweep and shutdown on other threads: posting puts fail on the fetch's
    // executor. The reason pointer is kept until then; the callers shown pass string literals.
    void cancel(const char* why = "The fetch was cancelled.") {
        asio::post(executor_, [self = shared_from_this(), why] { self->fail(why); });
    }

    bool overdue(std::chrono::steady_clock::time_point now) const { return now >= deadline_; }

private:
    // Wraps a handler so its completion runs on the fetch's executor.
    template <class F> auto onExecutor(F f) { return asio::bind_executor(executor_, std::move(f)); }

    // Also where a redirect starts over with the new URL, trying the pool first.
    void begin() {
        if (finished_)
            return;
        socket_ = owner_->takeIdle(url_.poolKey);
        reused_ = socket_.has_value();
        if (reused_)
            return send();
        connect();
    }

    void connect() {
        socket_.emplace(owner_->ioc);
        beast::error_code ec;
        // Succeeds only for an IPv4 or IPv6 literal, which is then connected to without a
        // resolver.
        auto address = asio::ip::make_address(url_.host, ec);
        if (!ec) {
            endpoint_ = tcp::endpoint(address, url_.port);
            socket_->async_connect(
                endpoint_, onExecutor([self = shared_from_this()](beast::error_code ec) { self->onConnect(ec); }));
            return;
        }
        // Made only for a name: most fetches go to an address and need none.
        resolver_.emplace(executor_);
        resolver_->async_resolve(
            url_.host, std::to_string(url_.port),
            onExecutor([self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                // The deadline or a shutdown may have ended the fetch while the name was
                // resolving.
                if (self->finished_)
                    return;
                if (ec)
                    return self->fail("The host name could not be resolved.");
                asio::async_connect(
                    *self->socket_, results,
                    self->onExecutor([self](beast::error_code ec, tcp::endpoint) { self->onConnect(ec); }));
            }));
    }

    void onConnect(beast::error_code ec) {
        if (finished_)
            return;
        if (ec)
            return fail("Could not connect to the server.");
        beast::error_code ignored;
        // Turns off Nagle's delay so the small request goes out at once.
        socket_->set_option(tcp::no_delay(true), ignored);
        send();
    }

    void send() {
        // Rebuilt each time, since a redirect changes url_. Without a Connection header an
        // HTTP/1.1 server keeps the connection open by default.
        request_.clear();
        request_.append("GET ").append(url_.target).append(" HTTP/1.1\r\nHost: ").append(url_.authority);
        request_.append("\r\nAccept: */*\r\n\r\n");
        // A request this small nearly always fits the socket's send buffer: written at once, the read starts on
        // this turn instead of after another pass through the context. What does not fit goes the usual way.
        beast::error_code ec;
        size_t sent = 0;
        // In non-blocking mode write_some returns would_block rather than blocking the context's
        // thread.
        if (!socket_->non_blocking())
            socket_->non_blocking(true, ec);
        if (!ec)
            sent = socket_->write_some(asio::buffer(request_), ec);
        if (!ec && sent == request_.size())
            return onWrite(ec);
        // would_block and try_again only mean the buffer is full; the remainder from offset sent
        // then goes through async_write.
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again)
            return onWrite(ec);
        asio::async_write(*socket_, asio::buffer(request_.data() + sent, request_.size() - sent),
                          onExecutor([self = shared_from_this()](beast::error_code ec, size_t) { self->onWrite(ec); }));
    }

    void onWrite(beast::error_code ec) {
        if (finished_)
            return;
        // A kept socket may have been closed by the server while idle, so its failed write is
        // retried once on a fresh connection.
        if (ec)
            return reused_ ? retryFresh() : fail("The request could not be sent.");
        // A fresh buffer and parser per reply, so nothing of an earlier reply or redirect carries
        // over.
        buffer_.clear();
        parser_.emplace();
        parser_->body_limit(limits_.maxBodyBytes);
        parser_->header_limit(rt::kMaxServerFetchHeadBytes);
        http::async_read(*socket_, buffer_, *parser_,
                         onExecutor([self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); }));
    }

    void onRead(beast::error_code ec) {
        if (finished_)
            return;
        // tooLarge_ rides along into the result that fail builds.
        if (ec == http::error::body_limit) {
            tooLarge_ = true;
            return fail("The reply is too large.");
        }
        if (ec) {
            // A kept connection the server closed meanwhile fails before any byte of an answer: try a new one.
            if (reused_ && !parser_->got_some())
                return retryFresh();
            return fail(ec == http::error::end_of_stream || ec == http::error::partial_message
                            ? "The server closed the connection before the reply was whole."
                            : "The reply could not be read.");
        }
        auto& message = parser_->get();
        unsigned status = message.result_int();
        // Reusable only when the server keeps the connection open and nothing past this reply was
        // read; leftover bytes would be taken as the start of the next reply.
        bool reusable = message.keep_alive() && buffer_.size() == 0;
        auto location = message.find(http::field::location);
        // With maxRedirects 2, the third redirect makes redirects_ 3, which is refused; with 0 the
        // redirect is returned as the reply.
        if (isRedirect(status) && location != message.end() && limits_.maxRedirects > 0) {
            std::string next(location->value());
            // Released before the checks, so the connection returns to the pool even when the
            // redirect is refused.
            release(reusable);
            if (++redirects_ > limits_.maxRedirects)
                return fail("Too many redirects.");
            auto target = redirectTarget(url_, next);
            if (!target)
                return fail("A redirect may only lead to another http address.");
            url_ = std::move(*target);
            return begin();
        }
        HttpFetcher::Result result;
        // Any whole reply counts, a 404 as well; Result::ok then checks for 2xx.
        result.transportOk = true;
        result.status = long(status);
        result.body = std::move(message.body());
        release(reusable);
        finish(std::move(result));
    }

    // reused_ is cleared, so a failure on the new connection is reported rather than retried
    // again.
    void retryFresh() {
        closeSocket();
        reused_ = false;
        connect();
    }

    // Hands a connection whose reply ended cleanly back for the next fetch to the same host.
    void release(bool reusable) {
        if (reusable && socket_)
            owner_->keep(url_.poolKey, std::move(*socket_));
        else
            closeSocket();
        // Emptied either way, so a later closeSocket finds nothing to close.
        socket_.reset();
    }

    // Errors are ignored: the socket may already be closed by the peer.
    void closeSocket() {
        if (!socket_)
            return;
        beast::error_code ignored;
        socket_->shutdown(tcp::socket::shutdown_both, ignored);
        socket_->close(ignored);
    }

    void fail(std::string error) {
        HttpFetcher::Result result;
        result.error = std::move(error);
        result.tooLarge = tooLarge_;
        finish(std::move(result));
    }

    // finished_ is set first, so handlers coming back aborted by the cancel and close below return
    // early. The completion is moved out and the member cleared before the call, so it runs at
    // most once.
    void finish(HttpFetcher::Result result) {
        if (finished_)
            return;
        finished_ = true;
        if (resolver_)
            resolver_->cancel();
        closeSocket();
        owner_->forget(this);
        auto completion = std::move(completion_);
        completion_ = nullptr;
        if (completion)
            completion(std::move(result));
    }

    std::shared_ptr<HttpFetcher::Impl> owner_;
    asio::any_io_executor executor_; // a strand, or the context itself when one thread runs it
    // Made only when a name has to be resolved.
    std::optional<tcp::resolver> resolver_;
    const std::chrono::steady_clock::time_point deadline_;
    std::optional<tcp::socket> socket_;
    tcp::endpoint endpoint_;
    Url url_;
    HttpFetcher::Limits limits_;
    HttpFetcher::Completion completion_;
    std::string request_;
    beast::flat_buffer buffer_;
    std::optional<http::response_parser<http::string_body>> parser_;
    bool reused_ = false;
    bool tooLarge_ = false;
    bool finished_ = false;
    // Redirects followed so far, counted against limits_.maxRedirects.
    int redirects_ = 0;
};

} // namespace

// Overdue fetches are collected under the lock and cancelled after it is released. The sweep
// re-arms only while fetches are live and the fetcher is open; otherwise sweeping turns false and
// the next get starts a new chain.
void HttpFetcher::Impl::sweepOnce() {
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Fetch>> overdue;
    {
        std::lock_guard lock(mutex);
        for (auto& [raw, weak] : live)
            if (auto fetch = weak.lock(); fetch && fetch->overdue(now))
                overdue.push_back(std::move(fetch));
        sweeping = !live.empty() && !closed;
        if (sweeping)
            armSweep();
    }
    for (auto& fetch : overdue)
        fetch->cancel("The request timed out.");
}

// The constructor is private, so make_shared cannot build the HttpFetcher.
std::shared_ptr<HttpFetcher> HttpFetcher::create(asio::io_context& context, bool oneThread) {
    return std::shared_ptr<HttpFetcher>(new HttpFetcher(std::make_shared<Impl>(context, oneThread)));
}

// Fetches still in flight complete with an error.
HttpFetcher::~HttpFetcher() {
    shutdown();
}

// The Fetch is made and registered under the same lock that shutdown takes, so a fetch is either
// seen and cancelled by shutdown or refused here. start runs outside the lock.
void HttpFetcher::get(const std::string& url, const Limits& limits, Completion completion) {
    auto parsed = parseUrl(url);
    if (!parsed) {
        Result result;
        result.error = "Only http URLs with a host are fetched.";
        // A refused URL completes at once, on the caller's thread.
        return completion(std::move(result));
    }
    std::shared_ptr<Fetch> fetch;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->closed) {
            fetch = std::make_shared<Fetch>(impl_, std::move(*parsed), limits, std::move(completion));
            impl_->live.emplace(fetch.get(), fetch);
            impl_->startSweeping();
        }
    }
    if (!fetch) {
        Result result;
        result.error = "The fetch was cancelled.";
        return completion(std::move(result));
    }
    fetch->start();
}

// The idle sockets are swapped out under the lock and closed after it is released. The timer is
// cancelled on its own strand, through a weak pointer so an Impl already destroyed is not touched.
// Cancelled fetches complete later, on their own executors.
void HttpFetcher::shutdown() {
    std::vector<std::shared_ptr<Fetch>> running;
    std::unordered_map<std::string, std::vector<tcp::socket>> idle;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closed = true;
        for (auto& [raw, weak] : impl_->live)
            if (auto fetch = weak.lock())
                running.push_back(std::move(fetch));
        idle.swap(impl_->idle);
    }
    asio::post(impl_->sweep.get_executor(), [weak = std::weak_ptr<Impl>(impl_)] {
        if (auto impl = weak.lock())
            impl->sweep.cancel();
    });
    for (auto& [key, sockets] : idle)
        for (auto& socket : sockets) {
            beast::error_code ignored;
            socket.close(ignored);
        }
    for (auto& fetch : running)
        fetch->cancel();
}

// Counts entries in live, which each fetch leaves in finish.
size_t HttpFetcher::inFlight() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->live.size();
}

} // namespace net
