#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {
class ViewController;
}

// The screens of the other areas that the tab shell makes: its four tab roots and the programme detail page
// that a notification opens. standard() gives the application's own screens; tests hand in their own.
struct TabScreens {
    using Maker = std::function<std::shared_ptr<ui::ViewController>()>;
    // (channel id, programme or guide-entry id, reservation type 1 guide entry or 2 programme)
    using DetailMaker =
        std::function<std::shared_ptr<ui::ViewController>(int64_t channelId, int64_t programeId, int64_t preType)>;

    Maker home;           // "首页"
    Maker channels;       // "频道"
    Maker programmeLists; // "播单"
    Maker personal;       // "我的"
    DetailMaker reserveDetail;

    static TabScreens standard();
};
