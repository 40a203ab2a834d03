#include "TourSteps.h"

#include "TourScreen.h"
#include "app/AdViewController.h"
#include "app/MainTabBarController.h"
#include "core/model/RouteModel.h"
#include "core/ui/PelDataStatusView.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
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

std::shared_ptr<ui::AlertView> alert(const std::string& title) {
    for (const auto& a : ui::AlertView::visibleAlerts())
        if (a->title() == title)
            return a;
    return nullptr;
}

// Taps the alert's button of that title and lets the alert go.
std::string answerAlert(TourScreen& s, const std::string& title, const std::string& button) {
    auto shown = alert(title);
    if (!shown)
        return "no \"" + title + "\" alert";
    for (size_t i = 0; i < shown->buttonCount(); ++i)
        if (shown->buttonTitle(i) == button) {
            s.touch().tap(std::static_pointer_cast<ui::View>(shown->buttonAt(i)));
            s.waitFor([&] { return !alert(title); }, 3);
            s.settle(0.4);
            return alert(title) ? "the \"" + title + "\" alert stays" : "";
        }
    return "the alert has no \"" + button + "\"";
}

std::shared_ptr<MainTabBarController> shell(TourScreen& s) {
    auto w = s.window();
    return w ? std::dynamic_pointer_cast<MainTabBarController>(w->rootViewController()) : nullptr;
}

// A row for a tab: tap its item in the bar, then its root screen is on top under its title.
TourStep tabStep(const char* name, size_t index, const char* title, const char* caption,
                 std::vector<std::string> keyTexts = {}) {
    return {name,
            caption,
            [index](TourScreen& s) -> std::string {
                auto tabs = shell(s);
                if (!tabs)
                    return "the tab shell is not the root";
                s.touch().tap(tabs->tabBar()->buttonAt(index));
                s.waitFor([&] { return tabs->selectedIndex() == index; }, 3);
                s.settle(1.5); // the tab's first load
                return tabs->selectedIndex() == index ? "" : "the tab was not selected";
            },
            [index, title](TourScreen& s) -> std::string {
                auto tabs = shell(s);
                if (!tabs || tabs->selectedIndex() != index)
                    return "the tab is not selected";
                if (!s.top() || s.top()->presentedViewController())
                    return "something covers the tab";
                return s.shows(title) ? "" : std::string("the title \"") + title + "\" is not shown";
            },
            std::move(keyTexts),
            {}};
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
    // The programme reserved on the way, for the reminder's check.
    auto reserved = std::make_shared<std::string>();

    steps.push_back({"launch",
                     "启动：首次打开的引导页",
                     [context](TourScreen& s) -> std::string {
                         std::string why;
                         if (!context.launch(&why))
                             return why;
                         return s.waitFor([&] { return s.topAs<AdViewController>() != nullptr; }, 5)
                                    ? ""
                                    : "the launch screen did not show";
                     },
                     [](TourScreen& s) -> std::string {
                         auto launch = s.topAs<AdViewController>();
                         if (!launch)
                             return "the launch screen is not on top";
                         // A fresh data folder shows the guide; one used before shows the advertisement.
                         bool guide = launch->guideView() && !launch->guideView()->isHidden();
                         bool ad = launch->adImageView() && !launch->adImageView()->isHidden();
                         return guide || ad ? "" : "neither the guide nor the advertisement shows";
                     },
                     {},
                     {}});

    steps.push_back({"upgrade",
                     "进入首页，提示新版本",
                     [](TourScreen& s) -> std::string {
                         auto launch = s.topAs<AdViewController>();
                         if (launch && launch->guideView() && !launch->guideView()->isHidden()) {
                             // To the last guide page, whose button enters the application.
                             auto guide = launch->guideView();
                             guide->setContentOffset({guide->contentSize().width - guide->bounds().size.width, 0});
                             s.settle(0.3);
                             s.touch().tap(std::static_pointer_cast<ui::View>(launch->enterButton()));
                         }
                         if (!s.waitFor([&] { return shell(s) != nullptr; }, 10))
                             return "the tab shell did not take over";
                         s.waitFor([&] { return alert(MainTabBarController::kUpgradeTitle) != nullptr; }, 5);
                         s.settle(0.5);
                         return "";
                     },
                     [](TourScreen& s) -> std::string { return shell(s) ? "" : "the tab shell is not the root"; },
                     {MainTabBarController::kUpgradeTitle, "新版本 9.1.0", MainTabBarController::kUpgradeDownload},
                     {}});

    steps.push_back(tabStep("home", 0, "首页", "首页"));
    steps.back().reach = [](TourScreen& s) -> std::string {
        if (alert(MainTabBarController::kUpgradeTitle))
            if (std::string why =
                    answerAlert(s, MainTabBarController::kUpgradeTitle, MainTabBarController::kUpgradeCancel);
                !why.empty())
                return why;
        auto tabs = shell(s);
        if (!tabs)
            return "the tab shell is not the root";
        s.settle(1.5);
        return tabs->selectedIndex() == 0 ? "" : "the home tab is not selected";
    };
    steps.push_back(tabStep("channels", 1, "频道", "频道"));
    steps.push_back(tabStep("lists", 2, "播单", "播单"));
    steps.push_back(tabStep("personal", 3, "我的", "我的"));

    steps.push_back(
        {"play",
         "频道播放：第一条线路不通，自动换到经本地播放服务的线路",
         [](TourScreen& s) -> std::string {
             auto top = s.top();
             if (!top)
                 return "no screen to open the channel from";
             top->presentViewController(PlayViewController::create(kTourChannel, 0), false);
             auto failed = [&] {
                 // The details did not come: the screen shows its status view instead of a player.
                 auto play = s.topAs<PlayViewController>();
                 return play && play->dataStatusView() && !play->dataStatusView()->isHidden();
             };
             if (!s.waitFor(
                     [&] { return failed() || (player(s) && player(s)->state() == OrvPlayerView::StatePlaying); }, 45))
                 return "the channel did not start playing";
             if (failed())
                 return "the channel's details did not load";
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
                     [reserved](TourScreen& s) -> std::string {
                         // The list opens at midnight: bring the first programme still to come into view and tap
                         // its row.
                         auto bill = player(s)->billLayer();
                         if (!bill || !bill->bills())
                             return "the programme list is not loaded";
                         std::optional<ui::IndexPath> path;
                         for (size_t row = 0; row < bill->bills()->size() && !path; ++row)
                             if ((*bill->bills())[row]->channel_state == 2) {
                                 *reserved = (*bill->bills())[row]->epg_name;
                                 path = ui::IndexPath::forRow(int(row), 0);
                             }
                         if (!path)
                             return "no programme is still to come";
                         bill->lineTable()->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::Middle, false);
                         s.settle(0.3);
                         auto cell = bill->lineTable()->cellForRowAtIndexPath(*path);
                         if (!cell)
                             return "the row is not in view";
                         s.touch().tap(std::static_pointer_cast<ui::View>(cell));
                         return s.waitFor([&] { return !svc::LocalNotifications::shared().scheduled().empty(); }, 10)
                                    ? ""
                                    : "no reminder was scheduled";
                     },
                     [](TourScreen& s) -> std::string { return s.shows("已预约") ? "" : "no row shows \"已预约\""; },
                     {},
                     {}});

    steps.push_back({"reminder",
                     "预约提醒到点",
                     [](TourScreen& s) -> std::string {
                         auto scheduled = svc::LocalNotifications::shared().scheduled();
                         if (scheduled.empty())
                             return "no reminder is scheduled";
                         // The reminder's time is hours away: it fires now, as it will then.
                         svc::LocalNotifications::shared().presentNow(scheduled.front());
                         return s.waitFor([&] { return alert(MainTabBarController::kReminderTitle) != nullptr; }, 5)
                                    ? ""
                                    : "the reminder did not show";
                     },
                     [](TourScreen& s) -> std::string {
                         return s.shows(MainTabBarController::kReminderTitle) ? "" : "the reminder is not shown";
                     },
                     {},
                     [reserved](TourScreen& s) -> std::string {
                         return reserved->empty() || s.shows(*reserved)
                                    ? ""
                                    : "the reminder does not name \"" + *reserved + "\"";
                     }});
    return steps;
}
