#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
}

// One played channel in the history grid: its picture filling a white cell.
class PlayHistoryCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kIdentifier = "PlayHistoryCell";

    PlayHistoryCell();

    // Loads the channel's picture; "placeholderImage" until it arrives (and for an address that is no web
    // address).
    void setChannelImage(const std::string& url);

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
};
