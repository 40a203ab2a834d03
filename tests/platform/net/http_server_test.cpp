#include "platform/net/HttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
    long newConnections = 0;
};

size_t appendTo(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One request on a handle that may be reused, so keep-alive shows as libcurl reusing its connection.
Fetched fetch(CURL* curl, const std::string& url, const char* method = "GET", const std::string& body = {}) {
    Fetched out;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_NOBODY, std::string(method) == "HEAD" ? 1L : 0L);
    if (std::string(method) == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(curl, CURLOPT_NOBODY, std::string(method) == "HEAD" ? 1L : 0L);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendTo);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    out.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &out.newConnections);
    return out;
}

Fetched fetch(const std::string& url, const char* method = "GET", const std::string& body = {}) {
    CURL* curl = curl_easy_init();
    Fetched out = fetch(curl, url, method, body);
    curl_easy_cleanup(curl);
    return out;
}

// Sends bytes on a fresh connection and reads until the server closes it (or the limit passes).
std::string rawExchange(uint16_t port, const std::string& bytes, const char* address = "127.0.0.1") {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address, &sa.sin_addr);
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            out.append(buffer, size_t(n));
    }
    ::close(fd);
    return out;
}

bool canConnect(int family, const std::string& address, uint16_t port) {
    int fd = ::socket(family, SOCK_STREAM, 0);
    int rc = -1;
    if (family == AF_INET) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        inet_pton(AF_INET6, address.c_str(), &sa.sin6_addr);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    ::close(fd);
    return rc == 0;
}

std::string base(const net::HttpServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

// Answers with what it saw, so tests can check the parse.
void echo(const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
    std::string text = request.method + " " + request.path + " conn=" + std::to_string(request.connectionId);
    for (const auto& [name, value] : request.queryItems)
        text += " [" + name + "=" + value + "]";
    text += " body=" + request.body;
    responder->respond(200, {{"X-Seen", "1"}}, text);
}

TEST(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnectionWithDecodedQueries) {
    net::HttpServer server(echo);
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    ASSERT_NE(server.port(), 0);

    CURL* curl = curl_easy_init();
    Fetched first = fetch(curl, base(server) + "/a%20b?id=http%3A%2F%2Fx%2Fy%3Fk%3D1&v=3.0.0&empty=&plus=a+b");
    Fetched second = fetch(curl, base(server) + "/post", "POST", std::string(3000, 'p'));
    Fetched third = fetch(curl, base(server) + "/third");
    curl_easy_cleanup(curl);

    ASSERT_EQ(first.code, CURLE_OK);
    EXPECT_EQ(first.status, 200);
    size_t at = first.body.find("conn=");
    ASSERT_NE(at, std::string::npos);
    std::string conn = first.body.substr(at, first.body.find(' ', at) - at);
    EXPECT_EQ(first.body, "GET /a b " + conn + " [id=http://x/y?k=1] [v=3.0.0] [empty=] [plus=a b] body=");
    ASSERT_EQ(second.code, CURLE_OK);
    EXPECT_EQ(second.body, "POST /post " + conn + " body=" + std::string(3000, 'p'));
    EXPECT_EQ(third.body, "GET /third " + conn + " body=");
    EXPECT_EQ(first.newConnections, 1);
    EXPECT_EQ(second.newConnections, 0);
    EXPECT_EQ(third.newConnections, 0);
}

TEST(HttpServerTest, ServesConcurrentClientsOnSeparateConnections) {
    // Every request is held until all of them have arrived: a server that served one connection at a time would
    // never see the last one, and the clients would time out.
    constexpr int kClients = 8;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::shared_ptr<net::HttpResponder>> held;
    net::HttpServer server([&](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        std::lock_guard lock(mutex);
        held.push_back(responder);
        (void)request;
        arrived.notify_all();
    });
    ASSERT_TRUE(server.start());

    std::vector<Fetched> results(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] { results[i] = fetch(base(server) + "/c" + std::to_string(i)); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(4), [&] { return held.size() == kClients; }));
    }
    // Answered from this thread, not the server's.
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(held[i]->respond(200, {}, "late " + std::to_string(i)));
    for (auto& client : clients)
        client.join();
    for (const auto& result : results) {
        EXPECT_EQ(result.code, CURLE_OK);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body.rfind("late ", 0), 0u);
    }
    EXPECT_FALSE(held[0]->respond(200)) << "only the first answer counts";
}

TEST(HttpServerTest, FramingHeaderComesFirstThenTheCallersHeadersInOrder) {
    net::HttpServer server([](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        net::HttpResponse response;
        response.status = request.path == "/missing" ? 404 : 200;
        response.chunked = request.path == "/chunked";
        // A caller's own framing header must not end up beside the server's.
        response.headers = {{"Content-Length", "999"}, {"Content-Type", "text/x-a"}, {"X-Second", "b"}};
        response.body = "hello";
        responder->respond(std::move(response));
    });
    ASSERT_TRUE(server.start());

    struct Case {
        const char* request;
        const char* expectedHead;
        const char* expectedBody;
    } cases[] = {
        {"GET /plain HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/x-a\r\nX-Second: b\r\nConnection: close\r\n\r\n",
         "hello"},
        {"GET /chunked HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/x-a\r\nX-Second: b\r\n"
         "Connection: close\r\n\r\n",
         "5\r\nhello\r\n0\r\n\r\n"},
        // HTTP/1.0 has no chunked coding, so the same reply goes out with its length.
        {"GET /chunked HTTP/1.0\r\n\r\n",
         "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Type: text/x-a\r\nX-Second: b\r\n\r\n", "hello"},
        {"HEAD /plain HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/x-a\r\nX-Second: b\r\nConnection: close\r\n\r\n",
         ""},
        {"GET /missing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nContent-Type: text/x-a\r\nX-Second: b\r\n"
         "Connection: close\r\n\r\n",
         "hello"},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", ""},
        {"GET /bad%zz HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(rawExchange(server.port(), c.request), std::string(c.expectedHead) + c.expectedBody);
    }
}

TEST(HttpServerTest, HandlerCanCutAReplyShortDropTheConnectionOrFail) {
    net::HttpServer server([](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        if (request.path == "/raw")
            responder->sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
        else if (request.path == "/close")
            responder->close();
        else if (request.path == "/forgotten")
            return; // dropping the responder closes the connection
        else if (request.path == "/throws")
            throw std::runtime_error("handler bug");
        else
            std::thread([responder] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                responder->respond(201, {}, "later");
            }).detach();
    });
    ASSERT_TRUE(server.start());

    Fetched raw = fetch(base(server) + "/raw");
    EXPECT_EQ(raw.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(raw.body, "only part");
    EXPECT_EQ(fetch(base(server) + "/close").code, CURLE_GOT_NOTHING);
    EXPECT_EQ(fetch(base(server) + "/forgotten").code, CURLE_GOT_NOTHING);
    Fetched thrown = fetch(base(server) + "/throws");
    EXPECT_EQ(thrown.code, CURLE_OK);
    EXPECT_EQ(thrown.status, 500);
    Fetched later = fetch(base(server) + "/later");
    EXPECT_EQ(later.status, 201);
    EXPECT_EQ(later.body, "later");
}

TEST(HttpServerTest, ListensOnLoopbackOnly) {
    net::HttpServer server(echo);
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(canConnect(AF_INET, "127.0.0.1", server.port()));
    if (canConnect(AF_INET6, "::1", server.port()) == false)
        GTEST_LOG_(INFO) << "no IPv6 loopback here";
    EXPECT_EQ(fetch("http://localhost:" + std::to_string(server.port()) + "/x").status, 200);

    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    int tried = 0;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        int family = it->ifa_addr->sa_family;
        if (family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
        else if (family == AF_INET6 &&
                 !IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr))
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        ++tried;
        EXPECT_FALSE(canConnect(family, text, server.port())) << "reachable on " << text;
    }
    freeifaddrs(list);
    if (tried == 0)
        GTEST_SKIP() << "the machine has no non-loopback address to try";
}

TEST(HttpServerTest, StopClosesOpenConnectionsAndThePortRebindsAtOnce) {
    std::shared_ptr<net::HttpResponder> held;
    std::mutex mutex;
    net::HttpServer server([&](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        if (request.path == "/hold") {
            std::lock_guard lock(mutex);
            held = responder;
            return;
        }
        echo(request, responder);
    });
    ASSERT_TRUE(server.start());
    uint16_t port = server.port();

    // A served keep-alive connection and one waiting for its reply are both open when the server stops.
    CURL* idle = curl_easy_init();
    ASSERT_EQ(fetch(idle, base(server) + "/x").status, 200);
    Fetched waiting;
    std::thread client([&] { waiting = fetch(base(server) + "/hold"); });
    for (int i = 0; i < 200; ++i) {
        std::lock_guard lock(mutex);
        if (held)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.stop();
    client.join();
    EXPECT_EQ(waiting.code, CURLE_GOT_NOTHING);
    EXPECT_FALSE(held->respond(200)) << "a reply after stop goes nowhere";
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(canConnect(AF_INET, "127.0.0.1", port));

    std::string error;
    ASSERT_TRUE(server.start(port, &error)) << error;
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(fetch(idle, base(server) + "/again").status, 200);
    curl_easy_cleanup(idle);

    // A second server on the same port reports the clash instead of throwing.
    net::HttpServer other(echo);
    error.clear();
    EXPECT_FALSE(other.start(port, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(other.isRunning());
}

} // namespace
