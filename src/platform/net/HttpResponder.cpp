/*
 * Every answer method wraps its reply in a Reply and passes it through send, which lets only the
 * first call reach the deliver callback; the destructor sends a Close when nothing was sent.
 */
#include "platform/net/HttpResponder.h"

namespace net {

HttpResponder::~HttpResponder() {
    if (!answered_.load())
        send(Reply{Reply::Kind::Close, {}, {}});
}

bool HttpResponder::send(Reply reply) {
    // exchange sets the flag and returns its old value in one step, so of two threads answering at
    // once only one goes on.
    if (answered_.exchange(true))
        return false;
    // With no callback this returns false, yet the request still counts as answered.
    return deliver_ && deliver_(std::move(reply));
}

bool HttpResponder::respond(int status, HttpHeaders headers, std::string body) {
    HttpResponse response;
    response.status = status;
    response.headers = std::move(headers);
    response.body = std::move(body);
    return respond(std::move(response));
}

bool HttpResponder::respond(HttpResponse response) {
    return send(Reply{Reply::Kind::Response, std::move(response), {}});
}

bool HttpResponder::sendRaw(std::string bytes) {
    return send(Reply{Reply::Kind::Raw, {}, std::move(bytes)});
}

bool HttpResponder::close() {
    return send(Reply{Reply::Kind::Close, {}, {}});
}

} // namespace net
