/*
 * Runs the scripted application server: handle deciphers each POST to "/app", records it under
 * mutex_, then answers at once, parks its responder in held_ until release or releaseOne, or hands
 * it to send, which queues delayed answers for the thread that runDelays runs. start launches that
 * thread and stop ends it, dropping what is still held or queued. Answers, holds, queues and
 * records share mutex_, and responders are answered only after the lock is let go.
 */
#include "TestAppServer.h"

#include "core/net/DaxDes.h"

#include <algorithm>
#include <chrono>

namespace {

// Seconds on the steady clock, the unit of Delayed::due; only differences between two readings
// mean anything.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

TestAppServer::TestAppServer(std::string protocolKey) : key_(std::move(protocolKey)) {
    // The handler captures this, so the destructor's stop() stops server_ before the members it
    // uses go away.
    server_.setHandler([this](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        handle(request, std::move(responder));
    });
}

TestAppServer::~TestAppServer() {
    stop();
}

bool TestAppServer::start(uint16_t port, std::string* error) {
    // Stopping first joins any earlier delay thread, since assigning to a still-joinable
    // std::thread would terminate the process.
    stop();
    {
        std::lock_guard lock(mutex_);
        // Cleared so that, after an earlier stop(), send queues delayed answers again and
        // runDelays does not return at once.
        stopping_ = false;
    }
    delayThread_ = std::thread([this] { runDelays(); });
    net::HttpServer::Options options;
    options.port = port;
    options.threads = 4; // held replies must not starve the others
    return server_.start(options, error);
}

void TestAppServer::stop() {
    server_.stop();
    std::vector<Held> held;
    std::vector<Delayed> delayed;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // The held and delayed responders are moved out under the lock and destroyed at the end of
        // this function, outside it.
        held.swap(held_);
        delayed.swap(delayed_);
    }
    // Wakes runDelays so it sees stopping_ and returns before the join.
    delayWake_.notify_all();
    if (delayThread_.joinable())
        delayThread_.join();
    // The responders go out of scope here, outside the lock.
}

OrvServerSettings TestAppServer::settings(double timeout) const {
    OrvServerSettings s;
    s.host = "127.0.0.1";
    s.port = port();
    s.protocolKey = key_;
    s.timeout = timeout;
    return s;
}

void TestAppServer::installSettings(double timeout) const {
    OrvServerSettings::install(settings(timeout));
}

void TestAppServer::setAnswer(const std::string& cmd, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[cmd] = std::move(answer);
}

void TestAppServer::setDefaultAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    defaultAnswer_ = std::move(answer);
}

void TestAppServer::setReply(const std::string& cmd, const rt::Json& reply) {
    setAnswer(cmd, {Answer::Kind::Reply, rt::dumpJson(reply)});
}

void TestAppServer::setReplyText(const std::string& cmd, std::string plain) {
    setAnswer(cmd, {Answer::Kind::Reply, std::move(plain)});
}

void TestAppServer::setStatus(const std::string& cmd, int status, std::string body) {
    setAnswer(cmd, {Answer::Kind::Status, std::move(body), status});
}

void TestAppServer::setRawBody(const std::string& cmd, std::string body) {
    setAnswer(cmd, {Answer::Kind::Body, std::move(body)});
}

void TestAppServer::setRawResponse(const std::string& cmd, std::string bytes) {
    setAnswer(cmd, {Answer::Kind::Wire, std::move(bytes)});
}

void TestAppServer::setClose(const std::string& cmd) {
    setAnswer(cmd, {Answer::Kind::Close, {}});
}

void TestAppServer::setDelay(const std::string& cmd, double seconds) {
    std::lock_guard lock(mutex_);
    // answerFor copies the default when the command has none, so a delay set here pins that
    // default for the command; a later setDefaultAnswer no longer reaches it.
    Answer answer = answerFor(cmd);
    answer.delay = seconds;
    answers_[cmd] = std::move(answer);
}

TestAppServer::Answer TestAppServer::answerFor(const std::string& cmd) const {
    auto it = answers_.find(cmd);
    return it == answers_.end() ? defaultAnswer_ : it->second;
}

void TestAppServer::hold(const std::string& cmd) {
    std::lock_guard lock(mutex_);
    // A command is held at most once, so one release clears it.
    if (std::find(heldCommands_.begin(), heldCommands_.end(), cmd) == heldCommands_.end())
        heldCommands_.push_back(cmd);
}

size_t TestAppServer::release(const std::string& cmd) {
    std::vector<Held> now;
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        heldCommands_.erase(std::remove(heldCommands_.begin(), heldCommands_.end(), cmd), heldCommands_.end());
        // Keeps the other commands' requests in front in their order; the matching ones move to
        // the back, still oldest first, and are then moved out and erased.
        auto split = std::stable_partition(held_.begin(), held_.end(), [&](const Held& h) { return h.cmd != cmd; });
        now.assign(std::make_move_iterator(split), std::make_move_iterator(held_.end()));
        held_.erase(split, held_.end());
        // The answer is read now, not when the requests came, and is sent outside the lock; one
        // with a delay goes to the delay queue.
        answer = answerFor(cmd);
    }
    for (auto& h : now)
        send(answer, h.responder);
    return now.size();
}

bool TestAppServer::releaseOne(const std::string& cmd, size_t index) {
    std::shared_ptr<net::HttpResponder> responder;
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            // index is only decremented on matching entries: index 1 skips the oldest matching
            // request and takes the second.
            if (it->cmd != cmd || index-- > 0)
                continue;
            responder = std::move(it->responder);
            held_.erase(it);
            break;
        }
        // With no such request nothing is sent and the hold stays.
        if (!responder)
            return false;
        answer = answerFor(cmd);
    }
    send(answer, std::move(responder));
    return true;
}

size_t TestAppServer::heldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::vector<TestAppServer::Recorded> TestAppServer::requests() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

size_t TestAppServer::requestCount(const std::string& cmd) const {
    std::lock_guard lock(mutex_);
    if (cmd.empty())
        return recorded_.size();
    return size_t(std::count_if(recorded_.begin(), recorded_.end(), [&](const Recorded& r) { return r.cmd == cmd; }));
}

std::optional<TestAppServer::Recorded> TestAppServer::lastRequest(const std::string& cmd) const {
    std::lock_guard lock(mutex_);
    for (auto it = recorded_.rbegin(); it != recorded_.rend(); ++it)
        if (it->cmd == cmd)
            return *it;
    return std::nullopt;
}

void TestAppServer::clearRequests() {
    std::lock_guard lock(mutex_);
    recorded_.clear();
}

std::string TestAppServer::encipherReply(std::string_view plain, std::string_view key) {
    // A cipher failure goes out as an empty string.
    std::string wire = DaxDes::doCipher(plain, key, 0).value_or("");
    DaxDes::formatSpecialCharacters(wire);
    return wire;
}

std::optional<rt::Json> TestAppServer::decipherRequest(std::string_view body, std::string_view key) {
    auto escaped = DaxDes::decode(body, key);
    // A body that does not decode, or decodes to nothing, counts as no envelope.
    if (!escaped || escaped->empty())
        return std::nullopt;
    auto text = net::HttpRequest::percentDecode(*escaped, false);
    if (!text)
        return std::nullopt;
    return rt::parseJson(*text);
}

void TestAppServer::handle(const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
    Recorded record;
    record.method = request.method;
    record.path = request.path;
    record.headers = request.headers;
    record.body = request.body;
    bool isApp = request.method == "POST" && request.path == "/app";
    if (isApp) {
        auto envelope = decipherRequest(request.body, key_);
        // Only an object with a string "cmd" yields a command; anything else leaves cmd empty and
        // gets 400 below.
        if (envelope && envelope->is_object() && (*envelope)["cmd"].is_string()) {
            record.cmd = (*envelope)["cmd"].get<std::string>();
            record.params = envelope->value("params", rt::Json());
        }
    }
    std::string cmd = record.cmd;
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        // Every request is recorded, including wrong paths and bad envelopes, before its answer is
        // chosen.
        recorded_.push_back(std::move(record));
        if (!isApp) {
            answer = {Answer::Kind::Status, "not found", 404};
        } else if (cmd.empty()) {
            answer = {Answer::Kind::Status, "bad envelope", 400};
        } else if (std::find(heldCommands_.begin(), heldCommands_.end(), cmd) != heldCommands_.end()) {
            // The hold is checked before answerFor, so a held request gets the answer as it stands
            // at release.
            held_.push_back({cmd, std::move(responder)});
            return;
        } else {
            answer = answerFor(cmd);
        }
    }
    send(answer, std::move(responder));
}

void TestAppServer::send(const Answer& answer, std::shared_ptr<net::HttpResponder> responder) {
    // Without a delay the answer goes out on the calling thread.
    if (answer.delay <= 0) {
        answerNow(answer, responder);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // After stop() a delayed answer is dropped and its responder released here.
        if (stopping_)
            return;
        delayed_.push_back({steadyNow() + answer.delay, answer, std::move(responder)});
    }
    delayWake_.notify_all();
}

void TestAppServer::answerNow(const Answer& answer, const std::shared_ptr<net::HttpResponder>& responder) const {
    switch (answer.kind) {
    case Answer::Kind::Reply:
        // Replies are enciphered with the protocol key at the moment they are sent.
        responder->respond(200, {{"Content-Type", "text/plain; charset=utf-8"}}, encipherReply(answer.text, key_));
        break;
    case Answer::Kind::Status:
        responder->respond(answer.status, {}, answer.text);
        break;
    case Answer::Kind::Body:
        responder->respond(200, {}, answer.text);
        break;
    case Answer::Kind::Wire:
        responder->sendRaw(answer.text);
        break;
    case Answer::Kind::Close:
        responder->close();
        break;
    }
}

void TestAppServer::runDelays() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_)
            return;
        if (delayed_.empty()) {
            // Woken by send when an entry is queued or by stop; any wake just loops back to the
            // checks.
            delayWake_.wait(lock);
            continue;
        }
        // delayed_ is unordered, so the earliest due entry is found by a scan each time.
        auto first = std::min_element(delayed_.begin(), delayed_.end(),
                                      [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
        double wait = first->due - steadyNow();
        if (wait > 0) {
            // An entry queued meanwhile may be due sooner, so after any wake the wait is worked
            // out again from the top.
            delayWake_.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        // Moved out before the erase invalidates first; the lock is dropped while answering so
        // send and handle are not blocked.
        Delayed due = std::move(*first);
        delayed_.erase(first);
        lock.unlock();
        answerNow(due.answer, due.responder);
        // Released before relocking so the responder is destroyed outside the lock.
        due.responder.reset();
        lock.lock();
    }
}
