#include "TourSteps.h"

#include "TourScreen.h"
#include "app/AdViewController.h"
#include "app/MainTabBarController.h"
#include "browse/ChannelAllView.h"
#include "browse/EpgTimeView.h"
#include "browse/HomeViewController.h"
#include "browse/LiveAllViewController.h"
#include "browse/LiveSortViewController.h"
#include "browse/QuinSegmentedControl.h"
#include "campaign/CaiPiaoCodeView.h"
#include "campaign/CaiPiaoDetailViewController.h"
#include "campaign/CaiPiaoView.h"
#include "campaign/CaiPiaoViewController.h"
#include "campaign/CheckPhoneViewController.h"
#include "campaign/MyMessageViewController.h"
#include "core/model/RouteModel.h"
#include "core/ui/PelDataStatusView.h"
#include "core/ui/WixLoopView.h"
#include "mine/AboutViewController.h"
#include "mine/FeedbackViewController.h"
#include "mine/MyReserveViewController.h"
#include "mine/PersonalCenterViewController.h"
#include "mine/PlayHistoryViewController.h"
#include "mine/ReserveDetailViewController.h"
#include "mine/YalActivity.h"
#include "nearby/NearbyViewController.h"
#include "platform/svc/FakeShareHandler.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popup.h"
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

// The first view of type T in the tree under `view`, shown or not.
template <class T> std::shared_ptr<T> findView(const std::shared_ptr<ui::View>& view) {
    if (!view)
        return nullptr;
    if (auto found = std::dynamic_pointer_cast<T>(view))
        return found;
    for (const auto& sub : view->subviews())
        if (auto found = findView<T>(sub))
            return found;
    return nullptr;
}

template <class T> std::shared_ptr<T> onWindow(TourScreen& s) {
    return findView<T>(std::static_pointer_cast<ui::View>(s.window()));
}

bool visible(const std::shared_ptr<ui::View>& view) {
    return view && !view->isHidden() && view->alpha() > 0.5 && view->window();
}

std::shared_ptr<ui::NavigationController> tabNav(TourScreen& s) {
    auto tabs = shell(s);
    return tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController()) : nullptr;
}

// Where each later row starts: no pop-up, nothing presented, the tab selected by a touch and back at its root.
std::string toTab(TourScreen& s, size_t index) {
    auto tabs = shell(s);
    if (!tabs)
        return "the tab shell is not the root";
    ui::Popup::dismissAllPopups();
    if (tabs->presentedViewController()) {
        tabs->dismissViewController(false);
        s.settle(0.5);
    }
    if (tabs->selectedIndex() != index) {
        s.touch().tap(tabs->tabBar()->buttonAt(index));
        s.waitFor([&] { return tabs->selectedIndex() == index; }, 3);
    }
    if (auto nav = tabNav(s); nav && nav->viewControllers().size() > 1) {
        nav->popToRootViewController(false);
        s.settle(0.5);
    }
    s.settle(0.3);
    return tabs->selectedIndex() == index ? "" : "the tab was not selected";
}

// Brings a row into view and taps it.
std::string tapRow(TourScreen& s, const std::shared_ptr<ui::TableView>& table, int section, int row) {
    if (!table)
        return "no list to tap";
    auto path = ui::IndexPath::forRow(row, section);
    table->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
    s.settle(0.3);
    auto cell = table->cellForRowAtIndexPath(path);
    if (!cell)
        return "the row is not in view";
    s.touch().tap(std::static_pointer_cast<ui::View>(cell));
    return "";
}

// Taps a segment of the guide's bar, as a finger would.
void tapSegment(TourScreen& s, const std::shared_ptr<QuinSegmentedControl>& bar, int index, int count) {
    ui::Rect frame = bar->convertRect(bar->bounds(), s.window().get());
    s.touch().tap(
        ui::Point{frame.origin.x + frame.size.width * (index + 0.5) / count, frame.origin.y + frame.size.height / 2});
    s.settle(0.8);
}

std::shared_ptr<LiveAllViewController> guide(TourScreen& s) {
    auto sort = s.topAs<LiveSortViewController>();
    if (!sort)
        return nullptr;
    for (const auto& page : sort->viewControllers())
        if (auto all = std::dynamic_pointer_cast<LiveAllViewController>(page))
            return all;
    return nullptr;
}

template <class T> TourStep::Action isOnTop(std::string what) {
    return [what](TourScreen& s) -> std::string { return s.topAs<T>() ? "" : what + " is not on top"; };
}

// A row of the personal tab: taps its row and waits for its page.
template <class T>
TourStep personalPage(const char* name, const char* caption, int section, int row, std::vector<std::string> keys) {
    return {name,
            caption,
            [section, row](TourScreen& s) -> std::string {
                if (std::string why = toTab(s, 3); !why.empty())
                    return why;
                auto personal = s.topAs<PersonalCenterViewController>();
                if (!personal)
                    return "the personal tab is not on top";
                if (std::string why = tapRow(s, personal->tableView(), section, row); !why.empty())
                    return why;
                bool reached = s.waitFor([&] { return s.topAs<T>() != nullptr; }, 3);
                s.settle(1.5); // its list's first load
                return reached ? "" : "the page did not open";
            },
            [](TourScreen& s) -> std::string {
                if (!s.topAs<T>())
                    return "the page is not on top";
                return s.shows(T::kTitle) ? "" : std::string("the title \"") + T::kTitle + "\" is not shown";
            },
            std::move(keys),
            {}};
}

} // namespace

std::vector<TourStep> tourSteps(const TourContext& context) {
    std::vector<TourStep> steps;
    // The programme reserved on the way, for the reminder's check.
    auto reserved = std::make_shared<std::string>();
    auto reservedId = std::make_shared<int64_t>(0);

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
                     [reserved, reservedId](TourScreen& s) -> std::string {
                         // The list opens at midnight: bring the first programme still to come into view and tap
                         // its row.
                         auto bill = player(s)->billLayer();
                         if (!bill || !bill->bills())
                             return "the programme list is not loaded";
                         std::optional<ui::IndexPath> path;
                         for (size_t row = 0; row < bill->bills()->size() && !path; ++row)
                             if ((*bill->bills())[row]->channel_state == 2) {
                                 *reserved = (*bill->bills())[row]->epg_name;
                                 *reservedId = (*bill->bills())[row]->epg_id;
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
    steps.push_back(
        {"detail",
         "预约节目的详情页",
         [reserved, reservedId](TourScreen& s) -> std::string {
             if (alert(MainTabBarController::kReminderTitle))
                 if (std::string why =
                         answerAlert(s, MainTabBarController::kReminderTitle, MainTabBarController::kReminderOk);
                     !why.empty())
                     return why;
             if (std::string why = toTab(s, 0); !why.empty())
                 return why;
             auto nav = tabNav(s);
             if (!nav || !*reservedId)
                 return "no programme was reserved on the way";
             nav->pushViewController(ReserveDetailViewController::create(kTourChannel, *reservedId, 2), false);
             bool loaded = s.waitFor([&] { return s.shows(*reserved); }, 10);
             s.settle(1.0);
             return loaded ? "" : "the programme's details did not load";
         },
         [](TourScreen& s) -> std::string {
             if (!s.topAs<ReserveDetailViewController>())
                 return "the detail page is not on top";
             return s.shows(ReserveDetailViewController::kCancelTitle) ? "" : "the programme is not shown reserved";
         },
         {},
         {}});

    steps.push_back({"category",
                     "播单分类页",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = toTab(s, 2); !why.empty())
                             return why;
                         auto sort = s.topAs<LiveSortViewController>();
                         if (!sort || !s.waitFor([&] { return !sort->categorys().empty(); }, 5))
                             return "the programme categories did not load";
                         for (const auto& c : sort->categorys())
                             if (c.pc_id > 0) {
                                 sort->setSelectedId(c.pc_id);
                                 s.settle(2.0);
                                 return s.shows(c.pc_name) ? "" : "the category \"" + c.pc_name + "\" is not shown";
                             }
                         return "no programme category";
                     },
                     isOnTop<LiveSortViewController>("the programme-lists tab"),
                     {"体育赛事"},
                     {}});

    auto openGuide = [](TourScreen& s) -> std::shared_ptr<LiveAllViewController> {
        auto sort = s.topAs<LiveSortViewController>();
        if (!sort)
            return nullptr;
        if (!guide(s))
            for (const auto& c : sort->categorys())
                if (c.pc_id < 0) {
                    sort->setSelectedId(c.pc_id);
                    s.waitFor([&] { return guide(s) && !guide(s)->channels().empty(); }, 8);
                    s.settle(1.0);
                }
        return guide(s);
    };
    steps.push_back({"guide-channels",
                     "全部频道节目单：选择频道",
                     [openGuide](TourScreen& s) -> std::string {
                         if (std::string why = toTab(s, 2); !why.empty())
                             return why;
                         auto all = openGuide(s);
                         if (!all || !all->segmentedControl())
                             return "the all-channels guide did not open";
                         tapSegment(s, all->segmentedControl(), 0, 2);
                         return visible(all->channelAllView()) ? "" : "the channel picker did not open";
                     },
                     [](TourScreen& s) -> std::string {
                         auto all = guide(s);
                         return all && visible(all->channelAllView()) ? "" : "the channel picker is not shown";
                     },
                     {LiveAllViewController::kAllChannels},
                     {}});
    steps.push_back({"guide-days",
                     "全部频道节目单：选择日期",
                     [](TourScreen& s) -> std::string {
                         auto all = guide(s);
                         if (!all || !all->segmentedControl())
                             return "the all-channels guide is not on top";
                         tapSegment(s, all->segmentedControl(), 1, 2);
                         return visible(all->epgTimeView()) ? "" : "the day picker did not open";
                     },
                     [](TourScreen& s) -> std::string {
                         auto all = guide(s);
                         if (!all || !visible(all->epgTimeView()))
                             return "the day picker is not shown";
                         return visible(all->channelAllView()) ? "the channel picker still shows" : "";
                     },
                     {EpgTimeView::kToday},
                     {}});

    steps.push_back(personalPage<MyReserveViewController>("reservations", "我的预约", 0, 0, {}));
    steps.back().checkData = [reserved](TourScreen& s) -> std::string {
        return reserved->empty() || s.shows(*reserved) ? "" : "the reservation \"" + *reserved + "\" is not listed";
    };
    steps.push_back(personalPage<PlayHistoryViewController>("history", "播放历史", 0, 1, {}));
    steps.push_back(personalPage<FeedbackViewController>("feedback", "发送反馈", 2, 0, {}));
    steps.push_back({"share",
                     "分享给朋友",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = toTab(s, 3); !why.empty())
                             return why;
                         auto personal = s.topAs<PersonalCenterViewController>();
                         if (!personal)
                             return "the personal tab is not on top";
                         if (std::string why = tapRow(s, personal->tableView(), 2, 1); !why.empty())
                             return why;
                         s.settle(0.8);
                         return visible(personal->yalActivity()) ? "" : "the share sheet did not open";
                     },
                     [](TourScreen& s) -> std::string {
                         auto personal = s.topAs<PersonalCenterViewController>();
                         return personal && visible(personal->yalActivity()) ? "" : "the share sheet is not shown";
                     },
                     {},
                     {}});
    steps.push_back(personalPage<AboutViewController>("about", "关于", 3, 0, {AboutViewController::kName}));

    steps.push_back({"campaign",
                     "首页横幅：分享领取免费彩票",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = toTab(s, 0); !why.empty())
                             return why;
                         auto home = s.topAs<HomeViewController>();
                         if (!home || !home->bannerView())
                             return "the home tab shows no banners";
                         // The campaign's banner is the second one of the demo data.
                         home->bannerView()->setCurrentIndex(1);
                         s.settle(0.5);
                         s.touch().tap(std::static_pointer_cast<ui::View>(home->bannerView()));
                         return s.waitFor([&] { return visible(onWindow<CaiPiaoView>(s)); }, 3)
                                    ? ""
                                    : "the share-to-claim pop-up did not show";
                     },
                     [](TourScreen& s) -> std::string {
                         return visible(onWindow<CaiPiaoView>(s)) ? "" : "the share-to-claim pop-up is not shown";
                     },
                     {},
                     {}});
    steps.push_back({"claim",
                     "分享后填写手机号领取",
                     [](TourScreen& s) -> std::string {
                         auto view = onWindow<CaiPiaoView>(s);
                         if (!view || !view->shareButton(0))
                             return "the pop-up has no share button";
                         // No share client here: the share goes through as a person's would.
                         svc::ShareService::shared().setHandler(std::make_shared<svc::FakeShareHandler>());
                         s.touch().tap(std::static_pointer_cast<ui::View>(view->shareButton(0)));
                         bool reached = s.waitFor([&] { return s.topAs<CheckPhoneViewController>() != nullptr; }, 5);
                         s.settle(0.8);
                         return reached ? "" : "the claim form did not open";
                     },
                     isOnTop<CheckPhoneViewController>("the claim form"),
                     {CheckPhoneViewController::kGetCode},
                     {}});
    steps.push_back({"ticket",
                     "已领取彩票",
                     [](TourScreen& s) -> std::string {
                         auto nav = tabNav(s);
                         if (!nav)
                             return "no tab to open the ticket in";
                         nav->pushViewController(CaiPiaoViewController::initWithShareUrl(std::nullopt), false);
                         s.settle(1.0);
                         return "";
                     },
                     isOnTop<CaiPiaoViewController>("the claimed ticket"),
                     {CaiPiaoViewController::kConfirm},
                     {}});
    steps.push_back({"messages",
                     "我的消息",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = toTab(s, 3); !why.empty())
                             return why;
                         auto personal = s.topAs<PersonalCenterViewController>();
                         if (!personal)
                             return "the personal tab is not on top";
                         if (std::string why = tapRow(s, personal->tableView(), 0, 2); !why.empty())
                             return why;
                         bool loaded = s.waitFor(
                             [&] {
                                 auto list = s.topAs<MyMessageViewController>();
                                 return list && list->tableView() && list->tableView()->numberOfRowsInSection(0) > 0;
                             },
                             5);
                         s.settle(0.5);
                         return loaded ? "" : "the messages did not load";
                     },
                     isOnTop<MyMessageViewController>("the messages"),
                     {"已领取彩票"},
                     {}});
    steps.push_back({"ticket-detail",
                     "中奖彩票详情",
                     [](TourScreen& s) -> std::string {
                         // The winning ticket is one of the messages: open each until it shows the cash-out.
                         for (int row = 0; row < 6; ++row) {
                             auto list = s.topAs<MyMessageViewController>();
                             if (!list || !list->tableView() || row >= list->tableView()->numberOfRowsInSection(0))
                                 break;
                             if (std::string why = tapRow(s, list->tableView(), 0, row); !why.empty())
                                 return why;
                             auto detail = [&] { return s.topAs<CaiPiaoDetailViewController>(); };
                             s.waitFor([&] { return detail() && detail()->lotermodel(); }, 4);
                             s.settle(0.5);
                             if (detail() && visible(detail()->cashOutButton()))
                                 return "";
                             if (auto nav = tabNav(s); nav && !s.topAs<MyMessageViewController>()) {
                                 nav->popViewController(false);
                                 s.settle(0.5);
                             }
                         }
                         return "no message opens a winning ticket";
                     },
                     isOnTop<CaiPiaoDetailViewController>("the ticket"),
                     {CaiPiaoDetailViewController::kCashOut},
                     {}});
    steps.push_back({"cash-out",
                     "提现二维码",
                     [](TourScreen& s) -> std::string {
                         auto detail = s.topAs<CaiPiaoDetailViewController>();
                         if (!detail || !detail->cashOutButton())
                             return "the ticket is not on top";
                         s.touch().tap(std::static_pointer_cast<ui::View>(detail->cashOutButton()));
                         bool loaded = s.waitFor(
                             [&] {
                                 auto code = onWindow<CaiPiaoCodeView>(s);
                                 return code && code->codeImage();
                             },
                             5);
                         s.settle(0.5);
                         return loaded ? "" : "the cash-out code did not load";
                     },
                     [](TourScreen& s) -> std::string {
                         return visible(onWindow<CaiPiaoCodeView>(s)) ? "" : "the cash-out pop-up is not shown";
                     },
                     {CaiPiaoCodeView::kHeading},
                     {}});

    steps.push_back({"map",
                     "谁在看：附近的观众",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = toTab(s, 0); !why.empty())
                             return why;
                         auto home = s.topAs<HomeViewController>();
                         if (!home)
                             return "the home tab is not on top";
                         home->showNearbyVC();
                         bool reached = s.waitFor([&] { return s.topAs<NearbyViewController>() != nullptr; }, 3);
                         s.settle(3.0); // the location, then the viewers near it
                         return reached ? "" : "the map did not open";
                     },
                     isOnTop<NearbyViewController>("the map"),
                     {NearbyViewController::kTitle},
                     {}});
    return steps;
}
