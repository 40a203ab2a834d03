#include "platform/svc/ClientShareHandler.h"

#include "platform/svc/Application.h"
#include "platform/svc/ClientApps.h"

namespace svc {

void ClientShareHandler::share(SharePlatform platform, const ShareContent& content, ShareCallback done) {
    if (platform == SharePlatform::WeChatTimeline || platform == SharePlatform::WeChatSession) {
        if (!ClientApps::isInstalled(ClientApp::WeChat))
            return done(ShareState::Fail, "WeChat client not installed");
    } else if (platform == SharePlatform::QQFriend) {
        if (!ClientApps::isInstalled(ClientApp::QQ))
            return done(ShareState::Fail, "QQ client not installed");
    }
    if (!content.url.empty() && !isWebURL(content.url))
        return done(ShareState::Fail, "link is not an http or https address");
    sent_.push_back(Sent{platform, content});
    done(ShareState::Success, {});
}

} // namespace svc
