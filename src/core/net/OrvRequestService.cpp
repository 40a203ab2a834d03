#include "core/net/OrvRequestService.h"

#include "core/net/DaxDes.h"
#include "core/net/OrvServerSettings.h"
#include "core/util/UUID.h"
#include "core/util/UserData.h"
#include "core/util/Utils.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/SerialQueue.h"

#include <cmath>

namespace {

OrvRequestError::Kind kindOf(net::HttpTask::Error error) {
    switch (error) {
    case net::HttpTask::Error::Cancelled:
        return OrvRequestError::Kind::Cancelled;
    case net::HttpTask::Error::TimedOut:
        return OrvRequestError::Kind::TimedOut;
    case net::HttpTask::Error::BadStatus:
        return OrvRequestError::Kind::Status;
    default:
        return OrvRequestError::Kind::Transport;
    }
}

const char* kindName(OrvRequestError::Kind kind) {
    switch (kind) {
    case OrvRequestError::Kind::Transport:
        return "transport failure";
    case OrvRequestError::Kind::Status:
        return "bad status";
    case OrvRequestError::Kind::TimedOut:
        return "timed out";
    case OrvRequestError::Kind::Cancelled:
        return "cancelled";
    case OrvRequestError::Kind::Unreadable:
        return "unreadable reply";
    }
    return "failure";
}

// The reply a success callback is running with, and the replies being read off the main loop (main thread only).
const std::shared_ptr<const rt::Json>* handing = nullptr;
int readingOffMain = 0;

// Replies up to this size are read on the main loop: a few milliseconds at most.
constexpr size_t kReadOnMainBytes = size_t(64) << 10;

rt::SerialQueue& replyLane() {
    static rt::SerialQueue lane;
    return lane;
}

} // namespace

std::shared_ptr<const rt::Json> OrvRequestService::keep(const rt::Json& reply) {
    if (handing && handing->get() == &reply)
        return *handing;
    return std::make_shared<const rt::Json>(reply);
}

rt::Json OrvRequestService::commonParams(const rt::Json& params) {
    rt::Json all = params.is_object() ? params : rt::Json::object();
    all["time"] = static_cast<int64_t>(std::trunc(rt::now()));
    all["version"] = Utils::appVersion().value_or("");
    all["device_id"] = UUID::getUUID();
    all["platform"] = "1";
    all["network"] = Utils::netType();
    std::string identifier = Utils::appIdentifier();
    all["package"] = identifier;
    all["channel"] = identifier == Utils::kInHouseIdentifier ? "company" : "AppStore";
    all["user_id"] = UserData::user_id().value_or(rt::Json(0));
    return all;
}

std::string OrvRequestService::envelopeText(const std::string& command, const rt::Json& params) {
    rt::Json envelope = {{"cmd", command}, {"params", params}};
    return envelope.dump(2, ' ', false, rt::Json::error_handler_t::replace);
}

std::optional<rt::Json> OrvRequestService::readReply(std::string_view body, std::string_view key, std::string* why) {
    auto fail = [why](const char* reason) -> std::optional<rt::Json> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!DaxDes::isUtf8(body))
        return fail("The reply is not text.");
    auto plain = DaxDes::decode(body, key);
    if (!plain)
        return fail("The reply does not decipher to text.");
    if (plain->empty())
        return fail("The reply does not decipher.");
    bool tooDeep = false;
    auto json = rt::parseJson(*plain, rt::kMaxJsonDepthLevels, &tooDeep);
    if (tooDeep)
        return fail("The reply nests deeper than 512 levels.");
    if (!json)
        return fail("The reply is not JSON.");
    return json;
}

std::shared_ptr<net::HttpTask> OrvRequestService::requestWithCommand(const std::string& command, const rt::Json& params,
                                                                     Success success, Faild faild, bool awaited) {
    const OrvServerSettings settings = OrvServerSettings::current();
    std::string body = DaxDes::encode(envelopeText(command, commonParams(params)), settings.protocolKey);

    net::HttpTask::Request request;
    request.url = settings.endpoint();
    request.method = "POST";
    request.body = std::move(body);
    request.timeout = settings.timeout;
    request.maxBodyBytes = CoreLimits::kMaxReplyBytes;
    request.awaited = awaited;

    // The completion finds its task (weakly, as the task holds the completion) so that a cancel that comes while
    // the reply is read still ends the request.
    auto self = std::make_shared<std::weak_ptr<net::HttpTask>>();
    auto task = net::HttpTask::create(std::move(request), [self, command, key = settings.protocolKey,
                                                           success = std::move(success), faild = std::move(faild)](
                                                              const net::HttpTask::Result& result) {
        auto fail = [command, faild](OrvRequestError error, bool refused) {
            // A reply refused for its size or depth says why, so the one line tells what was turned away.
            if (refused)
                OMBRA_LOG("{}: {} (status {}): {}", command, kindName(error.kind), error.status, error.text);
            else if (!error.cancelled())
                OMBRA_LOG("{}: {} (status {})", command, kindName(error.kind), error.status);
            if (faild)
                faild(error);
        };
        if (!result.ok()) {
            fail({kindOf(result.error), result.errorText, result.status},
                 result.error == net::HttpTask::Error::TooLarge);
            return;
        }
        // The reply read, handed to the callbacks on main; a large one is then let go off the main loop too,
        // unless the callback kept it.
        auto handOn = [task = self->lock(), status = result.status, success,
                       fail](std::shared_ptr<const rt::Json> parsed, const std::string& why, bool large) {
            if (task && task->isCancelled())
                fail({OrvRequestError::Kind::Cancelled, "cancelled", status}, false);
            else if (!parsed)
                fail({OrvRequestError::Kind::Unreadable, why, status}, true);
            else if (success) {
                handing = &parsed;
                success(*parsed);
                handing = nullptr;
            }
            if (parsed && large)
                rt::postToGlobal([parsed = std::move(parsed)] {});
        };
        auto read = [key](std::string_view body, std::string& why) -> std::shared_ptr<const rt::Json> {
            auto reply = readReply(body, key, &why);
            return reply ? std::make_shared<const rt::Json>(std::move(*reply)) : nullptr;
        };
        // A small reply is read at once. A larger one takes time in proportion, so it is read off the main
        // loop; replies are then read one after another, the small ones behind it too, so the callbacks still
        // come in the order the replies did.
        if (result.body.size() <= kReadOnMainBytes && readingOffMain == 0) {
            std::string why;
            auto parsed = read(result.body, why);
            handOn(std::move(parsed), why, false);
            return;
        }
        ++readingOffMain;
        // Everything the callbacks hold moves on to main, so whatever they keep alive is let go there.
        replyLane().post([read, handOn, body = result.body]() mutable {
            std::string why;
            auto parsed = read(body, why);
            rt::postToMain([handOn = std::move(handOn), parsed = std::move(parsed), why = std::move(why)]() mutable {
                --readingOffMain;
                handOn(std::move(parsed), why, true);
            });
        });
    });
    *self = task;
    task->resume();
    return task;
}
