/*
 * Runs the play screen of one channel. viewDidLoad builds the back button, a centred activity
 * image and a status view at the back. viewWillAppear either asks the cellular question or calls
 * getChannelDetail, whose reply goes to showDetail or detailFailed. showDetail builds the player
 * view from the reply's routes, then addPlayHistory writes the history row and sends the start
 * report, and viewWillDisappear sends the end report. The player view calls back through the
 * delegate methods, which set the playing and lock flags that the end report and
 * supportedInterfaceOrientations read.
 */
#include "player/PlayViewController.h"

#include "core/db/DBHelper.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/AppState.h"
#include "core/util/UserData.h"
#include "core/util/Utils.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/Log.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "player/OrvActivityImage.h"
#include "player/OrvPlayerConfig.h"
#include "player/OrvPlayerView.h"

#include <algorithm>

std::shared_ptr<PlayViewController> PlayViewController::create(int64_t channelId, int64_t pgId) {
    return std::make_shared<PlayViewController>(channelId, pgId);
}

PlayViewController::PlayViewController(int64_t channelId, int64_t pgId) : channel_id_(channelId), pg_id_(pgId) {}

// Cancels a detail request that is still in flight. The error callback in getChannelDetail ignores
// a cancelled error, so detailFailed is not reached from here.
PlayViewController::~PlayViewController() {
    if (request_)
        request_->cancel();
    if (activityIndicator_)
        activityIndicator_->removeFromSuperview();
}

// Recovers the typed shared pointer from the base class's shared controller, so the screen must be
// owned by a shared_ptr, as create makes it.
std::shared_ptr<PlayViewController> PlayViewController::self() {
    return std::static_pointer_cast<PlayViewController>(sharedController());
}

void PlayViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(ui::Color::black());

    backButton_ = ui::Button::create(ui::ButtonType::Custom);
    backButton_->setImage(ui::Image::named("return_icon"), ui::StateNormal);
    backButton_->setContentEdgeInsets({15, -40, 0, 0});
    backButton_->setFrame({0, 0, 80, 50});
    backButton_->addTarget(
        weak_from_this(), [this](ui::Control&) { backVC(); }, ui::TouchUpInside);
    root->addSubview(backButton_);

    activityIndicator_ = std::make_shared<OrvActivityImage>();
    // Centred in the root: for a 375×667 root the origin is ((375−125)/2, (667−63)/2) = (125,
    // 302). The four flexible margins keep it centred when the root is resized or rotated.
    activityIndicator_->setFrame({(root->width() - 125) / 2, (root->height() - 63) / 2, 125, 63});
    activityIndicator_->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                                            ui::FlexibleBottomMargin);
    root->addSubview(activityIndicator_);

    dataStatusView_ = PelDataStatusView::create(root->bounds());
    dataStatusView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Retry puts the status view back to state 0 and fetches again. It goes through
    // rt::weakCallback on self() rather than capturing this.
    dataStatusView_->setRetryBlcok(rt::weakCallback(self(), [](auto screen) {
        screen->dataStatusView_->setState(0);
        screen->getChannelDetail();
    }));
    // Index 0 puts the status view behind the back button and the activity image.
    root->insertSubview(dataStatusView_, 0);
}

void PlayViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Fetches only while no details are held and no question is on screen. A later appearance
    // after a reply therefore does not fetch again, and an appearance while the alert is up does
    // not stack a second alert.
    if (!channelModel_ && !askingAboutCellular_) {
        int64_t net = Utils::netType();
        // Network types 1 to 3 lead to the question unless the user has already agreed during this
        // process, which the play button records through setShowNetworkWarning(true).
        if (net >= 1 && net <= 3 && !AppState::shared().showNetworkWarning())
            askAboutCellular();
        else
            getChannelDetail();
    }
    ui::StatusBar::setStyle(ui::StatusBarStyle::LightContent);
}

void PlayViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // Shows the status bar again if it was hidden while playing.
    if (ui::StatusBar::isHidden())
        ui::StatusBar::setHidden(false, ui::StatusBarAnimation::Fade);
    // Sends the end report. playCount returns at once when nothing was played.
    playCount(false);
}

void PlayViewController::askAboutCellular() {
    auto alert = ui::AlertView::create(kConfirmTitle, kConfirmMessage);
    alert->transitionStyle = ui::AlertTransitionStyle::DropDown;
    alert->backgroundStyle = ui::AlertBackgroundStyle::Solid;
    // Both buttons lock a weak pointer, so a screen that is already gone ignores the answer. Each
    // button clears the asking flag before it acts.
    std::weak_ptr<PlayViewController> weak = self();
    alert->addButton(kConfirmStop, ui::AlertButtonType::Default, [weak](ui::AlertView& shown) {
        shown.dismiss(false);
        if (auto screen = weak.lock()) {
            screen->askingAboutCellular_ = false;
            screen->backVC();
        }
    });
    alert->addButton(kConfirmPlay, ui::AlertButtonType::Destructive, [weak](ui::AlertView& shown) {
        shown.dismiss(false);
        // The answer holds for the rest of the process, for every later play.
        AppState::shared().setShowNetworkWarning(true);
        if (auto screen = weak.lock()) {
            screen->askingAboutCellular_ = false;
            screen->getChannelDetail();
        }
    });
    // The flag takes the result of show(). If the alert is not shown, it stays false and the next
    // viewWillAppear asks again.
    askingAboutCellular_ = alert->show();
}

void PlayViewController::getChannelDetail() {
    // Cancels the previous request so that only the latest reply reaches showDetail, for example
    // when retry is tapped twice.
    activityIndicator_->startAnimating();
    if (request_)
        request_->cancel();
    auto screen = self();
    request_ = OrvRequestService::requestWithCommand(
        "channel_detail", rt::Json{{"channel_id", channel_id_}},
        rt::weakCallback(screen, [](auto s, const rt::Json& reply) { s->showDetail(reply); }),
        rt::weakCallback(screen, [](auto s, const OrvRequestError& error) {
            // A cancellation from here, backVC or the destructor is not shown as a failure.
            if (!error.cancelled())
                s->detailFailed();
        }));
}

bool PlayViewController::hasChannelToPlay() const {
    // All three must hold: a model, a channel in it, and at least one route.
    return channelModel_ && channelModel_->channel && !channelModel_->route.empty();
}

void PlayViewController::showDetail(const rt::Json& reply) {
    activityIndicator_->stopAnimating();
    // The reply's code is not looked at: what counts is whether it holds something to play.
    const rt::Json* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
    channelModel_ = data ? ChannelDetailModel::fromDictionary(*data) : nullptr;
    // channelModel_ is never left null after a reply, so viewWillAppear does not fetch again even
    // when there is nothing to play.
    if (!channelModel_)
        channelModel_ = std::make_shared<ChannelDetailModel>();
    if (!hasChannelToPlay()) {
        // Returns before any player view, history row or report is made, so playCount will also
        // skip the end report.
        dataStatusView_->setState(2);
        return;
    }
    const ChannelModel& channel = *channelModel_->channel;
    playerView_ = OrvPlayerView::create();
    // The delegate is held weakly, so the player view does not keep this screen alive.
    playerView_->delegate = std::weak_ptr<OrvPlayerViewDelegate>(self());
    auto config = std::make_shared<OrvPlayerConfig>();
    config->channelName = channel.channel_name;
    config->channel_id = channel.channel_id;
    config->share_url = channelModel_->share_url;
    config->share_title = channelModel_->share_title;
    config->share_content = channelModel_->share_content;
    config->pg_id = pg_id_;
    playerView_->setPlayerUrls(channelModel_->route, config);

    auto root = view();
    playerView_->setFrame(root->bounds());
    playerView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Index 0 places the player under every view added in viewDidLoad, including the status view.
    root->insertSubview(playerView_, 0);
    addPlayHistory();
}

void PlayViewController::detailFailed() {
    activityIndicator_->stopAnimating();
    dataStatusView_->setState(1);
}

void PlayViewController::addPlayHistory() {
    if (!hasChannelToPlay())
        return;
    const ChannelModel& channel = *channelModel_->channel;
    // The history row is keyed by the channel id turned into text.
    DBHelper::sharedDBManage().recordInsert(DBHelper::textOfChannelId(channel.channel_id), channel.channel_name,
                                            channel.channel_picurl, channel.channel_tagimg);
    // The start report follows the history row, and only for a channel that has routes.
    playCount(true);
}

void PlayViewController::playCount(bool start) {
    // Only a viewing that began is reported: a reply without routes never started one.
    if (!hasChannelToPlay())
        return;
    ui::Rect screen = ui::Screen::bounds();
    rt::Json params = {
        {"user_play_time", int64_t(Utils::currentTime())},
        {"user_play_heigth", int64_t(screen.height())},
        {"user_play_width", int64_t(screen.width())},
        {"channel_id", channelModel_->channel->channel_id},
        {"user_gps_x", double(UserData::longitude())},
        {"user_gps_y", double(UserData::latitude())},
        {"epg_id", 0},
        {"pg_id", pg_id_},
    };
    if (start) {
        // Marks the start for the end report. Because of the guard above, the start is always
        // recorded before any end report.
        watchStartedAt_ = Utils::currentTime();
    } else {
        // Whole seconds watched since the start was reported.
        params["user_time_length"] = int64_t(std::max(0.0, Utils::currentTime() - watchStartedAt_));
        // Reports a failure when the player view never reported playing.
        params["user_play_fail"] = !playingState_;
    }
    // Fire and forget: this request is not stored in request_, so neither backVC nor the
    // destructor cancels it, and both outcomes are dropped.
    OrvRequestService::requestWithCommand(
        start ? "post_user_watching" : "post_user_record", params, [](const rt::Json&) {},
        [](const OrvRequestError&) {});
}

void PlayViewController::backVC() {
    // Stops the player, cancels the detail request and restores the Default status-bar style that
    // viewWillAppear replaced, then dismisses with animation.
    if (playerView_)
        playerView_->stopPlay();
    if (request_)
        request_->cancel();
    ui::StatusBar::setStyle(ui::StatusBarStyle::Default);
    dismissViewController(true);
}

void PlayViewController::playingState(bool playing) {
    // Only ever sets the flag to true. A later false does not clear it, so the end report says
    // whether playback started at all.
    if (playing)
        playingState_ = true;
}

void PlayViewController::lockScreenRotation(bool locked) {
    islock_ = locked;
}

unsigned PlayViewController::supportedInterfaceOrientations() const {
    // While the lock is on, landscape is the only orientation allowed.
    if (islock_)
        return ui::OrientationMaskLandscape;
    return ui::OrientationMaskPortrait | ui::OrientationMaskLandscape;
}
