/*
 * Runs the main tab bar. viewDidLoad makes one navigation stack per tab from the given makers,
 * asks the server whether an upgrade is on offer, and starts location updates with this controller
 * as delegate. The first fix is stored, sent to the server, and stops the service. Notifications
 * are routed by push type to a play screen, a web page, a reservation detail or a reminder. The
 * destructor detaches and stops the location service when one was made.
 */
#include "app/MainTabBarController.h"

#include "app/AppDelegate.h"
#include "core/model/AppInfoModel.h"
#include "core/model/BannerModel.h"
#include "core/model/ModelMapper.h"
#include "core/model/NotificationModel.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/BaseViewController.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/WebViewController.h"
#include "core/util/UserData.h"
#include "core/util/Utils.h"
#include "platform/device/Device.h"
#include "platform/rt/Log.h"
#include "platform/rt/WeakCallback.h"
#include "platform/svc/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "player/PlayViewController.h"

#include <cctype>

namespace {

// Tab titles are the screen width over this: 10 points on a 320-point screen.
constexpr double kTitleFontDivisor = 32;

// Every alert here drops down over a solid background; callers add the buttons and show it.
std::shared_ptr<ui::AlertView> droppingAlert(const std::string& title, const std::string& message) {
    auto alert = ui::AlertView::create(title, message);
    alert->transitionStyle = ui::AlertTransitionStyle::DropDown;
    alert->backgroundStyle = ui::AlertBackgroundStyle::Solid;
    return alert;
}

} // namespace

std::shared_ptr<MainTabBarController> MainTabBarController::create(TabScreens screens) {
    return std::make_shared<MainTabBarController>(std::move(screens));
}

MainTabBarController::MainTabBarController(TabScreens screens) : screens_(std::move(screens)) {}

// The delegate is cleared before the service is stopped, so the service keeps no delegate once
// this controller is destroyed.
MainTabBarController::~MainTabBarController() {
    if (locService_) {
        locService_->setDelegate({});
        locService_->stop();
    }
}

void MainTabBarController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    const double width = ui::Screen::bounds().width();
    auto& bar = tabBar();
    bar->setShadowImage(Utils::getColorImage(ui::Color::fromHex("#dcdcdc"), {width, 1}));
    bar->setBackgroundImage(Utils::getColorImage(ui::Color::white(), {width, ui::TabBar::kHeight}));

    // The reply goes through a weak callback, so it is dropped when the controller is gone by the
    // time it arrives.
    post_upgrade();

    // Hidden behind the white background picture.
    bar->setBarTintColor(ui::Color::black());

    // A missing maker, or one returning null, leaves that tab out with a log line, so the bar can
    // end up with fewer than four tabs.
    auto make = [](const TabScreens::Maker& maker, const char* title) {
        std::shared_ptr<ui::ViewController> screen = maker ? maker() : nullptr;
        if (!screen)
            OMBRA_LOG("the tab \"{}\" has no root screen", title);
        return screen;
    };
    if (auto s = make(screens_.home, "首页"))
        addChildVc(s, "首页", "tabbar_item1", "tabbar_item1_selected");
    if (auto s = make(screens_.channels, "频道"))
        addChildVc(s, "频道", "tabbar_item2", "tabbar_item2_selected");
    if (auto s = make(screens_.programmeLists, "播单"))
        addChildVc(s, "播单", "tabbar_item3", "tabbar_item3_selected");
    if (auto s = make(screens_.personal, "我的"))
        addChildVc(s, "我的", "tabbar_item4", "tabbar_item4_selected");

    locService_ = svc::LocationService::create();
    locService_->start();
    locService_->setDelegate(std::dynamic_pointer_cast<MainTabBarController>(sharedController()));
}

void MainTabBarController::addChildVc(std::shared_ptr<ui::ViewController> screen, const std::string& title,
                                      const std::string& image, const std::string& selectedImage) {
    screen->setTitle(title);
    auto style = [&](ui::TabBarItem& item) {
        item.setTitle(title);
        // The pictures keep their own colours: the bar does not tint them.
        item.setImage(ui::Image::named(image));
        item.setSelectedImage(ui::Image::named(selectedImage));
        item.titleFont = ui::Font::named("Helvetica", ui::Screen::bounds().width() / kTitleFontDivisor);
        item.titleColor = ui::Color::rgb255(100, 100, 100);
        item.selectedTitleColor = ui::Color::rgb255(27, 137, 228);
        item.titlePositionAdjustment = {0, -2};
        item.imageInsets = {-2, 0, 2, 0};
    };
    style(screen->tabBarItem());
    auto stack = KuvNavigationController::create(std::move(screen));
    // The bar shows the items of its direct children, the stacks.
    style(stack->tabBarItem());
    // The list is copied, extended and set back, so each call appends one tab after those added
    // before it.
    auto children = viewControllers();
    children.push_back(stack);
    setViewControllers(std::move(children));
    stack->setNavigationBarHidden(false, false);
}

// Returns -1, 0 or 1 as a is older than, equal to or newer than b, piece by piece. A missing piece
// counts as 0, so "1.2" equals "1.2.0", and "1.10" is newer than "1.9" because 10 > 9.
int MainTabBarController::compareVersion(const std::string& a, const std::string& b) {
    // Each dot-separated piece counts by its leading digits; anything after them in the piece is ignored.
    auto next = [](const std::string& s, size_t& pos) -> unsigned long long {
        unsigned long long n = 0;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
            // Digits past this bound are consumed but not added, so a very long piece cannot
            // overflow; two pieces that agree up to the bound compare equal.
            if (n < 1000000000000ULL)
                n = n * 10 + static_cast<unsigned>(s[pos] - '0');
            ++pos;
        }
        // Skips the rest of the piece and the dot after it, so "3rc1" counts as 3.
        while (pos < s.size() && s[pos] != '.')
            ++pos;
        if (pos < s.size())
            ++pos;
        return n;
    };
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        auto x = next(a, i);
        auto y = next(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void MainTabBarController::post_upgrade() {
    auto self = std::dynamic_pointer_cast<MainTabBarController>(sharedController());
    OrvRequestService::requestWithCommand("post_upgrade", nullptr,
                                          rt::weakCallback(self,
                                                           [](auto shell, const rt::Json& reply) {
                                                               // An offer asks the person to act: only a
                                                               // readable 0 makes one.
                                                               if (ModelMapper::replyCode(reply) != 0)
                                                                   return;
                                                               auto data = reply.find("data");
                                                               if (data == reply.end() || !data->is_object())
                                                                   return;
                                                               if (auto info = ModelMapper::make<AppInfoModel>(*data))
                                                                   shell->showUpgrade(*info);
                                                           }),
                                          [](const OrvRequestError&) {});
}

void MainTabBarController::showUpgrade(const AppInfoModel& info) {
    // An unknown current version is "", which compares as 0, so any target above 0 leads to an
    // upgrade offer.
    const std::string current = device::Device::bundle().shortVersion.value_or("");
    if (compareVersion(info.target_version, current) <= 0)
        return;
    auto alert = droppingAlert(kUpgradeTitle, info.notice);
    // Cancel is added only when the upgrade is not forced and the current version is at least the
    // minimum; otherwise Download is the only button.
    if (!info.force_grade && compareVersion(current, info.min_version) >= 0)
        alert->addButton(kUpgradeCancel, ui::AlertButtonType::Default);
    const bool forced = info.force_grade;
    const std::string url = info.download_url;
    // The flag and the address are copied into the action, so it does not depend on info after
    // showUpgrade returns.
    alert->addButton(kUpgradeDownload, ui::AlertButtonType::Destructive, [forced, url](ui::AlertView& shown) {
        // Only a web address is handed to the system; anything else opens nothing.
        if (svc::isWebURL(url))
            svc::Application::shared().openURL(url);
        else
            OMBRA_LOG("the download address is not a web address");
        // A forced upgrade leaves the alert shown after Download.
        if (!forced)
            shown.dismiss(false);
    });
    alert->show();
}

// Banners go to the root screen of the first tab's stack, whichever tab is selected. Nothing
// happens when there are no tabs or that root is not a BaseViewController.
void MainTabBarController::pushNotificationChannel(std::shared_ptr<BannerModel> banner, bool) {
    if (!banner)
        return;
    auto& tabs = viewControllers();
    if (tabs.empty())
        return;
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(tabs.front());
    auto root = stack && !stack->viewControllers().empty() ? stack->viewControllers().front() : nullptr;
    if (auto screen = std::dynamic_pointer_cast<BaseViewController>(root))
        screen->showBannerView(std::move(banner), nullptr);
}

void MainTabBarController::pushNotificationChannel(std::shared_ptr<NotificationModel> model, bool open) {
    if (!model)
        return;
    // Type 1 plays the channel. Type 2 opens the link in a web screen titled with the name. Type 3
    // opens the reservation detail with type 2. Type 4 shows a reminder. Other values are ignored.
    switch (model->pushType) {
    case 1:
        pushPlayView(model->channel_id);
        break;
    case 2: {
        auto banner = std::make_shared<BannerModel>();
        banner->slide_link = model->link_url;
        banner->slide_title = model->name;
        pushOnSelectedStack(WebViewController::initWithBannerModel(std::move(banner)));
        break;
    }
    case 3:
        // Without a reserve detail maker this type does nothing.
        if (screens_.reserveDetail)
            pushOnSelectedStack(screens_.reserveDetail(model->channel_id, model->programe_id, 2));
        break;
    case 4:
        showReminder(model->channel_id, model->name, open);
        break;
    default:
        break;
    }
}

void MainTabBarController::showReminder(int64_t channelId, const std::string& name, bool open) {
    const std::string message = "您预约的 " + name + " 即将播放，快点游过来哦~";
    auto window = isViewLoaded() ? view()->window() : nullptr;
    // The bar counts as covered when it has no window or is not the window's first subview. In
    // that case only an OK alert is shown, even when open is set.
    const bool covered = !window || window->subviews().empty() || window->subviews().front() != view();
    if (covered) {
        auto alert = droppingAlert(kReminderTitle, message);
        alert->addButton(kReminderOk, ui::AlertButtonType::Destructive);
        alert->show();
        return;
    }
    // With open set, no question is asked and the channel plays at once.
    if (open) {
        pushPlayView(channelId);
        return;
    }
    auto alert = droppingAlert(kReminderTitle, message);
    alert->addButton(kReminderCancel, ui::AlertButtonType::Default);
    auto weak =
        std::weak_ptr<MainTabBarController>(std::dynamic_pointer_cast<MainTabBarController>(sharedController()));
    // The action holds the controller weakly, so the alert does not keep it alive; the alert is
    // dismissed even when the controller is already gone.
    alert->addButton(kReminderGo, ui::AlertButtonType::Destructive, [weak, channelId](ui::AlertView& shown) {
        if (auto shell = weak.lock())
            shell->pushPlayView(channelId);
        shown.dismiss(false);
    });
    alert->show();
}

void MainTabBarController::pushPlayView(int64_t channelId) {
    // The play screen is presented over the tabs rather than pushed, with a programme id of 0.
    presentViewController(PlayViewController::create(channelId, 0), false);
}

void MainTabBarController::pushOnSelectedStack(std::shared_ptr<ui::ViewController> screen) {
    if (!screen)
        return;
    // Nothing is pushed when the selected tab is not a navigation controller.
    if (auto stack = std::dynamic_pointer_cast<ui::NavigationController>(selectedViewController()))
        stack->pushViewController(std::move(screen), true);
}

void MainTabBarController::didUpdateUserLocation(const svc::Location& location) {
    // Fixes that arrive after the service was stopped are ignored.
    if (!locService_ || !locService_->isRunning())
        return;
    UserData::setLongitude(static_cast<float>(location.coordinate.longitude));
    UserData::setLatitude(static_cast<float>(location.coordinate.latitude));
    // One report per launch: no further fix may arrive.
    locService_->stop();
    locService_->setDelegate({});
    // The values sent are read back from UserData as floats, not taken directly from location.
    const float x = UserData::longitude();
    const float y = UserData::latitude();
    OrvRequestService::requestWithCommand(
        "post_user_gps", {{"user_gps_x", x}, {"user_gps_y", y}}, [](const rt::Json&) {}, [](const OrvRequestError&) {},
        /*awaited=*/false);
}
