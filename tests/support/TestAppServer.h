#pragma once

#include "core/net/OrvServerSettings.h"
#include "platform/net/HttpServer.h"
#include "platform/rt/Json.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The application server on loopback for tests and the demo. It deciphers each POST to "/app" with the
// protocol key, records the command and its parameters, and answers each command as set: an enciphered JSON
// reply, a status, a raw body, a held reply, a delayed one, or a closed connection.
class TestAppServer {
public:
    struct Recorded {
        std::string cmd;    // empty when the body did not decipher to an envelope
        rt::Json params;    // the envelope's "params" (null when absent)
        std::string method; // as the HTTP request came
        std::string path;
        net::HttpHeaders headers;
        std::string body; // the wire text as received
    };

    struct Answer {
        enum class Kind {
            Reply,  // text is the plain reply, enciphered on the way out, status 200
            Status, // status with text as the body, as it is
            Body,   // status 200 with text as the body, as it is
            Wire,   // text is written to the connection as the whole response, then it closes
            Close,  // the connection closes without an answer
        };
        Kind kind = Kind::Reply;
        std::string text;
        int status = 200;
        double delay = 0; // real seconds before the answer goes out
    };

    explicit TestAppServer(std::string protocolKey = "k3wz7qpa");
    ~TestAppServer();
    TestAppServer(const TestAppServer&) = delete;
    TestAppServer& operator=(const TestAppServer&) = delete;

    bool start(uint16_t port = 0, std::string* error = nullptr);
    void stop(); // held and delayed replies are dropped: their connections close
    uint16_t port() const { return server_.port(); }

    // Request-service settings that point at this server.
    OrvServerSettings settings(double timeout = 20) const;
    void installSettings(double timeout = 20) const;

    // What each command gets. A command without an answer of its own gets the default one (status 404).
    void setReply(const std::string& cmd, const rt::Json& reply);
    void setReplyText(const std::string& cmd, std::string plain); // enciphered exactly as given
    void setStatus(const std::string& cmd, int status, std::string body = {});
    void setRawBody(const std::string& cmd, std::string body);
    void setRawResponse(const std::string& cmd, std::string bytes);
    void setClose(const std::string& cmd);
    void setDelay(const std::string& cmd, double seconds); // for the command's answer as it stands
    void setAnswer(const std::string& cmd, Answer answer);
    void setDefaultAnswer(Answer answer);

    // Requests of a held command wait until release(), which answers them with the command's answer then.
    void hold(const std::string& cmd);
    size_t release(const std::string& cmd);
    // Answers only the index-th request of cmd still held (0 the oldest) with the command's answer now; the
    // others and the hold stay. False when there is no such request.
    bool releaseOne(const std::string& cmd, size_t index);
    size_t heldCount() const;

    std::vector<Recorded> requests() const;
    size_t requestCount(const std::string& cmd = {}) const; // every request when cmd is empty
    std::optional<Recorded> lastRequest(const std::string& cmd) const;
    void clearRequests();

    // The server's side of the cipher: replies are enciphered as they stand; requests arrive percent-escaped.
    static std::string encipherReply(std::string_view plain, std::string_view key);
    static std::optional<rt::Json> decipherRequest(std::string_view body, std::string_view key);

private:
    struct Held {
        std::string cmd;
        std::shared_ptr<net::HttpResponder> responder;
    };
    struct Delayed {
        double due; // steady-clock seconds
        Answer answer;
        std::shared_ptr<net::HttpResponder> responder;
    };

    void handle(const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder);
    void answerNow(const Answer& answer, const std::shared_ptr<net::HttpResponder>& responder) const;
    void send(const Answer& answer, std::shared_ptr<net::HttpResponder> responder);
    Answer answerFor(const std::string& cmd) const; // under mutex_
    void runDelays();

    const std::string key_;
    net::HttpServer server_;
    mutable std::mutex mutex_;
    std::condition_variable delayWake_;
    std::map<std::string, Answer> answers_;
    Answer defaultAnswer_{Answer::Kind::Status, "no such command", 404};
    std::vector<std::string> heldCommands_;
    std::vector<Held> held_;
    std::vector<Delayed> delayed_;
    std::vector<Recorded> recorded_;
    bool stopping_ = false;
    std::thread delayThread_;
};
