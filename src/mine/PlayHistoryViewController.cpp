/*
 * Shows the channels in the local play-history table as a three-column grid and lets the user
 * clear them. getChannelList and deleteConfirmed both do their database work on a background
 * queue. They post the result to the main thread through a weak pointer, where channels_, the
 * grid, the delete button and the status view are updated together. The delete button is shown
 * only while the list has channels. Clearing is done only after the user confirms in an alert.
 * Tapping a channel presents the player for it.
 */
#include "mine/PlayHistoryViewController.h"

#include "core/db/DBHelper.h"
#include "core/ui/PelDataStatusView.h"
#include "mine/PlayHistoryCell.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "player/PlayViewController.h"

namespace {
// Three items and two 1-point gaps fill a row: 106 x 70 on a 320-point screen.
constexpr double kItemWidthDivisor = 3.018867924528302;
constexpr double kItemHeightDivisor = 4.571428571428571;
} // namespace

// Created lazily. Item sizes are fixed from the screen width at creation. On a 375-point screen an
// item is about 124.2 x 82.0, and three of them plus two 1-point gaps take 374.7 points, so a row
// still holds three.
const std::shared_ptr<ui::CollectionView>& PlayHistoryViewController::channelView() {
    if (!channelView_) {
        const double W = ui::Screen::bounds().width();
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->itemSize = {W / kItemWidthDivisor, W / kItemHeightDivisor};
        layout->sectionInset = {5, 0, 5, 0};
        layout->minimumLineSpacing = 1;
        layout->minimumInteritemSpacing = 1;
        channelView_ = std::make_shared<ui::CollectionView>(view()->bounds(), layout);
        channelView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        channelView_->setBackgroundColor(ui::Color::white(235.0 / 255));
        auto self = std::static_pointer_cast<PlayHistoryViewController>(sharedController());
        channelView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
        channelView_->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self));
        channelView_->setAlwaysBounceVertical(true);
        channelView_->setShowsVerticalScrollIndicator(false);
        channelView_->setShowsHorizontalScrollIndicator(false);
        // The cell is registered under the same identifier that cellForItemAtIndexPath dequeues
        // with.
        channelView_->registerCell<PlayHistoryCell>(PlayHistoryCell::kIdentifier);
    }
    return channelView_;
}

void PlayHistoryViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto self = std::static_pointer_cast<PlayHistoryViewController>(sharedController());
    std::weak_ptr<PlayHistoryViewController> weak = self;

    // The button is built here, but it goes into the navigation bar only after a load returns
    // channels. Its action holds the page weakly.
    deleteBtn_ = ui::BarButtonItem::withImage(ui::Image::named("delete_icon"), ui::BarButtonItemStyle::Bordered);
    deleteBtn_->tintColor = ui::Color::fromHex("#656565");
    deleteBtn_->setAction(self, [weak](ui::BarButtonItem&) {
        if (auto page = weak.lock())
            page->clearPlayHistory();
    });

    auto root = view();
    root->addSubview(channelView());
    // The status view is added after the grid, so it covers the grid whenever it shows a state.
    dataStatusView_ = PelDataStatusView::create(root->bounds());
    dataStatusView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(dataStatusView_);

    channels_.clear();
    getChannelList();

    // A retry resets the status view to state 0 and loads again.
    dataStatusView_->setRetryBlcok(rt::weakCallback(weak, [](auto page) {
        page->dataStatusView_->setState(0);
        page->getChannelList();
    }));
}

// Rows that do not map to a ChannelModel are skipped. An empty result removes the delete button
// and sets the status view to state 2. A non-empty result puts the delete button in the bar.
void PlayHistoryViewController::getChannelList() {
    channels_.clear();
    showProgressHud();
    std::weak_ptr<PlayHistoryViewController> weak =
        std::static_pointer_cast<PlayHistoryViewController>(sharedController());
    rt::postToGlobal([weak] {
        std::vector<ChannelModel> list;
        for (const auto& row : DBHelper::sharedDBManage().checkRecordDateBase())
            if (auto channel = ModelMapper::make<ChannelModel>(row))
                list.push_back(std::move(*channel));
        rt::postToMain([weak, list = std::move(list)]() mutable {
            auto page = weak.lock();
            if (!page)
                return;
            page->channels_ = std::move(list);
            page->hideProgressHud();
            page->channelView()->reloadData();
            if (!page->channels_.empty()) {
                page->navigationItem().setRightBarButtonItem(page->deleteBtn_);
            } else {
                page->navigationItem().setRightBarButtonItem(nullptr);
                page->dataStatusView_->setState(2);
            }
        });
    });
}

// The delete button dismisses the alert without animation and then starts the clear. The cancel
// button only closes the alert.
void PlayHistoryViewController::clearPlayHistory() {
    auto alert = ui::AlertView::create("", kClearMessage);
    alert->transitionStyle = ui::AlertTransitionStyle::DropDown;
    alert->backgroundStyle = ui::AlertBackgroundStyle::Solid;
    std::weak_ptr<PlayHistoryViewController> weak =
        std::static_pointer_cast<PlayHistoryViewController>(sharedController());
    alert->addButton(kDeleteTitle, ui::AlertButtonType::Destructive, [weak](ui::AlertView& shown) {
        shown.dismiss(false);
        if (auto page = weak.lock())
            page->deleteConfirmed();
    });
    alert->addButton(kCancelTitle, ui::AlertButtonType::Default);
    alert->show();
}

// If the clear fails, only the HUD is hidden and the list stays as shown. If it succeeds, the
// delete button is removed, the list is emptied and reloaded, and the status view shows state 2.
void PlayHistoryViewController::deleteConfirmed() {
    showProgressHud();
    std::weak_ptr<PlayHistoryViewController> weak =
        std::static_pointer_cast<PlayHistoryViewController>(sharedController());
    rt::postToGlobal([weak] {
        bool cleared = DBHelper::sharedDBManage().clearRecordDateBase();
        rt::postToMain([weak, cleared] {
            auto page = weak.lock();
            if (!page)
                return;
            page->hideProgressHud();
            if (!cleared)
                return;
            page->navigationItem().setRightBarButtonItem(nullptr);
            page->channels_.clear();
            page->channelView()->reloadData();
            page->dataStatusView_->setState(2);
        });
    });
}

int PlayHistoryViewController::numberOfItemsInSection(ui::CollectionView&, int) {
    return int(channels_.size());
}

std::shared_ptr<ui::CollectionViewCell> PlayHistoryViewController::cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                                          const ui::IndexPath& path) {
    auto cell =
        std::dynamic_pointer_cast<PlayHistoryCell>(grid.dequeueReusableCell(PlayHistoryCell::kIdentifier, path));
    // The image is set only for a row inside channels_. Any other row returns the dequeued cell as
    // it is.
    if (cell && path.row >= 0 && size_t(path.row) < channels_.size())
        cell->setChannelImage(channels_[size_t(path.row)].channel_picurl);
    return cell;
}

// A row outside channels_ is ignored. Otherwise the player is created for the channel id with 0 as
// its second argument and presented without animation.
void PlayHistoryViewController::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& path) {
    if (path.row < 0 || size_t(path.row) >= channels_.size())
        return;
    auto play = PlayViewController::create(channels_[size_t(path.row)].channel_id, 0);
    presentViewController(play, false);
}
