#include "platform/net/HttpServer.h"

#include "platform/net/HttpFetcher.h"
#include "platform/rt/Log.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <strings.h>
#include <thread>
#include <unordered_set>
#include <vector>

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Session;

constexpr size_t kReadChunk = 4096;

std::chrono::steady_clock::duration seconds(double value) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(value));
}

bool isFramingHeader(std::string_view name) {
    for (std::string_view reserved : {"content-length", "transfer-encoding", "connection"})
        if (name.size() == reserved.size() && strncasecmp(name.data(), reserved.data(), name.size()) == 0)
            return true;
    return false;
}

} // namespace

// One listening socket, with the pause it takes after failed accepts.
struct Listener {
    explicit Listener(asio::io_context& ioc) : acceptor(asio::make_strand(ioc)), retry(acceptor.get_executor()) {}
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::chrono::milliseconds backoff{0};
};

// One serving thread with an I/O context of its own. A connection stays on one worker for its life, and so do
// the fetches it makes, so a request and its fetch pass between no threads.
struct Worker {
    asio::io_context ioc{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    // Closes this worker's connections that overran their time-out. One timer a worker looks over them now and
    // then: arming and cancelling a timer for every read and write costs system calls on the way of each request.
    asio::steady_timer sweep{ioc};
    std::chrono::milliseconds sweepPeriod{100};
    std::shared_ptr<HttpFetcher> fetcher; // declared after the context, so it goes first
    std::thread thread;
};

struct HttpServer::Core {
    std::vector<std::unique_ptr<Worker>> workers; // before the listeners, so they go after them
    std::vector<std::unique_ptr<Listener>> listeners;
    Handler handler;
    Options options;
    std::atomic<size_t> nextWorker{0};
    std::atomic<uint64_t> nextConnectionId{1};
    std::atomic<uint64_t> acceptFailures{0};

    std::mutex mutex;
    bool stopping = false;
    std::unordered_set<std::shared_ptr<Session>> sessions;

    void accept(Listener& listener, const std::shared_ptr<Core>& self);
    // With the mutex held: the connection that has waited longest for a request, or none when all have one.
    std::shared_ptr<Session> longestWaiting() const;
    void armSweep(Worker& worker, const std::shared_ptr<Core>& self);
    void remove(const std::shared_ptr<Session>& session) {
        std::lock_guard lock(mutex);
        sessions.erase(session);
    }
};

namespace {

// One connection: reads a request, hands it to the handler, waits for the responder's reply, writes it, and reads
// the next one while the connection stays alive. Every socket operation runs on the connection's worker, whose one
// thread keeps them in order without a strand.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::shared_ptr<HttpServer::Core> core, tcp::socket socket, uint64_t id, const Worker* worker,
            std::shared_ptr<HttpFetcher> fetcher)
        : core_(std::move(core)), stream_(std::move(socket)), id_(id), worker_(worker), fetcher_(std::move(fetcher)) {
        beast::error_code ignored;
        localPort_ = stream_.socket().local_endpoint(ignored).port();
        remotePort_ = stream_.socket().remote_endpoint(ignored).port();
    }

    void start() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
    }

    const Worker* worker() const { return worker_; }
    // Since when the connection has waited for (the rest of) a request; 0 while one is in hand.
    int64_t waitingSince() const { return waitingSince_.load(std::memory_order_relaxed); }

    // From the worker's sweep: a connection past its deadline is closed, which ends whatever it waits for.
    void closeIfOverdue(int64_t now) {
        int64_t deadline = deadline_.load(std::memory_order_relaxed);
        if (deadline == 0 || now < deadline)
            return;
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            int64_t deadline = self->deadline_.load(std::memory_order_relaxed);
            if (deadline != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= deadline)
                self->closeSocket();
        });
    }

    // From the server's stop: no reply is taken any more, and the socket closes on the worker's thread.
    void closeFromServer() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        asio::post(stream_.get_executor(), [self = shared_from_this()] { self->closeSocket(); });
    }

    bool deliver(HttpResponder::Reply reply) {
        {
            std::lock_guard lock(mutex_);
            if (closed_)
                return false;
        }
        // A reply made on the connection's own thread (the handler's, or its fetch's completion) is written at once;
        // one from elsewhere is queued to the connection. A close from the server that slips in between only makes
        // this write fail.
        asio::dispatch(stream_.get_executor(), [self = shared_from_this(), reply = std::move(reply)]() mutable {
            self->write(std::move(reply));
        });
        return true;
    }

private:
    void readHeader() {
        waitingSince_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        head_ = false;
        parser_.emplace();
        parser_->body_limit(core_->options.bodyLimit);
        parser_->header_limit(core_->options.headerLimit);
        if (buffer_.size() > 0)
            return readRequest();
        // Between requests the connection only waits for a first byte, on the idle time-out; from that byte on the
        // whole request must arrive within the request time-out, so a client that trickles a head is cut off too.
        expireIn(core_->options.idleTimeout);
        readSome(&Session::readRequest);
    }

    // One read of what the socket has; `then` goes on with it in the buffer. A failed read ends the connection.
    void readSome(void (Session::*then)()) {
        stream_.async_read_some(buffer_.prepare(kReadChunk),
                                [self = shared_from_this(), then](beast::error_code ec, size_t n) {
                                    if (ec) {
                                        self->closeSocket();
                                        return self->finish();
                                    }
                                    self->buffer_.commit(n);
                                    ((*self).*then)();
                                });
    }

    void readRequest() {
        expireIn(core_->options.requestTimeout);
        parser_->eager(true);
        parseBuffered();
    }

    // Feeds the parser what has arrived and reads more only while the request is not whole. The request that came
    // in one read (nearly every one) goes to the handler on this turn instead of after two more passes through the
    // context, which a composed read costs when the bytes are already here.
    void parseBuffered() {
        beast::error_code ec;
        while (buffer_.size() > 0 && !parser_->is_done()) {
            bool hadHeader = parser_->is_header_done();
            size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == http::error::need_more) {
                ec = {};
                break;
            }
            if (ec)
                return failRead(ec);
            if (!hadHeader && parser_->is_header_done() && !parser_->is_done() && wantsContinue())
                return sendContinue();
            if (used == 0)
                break;
        }
        if (parser_->is_done())
            return onRead({});
        readSome(&Session::parseBuffered);
    }

    bool wantsContinue() {
        auto& msg = parser_->get();
        auto expect = msg.find(http::field::expect);
        return expect != msg.end() && beast::iequals(expect->value(), "100-continue");
    }

    // Clients that wait for this before sending a body would otherwise stall for a second.
    void sendContinue() {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(stream_, asio::buffer(kContinue), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                self->closeSocket();
                return self->finish();
            }
            self->parseBuffered();
        });
    }

    void failRead(beast::error_code ec) {
        if (ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            int status = 400;
            if (ec == http::error::body_limit)
                status = 413;
            else if (ec == http::error::header_limit)
                status = 431;
            keepAlive_ = false;
            HttpResponse response;
            response.status = status;
            return writeResponse(std::move(response));
        }
        closeSocket();
        finish();
    }

    void onRead(beast::error_code ec) {
        if (ec)
            return failRead(ec);
        // The handler may take its time (a fetch from elsewhere has its own time-out).
        deadline_.store(0, std::memory_order_relaxed);
        waitingSince_.store(0, std::memory_order_relaxed);
        auto& msg = parser_->get();
        HttpRequest request;
        request.method = std::string(msg.method_string());
        request.version = int(msg.version());
        request.keepAlive = msg.keep_alive();
        request.connectionId = id_;
        request.localPort = localPort_;
        request.remotePort = remotePort_;
        for (const auto& field : msg)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(msg.body());
        bool targetOk = request.setTarget(std::string_view(msg.target().data(), msg.target().size()));
        head_ = msg.method() == http::verb::head;
        version_ = msg.version();
        keepAlive_ = request.keepAlive;
        parser_.reset();
        if (!targetOk) {
            keepAlive_ = false;
            HttpResponse response;
            response.status = 400;
            return writeResponse(std::move(response));
        }

        auto responder = std::make_shared<HttpResponder>(
            [weak = weak_from_this()](HttpResponder::Reply reply) {
                auto self = weak.lock();
                return self && self->deliver(std::move(reply));
            },
            fetcher_);
        if (!core_->handler) {
            responder->respond(404);
            return;
        }
        try {
            core_->handler(request, responder);
        } catch (const std::exception& e) {
            OMBRA_LOG("handler failed: {}", e.what());
            responder->respond(500);
        } catch (...) {
            responder->respond(500);
        }
    }

    void write(HttpResponder::Reply reply) {
        switch (reply.kind) {
        case HttpResponder::Reply::Kind::Close:
            closeSocket();
            return finish();
        case HttpResponder::Reply::Kind::Raw: {
            auto bytes = std::make_shared<std::string>(std::move(reply.raw));
            expireIn(core_->options.idleTimeout);
            asio::async_write(stream_, asio::buffer(*bytes),
                              [self = shared_from_this(), bytes](beast::error_code, size_t) {
                                  self->closeSocket();
                                  self->finish();
                              });
            return;
        }
        case HttpResponder::Reply::Kind::Response:
            return writeResponse(std::move(reply.response));
        }
    }

    template <class Body> void fillHeader(http::response<Body>& res, const HttpResponse& response, size_t bodySize) {
        res.result(unsigned(response.status));
        res.version(version_);
        if (response.chunked && version_ >= 11 && !head_)
            res.chunked(true);
        else
            res.content_length(bodySize);
        for (const auto& [name, value] : response.headers)
            if (!isFramingHeader(name))
                res.insert(name, value);
        res.keep_alive(keepAlive_);
    }

    void writeResponse(HttpResponse response) {
        // A client that does not read its reply is dropped like an idle one.
        expireIn(core_->options.idleTimeout);
        if (head_) {
            // A reply to HEAD carries the length of the body it would have had, and no body.
            auto res = std::make_shared<http::response<http::empty_body>>();
            fillHeader(*res, response, response.body.size());
            http::async_write(stream_, *res,
                              [self = shared_from_this(), res](beast::error_code ec, size_t) { self->afterWrite(ec); });
            return;
        }
        auto out = std::make_shared<Outgoing>();
        size_t bodySize = response.body.size();
        out->response.body() = std::move(response.body);
        fillHeader(out->response, response, bodySize);
        // A reply nearly always fits the socket's send buffer: written at once, the connection goes back to
        // waiting for its next request on this turn instead of after another pass through the context. What does
        // not fit goes on asynchronously from where the socket stopped taking it.
        beast::error_code ec;
        auto& socket = stream_.socket();
        if (!socket.non_blocking())
            socket.non_blocking(true, ec);
        while (!ec && !out->serializer.is_done())
            http::write_some(socket, out->serializer, ec);
        if (ec != asio::error::would_block && ec != asio::error::try_again) {
            // Requests a client sent ahead are taken on a later turn, so a long line of them does not nest here.
            if (!ec && buffer_.size() > 0)
                return asio::post(stream_.get_executor(), [self = shared_from_this()] { self->afterWrite({}); });
            return afterWrite(ec);
        }
        http::async_write(stream_, out->serializer,
                          [self = shared_from_this(), out](beast::error_code ec, size_t) { self->afterWrite(ec); });
    }

    // A reply being written, with the serializer that knows how much of it has gone.
    struct Outgoing {
        http::response<http::string_body> response;
        http::response_serializer<http::string_body> serializer{response};
    };

    void afterWrite(beast::error_code ec) {
        if (ec || !keepAlive_) {
            closeSocket();
            return finish();
        }
        readHeader();
    }

    void expireIn(double secondsFromNow) {
        auto at = std::chrono::steady_clock::now() + seconds(secondsFromNow);
        deadline_.store(at.time_since_epoch().count(), std::memory_order_relaxed);
    }

    void closeSocket() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    void finish() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        core_->remove(shared_from_this());
    }

    std::shared_ptr<HttpServer::Core> core_;
    beast::tcp_stream stream_;
    uint64_t id_;
    const Worker* worker_;
    std::shared_ptr<HttpFetcher> fetcher_;
    std::atomic<int64_t> deadline_{0}; // steady clock ticks; 0 while the handler works
    // A new connection waits for its first request from the moment it is taken.
    std::atomic<int64_t> waitingSince_{std::chrono::steady_clock::now().time_since_epoch().count()};
    uint16_t localPort_ = 0;
    uint16_t remotePort_ = 0;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    unsigned version_ = 11;
    bool keepAlive_ = true;
    bool head_ = false;

    std::mutex mutex_;
    bool closed_ = false;
};

} // namespace

std::shared_ptr<Session> HttpServer::Core::longestWaiting() const {
    std::shared_ptr<Session> found;
    int64_t since = 0;
    for (const auto& session : sessions) {
        int64_t waiting = session->waitingSince();
        if (waiting != 0 && (!found || waiting < since)) {
            found = session;
            since = waiting;
        }
    }
    return found;
}

void HttpServer::Core::accept(Listener& listener, const std::shared_ptr<Core>& self) {
    // The handler holds the core weakly: a pending accept must not keep a stopped server's io context alive.
    std::weak_ptr<Core> weak = self;
    Worker& worker = *workers[nextWorker++ % workers.size()];
    listener.acceptor.async_accept(worker.ioc, [weak, &listener, &worker](beast::error_code ec, tcp::socket socket) {
        auto core = weak.lock();
        if (!core || ec == asio::error::operation_aborted || !listener.acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors (or memory) the pending connection stays queued and the next accept fails at once:
            // wait, longer each time, instead of spinning until something is freed.
            ++core->acceptFailures;
            listener.backoff =
                std::clamp(listener.backoff * 2, std::chrono::milliseconds(5), std::chrono::milliseconds(500));
            OMBRA_LOG("accept failed ({}); next try in {} ms", ec.message(), listener.backoff.count());
            listener.retry.expires_after(listener.backoff);
            listener.retry.async_wait([weak, &listener](beast::error_code ec) {
                auto core = weak.lock();
                if (!core || ec || !listener.acceptor.is_open())
                    return;
                core->accept(listener, core);
            });
            return;
        }
        listener.backoff = std::chrono::milliseconds(0);
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::shared_ptr<Session> session, displaced;
        {
            std::lock_guard lock(core->mutex);
            if (core->stopping)
                return;
            size_t bound = core->options.maxConnections;
            if (bound > 0 && core->sessions.size() >= bound) {
                displaced = core->longestWaiting();
                if (displaced)
                    core->sessions.erase(displaced);
            }
            if (bound == 0 || core->sessions.size() < bound) {
                session = std::make_shared<Session>(core, std::move(socket), core->nextConnectionId++, &worker,
                                                    worker.fetcher);
                core->sessions.insert(session);
            }
        }
        if (displaced)
            displaced->closeFromServer();
        if (session) {
            session->start();
        } else {
            // Every connection is being served: this one is turned away rather than left to wait on a descriptor.
            beast::error_code ignored;
            socket.close(ignored);
        }
        core->accept(listener, core);
    });
}

void HttpServer::Core::armSweep(Worker& worker, const std::shared_ptr<Core>& self) {
    worker.sweep.expires_after(worker.sweepPeriod);
    worker.sweep.async_wait([weak = std::weak_ptr<Core>(self), &worker](beast::error_code ec) {
        auto core = weak.lock();
        if (!core || ec)
            return;
        int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        {
            std::lock_guard lock(core->mutex);
            if (core->stopping)
                return;
            for (const auto& session : core->sessions)
                if (session->worker() == &worker)
                    session->closeIfOverdue(now);
        }
        core->armSweep(worker, core);
    });
}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start(uint16_t port, std::string* error) {
    Options options;
    options.port = port;
    return start(options, error);
}

namespace {

bool openAcceptor(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, beast::error_code& ec) {
    acceptor.open(endpoint.protocol(), ec);
    if (ec)
        return false;
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec && endpoint.address().is_v6())
        acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    return true;
}

} // namespace

bool HttpServer::start(const Options& options, std::string* error) {
    stop();
    auto core = std::make_shared<Core>();
    core->handler = handler_;
    core->options = options;
    for (int i = 0; i < std::max(1, options.threads); ++i) {
        auto worker = std::make_unique<Worker>();
        worker->fetcher = HttpFetcher::create(worker->ioc, true);
        // A context sets up its descriptors with its first socket; doing that now means a connection handed to it
        // later cannot fail that set-up when descriptors have run out.
        tcp::socket probe(worker->ioc);
        beast::error_code ec;
        probe.open(tcp::v4(), ec);
        if (ec) {
            if (error)
                *error = ec.message();
            return false;
        }
        core->workers.push_back(std::move(worker));
    }

    // With port 0 the IPv6 listener must take the port the IPv4 one got; on the rare clash, try another pair.
    for (int attempt = 0; attempt < 5 && core->listeners.empty(); ++attempt) {
        beast::error_code ec;
        auto v4 = std::make_unique<Listener>(core->workers[0]->ioc);
        if (!openAcceptor(v4->acceptor, tcp::endpoint(asio::ip::address_v4::loopback(), options.port), ec)) {
            if (error)
                *error = fmt::format("127.0.0.1:{}: {}", options.port, ec.message());
            return false;
        }
        uint16_t bound = v4->acceptor.local_endpoint(ec).port();
        std::vector<std::unique_ptr<Listener>> listeners;
        listeners.push_back(std::move(v4));
        if (options.ipv6) {
            auto v6 = std::make_unique<Listener>(core->workers[0]->ioc);
            if (openAcceptor(v6->acceptor, tcp::endpoint(asio::ip::address_v6::loopback(), bound), ec)) {
                listeners.push_back(std::move(v6));
            } else if (ec == asio::error::address_in_use) {
                if (options.port != 0) {
                    if (error)
                        *error = fmt::format("[::1]:{}: {}", bound, ec.message());
                    return false;
                }
                continue;
            }
            // Any other failure means the machine has no IPv6 loopback: IPv4 alone serves.
        }
        core->listeners = std::move(listeners);
        port_ = bound;
    }
    if (core->listeners.empty()) {
        if (error)
            *error = "no free port pair on 127.0.0.1 and ::1";
        return false;
    }

    // A tenth of the shorter time-out, so a connection is closed at most a tenth late.
    auto period = std::chrono::milliseconds(
        std::clamp(int64_t(std::min(options.idleTimeout, options.requestTimeout) * 100), int64_t(5), int64_t(250)));
    for (auto& worker : core->workers) {
        worker->work.emplace(worker->ioc.get_executor());
        worker->sweepPeriod = period;
        core->armSweep(*worker, core);
    }
    for (auto& listener : core->listeners)
        asio::dispatch(listener->acceptor.get_executor(), [core, l = listener.get()] { core->accept(*l, core); });
    for (auto& worker : core->workers)
        worker->thread = std::thread([core, w = worker.get()] {
            for (;;) {
                try {
                    w->ioc.run();
                    return;
                } catch (const std::exception& e) {
                    OMBRA_LOG("server thread: {}", e.what());
                }
            }
        });
    core_ = std::move(core);
    return true;
}

uint64_t HttpServer::acceptFailures() const {
    return core_ ? core_->acceptFailures.load() : 0;
}

void HttpServer::stop() {
    if (!core_)
        return;
    auto core = std::move(core_);
    port_ = 0;
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(core->mutex);
        core->stopping = true;
        sessions.assign(core->sessions.begin(), core->sessions.end());
        core->sessions.clear();
    }
    for (auto& listener : core->listeners)
        asio::post(listener->acceptor.get_executor(), [l = listener.get()] {
            beast::error_code ignored;
            l->acceptor.close(ignored);
            l->retry.cancel();
        });
    for (auto& session : sessions)
        session->closeFromServer();
    sessions.clear();
    // Fetches from elsewhere end now, whatever they wait for: a stop never waits for another server.
    for (auto& worker : core->workers) {
        worker->fetcher->shutdown();
        asio::post(worker->ioc, [w = worker.get()] { w->sweep.cancel(); });
        worker->work.reset();
    }
    // The threads leave once every socket has closed and its last handler has run; nothing of that waits.
    for (auto& worker : core->workers) {
        if (worker->thread.get_id() == std::this_thread::get_id())
            worker->thread.detach();
        else if (worker->thread.joinable())
            worker->thread.join();
    }
}

} // namespace net
