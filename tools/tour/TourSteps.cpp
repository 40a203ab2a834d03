#include "TourSteps.h"

#include "TourScreen.h"
#include "core/model/RouteModel.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "player/OrvPlayerBillLayer.h"
#include "player/OrvPlayerBottomLayer.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerLineLayer.h"
#include "player/OrvPlayerView.h"
#include "player/PlayViewController.h"

#include <algorithm>

namespace {

// The channel the tour plays: its first route is dead, its second goes through the local playlist server.
constexpr int64_t kTourChannel = 101;

std::shared_ptr<OrvPlayerView> player(TourScreen& s) {
    auto play = s.topAs<PlayViewController>();
    return play ? play->playerView() : nullptr;
}

bool shown(const std::shared_ptr<OrvPlayerLayer>& layer) {
    return layer && layer->isVisible();
}

// The player's overlay with its bottom bar, shown by a tap on the picture when it has faded.
std::string showOverlay(TourScreen& s) {
    auto view = player(s);
    if (!view)
        return "no player on top";
    if (!view->isMaskShowing()) {
        s.touch().tap(std::static_pointer_cast<ui::View>(view));
        s.settle(0.6);
    }
    return view->isMaskShowing() ? "" : "the overlay does not show";
}

bool logHas(const TourContext& context, const std::string& text) {
    if (!context.serverLog)
        return false;
    auto lines = context.serverLog();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

} // namespace

std::vector<TourStep> tourSteps(const TourContext& context) {
    std::vector<TourStep> steps;

    steps.push_back(
        {"play",
         "频道播放：第一条线路不通，自动换到经本地播放服务的线路",
         [](TourScreen& s) -> std::string {
             auto top = s.top();
             if (!top)
                 return "no screen to open the channel from";
             top->presentViewController(PlayViewController::create(kTourChannel, 0), false);
             if (!s.waitFor([&] { return player(s) && player(s)->state() == OrvPlayerView::StatePlaying; }, 45))
                 return "the channel did not start playing";
             // A few seconds of pictures, so the frame on screen is the live one.
             s.settle(2.0);
             return "";
         },
         [](TourScreen& s) -> std::string {
             auto play = s.topAs<PlayViewController>();
             if (!play)
                 return "the play screen is not on top";
             return play->isPlaying() ? "" : "the play screen is not playing";
         },
         {},
         [context](TourScreen& s) -> std::string {
             auto view = player(s);
             if (!view->videoInfo() || view->videoInfo()->channel_route_type != 5)
                 return "the local playlist route is not the one playing";
             return logHas(context, "cmd=post_route_log") ? "" : "the dead route was not reported";
         }});

    steps.push_back({"routes",
                     "线路列表",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = showOverlay(s); !why.empty())
                             return why;
                         s.touch().tap(player(s)->bottomLayer()->routeBtn());
                         return s.waitFor([&] { return shown(player(s)->lineLayer()); }, 3)
                                    ? ""
                                    : "the route list did not open";
                     },
                     [](TourScreen& s) -> std::string {
                         auto line = player(s) ? player(s)->lineLayer() : nullptr;
                         if (!shown(line))
                             return "the route list is not shown";
                         for (const auto& r : line->routes())
                             if (!s.shows(r.channel_route_name))
                                 return "route \"" + r.channel_route_name + "\" is not listed";
                         return "";
                     },
                     {"线路一", "极速", "高清"},
                     [](TourScreen& s) -> std::string {
                         // The first route is dead: the list marks the one the player went on to.
                         return player(s)->lineLayer()->selectedIndex() == 1 ? "" : "the second route is not marked";
                     }});

    steps.push_back({"programmes",
                     "节目单",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = showOverlay(s); !why.empty())
                             return why;
                         s.touch().tap(player(s)->bottomLayer()->billBtn());
                         bool loaded = s.waitFor(
                             [&] {
                                 auto bill = player(s)->billLayer();
                                 return shown(bill) && bill->bills() && !bill->bills()->empty();
                             },
                             10);
                         s.settle(0.5);
                         return loaded ? "" : "the programme list did not load";
                     },
                     [](TourScreen& s) -> std::string {
                         if (!s.shows("直播中") && !s.shows("预约") && !s.shows("已结束"))
                             return "no programme states are shown";
                         return "";
                     },
                     {},
                     [](TourScreen& s) -> std::string {
                         for (const char* name : {"午夜剧场", "重播精选", "早间新闻", "生活早班车", "午间新闻",
                                                  "黄金剧场", "晚间新闻", "综合新闻"})
                             if (s.shows(name))
                                 return "";
                         return "none of the channel's programmes is listed";
                     }});

    steps.push_back({"reserve",
                     "预约节目，提醒已排定",
                     [](TourScreen& s) -> std::string {
                         // The list opens at midnight: bring the first programme still to come into view.
                         auto bill = player(s)->billLayer();
                         if (bill && bill->bills())
                             for (size_t row = 0; row < bill->bills()->size(); ++row)
                                 if ((*bill->bills())[row]->channel_state == 2) {
                                     bill->lineTable()->scrollToRowAtIndexPath(ui::IndexPath::forRow(int(row), 0),
                                                                               ui::TableViewScrollPosition::Middle,
                                                                               false);
                                     s.settle(0.3);
                                     break;
                                 }
                         auto button = s.button("预约");
                         if (!button)
                             return "no reservable programme is shown";
                         s.touch().tap(button);
                         return s.waitFor([&] { return !svc::LocalNotifications::shared().scheduled().empty(); }, 10)
                                    ? ""
                                    : "no reminder was scheduled";
                     },
                     [](TourScreen& s) -> std::string { return s.shows("已预约") ? "" : "no row shows \"已预约\""; },
                     {},
                     {}});
    return steps;
}
