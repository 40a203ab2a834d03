#pragma once

#include "core/model/ChannelModel.h"
#include "core/ui/BaseViewController.h"
#include "platform/ui/CollectionView.h"

#include <memory>
#include <vector>

class PelDataStatusView;
namespace ui {
class BarButtonItem;
}

// "播放历史": the channels that were played, newest first, as a grid of their pictures. A tap plays the channel
// again; the bar's clear button empties the history after asking.
class PlayHistoryViewController : public BaseViewController,
                                  public ui::CollectionViewDataSource,
                                  public ui::CollectionViewDelegate {
public:
    static constexpr const char* kTitle = "播放历史";
    static constexpr const char* kClearMessage = "是否清空所有足迹，做来去无踪的小Ombra？";
    static constexpr const char* kDeleteTitle = "删除";
    static constexpr const char* kCancelTitle = "取消";

    void viewDidLoad() override;

    // Reads the history off the main thread and shows it whole.
    void getChannelList();
    // Asks, then clears the history.
    void clearPlayHistory();

    const std::vector<ChannelModel>& channels() const { return channels_; }
    const std::shared_ptr<ui::CollectionView>& channelView();
    const std::shared_ptr<ui::BarButtonItem>& deleteBtn() const { return deleteBtn_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }

    int numberOfItemsInSection(ui::CollectionView&, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;
    void didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override;

private:
    void deleteConfirmed();

    std::vector<ChannelModel> channels_;
    std::shared_ptr<ui::CollectionView> channelView_;
    std::shared_ptr<ui::BarButtonItem> deleteBtn_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
};
