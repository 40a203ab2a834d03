#pragma once

#include "platform/svc/ShareTypes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace svc {

// The application's keys for one platform.
struct SharePlatformConfig {
    std::string appId;
    std::string appKey;
    std::string appSecret;
    std::string redirectUri;
    std::string authType; // "sso", "web" or "both"
};

// The social sharing service: registered once with the application's key and the platforms it uses, it takes a
// share to one platform and reports its end exactly once, on the main queue. Main thread only.
class ShareService {
public:
    using Configure = std::function<void(SharePlatform, SharePlatformConfig&)>;

    static ShareService& shared();

    // Asks configure for each platform's keys, in the given order.
    void registerApp(const std::string& appKey, const std::vector<SharePlatform>& platforms,
                     const Configure& configure);
    bool isRegistered() const { return registered_; }
    const std::string& appKey() const { return appKey_; }
    const std::vector<SharePlatform>& activePlatforms() const { return platforms_; }
    std::optional<SharePlatformConfig> config(SharePlatform platform) const;

    // Refused at once (Fail, on the main queue) when the platform was not registered.
    void share(SharePlatform platform, const ShareContent& content, ShareCallback done);

    // nullptr restores the default handler, which hands shares to the client applications.
    void setHandler(std::shared_ptr<ShareHandler> handler) { handler_ = std::move(handler); }
    std::shared_ptr<ShareHandler> handler() const;

    void reset();

private:
    ShareService() = default;

    bool registered_ = false;
    std::string appKey_;
    std::vector<SharePlatform> platforms_;
    std::map<SharePlatform, SharePlatformConfig> configs_;
    std::shared_ptr<ShareHandler> handler_;
};

} // namespace svc
