#pragma once

#include <string>

namespace svc {

enum class ClientApp { WeChat, QQ };

// Whether the other applications that sharing and the messaging buttons hand over to are on the device. There
// are none on this platform, so each counts as missing unless the setting "svc.client.<name>.installed" (user
// defaults) or a test says otherwise.
class ClientApps {
public:
    static bool isInstalled(ClientApp app);
    // Overrides the setting for this process (tests, the demo); reset() drops the overrides.
    static void setInstalled(ClientApp app, bool installed);
    static void reset();

    // The URL scheme that opens the client ("weixin", "mqq").
    static std::string urlScheme(ClientApp app);
    static std::string settingKey(ClientApp app);
};

} // namespace svc
