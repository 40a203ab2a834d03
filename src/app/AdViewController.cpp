/*
 * Runs the app's first screen from load to the hand-over to the tab shell. viewDidLoad picks the
 * guide pages or the advertisement path, then sends the client report and the configuration
 * request on the global queue. On the advertisement path, the request's reply starts the picture
 * download, and a shown picture starts a repeating timer that drives the skip countdown; a delayed
 * fallback covers a picture that never comes. Every path ends in removeAdImage, which acts only
 * once, cancels pending work, swaps in the shell and leaves the opening of a banner or
 * notification to the shell.
 */
#include "app/AdViewController.h"

#include "app/AppDelegate.h"
#include "app/MainTabBarController.h"
#include "core/model/BannerModel.h"
#include "core/model/ModelMapper.h"
#include "core/model/NotificationModel.h"
#include "core/net/OrvRequestService.h"
#include "core/util/UserData.h"
#include "core/util/Utils.h"
#include "platform/device/Device.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewTransition.h"
#include "platform/ui/WebImageManager.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

#include <cmath>

namespace {

// The name under which the fallback call is registered, so that showAdvertisement and
// removeAdImage can cancel just that call.
constexpr const char* kFallbackAction = "jumpAdView";
// Registered against the shell rather than this screen, so the destructor's cancel(this) cannot
// drop it.
constexpr const char* kOpenAction = "openAfterHandOver";

// Sizes on a screen W points wide, as W over these (given for a 320-point screen in the comments).
constexpr double kEnterWidthDivisor = 2.1333;  // 150 points
constexpr double kEnterHeightDivisor = 7.1111; // 45 points
constexpr double kEnterBottomDivisor = 11.85;  // 27 points above the page's bottom
constexpr double kSkipWidthDivisor = 4;        // 80 points
constexpr double kSkipHeightDivisor = 10.667;  // 30 points
constexpr double kSkipFontDivisor = 24.615;    // 13 points

// An empty result makes viewDidLoad choose the guide pages on every launch, and removeAdImage then
// stores nothing.
std::optional<std::string> bundleBuild() {
    return device::Device::bundle().version;
}

} // namespace

std::shared_ptr<AdViewController> AdViewController::create(TabScreens screens) {
    return std::make_shared<AdViewController>(std::move(screens));
}

AdViewController::AdViewController(TabScreens screens) : screens_(std::move(screens)) {}

// Cancels every delayed call registered against this object whatever its name, plus the request
// and download still in flight, so none of them reaches a destroyed screen.
AdViewController::~AdViewController() {
    rt::DelayedCalls::cancel(this);
    if (download_)
        download_->cancel();
    if (request_)
        request_->cancel();
}

// Sizes are compared after rounding, so a scaled size such as 749.9999 still matches 750. For
// example, a 375 by 667 point screen at scale 2 gives 750 by 1334, which picks the third entry.
std::string AdViewController::launchImageName(double pixelWidth, double pixelHeight) {
    struct Entry {
        double w, h;
        const char* name;
    };
    static constexpr Entry kImages[] = {{640, 960, "LaunchImage-700"},
                                        {640, 1136, "LaunchImage-700-568h"},
                                        {750, 1334, "LaunchImage-800-667h"},
                                        {1242, 2208, "LaunchImage-800-Portrait-736h"}};
    for (const auto& e : kImages)
        if (std::lround(pixelWidth) == std::lround(e.w) && std::lround(pixelHeight) == std::lround(e.h))
            return e.name;
    // No match gives an empty name, and buildAdvertisementMode then adds no launch image view.
    return {};
}

// The advertisement path needs both the stored build and the bundle's build, and they must be
// equal; any other case shows the guide.
void AdViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto seen = store::UserDefaults::standard().string(kGuideVersionKey);
    auto build = bundleBuild();
    if (seen && build && *seen == *build)
        buildAdvertisementMode();
    else
        buildGuideMode();
    postUserRecordData();
    getConfiguration();
}

void AdViewController::buildAdvertisementMode() {
    auto v = view();
    const ui::Rect screen = ui::Screen::bounds();

    // The launch image lies under everything, where the grey background would show.
    auto name = launchImageName(screen.width() * ui::Screen::scale(), screen.height() * ui::Screen::scale());
    // A missing name or missing image leaves launchImageView_ null, and only the grey background
    // sits under the advertisement.
    if (auto image = name.empty() ? nullptr : ui::Image::named(name)) {
        launchImageView_ = std::make_shared<ui::ImageView>(v->bounds());
        launchImageView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        launchImageView_->setImage(image);
        // Index 0 puts the launch image behind the advertisement view added next.
        v->insertSubview(launchImageView_, 0);
    }

    // Whether adImageView_ is set is how removeAdImage tells the advertisement path from the guide
    // path.
    adImageView_ = std::make_shared<ui::ImageView>(screen);
    adImageView_->setUserInteractionEnabled(true);
    v->addSubview(adImageView_);

    getADImgData();

    // If no picture shows within kFallbackSeconds, jumpAdView hands over; showAdvertisement
    // cancels this call once a picture arrives.
    rt::DelayedCalls::perform(weak_from_this(), kFallbackAction, kFallbackSeconds,
                              rt::weakCallback(std::static_pointer_cast<AdViewController>(sharedController()),
                                               [](auto self) { self->jumpAdView(); }));
}

void AdViewController::buildGuideMode() {
    auto v = view();
    const ui::Rect bounds = v->bounds();
    const double w = bounds.width();
    const double h = bounds.height();

    guideView_ = std::make_shared<ui::ScrollView>(bounds);
    guideView_->setBackgroundColor(ui::Color::black());
    guideView_->setPagingEnabled(true);
    guideView_->setShowsHorizontalScrollIndicator(false);
    // Twice the view's width with paging on gives exactly two full-screen pages.
    guideView_->setContentSize({w * 2, h});
    v->addSubview(guideView_);

    std::shared_ptr<ui::ImageView> secondPage;
    // Page n is placed at x = w·(n−1); after the loop, secondPage holds page 2.
    for (int page = 1; page <= 2; ++page) {
        auto imageView = std::make_shared<ui::ImageView>(ui::Rect(w * (page - 1), 0, w, h));
        imageView->setImage(ui::Image::named(fmt::format("introduction{}.jpg", page)));
        guideView_->addSubview(imageView);
        secondPage = imageView;
    }
    // Needed so that touches reach the button added to this image view.
    secondPage->setUserInteractionEnabled(true);

    // An invisible button over the picture's own "enter" mark.
    const double bw = w / kEnterWidthDivisor;
    const double bh = w / kEnterHeightDivisor;
    enterButton_ = ui::Button::create();
    // On a 320 by 568 screen: bw ≈ 150 and bh = 45, so x = (320−150)/2 = 85 and y = 568 − 27 − 45
    // = 496.
    enterButton_->setFrame({(w - bw) / 2, h - w / kEnterBottomDivisor - bh, bw, bh});
    enterButton_->addTarget(weak_from_this(),
                            rt::weakCallback(std::static_pointer_cast<AdViewController>(sharedController()),
                                             [](auto self, ui::Control&) { self->removeAdImage(false); }),
                            ui::TouchUpInside);
    secondPage->addSubview(enterButton_);
}

void AdViewController::pushNotificationChannel(std::shared_ptr<NotificationModel> model) {
    // finishHandOver uses it only when no tapped banner is being opened.
    notificationdata_ = std::move(model);
}

void AdViewController::postUserRecordData() {
    const ui::Rect screen = ui::Screen::bounds();
    // The values are read on the main thread, and only the finished object moves to the global
    // queue.
    rt::Json params = {
        {"user_os", device::Device::systemName()},
        {"user_os_version", device::Device::systemVersion()},
        {"user_model", Utils::getCurrentDeviceModel()},
        {"user_client_height", static_cast<int64_t>(screen.height())},
        {"user_client_width", static_cast<int64_t>(screen.width())},
        {"user_client_memory", static_cast<int64_t>(device::Device::physicalMemory())},
        // The processor's subtype has no counterpart on this system.
        {"user_client_cpu", 0},
        {"user_client_operator", device::Device::carrierName().value_or("无运营商")},
        {"user_channel", Utils::appIdentifier() == Utils::kInHouseIdentifier ? "company" : "AppStore"},
        {"user_network", Utils::netType()},
    };
    // The report outlives the launch screen: the user id it brings back is wanted whatever shows by then.
    rt::postToGlobal([params = std::move(params)] {
        OrvRequestService::requestWithCommand(
            "post_user_client", params,
            [](const rt::Json& reply) {
                // A reply of any other shape, or a failure, leaves the stored user id as it was.
                if (!reply.is_object())
                    return;
                auto data = reply.find("data");
                if (data == reply.end() || !data->is_object())
                    return;
                auto id = data->find("user_id");
                if (id != data->end() && !id->is_null())
                    UserData::setUser_id(*id);
            },
            [](const OrvRequestError&) {}, /*awaited=*/false);
    });
}

// The reply's data object is written to the local file cache under kConfigurationFile; errors
// other than cancellation are only logged.
void AdViewController::getConfiguration() {
    rt::postToGlobal([] {
        OrvRequestService::requestWithCommand(
            "get_text", nullptr,
            [](const rt::Json& reply) {
                if (!reply.is_object())
                    return;
                auto data = reply.find("data");
                if (data == reply.end() || !data->is_object())
                    return;
                // The configuration itself stays out of the console.
                bool stored = Utils::setLocalFileCache(*data, kConfigurationFile);
                OMBRA_LOG("remote configuration with {} entries {}", data->size(), stored ? "kept" : "not kept");
            },
            [](const OrvRequestError& error) {
                if (!error.cancelled())
                    OMBRA_LOG("remote configuration failed: {}", error.text);
            },
            /*awaited=*/false);
    });
}

void AdViewController::getADImgData() {
    auto self = std::static_pointer_cast<AdViewController>(sharedController());
    // Kept in request_ so that removeAdImage and the destructor can cancel it.
    request_ = OrvRequestService::requestWithCommand(
        "entry_adv", nullptr,
        rt::weakCallback(self,
                         [](auto screen, const rt::Json& reply) {
                             // The fallback or a tap may already have handed over, so a late reply
                             // does nothing.
                             if (screen->handedOver_)
                                 return;
                             const rt::Json* data = nullptr;
                             if (reply.is_object())
                                 if (auto it = reply.find("data"); it != reply.end() && it->is_object())
                                     data = &*it;
                             std::string picture;
                             if (data)
                                 if (auto it = data->find("slide_picture"); it != data->end() && !it->is_null())
                                     ModelMapper::convert(*it, picture);
                             // A reply without a data object, or with a null or empty
                             // slide_picture, hands over at once with no advertisement.
                             if (picture.empty()) {
                                 screen->removeAdImage(false);
                                 return;
                             }
                             // Mapped before the download starts, so the tap rule and the show
                             // time are set by the time the picture appears.
                             screen->advmodel_ = ModelMapper::makeShared<BannerModel>(*data);
                             std::weak_ptr<AdViewController> weak = screen;
                             screen->download_ = ui::WebImageManager::shared().downloadImage(
                                 picture, [weak](std::shared_ptr<ui::Image> image, const std::string&,
                                                 ui::ImageCacheType, const std::string&) {
                                     // Holds only a weak_ptr, so a screen already destroyed or
                                     // handed over drops the picture.
                                     auto s = weak.lock();
                                     if (!s || s->handedOver_)
                                         return;
                                     // A null image, meaning the download failed, hands over
                                     // rather than waiting for the fallback.
                                     if (image)
                                         s->showAdvertisement(std::move(image));
                                     else
                                         s->removeAdImage(false);
                                 });
                         }),
        rt::weakCallback(self, [](auto screen, const OrvRequestError& e) {
            // Cancellation comes from removeAdImage or the destructor, which have already handled
            // the hand-over, so it is ignored.
            if (!e.cancelled())
                screen->removeAdImage(false);
        }));
}

void AdViewController::showAdvertisement(std::shared_ptr<ui::Image> picture) {
    // From here on, the countdown decides when the screen leaves.
    rt::DelayedCalls::cancel(this, kFallbackAction);
    adImageView_->setImage(std::move(picture));
    // Slide type 4 gets the picture without a tap that opens it.
    if (advmodel_ && advmodel_->slide_type != 4) {
        auto tap = ui::TapGestureRecognizer::create(1);
        tap->addTarget(rt::weakCallback(this, [](auto self, ui::GestureRecognizer&) { self->showAdDetail(); }));
        adImageView_->addGestureRecognizer(tap);
    }
    timer_ = rt::Timer::create(kTickSeconds, true,
                               rt::weakCallback(std::static_pointer_cast<AdViewController>(sharedController()),
                                                [](auto self) { self->hiddenAdImage(); }));
    // fire() runs the first tick at once, so the skip button appears with the full count straight
    // away.
    timer_->fire();
}

void AdViewController::showAdDetail() {
    removeAdImage(true);
}

void AdViewController::jumpAdView() {
    removeAdImage(false);
}

// With slide_showtime 3, the titles run 3, 2, 1, 0 on the immediate tick and then at 1, 2 and 3
// seconds, and the tick showing 0 hands over.
void AdViewController::hiddenAdImage() {
    if (handedOver_ || !adImageView_)
        return;
    const int64_t showtime = advmodel_ ? advmodel_->slide_showtime : 0;
    if (!timeBtn_) {
        const double w = ui::Screen::bounds().width();
        const double bw = w / kSkipWidthDivisor;
        const double bh = w / kSkipHeightDivisor;
        timeBtn_ = ui::Button::create();
        // Placed 10 points from the right edge and 30 from the top; the height is half of it used
        // as the corner radius below, which gives a pill shape.
        timeBtn_->setFrame({adImageView_->bounds().width() - 10 - bw, 30, bw, bh});
        timeBtn_->setBackgroundColor(ui::Color::lightGray().withAlpha(0.8));
        timeBtn_->setTitleColor(ui::Color::white());
        timeBtn_->titleLabel()->setFont(ui::Font::named("Helvetica", w / kSkipFontDivisor));
        timeBtn_->setCornerRadius(bh / 2);
        timeBtn_->setClipsToBounds(true);
        timeBtn_->addTarget(weak_from_this(),
                            rt::weakCallback(std::static_pointer_cast<AdViewController>(sharedController()),
                                             [](auto self, ui::Control&) { self->jumpAdView(); }),
                            ui::TouchUpInside);
        adImageView_->addSubview(timeBtn_);
    }
    timeBtn_->setTitle(fmt::format("跳过广告{}", showtime - sendCount_));
    // Reaching or passing the time hands over, so a time of 0 or below cannot keep the advertisement up.
    if (sendCount_ >= showtime) {
        removeAdImage(false);
        return;
    }
    ++sendCount_;
}

void AdViewController::removeAdImage(bool open) {
    if (handedOver_)
        return;
    // Set before any work, so that callbacks or timer ticks fired during the hand-over return at
    // its top.
    handedOver_ = true;

    if (adImageView_) {
        rt::DelayedCalls::cancel(this, kFallbackAction);
        if (download_)
            download_->cancel();
        if (request_)
            request_->cancel();
        if (timer_) {
            timer_->invalidate();
            timer_.reset();
        }
    } else if (auto build = bundleBuild()) {
        store::UserDefaults::standard().setString(kGuideVersionKey, *build);
    }

    auto shell = MainTabBarController::create(screens_);
    auto window = AppDelegate::instance().window();
    // The window is captured now and the root is swapped only when the cross-dissolve ends.
    ui::ViewTransition::transition(view(), kHandOverSeconds, ui::TransitionStyle::CrossDissolve, [window, shell] {
        if (window)
            window->setRootViewController(shell);
    });
    // What to open is settled now; it is opened by the shell once the transition has ended. The call belongs to
    // the shell, so this screen can go as soon as it is off the window.
    auto banner = open ? advmodel_ : nullptr;
    auto kept = notificationdata_;
    std::weak_ptr<MainTabBarController> weakShell = shell;
    // Timed to match the transition, so the open happens on the shell once it is the root; if the
    // shell is already gone, nothing opens.
    rt::DelayedCalls::perform(shell, kOpenAction, kHandOverSeconds, [weakShell, banner, kept] {
        if (auto s = weakShell.lock())
            finishHandOver(*s, banner, kept);
    });
}

void AdViewController::finishHandOver(MainTabBarController& shell, const std::shared_ptr<BannerModel>& banner,
                                      const std::shared_ptr<NotificationModel>& kept) {
    // The banner takes precedence, and the kept notification is opened only without one; both are
    // passed with true.
    if (banner)
        shell.pushNotificationChannel(banner, true);
    else if (kept)
        shell.pushNotificationChannel(kept, true);
}
