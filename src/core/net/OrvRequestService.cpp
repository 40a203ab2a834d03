#include "core/net/OrvRequestService.h"

#include "core/net/DaxDes.h"
#include "core/net/OrvServerSettings.h"
#include "core/util/UUID.h"
#include "core/util/UserData.h"
#include "core/util/Utils.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"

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

} // namespace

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

    auto task = net::HttpTask::create(
        std::move(request), [command, key = settings.protocolKey, success = std::move(success),
                             faild = std::move(faild)](const net::HttpTask::Result& result) {
            auto fail = [&](OrvRequestError error, bool refused = false) {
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
            std::string why;
            auto reply = readReply(result.body, key, &why);
            if (!reply) {
                fail({OrvRequestError::Kind::Unreadable, why, result.status}, true);
                return;
            }
            if (success)
                success(*reply);
        });
    task->resume();
    return task;
}
