/*
 * Lays out a category cell: a round picture centred near the top with its name beneath, sized
 * relative to a 320-wide screen. setCategoryData fills both from a SortModel, loading the picture
 * from its URL.
 */
#include "browse/SortCollectionViewCell.h"

#include "browse/SortModel.h"
#include "core/ui/BaseLabel.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImage.h"

SortCollectionViewCell::SortCollectionViewCell() {
    // Scale factor for a 320-wide base: on a 375-wide screen, u is about 1.17, so the picture is
    // about 41 square.
    const double u = ui::Screen::bounds().width() / 320;
    const auto& content = contentView();

    picImageView_ = std::make_shared<ui::ImageView>();
    picImageView_->setBackgroundColor(ui::Color::fromHex("#eeeeee"));
    picImageView_->setCornerRadius(18);
    picImageView_->setClipsToBounds(true);
    content->addSubview(picImageView_);
    picImageView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{35 * u, 35 * u});
        make.centerX().equalTo(content);
        make.top().equalTo(content).offset(13 * u);
    });

    nameLabel_ = BaseLabel::create();
    nameLabel_->setFont(ui::Font::named("Helvetica", 12.5 * u));
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setTextColor(ui::Color::fromHex("#656565"));
    content->addSubview(nameLabel_);
    nameLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(content);
        make.top().equalTo(picImageView_, ui::LayoutAttribute::Bottom).offset(8);
        make.height().equalTo(15);
    });
}

void SortCollectionViewCell::setCategoryData(const SortModel& model) {
    // The placeholder image shows until the picture from the model's URL has loaded.
    ui::WebImage::setImage(picImageView_, model.pc_picurl, ui::Image::named("placeholderImage_small"));
    nameLabel_->setText(model.pc_name);
}
