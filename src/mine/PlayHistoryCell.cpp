/*
 * A collection cell whose only content is an image view. The image view is resized to fill the
 * content view on every layout and loaded from a web address, with a placeholder image shown until
 * the picture arrives.
 */
#include "mine/PlayHistoryCell.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebImage.h"

PlayHistoryCell::PlayHistoryCell() {
    setBackgroundColor(ui::Color::white());
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setBackgroundColor(ui::Color::clear());
    contentView()->addSubview(imageView_);
}

void PlayHistoryCell::setChannelImage(const std::string& url) {
    ui::WebImage::setImage(imageView_, url, ui::Image::named("placeholderImage"));
}

// The base layout runs first, and then the image takes the content view's bounds, so it follows
// every change in the cell's size.
void PlayHistoryCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    imageView_->setFrame(contentView()->bounds());
}
