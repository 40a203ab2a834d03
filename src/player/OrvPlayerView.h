#pragma once

#include "core/model/RouteModel.h"
#include "platform/ui/GestureRecognizerDelegate.h"
#include "platform/ui/View.h"
#include "player/OrvPlayerBillLayerDelegate.h"
#include "player/OrvPlayerBottomLayerDelegate.h"
#include "player/OrvPlayerConfig.h"
#include "player/OrvPlayerLineLayerDelegate.h"
#include "player/OrvPlayerNavLayerDelegate.h"
#include "player/OrvPlayerViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {
class Player;
class PlayerItem;
class PlayerLayer;
class Reachability;
class VolumeSlider;
} // namespace media

namespace ui {
class AlertView;
class Button;
class GestureRecognizer;
class ImageView;
class PanGestureRecognizer;
class TapGestureRecognizer;
class VideoLayer;
} // namespace ui

class OrvActivityImage;
class OrvPlayerBillLayer;
class OrvPlayerBottomLayer;
class OrvPlayerLineLayer;
class OrvPlayerLockLayer;
class OrvPlayerNavLayer;
class OrvPlayerShareLayer;

// Plays one channel over its stream routes and carries the overlay controls.
//
// The first route plays at once. A route that is not ready within 15 seconds, whose item fails, or for which no
// item can be made is reported to the server ("post_route_log") and the route list moves on to the next one;
// with none left the view shows its reload button, which plays the last route again. A stall reopens the route
// after 10 seconds; an item that fails to play to its end is reopened at once. Routes of type 5 play through
// the local playlist server.
//
// The overlay (top bar, bottom bar, share panel, lock, route list, programme list) hides 5 seconds after it was
// last shown or touched; a tap toggles it, a double tap plays, vertical pans change the volume (right half) or
// the brightness (left half). A switch to cellular data pauses playback and asks once, unless the user has
// already agreed for this process; while the question is open nothing resumes playback.
//
// Main thread only. Made with create(); the owner calls setPlayerUrls once and stopPlay when it leaves.
class OrvPlayerView : public ui::View,
                      public OrvPlayerNavLayerDelegate,
                      public OrvPlayerBottomLayerDelegate,
                      public OrvPlayerLineLayerDelegate,
                      public OrvPlayerBillLayerDelegate,
                      public ui::GestureRecognizerDelegate {
public:
    enum State { StateFailed = 0, StateBuffering = 1, StatePlaying = 2, StateInterrupted = 4 };

    static constexpr double kStartTimeout = 15.0;
    static constexpr double kStallReopenDelay = 10.0;
    static constexpr double kAutoHideDelay = 5.0;
    static constexpr double kOverlayAnimation = 0.5;
    // The local playlist server's stream settings.
    static constexpr const char* kLocalVersion = "3.0.0";
    static constexpr const char* kLocalRate = "1000k";
    static constexpr const char* kReloadTitle = "加载出错，请点击重新加载";

    static std::shared_ptr<OrvPlayerView> create();
    OrvPlayerView();
    ~OrvPlayerView() override;

    std::weak_ptr<OrvPlayerViewDelegate> delegate;

    // Keeps the routes and the configuration, builds the overlay, watches the application, the audio route and
    // the network, and starts the first route.
    void setPlayerUrls(std::vector<RouteModel> urls, std::shared_ptr<OrvPlayerConfig> config);

    // Playback and fail-over.
    void configHokPlayer();
    void reloadPlay();
    void resetPlayer();
    void didLineIndex(int64_t index) override;
    void playErrorAndTimeOut();
    void play();
    void pause();
    // The owner is leaving: pause, cancel every pending timed action and stop listening to the current item.
    void stopPlay();
    void setState(int state);

    // The overlay.
    void autoFadeOutControlBar() override;
    void cancelAutoFadeOutControlBar();
    void hideControlView();
    void animateShow();
    void didShareBtn() override;
    void didPlayControl(bool playing) override;
    void didChangeLine(bool show) override;
    void didChannelBill(bool show) override;

    // Gestures, volume, rotation, network.
    void createGesture();
    void tapAction(ui::GestureRecognizer& recognizer);
    void doubleTapAction(ui::GestureRecognizer& recognizer);
    void panDirection(ui::PanGestureRecognizer& pan);
    void verticalMoved(double velocity);
    void configureVolume();
    void orientationChanged();
    void reachabilityChanged();

    void layoutSubviews() override;
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

    // What the owner, the layers and tests read.
    int state() const { return state_; }
    const std::vector<RouteModel>& playUrls() const { return playUrls_; }
    const std::optional<RouteModel>& videoInfo() const { return videoInfo_; }
    const std::shared_ptr<OrvPlayerConfig>& config() const { return config_; }
    bool isMaskShowing() const { return isMaskShowing_; }
    bool islock() const { return islock_; }
    bool isVolume() const { return isVolume_; }
    bool showNetworkWarning() const { return showNetworkWarning_; }
    // The cellular question is on screen.
    bool isAskingAboutCellular() const { return askingAboutCellular_; }
    std::shared_ptr<ui::AlertView> cellularAlert() const { return cellularAlert_.lock(); }
    // The URL of the item being played (empty when none).
    std::string playingUrl() const;

    const std::shared_ptr<media::Player>& player() const { return player_; }
    const std::shared_ptr<media::PlayerItem>& playerItem() const { return playerItem_; }
    const std::shared_ptr<media::PlayerLayer>& playerLayer() const { return playerLayer_; }
    const std::shared_ptr<ui::VideoLayer>& videoLayer() const { return videoLayer_; }
    const std::shared_ptr<ui::ImageView>& playBkImageView() const { return playBkImageView_; }
    // Made on first use.
    const std::shared_ptr<OrvActivityImage>& activity();
    const std::shared_ptr<ui::Button>& reloadplayerBtn();
    bool hasReloadButton() const { return reloadplayerBtn_ != nullptr; }
    const std::shared_ptr<media::VolumeSlider>& volumeViewSlider() const { return volumeViewSlider_; }
    const std::shared_ptr<media::Reachability>& reachiability() const { return reachiability_; }

    const std::shared_ptr<OrvPlayerNavLayer>& navLayer() const { return navLayer_; }
    const std::shared_ptr<OrvPlayerBottomLayer>& bottomLayer() const { return bottomLayer_; }
    const std::shared_ptr<OrvPlayerShareLayer>& shareLayer() const { return shareLayer_; }
    const std::shared_ptr<OrvPlayerLockLayer>& lockLayer() const { return lockLayer_; }
    const std::shared_ptr<OrvPlayerLineLayer>& lineLayer() const { return lineLayer_; }
    const std::shared_ptr<OrvPlayerBillLayer>& billLayer() const { return billLayer_; }

    const std::shared_ptr<ui::TapGestureRecognizer>& singleTap() const { return singleTap_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& doubleTap() const { return doubleTap_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panRecognizer() const { return pan_; }

private:
    std::shared_ptr<OrvPlayerView> self();
    std::weak_ptr<const void> owner();
    void performLater(const char* action, double delay, void (OrvPlayerView::*method)());
    void initializeThePlayer();
    void addNotifications();
    void setPlayerItem(std::shared_ptr<media::PlayerItem> item);
    void observe(media::PlayerItem& item);
    void applyVideoGravity(bool portraitFits);
    // False when the question could not be shown.
    bool askAboutCellular();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void audioRouteChanged(int reason);
    void stopLocalServerIfNeeded();

    std::vector<RouteModel> playUrls_;
    std::optional<RouteModel> videoInfo_;
    std::shared_ptr<OrvPlayerConfig> config_;
    int state_ = StateBuffering;

    std::shared_ptr<media::PlayerItem> playerItem_;
    std::shared_ptr<media::Player> player_;
    std::shared_ptr<media::PlayerLayer> playerLayer_;
    std::shared_ptr<ui::VideoLayer> videoLayer_;

    std::shared_ptr<OrvPlayerNavLayer> navLayer_;
    std::shared_ptr<OrvPlayerBottomLayer> bottomLayer_;
    std::shared_ptr<OrvPlayerShareLayer> shareLayer_;
    std::shared_ptr<OrvPlayerLockLayer> lockLayer_;
    std::shared_ptr<OrvPlayerLineLayer> lineLayer_;
    std::shared_ptr<OrvPlayerBillLayer> billLayer_;

    std::shared_ptr<ui::ImageView> playBkImageView_;
    std::shared_ptr<OrvActivityImage> activity_;
    std::shared_ptr<ui::Button> reloadplayerBtn_;
    std::shared_ptr<media::VolumeSlider> volumeViewSlider_;
    std::shared_ptr<media::Reachability> reachiability_;

    std::shared_ptr<ui::TapGestureRecognizer> singleTap_;
    std::shared_ptr<ui::TapGestureRecognizer> doubleTap_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::weak_ptr<ui::AlertView> cellularAlert_;

    bool showNetworkWarning_ = false;
    bool askingAboutCellular_ = false;
    bool isMaskShowing_ = false;
    bool islock_ = false;
    bool isVolume_ = false;
    bool stopped_ = false; // the owner has left; application and network events no longer restart anything
    bool observing_ = false;
};
