#pragma once

#include "platform/svc/ShareTypes.h"

#include <vector>

namespace svc {

// The default way out: a WeChat or QQ share is handed to that client application, a Weibo share goes out without
// one. A client that is not installed, or a link that is not http or https, fails the share. What went out is
// kept in sent() (the stand-in for the other side), and the share succeeds on the main queue.
class ClientShareHandler final : public ShareHandler {
public:
    struct Sent {
        SharePlatform platform;
        ShareContent content;
    };

    void share(SharePlatform platform, const ShareContent& content, ShareCallback done) override;
    const std::vector<Sent>& sent() const { return sent_; }

private:
    std::vector<Sent> sent_;
};

} // namespace svc
