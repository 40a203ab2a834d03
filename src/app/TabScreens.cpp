#include "app/TabScreens.h"

#include "core/ui/BaseViewController.h"
#include "platform/rt/Log.h"

namespace {

// A tab whose root screen is not part of this build yet keeps its place in the bar with an empty screen
// under its title, so the order and the routing to the home tab stay as they will be.
TabScreens::Maker emptyTab(const char* title) {
    return [title] {
        auto screen = std::make_shared<BaseViewController>();
        screen->setNavigationTitle(title);
        return std::static_pointer_cast<ui::ViewController>(screen);
    };
}

} // namespace

TabScreens TabScreens::standard() {
    TabScreens s;
    s.home = emptyTab("首页");
    s.channels = emptyTab("频道");
    s.programmeLists = emptyTab("播单");
    s.personal = emptyTab("我的");
    s.reserveDetail = [](int64_t channelId, int64_t programeId, int64_t preType) {
        OMBRA_LOG("no programme detail page in this build for channel {} programme {} type {}", channelId, programeId,
                  preType);
        return std::shared_ptr<ui::ViewController>();
    };
    return s;
}
