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

// The reply a success callback is running with (main thread only).
const std::shared_ptr<const rt::Json>* handing = nullptr;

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
    auto json = rt::parseJson(*plain, rt::kMaxJsonDepth, &tooDeep);
    if (tooDeep)
        return fail("The reply nests deeper than 512 levels.");
    if (!json)
        return fail("The reply is not JSON.");
    return json;
}

std::shared_ptr<net::HttpTask> OrvRequestService::requestWithCommand(const std::string& command,
                                                                    const rt::Json& params, Success success,
                                                                    Faild faild) {
    const OrvServerSettings settings = OrvServerSettings::current();
    std::string body = DaxDes::encode(envelopeText(command, commonParams(params)), settings.protocolKey);

    net::HttpTask::Request request;
    request.url = settings.endpoint();
    request.method = "POST";
    request.body = std::move(body);
    request.timeout = settings.timeout;
    request.maxBodyBytes = kMaxReplyBytes;

    // The completion finds its task (weakly, as the task holds the completion) so that a cancel that comes while
    // the reply is read still ends the request.
    auto self = std::make_shared<std::weak_ptr<net::HttpTask>>();
    auto task = net::HttpTask::create(
        std::move(request), [self, command, key = settings.protocolKey, success = std::move(success),
                             faild = std::move(faild)](const net::HttpTask::Result& result) {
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
            // Deciphering and parsing take time in proportion to the reply, so they run off the main loop; the
            // replies are read one after another, so the callbacks still come in the order the replies did.
            // Everything the callbacks hold moves on to main, so whatever they keep alive is let go there.
            replyLane().post([task = self->lock(), key, body = result.body, status = result.status, success,
                              fail]() mutable {
                std::string why;
                auto reply = readReply(body, key, &why);
                std::shared_ptr<const rt::Json> parsed =
                    reply ? std::make_shared<const rt::Json>(std::move(*reply)) : nullptr;
                rt::postToMain([task = std::move(task), status, success = std::move(success), fail = std::move(fail),
                                why = std::move(why), parsed = std::move(parsed)]() mutable {
                    if (task && task->isCancelled())
                        fail({OrvRequestError::Kind::Cancelled, "cancelled", status}, false);
                    else if (!parsed)
                        fail({OrvRequestError::Kind::Unreadable, why, status}, true);
                    else if (success) {
                        handing = &parsed;
                        success(*parsed);
                        handing = nullptr;
                    }
                    // A large reply is let go off the main loop too, unless the callback kept it.
                    if (parsed)
                        rt::postToGlobal([parsed = std::move(parsed)] {});
                });
            });
        });
    *self = task;
    task->resume();
    return task;
}
