/*
 * Tests of net::HttpServer over loopback. Each test starts a server with its own handler on a free
 * port and talks to it through LoopbackClient, which reports a curl code, a status, a body and how
 * many new connections a call opened; some tests send raw bytes instead. The handler gets a shared
 * HttpResponder that can be answered later, from another thread, or not at all, and only the first
 * answer counts. The tests cover keep-alive with query decoding, escaping round trips, concurrent
 * connections, reply framing, handler failures, loopback-only binding, stop and rebind, and
 * requests sent ahead of their replies.
 */
#include "platform/net/HttpServer.h"

#include "support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Fetched = LoopbackClient::Reply;

// Uses the port the server is bound to, so it only means something after a successful start.
std::string base(const net::HttpServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.port());
}

// Answers with what it saw, so tests can check the parse.
void echo(const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
    // Method, decoded path, connection id, each decoded query item in order, and the body all go
    // into one line, so one string comparison checks the whole parse.
    std::string text = request.method + " " + request.path + " conn=" + std::to_string(request.connectionId);
    for (const auto& [name, value] : request.queryItems)
        text += " [" + name + "=" + value + "]";
    text += " body=" + request.body;
    responder->respond(200, {{"X-Seen", "1"}}, text);
}

TEST(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnectionWithDecodedQueries) {
    net::HttpServer server(echo);
    std::string error;
    // Port 0 asks for any free port; port() then reports the one actually bound, hence the
    // non-zero check.
    ASSERT_TRUE(server.start(0, &error)) << error;
    ASSERT_NE(server.port(), 0);

    LoopbackClient client;
    Fetched first = client.get(base(server) + "/a%20b?id=http%3A%2F%2Fx%2Fy%3Fk%3D1&v=3.0.0&empty=&plus=a+b");
    // A 3000-byte POST body on the same kept connection must be read whole, with nothing left over
    // to spoil the third request.
    Fetched second = client.request("POST", base(server) + "/post", std::string(3000, 'p'));
    Fetched third = client.get(base(server) + "/third");

    ASSERT_EQ(first.code, CURLE_OK);
    EXPECT_EQ(first.status, 200);
    size_t at = first.body.find("conn=");
    ASSERT_NE(at, std::string::npos);
    // Cuts "conn=<id>" from the first reply, up to the next space, so the second and third replies
    // can be checked against the same connection id.
    std::string conn = first.body.substr(at, first.body.find(' ', at) - at);
    EXPECT_EQ(first.body, "GET /a b " + conn + " [id=http://x/y?k=1] [v=3.0.0] [empty=] [plus=a b] body=");
    ASSERT_EQ(second.code, CURLE_OK);
    EXPECT_EQ(second.body, "POST /post " + conn + " body=" + std::string(3000, 'p'));
    EXPECT_EQ(third.body, "GET /third " + conn + " body=");
    // One socket for the first call and none for the next two proves keep-alive reuse.
    EXPECT_EQ(first.newConnections, 1);
    EXPECT_EQ(second.newConnections, 0);
    EXPECT_EQ(third.newConnections, 0);
}

TEST(HttpServerTest, QueryValuesAreEscapedSoTheyReadBackWhole) {
    struct Case {
        const char* value;
        const char* escaped;
    } cases[] = {
        {"cctv5%hd", "cctv5%25hd"},
        {"cctv5#hd", "cctv5%23hd"},
        {"a&b", "a%26b"},
        {"a?b", "a%3Fb"},
        {"cctv 5", "cctv%205"},
        {"a+b=c/d:e", "a+b=c/d:e"},
        {"频", "%E9%A2%91"},
        {"\t\x7f\"<[", "%09%7F%22%3C%5B"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // "+", "=", "/" and ":" pass through unchanged, while "%", "#", "&", "?", space, control
        // bytes, quote, "<", "[" and non-ASCII bytes become %XX; the empty value stays empty.
        std::string escaped = net::HttpRequest::escapeQueryValue(c.value);
        EXPECT_EQ(escaped, c.escaped);
        // With false, decoding leaves "+" as it is, as the "a+b=c/d:e" case shows by reading back
        // unchanged.
        EXPECT_EQ(net::HttpRequest::percentDecode(escaped, false), std::optional<std::string>(c.value));
        // Put inside a real query, the escaped value must not end early or swallow the next item,
        // so the second item must still be exactly v=1.
        auto items = net::HttpRequest::parseQuery("id=" + escaped + "&v=1");
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"v", "1"})) << "the value ends where it should";
    }
}

TEST(HttpServerTest, ServesConcurrentClientsOnSeparateConnections) {
    // Every request is held until all of them have arrived: a server that served one connection at a time would
    // never see the last one, and the clients would time out.
    constexpr int kClients = 8;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::shared_ptr<net::HttpResponder>> held;
    // Each request only parks its responder and wakes the waiting test thread; nothing is answered
    // here.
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
        clients.emplace_back([&, i] { results[i] = LoopbackClient::fetch(base(server) + "/c" + std::to_string(i)); });
    {
        std::unique_lock lock(mutex);
        // Waits up to four seconds for all eight requests to be held at once, which needs eight
        // connections open together.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(4), [&] { return held.size() == kClients; }));
    }
    // Answered from this thread, not the server's.
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(held[i]->respond(200, {}, "late " + std::to_string(i)));
    // The clients can only return once the replies sent from the test thread have reached them.
    for (auto& client : clients)
        client.join();
    for (const auto& result : results) {
        EXPECT_EQ(result.code, CURLE_OK);
        EXPECT_EQ(result.status, 200);
        // rfind at position 0 checks that the body starts with "late ".
        EXPECT_EQ(result.body.rfind("late ", 0), 0u);
    }
    // held[0] was answered in the loop above, so a second respond returns false and sends nothing.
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
        // The whole-response form of respond: the handler's own Content-Length of 999 must be
        // dropped in favour of the server's framing.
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
    // Each expected string is the server's entire output for the request. The server's
    // Content-Length or Transfer-Encoding comes first, then the handler's headers in order, then
    // Connection: close. HEAD keeps the length of 5 but sends no body, and a bad request line or a
    // bad escape such as %zz gets an empty 400 that closes the connection.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(LoopbackClient::rawExchange(server.port(), c.request), std::string(c.expectedHead) + c.expectedBody);
    }
}

TEST(HttpServerTest, HandlerCanCutAReplyShortDropTheConnectionOrFail) {
    net::HttpServer server([](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        // One path per way a handler can end: a reply cut short on the wire, an explicit close, a
        // responder simply dropped, an exception, and a reply sent later from another thread.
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
                // The detached thread keeps its own copy of the responder, so the answer can come
                // after the handler has returned.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                responder->respond(201, {}, "later");
            }).detach();
    });
    ASSERT_TRUE(server.start());

    Fetched raw = LoopbackClient::fetch(base(server) + "/raw");
    // The raw head promises 100 bytes but only 9 arrive, so curl reports a partial transfer and
    // keeps what it got.
    EXPECT_EQ(raw.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(raw.body, "only part");
    // Both an explicit close and a dropped responder end the connection with no bytes at all.
    EXPECT_EQ(LoopbackClient::fetch(base(server) + "/close").code, CURLE_GOT_NOTHING);
    EXPECT_EQ(LoopbackClient::fetch(base(server) + "/forgotten").code, CURLE_GOT_NOTHING);
    Fetched thrown = LoopbackClient::fetch(base(server) + "/throws");
    // A throwing handler still produces a well-formed reply, with status 500.
    EXPECT_EQ(thrown.code, CURLE_OK);
    EXPECT_EQ(thrown.status, 500);
    Fetched later = LoopbackClient::fetch(base(server) + "/later");
    EXPECT_EQ(later.status, 201);
    EXPECT_EQ(later.body, "later");
}

TEST(HttpServerTest, ListensOnLoopbackOnly) {
    net::HttpServer server(echo);
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(LoopbackClient::canConnect("127.0.0.1", server.port()));
    // localhost resolves to loopback, so it must reach the server as well.
    EXPECT_EQ(LoopbackClient::fetch("http://localhost:" + std::to_string(server.port()) + "/x").status, 200);
    auto addresses = LoopbackClient::nonLoopbackAddresses();
    // Every non-loopback address of the machine must refuse the connection.
    for (const auto& address : addresses)
        EXPECT_FALSE(LoopbackClient::canConnect(address, server.port())) << "reachable on " << address;
    // The skip comes after the checks, so a machine with no other address still tests loopback.
    if (addresses.empty())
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
    LoopbackClient idle;
    // Leaves a served keep-alive connection open in the idle client.
    ASSERT_EQ(idle.get(base(server) + "/x").status, 200);
    Fetched waiting;
    std::thread client([&] { waiting = LoopbackClient::fetch(base(server) + "/hold"); });
    // Polls for up to a second, 200 times 5 ms, until the handler has parked the /hold responder.
    for (int i = 0; i < 200; ++i) {
        std::lock_guard lock(mutex);
        if (held)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.stop();
    client.join();
    // The waiting client had sent its request but gets no bytes at all once stop closes its
    // connection.
    EXPECT_EQ(waiting.code, CURLE_GOT_NOTHING);
    // The responder outlives the stopped connection, but answering it now fails.
    EXPECT_FALSE(held->respond(200)) << "a reply after stop goes nowhere";
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(LoopbackClient::canConnect("127.0.0.1", port));

    std::string error;
    // Starting again on the same port must succeed at once, with no wait for the old socket to be
    // released.
    ASSERT_TRUE(server.start(port, &error)) << error;
    EXPECT_EQ(server.port(), port);
    // The same client object still gets a reply after the restart.
    EXPECT_EQ(idle.get(base(server) + "/again").status, 200);

    // A second server on the same port reports the clash instead of throwing.
    net::HttpServer other(echo);
    error.clear();
    // A port that is already bound makes start return false with a message, and the second server
    // stays stopped.
    EXPECT_FALSE(other.start(port, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(other.isRunning());
}

TEST(HttpServerTest, RequestsSentAheadAreAnsweredInOrderAroundAReplyLargerThanTheSocketTakes) {
    // Replies are written at once where the socket takes them: one far larger than a socket's buffer must go on
    // from where the socket stopped, and requests a client sent without waiting must each get their own reply, in
    // order, however many came in one packet.
    const std::string big = [] {
        // 16 MiB of a to z repeating, so a lost, repeated or misplaced piece shows up in the byte
        // comparison below.
        std::string text(16 << 20, ' ');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char('a' + i % 26);
        return text;
    }();
    net::HttpServer server([&](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        responder->respond(200, {}, request.path == "/big" ? big : request.path);
    });
    ASSERT_TRUE(server.start());

    std::vector<std::string> paths;
    for (int i = 0; i < 150; ++i)
        paths.push_back("/small" + std::to_string(i));
    // 151 requests in all, with /big at index 75 so that replies are queued both before and after
    // it.
    paths.insert(paths.begin() + 75, "/big");
    // Connection: close on the last request makes the server end the connection, which is where
    // rawExchange's collected output ends.
    paths.push_back("/last");
    std::string requests;
    for (const auto& path : paths)
        requests += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                    (path == "/last" ? "Connection: close\r\n" : "") + "\r\n";
    std::string replies = LoopbackClient::rawExchange(server.port(), requests);

    size_t at = 0;
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        size_t headEnd = replies.find("\r\n\r\n", at);
        ASSERT_NE(headEnd, std::string::npos) << "a reply is missing";
        std::string head = replies.substr(at, headEnd - at);
        EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
        size_t length = head.find("Content-Length: ");
        ASSERT_NE(length, std::string::npos) << head;
        // 16 is the length of "Content-Length: ", so stoul parses the number right after it.
        size_t size = std::stoul(head.substr(length + 16));
        const std::string& expected = path == "/big" ? big : path;
        ASSERT_EQ(size, expected.size());
        ASSERT_GE(replies.size(), headEnd + 4 + size) << "a reply was cut short";
        EXPECT_TRUE(replies.compare(headEnd + 4, size, expected) == 0);
        // Moves past this reply's head and body, so the next search starts exactly where the next
        // reply should begin.
        at = headEnd + 4 + size;
    }
    // Every byte the server wrote must belong to one of the expected replies.
    EXPECT_EQ(at, replies.size()) << "bytes after the last reply";
}

} // namespace
