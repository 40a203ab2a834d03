#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>

class BaseLabel;
struct SortModel;
namespace ui {
class ImageView;
}

// A category shortcut of the home page: a round icon over its caption.
class SortCollectionViewCell : public ui::CollectionViewCell {
public:
    SortCollectionViewCell();

    void setCategoryData(const SortModel& model);

    const std::shared_ptr<ui::ImageView>& picImageView() const { return picImageView_; }
    const std::shared_ptr<BaseLabel>& nameLabel() const { return nameLabel_; }

private:
    std::shared_ptr<ui::ImageView> picImageView_;
    std::shared_ptr<BaseLabel> nameLabel_;
};
