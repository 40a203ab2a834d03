/*
 * Player screen. setPlayerUrls() stores the routes and the shared config, builds the overlay
 * layers, registers for app, audio, orientation and network notifications, and starts the first
 * route through configHokPlayer(). One route plays at a time. A failure, a start timeout or a
 * stall goes through playErrorAndTimeOut() or reloadPlay(); these tear down with resetPlayer() and
 * then either move to the next route through the line layer or show the failed state. The flags
 * state_, isMaskShowing_, stopped_ and askingAboutCellular_ are shared by all handlers. Every
 * delayed call is keyed on this view, so it can be cancelled by name or all at once.
 */
#include "player/OrvPlayerView.h"

#include "TVPlayerSDK/TVPlayerSDKManage.h"
#include "core/net/OrvRequestService.h"
#include "core/util/AppState.h"
#include "core/util/Utils.h"
#include "platform/media/AudioSession.h"
#include "platform/media/BrightnessIndicator.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/Reachability.h"
#include "platform/media/ScreenBrightness.h"
#include "platform/media/VolumeSlider.h"
#include "platform/media/VolumeView.h"
#include "platform/net/HttpRequest.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/Log.h"
#include "platform/rt/NotificationCenter.h"
#include "platform/rt/WeakCallback.h"
#include "platform/svc/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/VideoLayer.h"
#include "player/OrvActivityImage.h"
#include "player/OrvPlayerBillLayer.h"
#include "player/OrvPlayerBottomLayer.h"
#include "player/OrvPlayerLineLayer.h"
#include "player/OrvPlayerLockLayer.h"
#include "player/OrvPlayerNavLayer.h"
#include "player/OrvPlayerShareLayer.h"

#include <cmath>

namespace {

// These are the action names for DelayedCalls. Each is cancelled by name before it is re-armed or
// once its condition is met, while cancel(this) drops all of them at once.
constexpr const char* kHideControlView = "hideControlView";
constexpr const char* kStartTimeOut = "playErrorAndTimeOut";
constexpr const char* kStallReopen = "reloadPlay";
// Any well-known host: the monitor only looks at the device's own network.
constexpr const char* kReachabilityHost = "www.example.com";
// The channel_route_type value whose URL is played through the SDK's local playlist server instead
// of directly.
constexpr int64_t kLocalServerRoute = 5;

// The local server puts a fresh key after "&key=" for every playlist it fetches, so the URL we play ends there.
// Cutting at the query member (not at any "key=") keeps stream ids that contain "key=" whole.
std::string cutAtKey(const std::string& url) {
    static constexpr std::string_view kKey = "&key=";
    auto at = url.rfind(kKey);
    // Example: a?s=1&key=abc becomes a?s=1&key=. A URL without &key= is returned unchanged.
    return at == std::string::npos ? url : url.substr(0, at + kKey.size());
}

// The route's zoom setting: 1 fills and crops, 2 fits inside, and any other value stretches to the
// bounds.
media::VideoGravity gravityForZoom(int64_t zoom) {
    switch (zoom) {
    case 1:
        return media::VideoGravity::ResizeAspectFill;
    case 2:
        return media::VideoGravity::ResizeAspect;
    default:
        return media::VideoGravity::Resize;
    }
}

// Mirrors the player's gravity onto the drawing layer; anything other than fill or stretch becomes
// fit.
ui::VideoGravity drawingGravity(media::VideoGravity g) {
    switch (g) {
    case media::VideoGravity::ResizeAspectFill:
        return ui::VideoGravity::ResizeAspectFill;
    case media::VideoGravity::Resize:
        return ui::VideoGravity::Resize;
    default:
        return ui::VideoGravity::ResizeAspect;
    }
}

bool interfaceIsPortrait() {
    return ui::isPortrait(ui::InterfaceRotation::interfaceOrientation());
}

} // namespace

std::shared_ptr<OrvPlayerView> OrvPlayerView::create() {
    return std::make_shared<OrvPlayerView>();
}

OrvPlayerView::OrvPlayerView() {
    setBackgroundColor(ui::Color::black());
}

// Teardown stops the current route and its local server, the network monitor, every notification
// keyed on this view and every delayed call. It also shows the status bar again if the overlay had
// hidden it.
OrvPlayerView::~OrvPlayerView() {
    OMBRA_LOG("注销播放器===========================================");
    resetPlayer();
    if (reachiability_) {
        reachiability_->stopNotifier();
        reachiability_.reset();
    }
    rt::NotificationCenter::instance().removeObserver(static_cast<const void*>(this));
    rt::DelayedCalls::cancel(this);
    if (ui::StatusBar::isHidden())
        ui::StatusBar::setHidden(false, ui::StatusBarAnimation::Fade);
}

std::shared_ptr<OrvPlayerView> OrvPlayerView::self() {
    return std::static_pointer_cast<OrvPlayerView>(sharedView());
}

// This weak token is the owner handed to delayed calls and button targets.
std::weak_ptr<const void> OrvPlayerView::owner() {
    return std::weak_ptr<const void>(self());
}

// Schedules a member call under an action name. method points to a no-argument member such as
// hideControlView, which runs on this view when the delay ends.
void OrvPlayerView::performLater(const char* action, double delay, void (OrvPlayerView::*method)()) {
    rt::DelayedCalls::perform(owner(), action, delay,
                              rt::weakCallback(this, [method](auto view) { ((*view).*method)(); }));
}

// MARK: - Entry

void OrvPlayerView::setPlayerUrls(std::vector<RouteModel> urls, std::shared_ptr<OrvPlayerConfig> config) {
    playUrls_ = std::move(urls);
    // A null config is replaced by an empty one, so neither the layers nor the failure reports get
    // null.
    config_ = config ? std::move(config) : std::make_shared<OrvPlayerConfig>();
    // With no routes, videoInfo_ stays empty and configHokPlayer() goes straight to the failed
    // state.
    if (playUrls_.empty())
        videoInfo_.reset();
    else
        videoInfo_ = playUrls_.front();
    // The layers come first, so the first route's play-button state and any fail-over reach them.
    initializeThePlayer();
    addNotifications();
    configHokPlayer();
}

void OrvPlayerView::initializeThePlayer() {
    std::string error;
    if (!media::AudioSession::shared().setCategory(media::AudioCategory::Playback, &error))
        OMBRA_LOG("audio session category: {}", error);
    media::BrightnessIndicator::shared(); // starts watching before the first brightness pan

    playBkImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("loading_bgView.jpg"));
    playBkImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    playBkImageView_->setFrame(bounds());
    playBkImageView_->setHidden(true);
    // Index 0 puts the loading picture below every layer view. It is shown while a route loads and
    // hidden once playing starts.
    insertSubview(playBkImageView_, 0);

    // Each layer keeps this root weakly, and where create() looks for a delegate it takes this
    // view when the view implements that layer's delegate interface.
    auto root = sharedView();
    navLayer_ = OrvPlayerNavLayer::create(root, config_);
    navLayer_->attach();
    bottomLayer_ = OrvPlayerBottomLayer::create(root, config_);
    bottomLayer_->attach();
    shareLayer_ = OrvPlayerShareLayer::create(root, config_);
    shareLayer_->attach();
    lockLayer_ = OrvPlayerLockLayer::create(root);
    lockLayer_->attach();
    // islock_ records the lock, so orientationChanged() leaves the full-screen button and gravity
    // alone on a portrait turn while locked; the delegate is told to stop or allow rotation.
    lockLayer_->didBlock = rt::weakCallback(this, [](auto view, bool locked) {
        view->islock_ = locked;
        if (auto d = view->delegate.lock())
            d->lockScreenRotation(locked);
    });
    lineLayer_ = OrvPlayerLineLayer::create(root);
    lineLayer_->attach();
    // The line layer gets a copy with its own index, and didLineIndex() uses that index on
    // playUrls_, so both lists must stay in the same order.
    lineLayer_->setRouteData(playUrls_);
    billLayer_ = OrvPlayerBillLayer::create(root, config_);
    billLayer_->attach();
    setNeedsLayout();
}

void OrvPlayerView::addNotifications() {
    auto& center = rt::NotificationCenter::instance();
    // Every observer uses this pointer as its key, so the destructor's single removeObserver call
    // drops them all.
    const void* key = this;
    center.addObserver(
        key, svc::Application::kWillResignActiveNotification,
        rt::weakCallback(this, [](auto view, const rt::Notification&) { view->applicationWillResignActive(); }));
    center.addObserver(
        key, svc::Application::kDidBecomeActiveNotification,
        rt::weakCallback(this, [](auto view, const rt::Notification&) { view->applicationDidBecomeActive(); }));
    center.addObserver(key, media::AudioSession::kRouteChangeNotification,
                       rt::weakCallback(this, [](auto view, const rt::Notification& note) {
                           // The reason defaults to 0 when the notification carries none.
                           view->audioRouteChanged(note.userInfo.value(media::AudioSession::kRouteChangeReasonKey, 0));
                       }));
    // The interface follows the device after the device's own notification; both lead to the same check.
    for (const char* name : {ui::InterfaceRotation::kDeviceOrientationDidChangeNotification,
                             ui::InterfaceRotation::kInterfaceOrientationDidChangeNotification})
        center.addObserver(
            key, name, rt::weakCallback(this, [](auto view, const rt::Notification&) { view->orientationChanged(); }));

    reachiability_ = media::Reachability::create(kReachabilityHost);
    // The sender is compared with this view's own monitor before the view reacts.
    const void* monitor = reachiability_.get();
    center.addObserver(key, media::Reachability::kChangedNotification,
                       rt::weakCallback(this, [monitor](auto view, const rt::Notification& note) {
                           if (note.object == monitor)
                               view->reachabilityChanged();
                       }));
    // Started only after the observer is in place.
    reachiability_->startNotifier();
}

// MARK: - Playback

std::string OrvPlayerView::playingUrl() const {
    return playerItem_ ? playerItem_->url() : std::string();
}

void OrvPlayerView::configHokPlayer() {
    // Each start clears stopped_, so the handlers that stopPlay() silenced react again.
    stopped_ = false;
    if (!videoInfo_) {
        // Nothing to play: the failed state with its reload button.
        resetPlayer();
        setState(StateFailed);
        return;
    }
    if (playBkImageView_)
        playBkImageView_->setHidden(false);

    std::string url = videoInfo_->channel_route_url;
    if (videoInfo_->channel_route_type == kLocalServerRoute) {
        auto& sdk = TVPlayerSDKManage::sharedInstance();
        // Whatever else listens on the port is not ours to ask: without our own server the route fails over now.
        if (!sdk.startPlayWebServer()) {
            OMBRA_LOG("route {} skipped: the local playlist server could not listen ({})", videoInfo_->channel_route_id,
                      TVPlayerSDK::lastStartError());
            // A failed server start fails over like any other broken route, after the failure
            // report.
            playErrorAndTimeOut();
            return;
        }
        // The library puts the id in as it is: escaped here, an id holding '%', '#' or '&' still reaches the
        // stream service whole.
        url = cutAtKey(sdk.getLivePlayUrl(TVPlayerSDKManage::localHost(), net::HttpRequest::escapeQueryValue(url),
                                          kLocalVersion, kLocalRate));
        OMBRA_LOG("开启Tarn源本地服务");
    }

    // Only web addresses are played; anything else counts as a route without an item.
    std::shared_ptr<media::PlayerItem> item;
    if (svc::isWebURL(url))
        item = media::PlayerItem::create(url);
    // Item creation can also return null; both cases take the fail-over path.
    if (!item) {
        playErrorAndTimeOut();
        return;
    }
    // The item's handlers are attached before the player is created and started.
    setPlayerItem(item);
    player_ = media::Player::create(item);
    playerLayer_ = media::PlayerLayer::create(player_);

    videoLayer_ = std::make_shared<ui::VideoLayer>();
    videoLayer_->showPlayerLayer(playerLayer_);
    // true: in portrait the picture fits whatever the route's zoom says; in landscape the route's
    // zoom applies.
    applyVideoGravity(true);
    // Over the view's own background, under every overlay view.
    layer()->insertSublayer(videoLayer_, 0);
    videoLayer_->setFrame(bounds());

    // Set so that the autoFadeOutControlBar() call below arms the hide timer; that call returns at
    // once while the flag is false.
    isMaskShowing_ = true;
    autoFadeOutControlBar();
    // createGesture() returns early after its first call, so reloads do not stack recognisers.
    createGesture();
    configureVolume();
    setState(StateBuffering);
    play();
    // The start timeout is cancelled when the item reports ReadyToPlay. If it fires first, the
    // route counts as failed and the next one is tried.
    performLater(kStartTimeOut, kStartTimeout, &OrvPlayerView::playErrorAndTimeOut);
    setNeedsLayout();
    layoutIfNeeded();
}

// portraitFits true lets portrait replace the route's zoom with fit; orientationChanged() passes
// false in landscape.
void OrvPlayerView::applyVideoGravity(bool portraitFits) {
    if (!playerLayer_ || !videoInfo_)
        return;
    auto gravity = gravityForZoom(videoInfo_->channel_route_zoom);
    if (portraitFits && interfaceIsPortrait())
        gravity = media::VideoGravity::ResizeAspect;
    playerLayer_->setVideoGravity(gravity);
    if (videoLayer_)
        videoLayer_->setVideoGravity(drawingGravity(gravity));
}

void OrvPlayerView::setPlayerItem(std::shared_ptr<media::PlayerItem> item) {
    // For the same item nothing changes, so its handlers are not removed and added again.
    if (item == playerItem_)
        return;
    if (playerItem_) {
        // Dropping the old item cancels every delayed call of this view, including the start
        // timeout, the stall reopen and the hide timer, so none of them acts on the new item.
        rt::DelayedCalls::cancel(this);
        playerItem_->removeObservers();
        observing_ = false;
    }
    playerItem_ = std::move(item);
    if (playerItem_)
        observe(*playerItem_);
}

void OrvPlayerView::observe(media::PlayerItem& item) {
    observing_ = true;
    // The buffer handlers hold the view weakly and do nothing once it is gone.
    std::weak_ptr<OrvPlayerView> weak = self();
    item.onFailedToPlayToEnd = rt::weakCallback(this, [](auto view, media::PlayerItem&, const std::string& error) {
        OMBRA_LOG("failed to play to the end: {}", error);
        view->reloadPlay();
    });
    item.onStatusChange = rt::weakCallback(this, [](auto view, media::PlayerItem& changed) {
        switch (changed.status()) {
        // Ready to play ends buffering, the start timeout and any pending stall reopen, and tells
        // the delegate that playback has begun.
        case media::PlayerItemStatus::ReadyToPlay:
            view->setState(StatePlaying);
            rt::DelayedCalls::cancel(view.get(), kStartTimeOut);
            if (auto d = view->delegate.lock())
                d->playingState(true);
            rt::DelayedCalls::cancel(view.get(), kStallReopen);
            break;
        case media::PlayerItemStatus::Failed:
            OMBRA_LOG("item failed: {}", changed.error());
            // The fail-over replaces the item; cancel the reopen first, while this view still owns it.
            rt::DelayedCalls::cancel(view.get(), kStallReopen);
            view->playErrorAndTimeOut();
            break;
        default:
            // Every status other than Failed and ReadyToPlay only clears a pending stall reopen.
            rt::DelayedCalls::cancel(view.get(), kStallReopen);
            break;
        }
    });
    item.onPlaybackBufferEmptyChange = [weak](media::PlayerItem& changed) {
        auto view = weak.lock();
        if (!view || !changed.playbackBufferEmpty())
            return;
        view->setState(StateBuffering);
        rt::DelayedCalls::cancel(view.get(), kStallReopen);
        // Each empty-buffer event restarts the reopen delay. Example: an empty buffer at t=0 arms
        // a reopen; another at t=4 moves the reopen to 4 plus kStallReopenDelay.
        view->performLater(kStallReopen, kStallReopenDelay, &OrvPlayerView::reloadPlay);
    };
    item.onPlaybackLikelyToKeepUpChange = [weak](media::PlayerItem& changed) {
        auto view = weak.lock();
        // The stall reopen stays armed: a stall that recovers is still reopened 10 s after it began.
        if (view && changed.playbackLikelyToKeepUp() && view->state_ == StateBuffering)
            view->setState(StatePlaying);
    };
}

void OrvPlayerView::reloadPlay() {
    // Full teardown, then a fresh start of videoInfo_, which the caller may have just changed.
    resetPlayer();
    configHokPlayer();
}

void OrvPlayerView::stopLocalServerIfNeeded() {
    if (videoInfo_ && videoInfo_->channel_route_type == kLocalServerRoute) {
        // A server that could not listen was never started: there is nothing to say it stops.
        const bool serving = TVPlayerSDK::isServing();
        // Stop is called whether or not the server was serving; the check above only decides the
        // log line.
        TVPlayerSDKManage::sharedInstance().stopPlayWebServer();
        if (serving)
            OMBRA_LOG("停止Tarn源本地服务");
    }
}

void OrvPlayerView::resetPlayer() {
    // The server stops first, while videoInfo_ still names the route it was started for.
    stopLocalServerIfNeeded();
    // Detaching the item removes its handlers and cancels every delayed call before the player is
    // torn down.
    setPlayerItem(nullptr);
    pause();
    if (videoLayer_) {
        videoLayer_->removeFromSuperlayer();
        videoLayer_.reset();
    }
    if (player_)
        player_->replaceCurrentItem(nullptr);
    player_.reset();
    playerLayer_.reset();
}

void OrvPlayerView::didLineIndex(int64_t index) {
    // An index outside playUrls_ is ignored.
    if (index < 0 || index >= static_cast<int64_t>(playUrls_.size()))
        return;
    // Stopped before videoInfo_ changes; afterwards the check would see the new route's type and
    // could leave the old server running.
    stopLocalServerIfNeeded();
    videoInfo_ = playUrls_[static_cast<size_t>(index)];
    reloadPlay();
}

void OrvPlayerView::playErrorAndTimeOut() {
    if (videoInfo_) {
        // A failure report for the current route. The reply is only logged and decides nothing,
        // since the switch below happens at once.
        rt::Json params = {
            {"time", Utils::currentTime()},
            {"time_length", "15"},
            {"user_gps_x", "0.0"},
            {"user_gps_y", "0.0"},
            {"play_fail", "1"},
            {"channel_route_id", videoInfo_->channel_route_id},
            {"channel_id", videoInfo_->channel_id},
            {"epg_id", "0"},
            {"pg_id", config_ ? config_->pg_id : 0},
        };
        OrvRequestService::requestWithCommand(
            "post_route_log", params,
            [](const rt::Json& reply) {
                // A reply without a string msg logs an empty message.
                std::string msg = reply.is_object() && reply.contains("msg") && reply["msg"].is_string()
                                      ? reply["msg"].get<std::string>()
                                      : std::string();
                OMBRA_LOG("上报线路播放失败=============={}", msg);
            },
            [](const OrvRequestError&) { OMBRA_LOG("上报线路播放失败超时=============="); });
    }
    // A next route takes over. Only when none can does the view stay in the failed state with its
    // reload button.
    if (lineLayer_ && lineLayer_->autoSwitchingPlay())
        return;
    resetPlayer();
    setState(StateFailed);
}

void OrvPlayerView::play() {
    // While the cellular question is open nothing resumes playback; the answer decides.
    if (askingAboutCellular_)
        return;
    if (player_)
        player_->play();
    if (bottomLayer_)
        bottomLayer_->playBtn()->setSelected(true);
}

void OrvPlayerView::pause() {
    if (player_)
        player_->pause();
    if (bottomLayer_)
        bottomLayer_->playBtn()->setSelected(false);
}

void OrvPlayerView::stopPlay() {
    pause();
    // Every delayed call goes, the hide timer included.
    rt::DelayedCalls::cancel(this);
    // stopped_ makes the app, audio-route, network and auto-hide handlers return at once until
    // configHokPlayer() runs again.
    stopped_ = true;
    // A view that is going away must not hear its item any more: no report, no switch, no timer.
    if (playerItem_)
        playerItem_->removeObservers();
    observing_ = false;
}

const std::shared_ptr<OrvActivityImage>& OrvPlayerView::activity() {
    if (!activity_) {
        activity_ = OrvActivityImage::create();
        // A 125 × 63 box centred in the view; layoutSubviews() centres it again after a resize.
        activity_->setFrame({{(width() - 125) / 2, (height() - 63) / 2}, {125, 63}});
        addSubview(activity_);
    }
    return activity_;
}

const std::shared_ptr<ui::Button>& OrvPlayerView::reloadplayerBtn() {
    if (!reloadplayerBtn_) {
        reloadplayerBtn_ = ui::Button::create(ui::ButtonType::Custom);
        reloadplayerBtn_->setImage(ui::Image::named("stop_button"));
        reloadplayerBtn_->setTitle(kReloadTitle);
        reloadplayerBtn_->titleLabel()->setFont(ui::Font::named("Helvetica", 13));
        reloadplayerBtn_->setTitleEdgeInsets({40, -35, 0, 0});
        reloadplayerBtn_->setImageEdgeInsets({-20, 80, 0, 0});
        reloadplayerBtn_->setFrame({{(width() - 200) / 2, (height() - 55) / 2}, {200, 55}});
        reloadplayerBtn_->addTarget(
            owner(), rt::weakCallback(this, [](auto view, ui::Control&) { view->reloadPlay(); }), ui::TouchUpInside);
        addSubview(reloadplayerBtn_);
    }
    return reloadplayerBtn_;
}

void OrvPlayerView::setState(int state) {
    // Every state first hides the reload button; only StateFailed shows it again, above the other
    // subviews.
    state_ = state;
    if (reloadplayerBtn_)
        reloadplayerBtn_->setHidden(true);
    if (state == StateFailed) {
        reloadplayerBtn()->setHidden(false);
        bringSubviewToFront(reloadplayerBtn_.get());
    }
    if (state == StatePlaying && playBkImageView_)
        playBkImageView_->setHidden(true);
    // The indicator is made on the first buffering and only stopped after that.
    if (state == StateBuffering) {
        activity()->startAnimating();
    } else if (activity_) {
        activity_->stopAnimating();
    }
}

// MARK: - Application, audio route

void OrvPlayerView::applicationWillResignActive() {
    // Only a playing view is interrupted; a buffering or failed view is left as it is.
    if (stopped_ || state_ != StatePlaying)
        return;
    pause();
    rt::DelayedCalls::cancel(this);
    // StateInterrupted is the state applicationDidBecomeActive() looks for before it resumes.
    setState(StateInterrupted);
}

void OrvPlayerView::applicationDidBecomeActive() {
    if (stopped_ || state_ != StateInterrupted)
        return;
    // Cleared so that animateShow() runs; the animation sets it again when it ends.
    isMaskShowing_ = false;
    animateShow();
    play();
    setState(StatePlaying);
}

void OrvPlayerView::audioRouteChanged(int reason) {
    // Ignored after stopPlay(). Otherwise only the loss of the old output device resumes playback.
    if (stopped_)
        return;
    switch (static_cast<media::RouteChangeReason>(reason)) {
    case media::RouteChangeReason::OldDeviceUnavailable:
        // Headphones pulled out: go on through the speaker.
        play();
        break;
    case media::RouteChangeReason::CategoryChange:
        OMBRA_LOG("AVAudioSessionRouteChangeReasonCategoryChange");
        break;
    default:
        break;
    }
}

// MARK: - Overlay

void OrvPlayerView::autoFadeOutControlBar() {
    // A stopped view arms nothing, also when a show animation started before the stop ends after it.
    if (!isMaskShowing_ || stopped_)
        return;
    // Re-arming moves the hide: the old timer is cancelled, so only the latest activity counts.
    rt::DelayedCalls::cancel(this, kHideControlView);
    performLater(kHideControlView, kAutoHideDelay, &OrvPlayerView::hideControlView);
}

void OrvPlayerView::cancelAutoFadeOutControlBar() {
    // Cancels every delayed call of the view, not only the hide timer.
    rt::DelayedCalls::cancel(this);
}

void OrvPlayerView::hideControlView() {
    // Runs only while the controls are shown and the layers exist; before setPlayerUrls() runs,
    // navLayer_ is null.
    if (!isMaskShowing_ || !navLayer_)
        return;
    ui::View::animate(
        kOverlayAnimation,
        [this] {
            navLayer_->disappear();
            bottomLayer_->disappear();
            lineLayer_->disappear();
            lockLayer_->disappear();
            billLayer_->disappear();
            ui::StatusBar::setHidden(true, ui::StatusBarAnimation::Fade);
        },
        rt::weakCallback(this, [](auto view, bool) {
            // isMaskShowing_ changes only when the animation ends, so a tap during the fade still
            // sees the old value.
            view->isMaskShowing_ = false;
            // Both panel toggles go unselected, matching the panels that just faded out.
            view->bottomLayer_->clearBtnSelect();
        }));
}

void OrvPlayerView::animateShow() {
    if (isMaskShowing_ || !navLayer_)
        return;
    ui::View::animate(
        kOverlayAnimation,
        [this] {
            navLayer_->show();
            bottomLayer_->show();
            // The lock button is a landscape control; in portrait it stays hidden.
            if (!interfaceIsPortrait())
                lockLayer_->show();
            ui::StatusBar::setHidden(false, ui::StatusBarAnimation::Fade);
        },
        rt::weakCallback(this, [](auto view, bool) {
            view->isMaskShowing_ = true;
            // Each show re-arms the hide.
            view->autoFadeOutControlBar();
        }));
}

void OrvPlayerView::didShareBtn() {
    // The controls hide before the share panel appears; the panel closes itself.
    hideControlView();
    ui::View::animate(kOverlayAnimation, [this] { shareLayer_->show(); });
}

// playing is the button's state at the tap. Selected pauses; unselected resumes, or restarts the
// route after a failure.
void OrvPlayerView::didPlayControl(bool playing) {
    if (playing)
        pause();
    else if (state_ == StateFailed)
        reloadPlay();
    else
        play();
}

namespace {

// Opens one side panel and closes the other (portrait), or gives the panel the whole height by hiding the
// bars (landscape).
template <typename Panel, typename Other>
void togglePanel(bool show, Panel& panel, Other& other, OrvPlayerNavLayer& nav, OrvPlayerBottomLayer& bottom,
                 OrvPlayerLockLayer& lock) {
    // In portrait both panels share one frame above the bottom bar, so the other panel is closed.
    // In landscape the bars are hidden instead, and the panel takes the full height.
    if (show) {
        if (!ui::isLandscape(ui::InterfaceRotation::interfaceOrientation())) {
            if (other.isVisible())
                other.disappear();
        } else {
            nav.disappear();
            bottom.disappear();
            lock.disappear();
        }
        panel.show();
    } else {
        panel.disappear();
    }
}

} // namespace

void OrvPlayerView::didChangeLine(bool show) {
    // A panel tap counts as activity and restarts the hide timer.
    autoFadeOutControlBar();
    if (lineLayer_)
        togglePanel(show, *lineLayer_, *billLayer_, *navLayer_, *bottomLayer_, *lockLayer_);
    // Layout then applies the show and hide rules again for the new panel state.
    setNeedsLayout();
}

void OrvPlayerView::didChannelBill(bool show) {
    autoFadeOutControlBar();
    if (billLayer_)
        togglePanel(show, *billLayer_, *lineLayer_, *navLayer_, *bottomLayer_, *lockLayer_);
    setNeedsLayout();
}

void OrvPlayerView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    if (videoLayer_)
        videoLayer_->setFrame(b);
    const double w = b.width(), h = b.height();
    if (playBkImageView_)
        playBkImageView_->setFrame(b);
    if (activity_)
        activity_->setFrame({{(w - 125) / 2, (h - 63) / 2}, {125, 63}});
    if (reloadplayerBtn_)
        reloadplayerBtn_->setFrame({{(w - 200) / 2, (h - 55) / 2}, {200, 55}});
    if (!navLayer_)
        return;

    // Fixed strips: the top bar is 50 high and the bottom bar 45 (kHeight), and the lock button is
    // 50 × 50, 12 from the left edge and centred vertically.
    navLayer_->updateFrame({{0, 0}, {w, 50}});
    bottomLayer_->updateFrame({{0, h - 45}, {w, 45}});
    shareLayer_->updateFrame(b);
    lockLayer_->updateFrame({{12, (h - 50) / 2}, {50, 50}});

    // An open panel overrides the bars: portrait shows them around it, and landscape hides them.
    const bool panelOpen = lineLayer_->isVisible() || billLayer_->isVisible();
    if (interfaceIsPortrait()) {
        if (panelOpen) {
            navLayer_->show();
            bottomLayer_->show();
        }
        // Right above the bottom bar.
        lineLayer_->updateFrame({{0, h - 215}, {w, 170}});
        // Example: with h = 600 both panels span y 385 to 555, ending where the bottom bar begins
        // at 555.
        billLayer_->updateFrame({{0, h - 215}, {w, 170}});
        if (lockLayer_->isVisible())
            lockLayer_->disappear();
    } else {
        if (panelOpen) {
            navLayer_->disappear();
            bottomLayer_->disappear();
        }
        lineLayer_->updateFrame({{w - 150, 0}, {150, h}});
        // In landscape the panels run full height along the right edge, the programme list wider
        // than the route list.
        billLayer_->updateFrame({{w - 260, 0}, {260, h}});
        // In landscape the lock button follows the top bar and is shown whenever the top bar is
        // visible.
        if (navLayer_->isVisible())
            lockLayer_->show();
    }
}

// MARK: - Gestures and volume

void OrvPlayerView::createGesture() {
    // Made once per view, although every reload calls this again.
    if (singleTap_)
        return;
    auto delegateSelf = std::weak_ptr<ui::GestureRecognizerDelegate>(self());

    singleTap_ = ui::TapGestureRecognizer::create(1);
    singleTap_->setDelegate(delegateSelf);
    singleTap_->addTarget(owner(),
                          rt::weakCallback(this, [](auto view, ui::GestureRecognizer& g) { view->tapAction(g); }));
    addGestureRecognizer(singleTap_);

    doubleTap_ = ui::TapGestureRecognizer::create(2);
    doubleTap_->setDelegate(delegateSelf);
    doubleTap_->addTarget(
        owner(), rt::weakCallback(this, [](auto view, ui::GestureRecognizer& g) { view->doubleTapAction(g); }));
    addGestureRecognizer(doubleTap_);
    // A single tap waits until a double tap has failed, so a double tap does not also toggle the
    // controls.
    singleTap_->requireGestureRecognizerToFail(doubleTap_);

    pan_ = ui::PanGestureRecognizer::create();
    pan_->setDelegate(delegateSelf);
    pan_->addTarget(owner(), rt::weakCallback(this, [](auto view, ui::GestureRecognizer& g) {
                        view->panDirection(static_cast<ui::PanGestureRecognizer&>(g));
                    }));
    addGestureRecognizer(pan_);
}

bool OrvPlayerView::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    // Rows of the route and programme lists keep their taps.
    return !OrvPlayerLayer::isTableCellContentView(touch.view.lock());
}

void OrvPlayerView::tapAction(ui::GestureRecognizer& recognizer) {
    // Only a finished tap toggles the controls.
    if (recognizer.state() != ui::GestureState::Ended)
        return;
    if (isMaskShowing_)
        hideControlView();
    else
        animateShow();
}

void OrvPlayerView::doubleTapAction(ui::GestureRecognizer& recognizer) {
    // A double tap only resumes playback; it never pauses.
    if (recognizer.state() == ui::GestureState::Ended)
        play();
}

void OrvPlayerView::panDirection(ui::PanGestureRecognizer& pan) {
    const ui::Point velocity = pan.velocityInView(this);
    switch (pan.state()) {
    case ui::GestureState::Began:
        // Only a mostly vertical start picks a side: the right half sets volume, the left half
        // brightness. A horizontal start keeps the current choice, which Ended resets to
        // brightness.
        if (std::fabs(velocity.x) < std::fabs(velocity.y))
            isVolume_ = pan.locationInView(this).x > width() / 2;
        break;
    case ui::GestureState::Changed:
        // Each Changed step adjusts by the current vertical velocity, not by the distance moved.
        verticalMoved(velocity.y);
        break;
    case ui::GestureState::Ended:
        isVolume_ = false;
        break;
    default:
        break;
    }
}

void OrvPlayerView::verticalMoved(double velocity) {
    // Moving up (negative speed) raises; the device clamps both levels to 0...1.
    if (isVolume_) {
        if (volumeViewSlider_)
            volumeViewSlider_->setValue(volumeViewSlider_->value() + static_cast<float>(velocity / -10000));
    } else {
        auto& brightness = media::ScreenBrightness::shared();
        brightness.setValue(brightness.value() + velocity / -10000);
    }
}

void OrvPlayerView::configureVolume() {
    auto volumeView = media::VolumeView::create();
    // Without a volume view the slider is null and volume pans do nothing.
    volumeViewSlider_ = volumeView ? volumeView->volumeSlider() : nullptr;
    std::string error;
    if (!media::AudioSession::shared().setCategory(media::AudioCategory::Playback, &error))
        OMBRA_LOG("audio session category: {}", error);
}

void OrvPlayerView::orientationChanged() {
    if (!bottomLayer_)
        return;
    const auto orientation = ui::InterfaceRotation::interfaceOrientation();
    // While locked, a portrait report changes neither the full-screen button nor the gravity.
    if (ui::isPortrait(orientation) && !islock_) {
        bottomLayer_->screenBtn()->setSelected(false);
        if (playerLayer_) {
            // Portrait always fits the picture, whatever the route's zoom.
            playerLayer_->setVideoGravity(media::VideoGravity::ResizeAspect);
            if (videoLayer_)
                videoLayer_->setVideoGravity(ui::VideoGravity::ResizeAspect);
        }
    } else if (ui::isLandscape(orientation)) {
        bottomLayer_->screenBtn()->setSelected(true);
        // false: landscape uses the route's own zoom.
        applyVideoGravity(false);
    }
    setNeedsLayout();
}

// MARK: - Network

void OrvPlayerView::reachabilityChanged() {
    if (stopped_)
        return;
    const int64_t type = Utils::netType();
    // Type 4 only restarts a failed route and never asks. Types 1 to 3 go through the cellular
    // check below, and any other value is ignored.
    if (type == 4) {
        if (state_ == StateFailed)
            reloadPlay();
        return;
    }
    if (type < 1 || type > 3)
        return;
    // Once the user has agreed, later changes only restart a failed route.
    if (AppState::shared().showNetworkWarning()) {
        if (state_ == StateFailed)
            reloadPlay();
        return;
    }
    // Once a question has been shown, this view does not ask again.
    if (showNetworkWarning_)
        return;
    // Playback pauses before the question, and play() stays blocked until an answer comes.
    pause();
    // With nowhere to ask (no key window) the question is not open: the next change of network asks again.
    showNetworkWarning_ = askAboutCellular();
}

bool OrvPlayerView::askAboutCellular() {
    auto alert = ui::AlertView::create("温馨提示", "是否在非wifi环境下播放视频？");
    alert->transitionStyle = ui::AlertTransitionStyle::DropDown;
    alert->backgroundStyle = ui::AlertBackgroundStyle::Solid;
    std::weak_ptr<OrvPlayerView> weak = self();
    // Stop closes the alert and leaves the screen through the delegate without resuming.
    alert->addButton("停止播放", ui::AlertButtonType::Default, [weak](ui::AlertView& shown) {
        shown.dismiss(false);
        auto view = weak.lock();
        if (!view)
            return;
        view->askingAboutCellular_ = false;
        if (auto d = view->delegate.lock())
            d->backVC();
    });
    alert->addButton("继续播放", ui::AlertButtonType::Destructive, [weak](ui::AlertView& shown) {
        shown.dismiss(false);
        auto view = weak.lock();
        if (!view)
            return;
        view->askingAboutCellular_ = false;
        // The answer is stored in the shared AppState, so later network changes no longer ask.
        AppState::shared().setShowNetworkWarning(true);
        // A route that had already failed starts again; a paused one goes on.
        if (view->state_ == StateFailed)
            view->reloadPlay();
        else
            view->play();
    });
    // false means the alert never appeared: the flags stay clear, so play() is not blocked.
    if (!alert->show()) {
        OMBRA_LOG("no window to ask on");
        return false;
    }
    askingAboutCellular_ = true;
    cellularAlert_ = alert;
    return true;
}
