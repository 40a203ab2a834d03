/*
 * Builds a grid cell stacked from the bottom up: the description label is pinned above the bottom
 * edge, the name label sits on it, and the picture fills all the space left above the name. Fonts,
 * heights and gaps are scaled by screen width over 320. setChannelData fills all three from a
 * channel model, with a placeholder image while the picture loads.
 */
#include "browse/ChannelItemCell.h"

#include "core/model/ChannelModel.h"
#include "core/ui/BaseLabel.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImage.h"

#include <cmath>

ChannelItemCell::ChannelItemCell() {
    const double u = ui::Screen::bounds().width() / 320;
    setBackgroundColor(ui::Color::white());
    const auto& content = contentView();

    descLabel_ = BaseLabel::create();
    descLabel_->setFont(ui::Font::named("Helvetica", 10 * u));
    descLabel_->setTextColor(ui::Color::fromHex("#8e8e8e"));
    content->addSubview(descLabel_);
    descLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(content);
        make.bottom().equalTo(content).offset(-13 * u);
        // Heights are floored to whole points: at u = 1.171875 the description is 11 points high,
        // not 11.72.
        make.height().equalTo(std::floor(10 * u));
    });

    // Each view is added and constrained after the view it is pinned to, because its constraints
    // refer to that view.
    nameLabel_ = BaseLabel::create();
    nameLabel_->setFont(ui::Font::named("Helvetica", 14.5 * u));
    nameLabel_->setTextColor(ui::Color::fromHex("#050505"));
    content->addSubview(nameLabel_);
    nameLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(content);
        make.bottom().equalTo(descLabel_, ui::LayoutAttribute::Top).offset(-5 * u);
        make.height().equalTo(std::floor(15 * u));
    });

    picImageView_ = std::make_shared<ui::ImageView>();
    picImageView_->setBackgroundColor(ui::Color::fromHex("#eeeeee"));
    content->addSubview(picImageView_);
    picImageView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(content);
        make.bottom().equalTo(nameLabel_, ui::LayoutAttribute::Top).offset(-7 * u);
    });
}

void ChannelItemCell::setChannelData(const ChannelModel& model) {
    nameLabel_->setText(model.channel_name);
    descLabel_->setText(model.live);
    ui::WebImage::setImage(picImageView_, model.live_picurl, ui::Image::named("placeholderImage"));
}
