/*
 * Answers whether a client app is installed by checking a per-process override map first and
 * falling back to a boolean user-defaults setting; setInstalled fills the map and reset empties
 * it.
 */
#include "platform/svc/ClientApps.h"

#include "platform/store/UserDefaults.h"

#include <map>
#include <optional>

namespace svc {

namespace {
std::map<ClientApp, bool>& overrides() {
    // A function-local static, so the map is built on first use whatever the order of static
    // initialisation.
    static std::map<ClientApp, bool> values;
    return values;
}
} // namespace

bool ClientApps::isInstalled(ClientApp app) {
    auto it = overrides().find(app);
    if (it != overrides().end())
        return it->second;
    return store::UserDefaults::standard().boolean(settingKey(app));
}

void ClientApps::setInstalled(ClientApp app, bool installed) {
    overrides()[app] = installed;
}

void ClientApps::reset() {
    overrides().clear();
}

std::string ClientApps::urlScheme(ClientApp app) {
    return app == ClientApp::WeChat ? "weixin" : "mqq";
}

std::string ClientApps::settingKey(ClientApp app) {
    return app == ClientApp::WeChat ? "svc.client.wechat.installed" : "svc.client.qq.installed";
}

} // namespace svc
