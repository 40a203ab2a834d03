#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>

class BaseLabel;
struct ChannelModel;
namespace ui {
class ImageView;
}

// A channel of the channels grid: the picture of what is on, the channel's name and the programme's.
class ChannelItemCell : public ui::CollectionViewCell {
public:
    ChannelItemCell();

    void setChannelData(const ChannelModel& model);

    const std::shared_ptr<ui::ImageView>& picImageView() const { return picImageView_; }
    const std::shared_ptr<BaseLabel>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<BaseLabel>& descLabel() const { return descLabel_; }

private:
    std::shared_ptr<ui::ImageView> picImageView_;
    std::shared_ptr<BaseLabel> nameLabel_;
    std::shared_ptr<BaseLabel> descLabel_;
};
