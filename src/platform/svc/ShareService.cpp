/*
 * Holds the sharing service's registration (application key, platform list and per-platform keys
 * gathered through a configure callback) and routes each share either to an installed handler or
 * to a client handler made on first use. registerApp must run before share, or every share fails
 * at once. reset clears all of it, the installed handler included. Each share's end goes through a
 * one-shot wrapper that posts the caller's callback to the main loop, so a handler that calls back
 * twice still reaches the caller only once.
 */
#include "platform/svc/ShareService.h"

#include "platform/rt/MainLoop.h"
#include "platform/svc/ClientShareHandler.h"

#include <algorithm>

namespace svc {

// Gives the short name used in failure messages; a value outside the four enumerators falls
// through to "unknown".
const char* sharePlatformName(SharePlatform platform) {
    switch (platform) {
    case SharePlatform::WeChatTimeline:
        return "wechat-timeline";
    case SharePlatform::WeChatSession:
        return "wechat-session";
    case SharePlatform::SinaWeibo:
        return "weibo";
    case SharePlatform::QQFriend:
        return "qq";
    }
    return "unknown";
}

ShareService& ShareService::shared() {
    static ShareService service;
    return service;
}

void ShareService::registerApp(const std::string& appKey, const std::vector<SharePlatform>& platforms,
                               const Configure& configure) {
    appKey_ = appKey;
    platforms_ = platforms;
    // Cleared first so a second registration drops the keys of platforms no longer listed; a
    // platform listed twice is configured twice and the later config wins.
    configs_.clear();
    for (auto platform : platforms) {
        SharePlatformConfig config;
        // Without a configure callback each platform keeps a default-constructed config.
        if (configure)
            configure(platform, config);
        configs_[platform] = config;
    }
    registered_ = true;
}

std::optional<SharePlatformConfig> ShareService::config(SharePlatform platform) const {
    auto it = configs_.find(platform);
    if (it == configs_.end())
        return std::nullopt;
    return it->second;
}

std::shared_ptr<ShareHandler> ShareService::handler() const {
    // Made on first use and kept for the life of the process; setHandler(nullptr) falls back to it
    // again.
    static auto fallback = std::make_shared<ClientShareHandler>();
    return handler_ ? handler_ : fallback;
}

void ShareService::share(SharePlatform platform, const ShareContent& content, ShareCallback done) {
    // The end is reported once, on the main queue, whatever the handler does.
    auto once = std::make_shared<ShareCallback>(std::move(done));
    ShareCallback finish = [once](ShareState state, const std::string& error) {
        // Moving the callback out and clearing the slot means any later call finds nothing to run.
        auto callback = std::move(*once);
        *once = nullptr;
        if (callback)
            rt::postToMain([callback, state, error] { callback(state, error); });
    };
    // An unregistered service or an unlisted platform fails without reaching the handler, still
    // through finish so the callback runs on the main queue.
    if (!registered_ || std::find(platforms_.begin(), platforms_.end(), platform) == platforms_.end()) {
        finish(ShareState::Fail, std::string("platform not registered: ") + sharePlatformName(platform));
        return;
    }
    handler()->share(platform, content, finish);
}

void ShareService::reset() {
    registered_ = false;
    appKey_.clear();
    platforms_.clear();
    configs_.clear();
    handler_.reset();
}

} // namespace svc
