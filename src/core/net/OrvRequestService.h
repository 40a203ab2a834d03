#pragma once

#include "core/net/OrvRequestError.h"
#include "core/util/CoreLimits.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The one road to the application server: the command and the caller's parameters, with the common parameters
// added, travel as an enciphered JSON envelope in an HTTP POST; the deciphered, parsed reply comes back.
// Exactly one of the two callbacks runs, once, on the main thread, whichever thread made the call.
//
// A screen that may go away before the reply keeps the task and cancels it in its destructor, or hands in
// callbacks guarded by a weak reference (rt::weakCallback), so nothing reaches it once it is gone:
//
//     task_ = OrvRequestService::requestWithCommand("index", nullptr,
//         rt::weakCallback(weak_from_this(), [](auto self, const rt::Json& reply) { self->show(reply); }),
//         rt::weakCallback(weak_from_this(), [](auto self, const OrvRequestError& e) {
//             if (!e.cancelled()) self->showNetworkError();
//         }));
class OrvRequestService {
public:
    using Success = std::function<void(const rt::Json& reply)>;
    using Faild = std::function<void(const OrvRequestError& error)>;

    // params: a JSON object of the caller's parameters, or null for none. Returns the running task. A report or a
    // configuration kept for later, which nothing on screen waits for, is not awaited (net::HttpTask::Request).
    static std::shared_ptr<net::HttpTask> requestWithCommand(const std::string& command, const rt::Json& params,
                                                             Success success, Faild faild, bool awaited = true);

    // The caller's parameters with the eight common parameters set over them.
    static rt::Json commonParams(const rt::Json& params);
    // The envelope {"cmd", "params"} as indented JSON text.
    static std::string envelopeText(const std::string& command, const rt::Json& params);
    // The reply a success callback is being handed, shared rather than copied, for a screen that reads it further
    // off the main loop (a copy of a large reply is itself long work). Any other value is copied. Main thread.
    static std::shared_ptr<const rt::Json> keep(const rt::Json& reply);

    // A reply body deciphered and parsed; nothing, with the reason in *why, when it cannot be read.
    static std::optional<rt::Json> readReply(std::string_view body, std::string_view key, std::string* why = nullptr);
};
