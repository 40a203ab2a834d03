/*
 * Starts a local HTTP server whose handler answers by path, then checks SyncHttp::get against each
 * kind of reply. The cases cover plain replies, a redirect, a redirect to another scheme, a body
 * cut short, a reply that comes too late, non-http URLs, and finally a server that has stopped.
 */
#include "platform/net/HttpServer.h"
#include "platform/net/SyncHttp.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(SyncHttpTest, GetsBodiesAndStatusesAndRefusesOtherSchemes) {
    net::HttpServer server([](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        if (request.path == "/hold")
            return (void)std::thread([responder] {
                       std::this_thread::sleep_for(std::chrono::milliseconds(600));
                       responder->respond(200, {}, "too late");
                   })
                .detach();
        if (request.path == "/moved")
            return (void)responder->respond(302, {{"Location", "/ok"}});
        if (request.path == "/elsewhere")
            return (void)responder->respond(302, {{"Location", "file:///etc/hostname"}});
        if (request.path == "/cut")
            return (void)responder->sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhalf");
        responder->respond(request.path == "/ok" ? 200 : 404, {}, "body of " + request.path);
    });
    ASSERT_TRUE(server.start());
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());

    struct Case {
        std::string url;
        bool transportOk;
        long status;
        std::string body;
    } cases[] = {
        {base + "/ok", true, 200, "body of /ok"},
        {base + "/missing", true, 404, "body of /missing"},
        {base + "/moved", true, 200, "body of /ok"},
        {base + "/elsewhere", false, 0, ""}, // a redirect may not leave http
        {base + "/cut", false, 0, ""},
        {base + "/hold", false, 0, ""}, // past the time-out
        {"file:///etc/hostname", false, 0, ""},
        {"ftp://127.0.0.1/", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = net::SyncHttp::get(c.url, 0.3);
        EXPECT_EQ(result.transportOk, c.transportOk);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        // ok() holds only for status 200, so a 404 is a transport success that is still not ok;
        // error is empty exactly when the transport succeeded.
        EXPECT_EQ(result.ok(), c.status == 200);
        EXPECT_EQ(result.error.empty(), c.transportOk);
    }
    server.stop();
    // With the server stopped nothing listens on the port, so the request fails before any status
    // arrives.
    auto refused = net::SyncHttp::get(base + "/ok", 0.3);
    EXPECT_FALSE(refused.transportOk);
    EXPECT_FALSE(refused.error.empty());
}

} // namespace
