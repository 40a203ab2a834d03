/*
 * Builds the ordered list of steps the tour walks through. It covers launch and the tabs, playing
 * a channel and its overlay, reserving a programme and its reminder, the programme lists and the
 * all-channels guide, the personal pages, the share-to-claim campaign with its messages and
 * ticket, and the map. The steps are not independent: many start from the screen the step before
 * left. Three shared values (the programme reserved, the channel played and the channel picked)
 * are written by one step's lambdas and read by later checks. The helpers find controllers and
 * layers, tap as a finger would, and mostly return "" or a problem, the same convention the steps
 * use.
 */
#include "TourSteps.h"

#include "TourScreen.h"
#include "app/AdViewController.h"
#include "app/MainTabBarController.h"
#include "browse/ChannelAllView.h"
#include "browse/EpgTimeView.h"
#include "browse/HomeViewController.h"
#include "browse/LiveAllViewController.h"
#include "browse/LiveDataViewController.h"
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
#include "core/ui/WebViewController.h"
#include "core/ui/WixLoopView.h"
#include "mine/AboutViewController.h"
#include "mine/FeedbackViewController.h"
#include "mine/MyReserveViewController.h"
#include "mine/PersonalCenterViewController.h"
#include "mine/PlayHistoryViewController.h"
#include "mine/ReserveDetailViewController.h"
#include "mine/YalActivity.h"
#include "nearby/NearbyViewController.h"
#include "platform/rt/Clock.h"
#include "platform/svc/FakeShareHandler.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageTitleMenu.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "player/OrvPlayerBillLayer.h"
#include "player/OrvPlayerBottomLayer.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerLineLayer.h"
#include "player/OrvPlayerView.h"
#include "player/PlayViewController.h"

#include <algorithm>

namespace {

// The demo data's channel whose first route is dead and whose second goes through the local playlist server: the
// tour plays it where the server lists it.
constexpr int64_t kDeadFirstRouteChannel = 101;
// A banner of this type runs the share-to-claim campaign.
constexpr int64_t kCampaignBanner = 6;

// The layer helpers below all go through this, so each is null whenever the play screen is not on
// top.
std::shared_ptr<OrvPlayerView> player(TourScreen& s) {
    auto play = s.topAs<PlayViewController>();
    return play ? play->playerView() : nullptr;
}

// The layers of the player on top; nothing when no player is.
std::shared_ptr<OrvPlayerBottomLayer> bottomLayer(TourScreen& s) {
    auto view = player(s);
    return view ? view->bottomLayer() : nullptr;
}

std::shared_ptr<OrvPlayerLineLayer> lineLayer(TourScreen& s) {
    auto view = player(s);
    return view ? view->lineLayer() : nullptr;
}

std::shared_ptr<OrvPlayerBillLayer> billLayer(TourScreen& s) {
    auto view = player(s);
    return view ? view->billLayer() : nullptr;
}

// A layer counts as shown only when it exists and reports itself visible.
bool shown(const std::shared_ptr<OrvPlayerLayer>& layer) {
    return layer && layer->isVisible();
}

// The player's overlay with its bottom bar, shown by a tap on the picture when it has faded.
std::string showOverlay(TourScreen& s) {
    // Taps only when the overlay is hidden. It then waits up to 5 seconds for the overlay and 0.3
    // more, and returns "" when the overlay shows.
    auto view = player(s);
    if (!view)
        return "no player on top";
    if (!view->isMaskShowing()) {
        s.touch().tap(std::static_pointer_cast<ui::View>(view));
        // A single tap is told from a double one only once the double's time is up, then the overlay fades in.
        s.waitFor([&] { return view->isMaskShowing(); }, 5);
        s.settle(0.3);
    }
    return view->isMaskShowing() ? "" : "the overlay does not show";
}

// Taps a button of the play screen's overlay until `opened` holds; a busy machine may let the overlay hide
// itself again between showing it and the tap, so a second try shows it anew.
bool tapOnOverlay(TourScreen& s, const std::function<std::shared_ptr<ui::View>()>& button,
                  const std::function<bool()>& opened, double seconds) {
    // An attempt whose overlay cannot be shown is skipped without a tap. The button is asked for
    // anew in each attempt, after the overlay shows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!showOverlay(s).empty())
            continue;
        s.touch().tap(button());
        if (s.waitFor(opened, seconds))
            return true;
    }
    return false;
}

// The first visible alert whose title matches exactly; null when none does.
std::shared_ptr<ui::AlertView> alert(const std::string& title) {
    for (const auto& a : ui::AlertView::visibleAlerts())
        if (a->title() == title)
            return a;
    return nullptr;
}

// Taps the alert's button of that title and lets the alert go.
std::string answerAlert(TourScreen& s, const std::string& title, const std::string& button) {
    // Fails when the alert is missing, has no button of that title, or is still up after a
    // 3-second wait and 0.4 seconds of settling.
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

// Null when there is no window or its root is not the tab shell.
std::shared_ptr<MainTabBarController> shell(TourScreen& s) {
    auto w = s.window();
    return w ? std::dynamic_pointer_cast<MainTabBarController>(w->rootViewController()) : nullptr;
}

// The home tab's root page, whichever tab is shown.
std::shared_ptr<HomeViewController> homePage(TourScreen& s) {
    // Found through the shell's first tab rather than through top(), so it works while another tab
    // or a pushed page is shown.
    auto tabs = shell(s);
    if (!tabs || tabs->viewControllers().empty())
        return nullptr;
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().front());
    if (!nav || nav->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<HomeViewController>(nav->viewControllers().front());
}

// The channel to play, from those the home page lists: the demo's one with the dead first route where it is
// among them, else the first; 0 when the page lists none.
int64_t channelToPlay(TourScreen& s) {
    // For example, a top programme on channel 7 with listed channels 0, kDeadFirstRouteChannel and
    // 12 gives 7, kDeadFirstRouteChannel and 12 once zeros are dropped, so kDeadFirstRouteChannel
    // is chosen. Without that channel the answer would be 7.
    auto home = homePage(s);
    if (!home)
        return 0;
    std::vector<int64_t> ids;
    if (const auto& top = home->data().playBillModel)
        ids.push_back(top->channel_id);
    for (const auto& live : home->data().channelArray)
        if (live)
            ids.push_back(live->channel_id);
    // Zero is the answer for none, so a zero id is never chosen.
    std::erase(ids, 0);
    if (std::find(ids.begin(), ids.end(), kDeadFirstRouteChannel) != ids.end())
        return kDeadFirstRouteChannel;
    return ids.empty() ? 0 : ids.front();
}

// A row for a tab: tap its item in the bar, then its root screen is on top under its title.
TourStep tabStep(const char* name, size_t index, const char* title, const char* caption,
                 std::vector<std::string> keyTexts = {}) {
    // The reach taps the bar item and waits up to 3 seconds for the selection. It then always
    // settles 1.5 seconds and passes only if the tab ended up selected.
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
                // The check looks at the selection again rather than trusting the reach. It also
                // fails when a controller is presented over the top one or the title is missing.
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

// False when the context gives no server log, so data checks that need the log fail rather than
// pass.
bool logHas(const TourContext& context, const std::string& text) {
    if (!context.serverLog)
        return false;
    auto lines = context.serverLog();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

// The first view of type T in the tree under `view`, shown or not.
template <class T> std::shared_ptr<T> findView(const std::shared_ptr<ui::View>& view) {
    // Depth first, parent before children, and hidden views included; null for a null root.
    if (!view)
        return nullptr;
    if (auto found = std::dynamic_pointer_cast<T>(view))
        return found;
    for (const auto& sub : view->subviews())
        if (auto found = findView<T>(sub))
            return found;
    return nullptr;
}

// Searches from the key window; null when there is none.
template <class T> std::shared_ptr<T> onWindow(TourScreen& s) {
    return findView<T>(std::static_pointer_cast<ui::View>(s.window()));
}

bool visible(const std::shared_ptr<ui::View>& view) {
    // Stricter than collect: alpha must exceed 0.5, and the view must be in a window, so one taken
    // out of the tree does not count.
    return view && !view->isHidden() && view->alpha() > 0.5 && view->window();
}

std::shared_ptr<ui::NavigationController> tabNav(TourScreen& s) {
    // The selected tab's navigation stack; null when the selected tab is not one.
    auto tabs = shell(s);
    return tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController()) : nullptr;
}

// Where each later row starts: no pop-up, nothing presented, the current tab back at its root (a pushed page
// hides the tab bar), then the tab selected by a touch on its item.
std::string toTab(TourScreen& s, size_t index) {
    // Each later row starts from the same place whatever the row before left. Pop-ups go and a
    // presented controller is dismissed. Stacks are popped without animation, with a settle after
    // each change.
    auto tabs = shell(s);
    if (!tabs)
        return "the tab shell is not the root";
    ui::Popup::dismissAllPopups();
    if (tabs->presentedViewController()) {
        tabs->dismissViewController(false);
        s.settle(0.5);
    }
    if (auto nav = tabNav(s); nav && nav->viewControllers().size() > 1) {
        nav->popToRootViewController(false);
        s.settle(0.5);
    }
    // The tab is switched by tapping its bar item, as a person would, and only when another tab is
    // selected.
    if (tabs->selectedIndex() != index) {
        s.touch().tap(tabs->tabBar()->buttonAt(index));
        s.waitFor([&] { return tabs->selectedIndex() == index; }, 3);
    }
    // The newly selected tab may still hold a page that an earlier row pushed, so it is popped as
    // well.
    if (auto nav = tabNav(s); nav && nav->viewControllers().size() > 1) {
        nav->popToRootViewController(false);
        s.settle(0.5);
    }
    s.settle(0.3);
    return tabs->selectedIndex() == index ? "" : "the tab was not selected";
}

// Brings a row into view and taps it.
std::string tapRow(TourScreen& s, const std::shared_ptr<ui::TableView>& table, int section, int row) {
    // Scrolls the row to the middle without animation and settles so its cell exists. A row whose
    // cell is still missing is reported rather than tapped. The tap's effect is not waited for;
    // the callers do that.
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
    // The tap goes to the centre of segment index out of count equal parts. On a bar at x 0 and
    // 200 wide, segment 1 of 2 is tapped at x 150. Nothing is tapped when the bar or the window is
    // missing.
    if (!bar || !s.window())
        return;
    ui::Rect frame = bar->convertRect(bar->bounds(), s.window().get());
    s.touch().tap(
        ui::Point{frame.origin.x + frame.size.width * (index + 0.5) / count, frame.origin.y + frame.size.height / 2});
    s.settle(0.8);
}

// The all-channels page among the lists tab's pages, whether or not it is the selected one; null
// when the lists tab is not on top.
std::shared_ptr<LiveAllViewController> guide(TourScreen& s) {
    auto sort = s.topAs<LiveSortViewController>();
    if (!sort)
        return nullptr;
    for (const auto& page : sort->viewControllers())
        if (auto all = std::dynamic_pointer_cast<LiveAllViewController>(page))
            return all;
    return nullptr;
}

// The index of the first category that `which` accepts, -1 when none does.
template <class F> int categoryIndex(LiveSortViewController& sort, F which) {
    // Asks which about each category in order, so a predicate that counts its calls knows the
    // index it is looking at.
    for (size_t i = 0; i < sort.categorys().size(); ++i)
        if (which(sort.categorys()[i]))
            return int(i);
    return -1;
}

// The page of the programme-lists tab that is shown, when it is a T.
template <class T> std::shared_ptr<T> categoryPage(LiveSortViewController& sort) {
    // Null when the selection is out of range or the selected page is of another type.
    int index = sort.selectedIndex();
    if (index < 0 || size_t(index) >= sort.viewControllers().size())
        return nullptr;
    return std::dynamic_pointer_cast<T>(sort.viewControllers()[size_t(index)]);
}

// Taps a title of the programme-lists tab's menu and waits for its page.
std::string tapMenu(TourScreen& s, LiveSortViewController& sort, int index) {
    // Fails when the menu has no item at index, or when its page is not selected within 3 seconds
    // of the tap.
    auto menu = sort.paging().menuView();
    auto item = menu ? menu->itemAt(index) : nullptr;
    if (!item)
        return "the menu has no title " + std::to_string(index);
    // Titles wider than the bar scroll: the title is brought into view first, as a finger would slide it there.
    menu->scrollRectToVisible(item->convertRect(item->bounds(), menu.get()), false);
    s.settle(0.2);
    s.touch().tap(item);
    bool shown = s.waitFor([&] { return sort.selectedIndex() == index; }, 3);
    s.settle(0.5);
    return shown ? "" : "the menu title did not select its page";
}

// Waits until the screen's notice has gone: while it shows it takes the touches.
bool noticeGone(TourScreen& s, const std::shared_ptr<ui::ViewController>& screen) {
    // Waits up to 5 seconds for the screen's progress notice to go; true when it has gone.
    return s.waitFor([&] { return !ui::ProgressHUD::HUDForView(screen->view().get()); }, 5);
}

// Where a banner of the share-to-claim campaign that is not yet claimed stands in a carousel's list; -1 where
// none does.
int64_t openCampaign(const std::vector<std::shared_ptr<BannerModel>>& banners) {
    // For example, banners of type 1, kCampaignBanner already received, and kCampaignBanner not
    // received give 2. Null entries are passed over.
    for (size_t i = 0; i < banners.size(); ++i)
        if (banners[i] && banners[i]->slide_type == kCampaignBanner && !banners[i]->received)
            return int64_t(i);
    return -1;
}

// Turns the carousel to the banner, taps it and waits for the share-to-claim pop-up.
std::string tapCampaign(TourScreen& s, const std::shared_ptr<WixLoopView>& carousel, int64_t index) {
    // The tap goes to the carousel view itself, so it lands on whichever banner is current; hence
    // the index is set and then checked again just before. Waits up to 3 seconds for the pop-up.
    if (!visible(carousel))
        return "the campaign's carousel is not shown";
    carousel->setCurrentIndex(index);
    s.settle(0.3);
    // The carousel moves on by itself every few seconds: it is turned back right before the tap.
    if (carousel->currentIndex() != index)
        carousel->setCurrentIndex(index);
    s.touch().tap(std::static_pointer_cast<ui::View>(carousel));
    bool shown = s.waitFor([&] { return visible(onWindow<CaiPiaoView>(s)); }, 3);
    s.settle(0.5);
    return shown ? "" : "the share-to-claim pop-up did not show";
}

// Builds a check that fails with "<what> is not on top" unless a T is on top.
template <class T> TourStep::Action isOnTop(std::string what) {
    return [what](TourScreen& s) -> std::string { return s.topAs<T>() ? "" : what + " is not on top"; };
}

// Goes to the personal tab and taps one of its rows.
std::string tapPersonalRow(TourScreen& s, int section, int row) {
    // The personal tab is index 3. The row is tapped from its root after toTab has cleared
    // anything above it.
    if (std::string why = toTab(s, 3); !why.empty())
        return why;
    auto personal = s.topAs<PersonalCenterViewController>();
    if (!personal)
        return "the personal tab is not on top";
    return tapRow(s, personal->tableView(), section, row);
}

// A row of the personal tab: taps its row and waits for its page.
template <class T>
TourStep personalPage(const char* name, const char* caption, int section, int row, std::vector<std::string> keys) {
    // T must declare kTitle, which the check looks for on screen. The reach waits up to 3 seconds
    // for T to come on top and then always settles 1.5 seconds.
    return {name,
            caption,
            [section, row](TourScreen& s) -> std::string {
                if (std::string why = tapPersonalRow(s, section, row); !why.empty())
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
    // Steps are appended in the order they run. The shared values live on in the lambdas that
    // captured them after this function returns.
    std::vector<TourStep> steps;
    // The programme reserved on the way, for the reminder's check.
    auto reserved = std::make_shared<std::string>();
    // The channel played, for the history's check.
    auto played = std::make_shared<int64_t>(0);

    steps.push_back({"launch",
                     "启动：首次打开的引导页",
                     [context](TourScreen& s) -> std::string {
                         // The context's launch starts the application and fills why when it
                         // cannot.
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
                         // When the guide shows, it is scrolled to its last page; a content width
                         // of 1500 in bounds 375 wide gives an offset of 1125. The enter button is
                         // then tapped. With the advertisement nothing is tapped, and the shell is
                         // waited for up to 10 seconds either way.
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
                         // Waits for the upgrade alert but does not fail without it. Its texts are
                         // key texts, so only a sample-data run requires it.
                         s.waitFor([&] { return alert(MainTabBarController::kUpgradeTitle) != nullptr; }, 5);
                         s.settle(0.5);
                         return "";
                     },
                     [](TourScreen& s) -> std::string { return shell(s) ? "" : "the tab shell is not the root"; },
                     {MainTabBarController::kUpgradeTitle, "新版本 9.1.0", MainTabBarController::kUpgradeDownload},
                     {}});

    steps.push_back(tabStep("home", 0, "首页", "首页"));
    // Replaces tabStep's reach for the home row. The upgrade alert left by the row before is
    // cancelled, and no bar item is tapped; the reach only checks that tab 0 is selected.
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
         [played](TourScreen& s) -> std::string {
             auto top = s.top();
             if (!top)
                 return "no screen to open the channel from";
             *played = channelToPlay(s);
             if (*played == 0)
                 return "the home page lists no channel to play";
             // The play screen is presented over whatever is on top, without animation.
             top->presentViewController(PlayViewController::create(*played, 0), false);
             auto failed = [&] {
                 // The details did not come: the screen shows its status view instead of a player.
                 auto play = s.topAs<PlayViewController>();
                 return play && play->dataStatusView() && !play->dataStatusView()->isHidden();
             };
             // Waits up to 45 seconds for either outcome; failed() is asked again afterwards to
             // tell which one ended the wait.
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
             // Compares the playing route's type with 5 and requires a route-log request in the
             // server log.
             auto view = player(s);
             if (!view || !view->videoInfo() || view->videoInfo()->channel_route_type != 5)
                 return "the local playlist route is not the one playing";
             return logHas(context, "cmd=post_route_log") ? "" : "the dead route was not reported";
         }});

    steps.push_back({"routes",
                     "线路列表",
                     [](TourScreen& s) -> std::string {
                         // The overlay is shown once up front so that a missing player is reported
                         // as such; tapOnOverlay shows it again if it has faded.
                         if (std::string why = showOverlay(s); !why.empty())
                             return why;
                         // Each attempt waits up to 3 seconds after its tap for the route list.
                         return tapOnOverlay(
                                    s,
                                    [&]() -> std::shared_ptr<ui::View> {
                                        auto bottom = bottomLayer(s);
                                        return bottom ? bottom->routeBtn() : nullptr;
                                    },
                                    [&] { return shown(lineLayer(s)); }, 3)
                                    ? ""
                                    : "the route list did not open";
                     },
                     [](TourScreen& s) -> std::string {
                         // Every route the list holds must be visible by name.
                         auto line = lineLayer(s);
                         if (!shown(line))
                             return "the route list is not shown";
                         for (const auto& r : line->routes())
                             if (!s.shows(r.channel_route_name))
                                 return "route \"" + r.channel_route_name + "\" is not listed";
                         return "";
                     },
                     {"线路一", "极速", "高清"},
                     [](TourScreen& s) -> std::string {
                         // A route before it is dead: the list marks the one the player went on to.
                         auto view = player(s);
                         auto line = lineLayer(s);
                         if (!view || !line || !view->videoInfo())
                             return "no route is playing";
                         // The marked row must lie past row 0 and inside the list; a marker of -1,
                         // meaning none, fails as well.
                         auto marked = line->selectedIndex();
                         if (marked <= 0 || size_t(marked) >= line->routes().size())
                             return "a route after the dead one is not marked";
                         return line->routes()[size_t(marked)].channel_route_id == view->videoInfo()->channel_route_id
                                    ? ""
                                    : "the marked route is not the one playing";
                     }});

    steps.push_back({"programmes",
                     "节目单",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = showOverlay(s); !why.empty())
                             return why;
                         // The list counts as loaded only once the bill layer shows and holds at
                         // least one programme, waiting up to 10 seconds per attempt.
                         bool loaded = tapOnOverlay(
                             s,
                             [&]() -> std::shared_ptr<ui::View> {
                                 auto bottom = bottomLayer(s);
                                 return bottom ? bottom->billBtn() : nullptr;
                             },
                             [&] {
                                 auto bill = billLayer(s);
                                 return shown(bill) && bill->bills() && !bill->bills()->empty();
                             },
                             10);
                         s.settle(0.5);
                         return loaded ? "" : "the programme list did not load";
                     },
                     [](TourScreen& s) -> std::string {
                         // Any one of the three programme states passes.
                         if (!s.shows("直播中") && !s.shows("预约") && !s.shows("已结束"))
                             return "no programme states are shown";
                         return "";
                     },
                     {},
                     [](TourScreen& s) -> std::string {
                         // One of the sample data's programme names is enough.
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
                         auto bill = billLayer(s);
                         if (!bill || !bill->bills())
                             return "the programme list is not loaded";
                         std::optional<ui::IndexPath> path;
                         // The name is recorded as soon as the row is found, before the tap, so it
                         // is set even when no reminder gets scheduled.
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
                         // Any scheduled notification counts, within 10 seconds of the tap.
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
                         // Only the first scheduled reminder is fired.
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
                         // With no name recorded the check passes; otherwise the reminder must
                         // show the name.
                         return reserved->empty() || s.shows(*reserved)
                                    ? ""
                                    : "the reminder does not name \"" + *reserved + "\"";
                     }});

    steps.push_back({"category",
                     "播单：分类页",
                     [](TourScreen& s) -> std::string {
                         // The reminder is read and put away first.
                         if (alert(MainTabBarController::kReminderTitle))
                             if (std::string why = answerAlert(s, MainTabBarController::kReminderTitle,
                                                               MainTabBarController::kReminderOk);
                                 !why.empty())
                                 return why;
                         // Then the lists tab is brought up at its root.
                         if (std::string why = toTab(s, 2); !why.empty())
                             return why;
                         auto sort = s.topAs<LiveSortViewController>();
                         if (!sort || !s.waitFor([&] { return !sort->categorys().empty(); }, 5))
                             return "the programme categories did not load";
                         // A category page other than the one the tab opened on.
                         int shown = sort->selectedIndex(), at = 0;
                         // The predicate counts its calls in at, so it skips the shown page by
                         // position, as well as any category whose pc_id is not positive, which
                         // leaves out the all-channels guide. For example, shown 0 with pc_ids 3,
                         // 5 and -1 gives 1.
                         int index =
                             categoryIndex(*sort, [&](const ProgrameModel& c) { return at++ != shown && c.pc_id > 0; });
                         if (index < 0)
                             return "no other programme category";
                         if (std::string why = tapMenu(s, *sort, index); !why.empty())
                             return why;
                         // The page is fetched anew on each poll, since the selection may still be
                         // changing.
                         auto page = [&] { return categoryPage<LiveDataViewController>(*sort); };
                         // Loaded once the selected page lists programmes, within 8 seconds.
                         bool loaded = s.waitFor([&] { return page() && !page()->channels().empty(); }, 8);
                         s.settle(1.0); // the pictures
                         return loaded ? "" : "the category's programmes did not load";
                     },
                     [](TourScreen& s) -> std::string {
                         auto sort = s.topAs<LiveSortViewController>();
                         if (!sort)
                             return "the programme-lists tab is not on top";
                         auto page = categoryPage<LiveDataViewController>(*sort);
                         // The page must be the selected one and visible, not merely present among
                         // the pages.
                         if (!page || !visible(page->view()))
                             return "the category page is not shown";
                         // A row names its programme, or its subtitle where it has one.
                         for (const auto& p : page->channels())
                             if (s.shows(p->pg_name) || (!p->pg_subtitle.empty() && s.shows(p->pg_subtitle)))
                                 return "";
                         return "none of the category's programmes is shown";
                     },
                     {"热门电影"},
                     {}});

    steps.push_back({"guide-channels",
                     "全部频道节目单：打开频道选择",
                     [](TourScreen& s) -> std::string {
                         auto sort = s.topAs<LiveSortViewController>();
                         if (!sort)
                             return "the programme-lists tab is not on top";
                         // The guide is the category whose pc_id is negative.
                         int index = categoryIndex(*sort, [](const ProgrameModel& c) { return c.pc_id < 0; });
                         if (index < 0)
                             return "the server lists no all-channels guide";
                         if (std::string why = tapMenu(s, *sort, index); !why.empty())
                             return why;
                         auto all = [&] { return categoryPage<LiveAllViewController>(*sort); };
                         // The guide has loaded once it has a selected channel and rows in its
                         // first section, within 8 seconds.
                         if (!s.waitFor(
                                 [&] {
                                     return all() && all()->selectedChannel() && all()->tableView() &&
                                            all()->tableView()->numberOfRowsInSection(0) > 0;
                                 },
                                 8))
                             return "the guide did not load";
                         s.settle(0.5);
                         // Segment 0 of the two opens the channel picker, which counts as open
                         // once it is visible.
                         tapSegment(s, all()->segmentedControl(), 0, 2);
                         return visible(all()->channelAllView()) ? "" : "the channel picker did not open";
                     },
                     [](TourScreen& s) -> std::string {
                         auto all = guide(s);
                         if (!all || !visible(all->channelAllView()))
                             return "the channel picker is not shown";
                         auto picker = all->channelAllView()->collectionView();
                         // Items are counted over every section; more than one is needed so that
                         // the next row can pick another channel.
                         int listed = 0;
                         for (int section = 0; picker && section < picker->numberOfSections(); ++section)
                             listed += picker->numberOfItemsInSection(section);
                         return listed > 1 ? "" : "the channel picker lists no other channel";
                     },
                     {},
                     {}});

    // The channel picked in the picker, for the day picker's check.
    auto picked = std::make_shared<std::string>();
    steps.push_back(
        {"guide-channel-picked",
         "全部频道节目单：换一个频道",
         [picked](TourScreen& s) -> std::string {
             auto all = guide(s);
             if (!all || !visible(all->channelAllView()))
                 return "the channel picker is not open";
             auto picker = all->channelAllView()->collectionView();
             // A channel in view other than the one the guide shows.
             std::string before = all->selectedChannel() ? all->selectedChannel()->channel_name : "";
             std::shared_ptr<ui::CollectionViewCell> cell;
             const auto& categories = all->channelAllView()->categoryData();
             // The first channel with another name whose cell is loaded is taken. Cells out of
             // view give null, and the search goes on.
             for (size_t section = 0; section < categories.size() && !cell; ++section)
                 for (size_t item = 0; item < categories[section].channel_list.size() && !cell; ++item)
                     if (categories[section].channel_list[item].channel_name != before)
                         cell = picker->cellForItemAtIndexPath(ui::IndexPath::forItem(int(item), int(section)));
             if (!cell)
                 return "no other channel is in the picker";
             s.touch().tap(std::static_pointer_cast<ui::View>(cell));
             // Changed once the selected channel's name differs, the picker has closed and the
             // guide has rows, within 8 seconds.
             bool changed = s.waitFor(
                 [&] {
                     return all->selectedChannel() && all->selectedChannel()->channel_name != before &&
                            !visible(all->channelAllView()) && all->tableView()->numberOfRowsInSection(0) > 0;
                 },
                 8);
             s.settle(0.8);
             if (!changed)
                 return "the guide did not change to the picked channel";
             *picked = all->selectedChannel()->channel_name;
             return "";
         },
         [picked](TourScreen& s) -> std::string {
             auto all = guide(s);
             if (!all || visible(all->channelAllView()))
                 return "the channel picker did not close";
             // The guide's first listed channel must be the one that was picked.
             if (all->channels().empty() || all->channels().front()->channel_name != *picked)
                 return "the guide does not list \"" + *picked + "\"";
             return "";
         },
         {},
         {}});

    steps.push_back({"guide-days",
                     "全部频道节目单：打开日期选择",
                     [](TourScreen& s) -> std::string {
                         auto all = guide(s);
                         if (!all || !all->segmentedControl())
                             return "the all-channels guide is not on top";
                         // Segment 1 of the two opens the day picker.
                         tapSegment(s, all->segmentedControl(), 1, 2);
                         return visible(all->epgTimeView()) ? "" : "the day picker did not open";
                     },
                     [](TourScreen& s) -> std::string {
                         auto all = guide(s);
                         if (!all || !visible(all->epgTimeView()))
                             return "the day picker is not shown";
                         if (visible(all->channelAllView()))
                             return "the channel picker still shows";
                         // The row count must equal EpgTimeView::kDayCount.
                         return all->epgTimeView()->tableView()->numberOfRowsInSection(0) == EpgTimeView::kDayCount
                                    ? ""
                                    : "the day picker does not list a week";
                     },
                     {EpgTimeView::kToday},
                     {}});

    steps.push_back({"guide-day-picked",
                     "全部频道节目单：后天的节目",
                     [picked](TourScreen& s) -> std::string {
                         auto all = guide(s);
                         if (!all || !visible(all->epgTimeView()))
                             return "the day picker is not open";
                         // The day shown before the tap is what the wait compares with.
                         double before = all->epgDayTime();
                         // Row 2 of the day list, which the check expects to be two days on from
                         // now.
                         if (std::string why = tapRow(s, all->epgTimeView()->tableView(), 0, 2); !why.empty())
                             return why;
                         bool changed = s.waitFor(
                             [&] {
                                 return all->epgDayTime() != before && !visible(all->epgTimeView()) &&
                                        all->tableView()->numberOfRowsInSection(0) > 0;
                             },
                             8);
                         s.settle(0.8);
                         return changed ? "" : "the guide did not change to the picked day";
                     },
                     [picked](TourScreen& s) -> std::string {
                         auto all = guide(s);
                         if (!all || visible(all->epgTimeView()))
                             return "the day picker did not close";
                         // Two days on, and still the channel picked before.
                         double now = rt::Clock::current()->now();
                         // Days are compared by dayKey, so the time of day within each does not
                         // matter.
                         if (LiveAllViewController::dayKey(all->epgDayTime()) !=
                             LiveAllViewController::dayKey(now + 2 * EpgTimeView::kDaySeconds))
                             return "the guide is not of the day after tomorrow";
                         if (all->channels().empty() || all->channels().front()->channel_name != *picked)
                             return "the guide is no longer of \"" + *picked + "\"";
                         return "";
                     },
                     {},
                     {}});

    steps.push_back(personalPage<MyReserveViewController>("reservations", "我的：我的预约", 0, 0, {}));
    // The reservations row's data check: the programme reserved on the way must be listed, unless
    // no name was recorded.
    steps.back().checkData = [reserved](TourScreen& s) -> std::string {
        return reserved->empty() || s.shows(*reserved) ? "" : "the reservation \"" + *reserved + "\" is not listed";
    };

    steps.push_back(
        {"detail",
         "预约节目的详情页",
         [reserved](TourScreen& s) -> std::string {
             auto list = s.topAs<MyReserveViewController>();
             if (!list || list->reserves().empty())
                 return "no reservation is listed";
             // The one made on the way where it is listed, else the first.
             int section = 0, row = 0;
             // Every match is looked at, so the last listing of that name wins; with no match,
             // section 0 row 0 is opened.
             for (size_t day = 0; day < list->reserves().size(); ++day)
                 for (size_t i = 0; i < list->reserves()[day].bills.size(); ++i)
                     if (list->reserves()[day].bills[i].pg_name == *reserved) {
                         section = int(day);
                         row = int(i);
                     }
             if (std::string why = tapRow(s, list->tableView(), section, row); !why.empty())
                 return why;
             auto detail = [&] { return s.topAs<ReserveDetailViewController>(); };
             // Loaded once the detail page holds its data, within 10 seconds.
             bool loaded = s.waitFor([&] { return detail() && detail()->reservedata(); }, 10);
             s.settle(1.0);
             if (!detail())
                 return "the detail page did not open";
             return loaded ? "" : "the programme's details did not load";
         },
         [](TourScreen& s) -> std::string {
             auto detail = s.topAs<ReserveDetailViewController>();
             if (!detail)
                 return "the detail page is not on top";
             // The cancel title is what the page shows for a reserved programme.
             if (!s.shows(ReserveDetailViewController::kCancelTitle))
                 return "the programme is not shown reserved";
             if (!detail->reservedata())
                 return "the programme's details are not loaded";
             return s.shows(detail->reservedata()->pg_name.value_or("?")) ? "" : "the programme's name is not shown";
         },
         {},
         [reserved](TourScreen& s) -> std::string {
             return reserved->empty() || s.shows(*reserved) ? "" : "the page is not of \"" + *reserved + "\"";
         }});

    steps.push_back(personalPage<PlayHistoryViewController>("history", "我的：播放历史", 0, 1, {}));
    // Compares ids with the channel stored by the play row; if that row found no channel, the id
    // is 0.
    steps.back().checkData = [played](TourScreen& s) -> std::string {
        // The channel played on the way is in the history.
        auto history = s.topAs<PlayHistoryViewController>();
        if (!history || history->channels().empty())
            return "the history is empty";
        for (const auto& c : history->channels())
            if (c.channel_id == *played)
                return "";
        return "the played channel is not in the history";
    };
    steps.push_back(personalPage<FeedbackViewController>("feedback", "我的：发送反馈", 2, 0, {}));
    steps.back().checkData = [](TourScreen& s) -> std::string {
        auto feedback = s.topAs<FeedbackViewController>();
        // Any earlier feedback message passes.
        return feedback && !feedback->messArray().empty() ? "" : "the earlier feedback is not listed";
    };

    steps.push_back({"share",
                     "我的：分享给朋友",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = tapPersonalRow(s, 2, 1); !why.empty())
                             return why;
                         // There is no wait condition here: after 0.8 seconds the sheet must be
                         // visible.
                         s.settle(0.8);
                         auto personal = s.topAs<PersonalCenterViewController>();
                         return personal && visible(personal->yalActivity()) ? "" : "the share sheet did not open";
                     },
                     [](TourScreen& s) -> std::string {
                         auto personal = s.topAs<PersonalCenterViewController>();
                         return personal && visible(personal->yalActivity()) ? "" : "the share sheet is not shown";
                     },
                     {"朋友圈", "微信", "新浪微博", "QQ", "取消"},
                     {}});

    steps.push_back(personalPage<AboutViewController>("about", "我的：关于", 3, 0, {AboutViewController::kName}));
    // The original reach is copied into inner when this lambda is built, before the assignment, so
    // calling inner runs the personal-page reach rather than this one.
    steps.back().reach = [inner = steps.back().reach](TourScreen& s) -> std::string {
        // The share sheet goes as a person sends it away: by its cancel button.
        auto personal = s.topAs<PersonalCenterViewController>();
        if (personal && visible(personal->yalActivity())) {
            s.touch().tap(std::static_pointer_cast<ui::View>(personal->yalActivity()->cancelButton()));
            s.waitFor([&] { return !visible(personal->yalActivity()); }, 3);
            s.settle(0.3);
            if (visible(personal->yalActivity()))
                return "the share sheet did not close";
        }
        return inner(s);
    };

    steps.push_back({"campaign",
                     "首页横幅：分享领取免费彩票",
                     [](TourScreen& s) -> std::string {
                         // The campaign's banner, wherever the server puts it: on the home carousel, else on a
                         // category page's.
                         if (std::string why = toTab(s, 0); !why.empty())
                             return why;
                         // The home page comes first; toTab has already brought its root on top.
                         if (auto home = s.topAs<HomeViewController>())
                             if (int64_t at = openCampaign(home->data().banners); at >= 0)
                                 return tapCampaign(s, home->bannerView(), at);
                         if (std::string why = toTab(s, 2); !why.empty())
                             return why;
                         auto sort = s.topAs<LiveSortViewController>();
                         if (!sort || !s.waitFor([&] { return !sort->categorys().empty(); }, 5))
                             return "no campaign banner on the home page, and no programme categories";
                         // Each category page is tried in turn until one's carousel holds an open
                         // campaign banner. A page is tapped only when it is not already selected.
                         for (size_t i = 0; i < sort->categorys().size(); ++i) {
                             // The all-channels guide has no carousel.
                             if (sort->categorys()[i].pc_id < 0)
                                 continue;
                             if (sort->selectedIndex() != int(i))
                                 if (std::string why = tapMenu(s, *sort, int(i)); !why.empty())
                                     return why;
                             auto page = categoryPage<LiveDataViewController>(*sort);
                             if (!page)
                                 continue;
                             // Its first page with the carousel, or the notice that nothing came.
                             s.waitFor(
                                 [&] {
                                     return !page->banners().empty() || !page->channels().empty() ||
                                            visible(page->dataStatusView());
                                 },
                                 5);
                             // The wait's result is not checked: a page is looked at after 5
                             // seconds whether or not it has banners, programmes or its status
                             // view.
                             s.settle(0.3);
                             if (int64_t at = openCampaign(page->banners()); at >= 0)
                                 return tapCampaign(s, page->bannerView(), at);
                         }
                         return "no campaign banner to claim on the home page or a category page";
                     },
                     [](TourScreen& s) -> std::string {
                         return visible(onWindow<CaiPiaoView>(s)) ? "" : "the share-to-claim pop-up is not shown";
                     },
                     {"立即分享领取彩票"},
                     {}});

    steps.push_back({"claim",
                     "分享到微博后，填写手机号领取",
                     [](TourScreen& s) -> std::string {
                         auto view = onWindow<CaiPiaoView>(s);
                         // Weibo: the one share target that needs no client application installed.
                         if (!view || !view->shareButton(2))
                             return "the pop-up has no share button";
                         // No share client here: the share goes through as a person's would.
                         svc::ShareService::shared().setHandler(std::make_shared<svc::FakeShareHandler>());
                         // The handler is installed on the shared service and stays there for the
                         // rest of the run.
                         s.touch().tap(std::static_pointer_cast<ui::View>(view->shareButton(2)));
                         // The share leads straight to the claim form, which is waited for up to 5
                         // seconds.
                         if (!s.waitFor([&] { return s.topAs<CheckPhoneViewController>() != nullptr; }, 5))
                             return "the claim form did not open";
                         s.settle(0.8);
                         auto form = s.topAs<CheckPhoneViewController>();
                         if (!form)
                             return "the claim form went away";
                         // The number, then the code asked for it.
                         if (!noticeGone(s, form))
                             return "the notice on the form does not go";
                         s.touch().tap(std::static_pointer_cast<ui::View>(form->phoneField()));
                         // The field is tapped first to focus it; insertText reports whether the
                         // field took the text.
                         if (!form->phoneField()->insertText("13800138000"))
                             return "the number field takes no typing";
                         s.touch().tap(std::static_pointer_cast<ui::View>(form->codesBtn()));
                         // The code counts as sent once the form's timer runs, within 5 seconds.
                         bool asked = s.waitFor([&] { return form->hasTimer(); }, 5);
                         s.settle(0.5);
                         return asked ? "" : "the code was not sent";
                     },
                     [](TourScreen& s) -> std::string {
                         auto form = s.topAs<CheckPhoneViewController>();
                         if (!form)
                             return "the claim form is not on top";
                         if (form->phoneField()->text() != "13800138000")
                             return "the number is not in its field";
                         // While the timer counts down the code button is disabled, so an enabled
                         // button is the failure.
                         return form->codesBtn()->isEnabled() ? "the code button does not count down" : "";
                     },
                     {CheckPhoneViewController::kTitle},
                     [context](TourScreen&) -> std::string {
                         // The server log must hold the code request.
                         return logHas(context, "cmd=get_verycode") ? "" : "the code was not asked for";
                     }});

    steps.push_back({"ticket",
                     "领取成功",
                     [context](TourScreen& s) -> std::string {
                         auto form = s.topAs<CheckPhoneViewController>();
                         if (!form)
                             return "the claim form is not on top";
                         // The code comes from the context; without one the row fails and names
                         // the option that supplies it.
                         if (context.verifyCode.empty())
                             return "no claim code is known for this server (--claim-code)";
                         if (!noticeGone(s, form))
                             return "the notice on the form does not go";
                         s.touch().tap(std::static_pointer_cast<ui::View>(form->codesField()));
                         if (!form->codesField()->insertText(context.verifyCode))
                             return "the code field takes no typing";
                         s.touch().tap(std::static_pointer_cast<ui::View>(form->submitBtn()));
                         // Accepted when the claimed-ticket page comes on top, within 8 seconds.
                         bool claimed = s.waitFor([&] { return s.topAs<CaiPiaoViewController>() != nullptr; }, 8);
                         s.settle(1.0);
                         return claimed ? "" : "the claim was not accepted";
                     },
                     isOnTop<CaiPiaoViewController>("the claimed ticket"),
                     {CaiPiaoViewController::kConfirm, CaiPiaoViewController::kHint},
                     {}});

    steps.push_back({"messages",
                     "我的：我的消息",
                     [](TourScreen& s) -> std::string {
                         if (std::string why = tapPersonalRow(s, 0, 2); !why.empty())
                             return why;
                         // The messages have loaded once the list on top holds any, within 5
                         // seconds.
                         bool loaded = s.waitFor(
                             [&] {
                                 auto list = s.topAs<MyMessageViewController>();
                                 return list && !list->messages().empty();
                             },
                             5);
                         s.settle(0.8);
                         return loaded ? "" : "the messages did not load";
                     },
                     [](TourScreen& s) -> std::string {
                         if (!s.topAs<MyMessageViewController>())
                             return "the messages are not on top";
                         return s.shows("我的消息") ? "" : "the title \"我的消息\" is not shown";
                     },
                     {CaiPiaoViewController::kConfirm},
                     {}});

    steps.push_back({"message-page",
                     "消息的网页：活动说明",
                     [](TourScreen& s) -> std::string {
                         auto list = s.topAs<MyMessageViewController>();
                         if (!list)
                             return "the messages are not on top";
                         // A message with a link opens its page.
                         int row = -1;
                         // The first message with a non-empty link is the one opened.
                         for (size_t i = 0; i < list->messages().size() && row < 0; ++i)
                             if (list->messages()[i] && !list->messages()[i]->link_url.value_or("").empty())
                                 row = int(i);
                         if (row < 0)
                             return "no message with a link";
                         if (std::string why = tapRow(s, list->tableView(), 0, row); !why.empty())
                             return why;
                         // Drawn once the web view is neither loading nor laying out and no web
                         // images are being fetched, within 10 seconds.
                         bool drawn = s.waitFor(
                             [&] {
                                 auto page = s.topAs<WebViewController>();
                                 return page && !page->webView()->isLoading() && !page->webView()->isLayingOut() &&
                                        !ui::WebImageManager::shared().isRunning();
                             },
                             10);
                         s.settle(0.8);
                         return drawn ? "" : "the message's page was not drawn";
                     },
                     [](TourScreen& s) -> std::string {
                         auto page = s.topAs<WebViewController>();
                         if (!page)
                             return "the web page is not on top";
                         // Both the page's title and its text must be non-empty.
                         if (page->webView()->title().empty() || page->webView()->text().empty())
                             return "the page shows nothing";
                         return "";
                     },
                     {"分享领取免费彩票"},
                     [](TourScreen& s) -> std::string {
                         auto page = s.topAs<WebViewController>();
                         // The title and a phrase from the prize table are matched against the
                         // sample data's page.
                         if (!page || page->webView()->title() != "活动说明")
                             return "the campaign's page is not the one shown";
                         if (page->webView()->text().find("奖项设置") == std::string::npos)
                             return "the campaign's page lacks its prize table";
                         return "";
                     }});

    steps.push_back({"ticket-detail",
                     "彩票详情：已中奖",
                     [](TourScreen& s) -> std::string {
                         // Back from the message's page to the list.
                         if (auto nav = tabNav(s); nav && s.topAs<WebViewController>()) {
                             // Only a web page on top is popped; otherwise the list may already be
                             // on top.
                             nav->popViewController(false);
                             s.settle(0.5);
                         }
                         auto list = s.topAs<MyMessageViewController>();
                         auto nav = tabNav(s);
                         if (!list || !nav)
                             return "the messages are not on top";
                         // The tickets among the messages (a message with a link is not one), opened in turn until
                         // one has won; the last one stays open when none has.
                         std::vector<int64_t> tickets;
                         // A positive order id marks a message as a ticket.
                         for (const auto& m : list->messages())
                             if (m && m->order_id > 0)
                                 tickets.push_back(m->order_id);
                         if (tickets.empty())
                             return "no ticket among the messages";
                         auto detail = [&] { return s.topAs<CaiPiaoDetailViewController>(); };
                         for (int64_t ticket : tickets) {
                             // Each ticket after the first starts from the list again, popped back
                             // to without animation.
                             if (s.top() != list) {
                                 nav->popToViewController(list.get(), false);
                                 s.settle(0.5);
                             }
                             int row = -1;
                             // The row is found afresh by order id each time; a ticket no longer
                             // listed is skipped.
                             for (size_t i = 0; i < list->messages().size() && row < 0; ++i)
                                 if (list->messages()[i] && list->messages()[i]->order_id == ticket)
                                     row = int(i);
                             if (row < 0)
                                 continue;
                             if (std::string why = tapRow(s, list->tableView(), 0, row); !why.empty())
                                 return why;
                             // Each ticket waits up to 5 seconds for its draw, and a failure to
                             // open or load ends the row at once.
                             bool loaded = s.waitFor([&] { return detail() && detail()->lotermodel(); }, 5);
                             s.settle(0.8);
                             if (!detail())
                                 return "the ticket did not open";
                             if (!loaded)
                                 return "the ticket's draw did not load";
                             // A visible cash-out button marks a win and stops the search.
                             if (visible(detail()->cashOutButton()))
                                 break;
                         }
                         // Succeeds whenever a ticket page is open, won or not; the data check
                         // asks for the win.
                         return detail() ? "" : "no ticket is open";
                     },
                     isOnTop<CaiPiaoDetailViewController>("the ticket"),
                     {},
                     [](TourScreen& s) -> std::string {
                         // The demo server answers the first look at a ticket with a win.
                         auto detail = s.topAs<CaiPiaoDetailViewController>();
                         return detail && visible(detail->cashOutButton()) &&
                                        s.shows(CaiPiaoDetailViewController::kCashOut)
                                    ? ""
                                    : "the winning ticket offers no cash-out";
                     }});

    steps.push_back({"cash-out",
                     "提现二维码",
                     [](TourScreen& s) -> std::string {
                         auto detail = s.topAs<CaiPiaoDetailViewController>();
                         if (!detail || !visible(detail->cashOutButton()))
                             return "no winning ticket is on top";
                         s.touch().tap(std::static_pointer_cast<ui::View>(detail->cashOutButton()));
                         // Loaded once the code pop-up is on the window with its image, within 8
                         // seconds.
                         bool loaded = s.waitFor(
                             [&] {
                                 auto code = onWindow<CaiPiaoCodeView>(s);
                                 return code && code->codeImage();
                             },
                             8);
                         s.settle(0.8);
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
                         auto nav = tabNav(s);
                         if (!home || !nav)
                             return "the home tab is not on top";
                         // The map button at the right of the home page's bar.
                         auto button = nav->navigationBar()->rightView();
                         if (!button)
                             return "the home page's bar has no map button";
                         // The bar's right view is tapped as a whole.
                         s.touch().tap(button);
                         auto map = [&] { return s.topAs<NearbyViewController>(); };
                         if (!s.waitFor([&] { return map() != nullptr; }, 3))
                             return "the map did not open";
                         // The location, then the viewers near it.
                         bool viewers = s.waitFor(
                             [&] { return map()->mapView() && map()->mapView()->annotations().size() > 1; }, 8);
                         s.settle(1.0);
                         // Passes only when more than one annotation appeared within 8 seconds;
                         // the settle before this lets them draw.
                         return viewers ? "" : "no viewers were shown";
                     },
                     isOnTop<NearbyViewController>("the map"),
                     {NearbyViewController::kTitle, "翁布拉体育", "江南卫视"},
                     {}});
    return steps;
}
