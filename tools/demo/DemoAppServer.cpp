/*
 * Routes each HTTP request to the demo: an enciphered command to the catalog, or a picture or page
 * by path prefix. The constructor installs handle() as the server's single request handler, and
 * that handler captures this, so the destructor stops the server first. Requests run on the
 * server's four worker threads, so handle() and the catalog it calls can run at the same time. The
 * optional logger gets one sanitised line per request, written before the response is sent.
 */
#include "DemoAppServer.h"

#include "DemoPages.h"
#include "DemoPictures.h"
#include "platform/rt/Clock.h"
#include "support/TestAppServer.h"

#include <fmt/core.h>

DemoAppServer::DemoAppServer(std::shared_ptr<DemoCatalog> catalog, std::string protocolKey)
    : catalog_(std::move(catalog)), key_(std::move(protocolKey)) {
    // The lambda holds a raw this. The server must be stopped before this object goes away, which
    // the destructor does.
    server_.setHandler([this](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        handle(request, std::move(responder));
    });
}

DemoAppServer::~DemoAppServer() {
    stop();
}

bool DemoAppServer::start(uint16_t port, std::string* error) {
    net::HttpServer::Options options;
    options.port = port;
    // With four threads, several commands can reach the catalog at once. The catalog guards its
    // changing state with its own mutex.
    options.threads = 4;
    return server_.start(options, error);
}

void DemoAppServer::stop() {
    server_.stop();
}

std::string DemoAppServer::base() const {
    return fmt::format("http://127.0.0.1:{}", server_.port());
}

void DemoAppServer::log(const std::string& line) const {
    if (!logger_)
        return;
    // A decoded path may hold anything; one request stays one line.
    std::string clean = line;
    // Only bytes below 0x20 are replaced, so "\n" becomes "?". Bytes of 0x80 and above are kept,
    // so UTF-8 text in a path survives.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    logger_(clean);
}

void DemoAppServer::handle(const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
    // "/app" is matched before the method is checked, so any method other than POST on this path
    // gets 405 rather than 404.
    if (request.path == "/app") {
        if (request.method != "POST") {
            log(fmt::format("{} /app 405", request.method));
            responder->respond(405);
            return;
        }
        auto envelope = TestAppServer::decipherRequest(request.body, key_);
        // The deciphered envelope must be a JSON object with a string "cmd". Anything else,
        // including a body that fails to decipher, gets 400.
        if (!envelope || !envelope->is_object() || !(*envelope)["cmd"].is_string()) {
            log(fmt::format("POST /app 400 {}B undecipherable", request.body.size()));
            responder->respond(400, {{"Content-Type", "text/plain"}}, "bad envelope");
            return;
        }
        std::string cmd = (*envelope)["cmd"].get<std::string>();
        // A missing "params" becomes an empty object. The catalog's parameter readers then return
        // their fallbacks.
        rt::Json params = envelope->value("params", rt::Json::object());
        rt::Json reply = catalog_->reply(cmd, params, rt::now());
        std::string wire = TestAppServer::encipherReply(rt::dumpJson(reply), key_);
        // The command and how it went; the parameters stay out (phone numbers, codes, the device). The line is
        // written before the reply leaves, so a client holding its reply finds the line already there.
        log(fmt::format("POST /app cmd={} code={} {}B", cmd, reply.value("code", 0), wire.size()));
        responder->respond(200, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(wire));
        return;
    }
    if (request.method == "GET" && request.path.rfind("/img/", 0) == 0) {
        auto png = DemoPictures::forPath(request.path);
        log(fmt::format("GET /img {} {}B", png ? 200 : 404, png ? png->size() : 0));
        // An unknown picture still gets the image Content-Type, with status 404 and an empty body.
        responder->respond(png ? 200 : 404, {{"Content-Type", "image/png"}}, png.value_or(""));
        return;
    }
    if (request.method == "GET" && (request.path.rfind("/share/", 0) == 0 || request.path.rfind("/page/", 0) == 0)) {
        std::string html = DemoPages::forPath(request.path).value_or("");
        // An empty page counts as not found, the same as no page at all.
        int status = html.empty() ? 404 : 200;
        log(fmt::format("GET {} {} {}B", request.path, status, html.size()));
        responder->respond(status, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(html));
        return;
    }
    log(fmt::format("{} {} 404", request.method, request.path));
    responder->respond(404);
}
