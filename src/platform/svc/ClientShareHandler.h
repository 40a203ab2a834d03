#pragma once

#include "platform/svc/ShareTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace svc {

// The default way out: a WeChat or QQ share is handed to that client application; Weibo, which has no client
// here, gets its web share page opened as the application opens any address (on the desktop, by its opener), and
// the share succeeds only when that page was opened. A client that is not installed, or a link that is not http
// or https, fails the share. What went out is kept in sent() (the stand-in for the other side).
class ClientShareHandler final : public ShareHandler {
public:
    struct Sent {
        SharePlatform platform;
        ShareContent content;
    };
    static constexpr const char* kWeiboSharePage = "https://service.weibo.com/share/share.php";

    void share(SharePlatform platform, const ShareContent& content, ShareCallback done) override;
    const std::vector<Sent>& sent() const { return *sent_; }

    // The web share page of a Weibo share: the link and the text (cut to a post's length) as its query.
    static std::string weiboSharePage(const ShareContent& content);

private:
    // Shared with the answers still on their way, which may come after the handler is gone.
    std::shared_ptr<std::vector<Sent>> sent_ = std::make_shared<std::vector<Sent>>();
};

} // namespace svc
