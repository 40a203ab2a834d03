/*
 * Builds the application's own screen makers: each maker builds a fresh screen from its area's
 * factory on every call and casts it up to the plain view controller, so the tab shell only ever
 * holds that base type.
 */
#include "app/TabScreens.h"

#include "browse/ChannelViewController.h"
#include "browse/HomeViewController.h"
#include "browse/LiveSortViewController.h"
#include "mine/PersonalCenterViewController.h"
#include "mine/ReserveDetailViewController.h"

TabScreens TabScreens::standard() {
    TabScreens s;
    s.home = [] { return std::static_pointer_cast<ui::ViewController>(HomeViewController::create()); };
    s.channels = [] { return std::static_pointer_cast<ui::ViewController>(ChannelViewController::create()); };
    s.programmeLists = [] { return std::static_pointer_cast<ui::ViewController>(LiveSortViewController::create()); };
    s.personal = [] {
        return std::static_pointer_cast<ui::ViewController>(std::make_shared<PersonalCenterViewController>());
    };
    // The three ids go to the detail page unchanged and in the same order; a new page is made for
    // each notification that asks for one.
    s.reserveDetail = [](int64_t channelId, int64_t programeId, int64_t preType) {
        return std::static_pointer_cast<ui::ViewController>(
            ReserveDetailViewController::create(channelId, programeId, preType));
    };
    return s;
}
