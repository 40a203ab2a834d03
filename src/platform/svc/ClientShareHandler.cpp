/*
 * Checks a share before it goes out: a WeChat or QQ platform needs its client installed, and a
 * non-empty link must be a web address. A Weibo share opens a web share page and is recorded and
 * succeeds only once the opener reports the page opened. Every other platform is recorded and
 * succeeds at once.
 */
#include "platform/svc/ClientShareHandler.h"

#include "platform/net/HttpRequest.h"
#include "platform/rt/Utf8.h"
#include "platform/svc/Application.h"
#include "platform/svc/ClientApps.h"

namespace svc {

namespace {
// A post's text is short; the page is given no more than this of it.
constexpr size_t kLongestText = 1000;
} // namespace

std::string ClientShareHandler::weiboSharePage(const ShareContent& content) {
    // An empty text is replaced by the title.
    std::string text = content.text.empty() ? content.title : content.text;
    text.resize(rt::utf8Cut(text, kLongestText));
    std::string page = std::string(kWeiboSharePage) + "?url=" + net::HttpRequest::percentEncode(content.url, "-._~") +
                       "&title=" + net::HttpRequest::percentEncode(text, "-._~");
    return page;
}

void ClientShareHandler::share(SharePlatform platform, const ShareContent& content, ShareCallback done) {
    if (platform == SharePlatform::WeChatTimeline || platform == SharePlatform::WeChatSession) {
        if (!ClientApps::isInstalled(ClientApp::WeChat))
            return done(ShareState::Fail, "WeChat client not installed");
    } else if (platform == SharePlatform::QQFriend) {
        if (!ClientApps::isInstalled(ClientApp::QQ))
            return done(ShareState::Fail, "QQ client not installed");
    }
    // This runs after the client check, so a missing client is reported first even when the link
    // is also bad.
    if (!content.url.empty() && !isWebURL(content.url))
        return done(ShareState::Fail, "link is not an http or https address");
    if (platform == SharePlatform::SinaWeibo) {
        Application::shared().openURL(weiboSharePage(content),
                                      [sent = sent_, platform, content, done = std::move(done)](bool opened) {
                                          if (!opened)
                                              return done(ShareState::Fail, "the web share page was not opened");
                                          sent->push_back(Sent{platform, content});
                                          done(ShareState::Success, {});
                                      });
        return;
    }
    // WeChat, QQ and other non-Weibo shares succeed synchronously, inside share() itself.
    sent_->push_back(Sent{platform, content});
    done(ShareState::Success, {});
}

} // namespace svc
