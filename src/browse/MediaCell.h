#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <cstdint>
#include <memory>

class BaseLabel;
struct BillModel;
struct MediaModel;
namespace ui {
class ImageView;
}

// A live item or a programme to reserve on the home page: the picture with a state badge at its top right, the
// name and a line under it.
class MediaCell : public ui::CollectionViewCell {
public:
    MediaCell();

    // A live item: channel name, programme name, programme picture.
    void setMediaData(const MediaModel& model);
    // A programme to reserve: channel name, programme name, programme picture.
    void setBillData(const BillModel& model);
    // Restyles the badge for a BillState; any other value leaves it as it was.
    void setMediaState(int64_t state);

    const std::shared_ptr<ui::ImageView>& picImageView() const { return picImageView_; }
    const std::shared_ptr<BaseLabel>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<BaseLabel>& descLabel() const { return descLabel_; }
    const std::shared_ptr<BaseLabel>& statusLabel() const { return statusLabel_; }

private:
    void fill(const std::string& name, const std::string& desc, const std::string& picture, int64_t state);

    std::shared_ptr<ui::ImageView> picImageView_;
    std::shared_ptr<BaseLabel> nameLabel_;
    std::shared_ptr<BaseLabel> descLabel_;
    std::shared_ptr<BaseLabel> statusLabel_;
};
