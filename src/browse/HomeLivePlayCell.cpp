#include "browse/HomeLivePlayCell.h"

#include "browse/HomeCellPicture.h"
#include "browse/MediaModel.h"
#include "core/ui/BaseLabel.h"
#include "core/util/Utils.h"
#include "platform/media/AudioSession.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/NotificationCenter.h"
#include "platform/rt/WeakCallback.h"
#include "platform/svc/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VideoLayer.h"

#include <cmath>

namespace {
constexpr const char* kStopAction = "removePlayView";
// The network type of every connection that is not none, 2G, 3G or 4G: the only one a preview runs on.
constexpr int64_t kPreviewNetType = 4;
} // namespace

HomeLivePlayCell::HomeLivePlayCell() {
    const double u = ui::Screen::bounds().width() / 320;
    setBackgroundColor(ui::Color::white());
    const auto& content = contentView();

    nameLabel_ =
        HomeCellPicture::addTitle(*content, content->anchor(ui::LayoutAttribute::Bottom), 5 * u, std::floor(30 * u));
    picImageView_ = HomeCellPicture::addPicture(*content, nameLabel_, 0);
    // The preview plays inside the picture and must not spill over the title.
    picImageView_->setClipsToBounds(true);
    liveLabel_ = HomeCellPicture::addBadge(*picImageView_);
    liveLabel_->setText(kLiveText);
    liveLabel_->setTextColor(ui::Color::white());
    liveLabel_->setBackgroundColor(ui::Color::fromHex("#2f90e6", 0.8));
}

HomeLivePlayCell::~HomeLivePlayCell() {
    removePlayView();
    rt::DelayedCalls::cancel(this);
}

void HomeLivePlayCell::setMediaData(const MediaModel& model, bool mayStartPreview) {
    nameLabel_->setText(model.pr_name);
    HomeCellPicture::setPicture(picImageView_, model.pr_picurl);

    if (model.route.empty() || Utils::netType() != kPreviewNetType) {
        removePlayView();
        return;
    }
    const std::string& url = model.route.front().channel_route_url;
    if ((!playUrl_.empty() && playUrl_ == url) || !mayStartPreview)
        return;
    // Only web addresses are previewed; any other route starts nothing and stops what runs.
    if (!svc::isWebURL(url)) {
        removePlayView();
        return;
    }

    playUrl_ = url;
    removePlayView();
    setPlayerItem(media::PlayerItem::create(url));
    if (!playerItem_) {
        removePlayView();
        return;
    }

    player_ = media::Player::create(playerItem_);
    player_->setMuted(true);
    mediaLayer_ = media::PlayerLayer::create(player_);
    mediaLayer_->setVideoGravity(media::VideoGravity::Resize);
    videoLayer_ = std::make_shared<ui::VideoLayer>();
    videoLayer_->setVideoGravity(ui::VideoGravity::Resize);
    videoLayer_->showPlayerLayer(mediaLayer_);
    placePlayerLayer();
    // Lowest in the picture: over the still picture, under the live badge.
    picImageView_->layer()->insertSublayer(videoLayer_, 0);
    player_->play();
    scheduleStop();
}

void HomeLivePlayCell::scheduleStop() {
    rt::DelayedCalls::cancel(this, kStopAction);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    rt::DelayedCalls::perform(weak, kStopAction, kPreviewSeconds,
                              rt::weakCallback(this, [](auto cell) { cell->removePlayView(); }));
}

void HomeLivePlayCell::setPlayerItem(std::shared_ptr<media::PlayerItem> item) {
    if (item == playerItem_)
        return;
    if (playerItem_) {
        playerItem_->removeObservers();
        rt::NotificationCenter::instance().removeObserver(static_cast<const void*>(this));
    }
    playerItem_ = std::move(item);
    if (!playerItem_)
        return;

    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto cell = [weak] { return std::static_pointer_cast<HomeLivePlayCell>(weak.lock()); };
    playerItem_->onPlayedToEnd = [cell](media::PlayerItem&) {
        if (auto c = cell())
            c->moviePlayDidEnd();
    };
    // A live stream that stops is its end, too.
    playerItem_->onFailedToPlayToEnd = [cell](media::PlayerItem&, const std::string&) {
        if (auto c = cell())
            c->moviePlayDidEnd();
    };
    playerItem_->onStatusChange = [cell](media::PlayerItem&) {
        if (auto c = cell())
            c->itemStatusChanged();
    };
    auto& center = rt::NotificationCenter::instance();
    auto resume = [cell](const rt::Notification&) {
        if (auto c = cell())
            c->appDidEnterPlay();
    };
    center.addObserver(static_cast<const void*>(this), svc::Application::kDidBecomeActiveNotification, resume);
    center.addObserver(static_cast<const void*>(this), media::AudioSession::kRouteChangeNotification, resume);
}

void HomeLivePlayCell::itemStatusChanged() {
    if (!player_ || !playerItem_ || player_->currentItem() != playerItem_)
        return;
    if (playerItem_->status() == media::PlayerItemStatus::ReadyToPlay)
        scheduleStop(); // thirty seconds of picture, counted from the moment there is one
    else if (playerItem_->status() == media::PlayerItemStatus::Failed)
        removePlayView();
}

void HomeLivePlayCell::moviePlayDidEnd() {
    removePlayView();
}

void HomeLivePlayCell::appDidEnterPlay() {
    if (player_)
        player_->play();
}

void HomeLivePlayCell::removePlayView() {
    if (!playerItem_)
        return;
    setPlayerItem(nullptr);
    if (videoLayer_)
        videoLayer_->removeFromSuperlayer();
    videoLayer_.reset();
    mediaLayer_.reset();
    if (player_)
        player_->replaceCurrentItem(nullptr);
    player_.reset();
    rt::DelayedCalls::cancel(this, kStopAction);
}

// The picture area: the cell less its name strip. Set again at every layout, as a cell is often filled before
// it has its final size.
void HomeLivePlayCell::placePlayerLayer() {
    if (!videoLayer_)
        return;
    const double u = ui::Screen::bounds().width() / 320;
    videoLayer_->setFrame(ui::Rect(0, 0, bounds().width(), bounds().height() - 35 * u));
}

void HomeLivePlayCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    placePlayerLayer();
}

void HomeLivePlayCell::didMoveToWindow() {
    ui::CollectionViewCell::didMoveToWindow();
    // Nothing stops here: a reload or a scroll takes the cell out of the window for a moment and fills it again
    // with the same channel, and the preview must survive that. The page stops it when it leaves the screen.
    isShowView_ = true;
}
