#pragma once

#include "core/ui/BaseViewController.h"
#include "player/ChannelDetailModel.h"
#include "player/OrvPlayerViewDelegate.h"

#include <cstdint>
#include <memory>

class OrvActivityImage;
class OrvPlayerView;
class PelDataStatusView;
namespace net {
class HttpTask;
}
namespace ui {
class Button;
}

// The full-screen play screen of one channel, presented without animation by every screen that opens a channel.
// It fetches the channel's details, confirms playback over cellular data when the user has not agreed yet in this
// process, hands the routes to a player view, keeps the channel in the play history and reports the start and
// the end of the viewing. A reply without a channel or without routes shows "no data" and reports nothing.
class PlayViewController : public BaseViewController, public OrvPlayerViewDelegate {
public:
    static constexpr const char* kConfirmTitle = "温馨提示";
    static constexpr const char* kConfirmMessage = "是否在非wifi环境下播放视频？";
    static constexpr const char* kConfirmStop = "停止播放";
    static constexpr const char* kConfirmPlay = "继续播放";

    // The channel and the programme that was tapped (0 when a channel was opened).
    static std::shared_ptr<PlayViewController> create(int64_t channelId, int64_t pgId);
    PlayViewController(int64_t channelId, int64_t pgId);
    ~PlayViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Asks the server for the channel's details; the reply starts playback.
    void getChannelDetail();
    // The history row, then the start report.
    void addPlayHistory();
    // true: "post_user_watching"; false: "post_user_record". Nothing unless the channel was played.
    void playCount(bool start);
    // Leaves the screen (the back button, and the player view when the user declines cellular playback).
    void backVC() override;
    void playingState(bool playing) override;
    void lockScreenRotation(bool locked) override;

    bool shouldAutorotate() const override { return true; }
    // Landscape only while the player's lock is on.
    unsigned supportedInterfaceOrientations() const override;

    int64_t channel_id() const { return channel_id_; }
    int64_t pg_id() const { return pg_id_; }
    const std::shared_ptr<ChannelDetailModel>& channelModel() const { return channelModel_; }
    const std::shared_ptr<OrvPlayerView>& playerView() const { return playerView_; }
    const std::shared_ptr<net::HttpTask>& request() const { return request_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    const std::shared_ptr<OrvActivityImage>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<ui::Button>& backButton() const { return backButton_; }
    bool islock() const { return islock_; }
    bool isPlaying() const { return playingState_; }
    // The cellular question is on screen.
    bool isAskingAboutCellular() const { return askingAboutCellular_; }

private:
    std::shared_ptr<PlayViewController> self();
    void askAboutCellular();
    void showDetail(const rt::Json& reply);
    void detailFailed();
    // The details hold something to play.
    bool hasChannelToPlay() const;

    int64_t channel_id_ = 0;
    int64_t pg_id_ = 0;
    double watchStartedAt_ = 0;
    std::shared_ptr<ChannelDetailModel> channelModel_;
    std::shared_ptr<OrvPlayerView> playerView_;
    std::shared_ptr<net::HttpTask> request_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    std::shared_ptr<OrvActivityImage> activityIndicator_;
    std::shared_ptr<ui::Button> backButton_;
    bool islock_ = false;
    bool playingState_ = false;
    bool askingAboutCellular_ = false;
};
