#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>
#include <string>

class BaseLabel;
struct MediaModel;
namespace media {
class Player;
class PlayerItem;
class PlayerLayer;
} // namespace media
namespace ui {
class ImageView;
class VideoLayer;
} // namespace ui

// The big cell of the home page's top live item: its picture with a live badge over the programme's name, and
// on a connection of type 4 a muted preview of the channel's first stream route over the picture for at most
// 30 seconds from the moment it is ready. The page says when a preview may start (not from its cached copy, not
// while it is off screen) and stops it when it leaves the screen; a cell filled again with the same address
// keeps its preview running, and a preview that has ended starts again only for another address.
class HomeLivePlayCell : public ui::CollectionViewCell {
public:
    static constexpr double kPreviewSeconds = 30;
    static constexpr const char* kLiveText = "直播中";

    HomeLivePlayCell();
    ~HomeLivePlayCell() override;

    void setMediaData(const MediaModel& model, bool mayStartPreview);
    void setPlayerItem(std::shared_ptr<media::PlayerItem> item);
    void removePlayView();
    void moviePlayDidEnd();
    void appDidEnterPlay();

    void didMoveToWindow() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& picImageView() const { return picImageView_; }
    const std::shared_ptr<BaseLabel>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<BaseLabel>& liveLabel() const { return liveLabel_; }
    const std::shared_ptr<media::Player>& player() const { return player_; }
    const std::shared_ptr<media::PlayerItem>& playerItem() const { return playerItem_; }
    const std::shared_ptr<ui::VideoLayer>& playerLayer() const { return videoLayer_; }
    const std::string& playUrl() const { return playUrl_; }
    bool isShowView() const { return isShowView_; }

private:
    void itemStatusChanged();
    void placePlayerLayer();
    void scheduleStop();

    std::shared_ptr<ui::ImageView> picImageView_;
    std::shared_ptr<BaseLabel> nameLabel_;
    std::shared_ptr<BaseLabel> liveLabel_;
    std::shared_ptr<media::Player> player_;
    std::shared_ptr<media::PlayerItem> playerItem_;
    std::shared_ptr<media::PlayerLayer> mediaLayer_;
    std::shared_ptr<ui::VideoLayer> videoLayer_;
    std::string playUrl_;
    bool isShowView_ = false;
};
