/*
 * Lays out a home-page media cell from the bottom up in its constructor, with u the screen width
 * over 320. The description line sits 13u above the cell's bottom, the title above it, the picture
 * above the title and the badge on the picture. setMediaData and setBillData both feed fill, which
 * clears the badge, sets the texts and picture, then styles the badge for the state.
 */
#include "browse/MediaCell.h"

#include "browse/HomeCellPicture.h"
#include "browse/MediaModel.h"
#include "core/model/BillModel.h"
#include "core/ui/BaseLabel.h"
#include "core/util/Utils.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace {
constexpr const char* kFont = "Helvetica";
constexpr double kBadgeAlpha = 0.8;
} // namespace

MediaCell::MediaCell() {
    const double u = ui::Screen::bounds().width() / 320;
    setBackgroundColor(ui::Color::white());
    const auto& content = contentView();

    descLabel_ = BaseLabel::create();
    descLabel_->setFont(ui::Font::named(kFont, 10 * u));
    descLabel_->setTextColor(ui::Color::fromHex("#8e8e8e"));
    content->addSubview(descLabel_);
    descLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(content);
        make.bottom().equalTo(content).offset(-13 * u);
        // Heights are floored to whole points: at 414 points u is 1.29375, and the line is 12
        // high, not 12.94.
        make.height().equalTo(std::floor(10 * u));
    });

    nameLabel_ =
        HomeCellPicture::addTitle(*content, descLabel_->anchor(ui::LayoutAttribute::Top), 5 * u, std::floor(12 * u));
    picImageView_ = HomeCellPicture::addPicture(*content, nameLabel_, 7 * u);
    statusLabel_ = HomeCellPicture::addBadge(*picImageView_);
}

void MediaCell::fill(const std::string& name, const std::string& desc, const std::string& picture, int64_t state) {
    // A reused cell starts clean: a state outside the table must not keep another item's badge.
    statusLabel_->setText({});
    statusLabel_->setBackgroundColor(ui::Color::clear());
    nameLabel_->setText(name);
    descLabel_->setText(desc);
    HomeCellPicture::setPicture(picImageView_, picture);
    setMediaState(state);
}

void MediaCell::setMediaData(const MediaModel& model) {
    fill(model.channel_name, model.pr_name, model.pr_picurl, model.channel_state);
}

void MediaCell::setBillData(const BillModel& model) {
    fill(model.channel_name, model.pg_name, model.pg_picurl, model.channel_state);
}

void MediaCell::setMediaState(int64_t state) {
    const char* text = nullptr;
    ui::Color textColor = ui::Color::white();
    const char* background = nullptr;
    // Only the ended badge changes the text colour from white. Reservable and reserved share one
    // background and differ only in text.
    switch (state) {
    case BillStateEnded:
        text = "已结束";
        textColor = ui::Color::fromHex("#858585");
        background = "#F4F4F4";
        break;
    case BillStateLive:
        text = "直播中";
        background = "#2f90e6";
        break;
    case BillStateReservable:
        text = "预约";
        background = "#f39800";
        break;
    case BillStateReserved:
        text = "已预约";
        background = "#f39800";
        break;
    // Any other state returns before touching the label, so the badge that fill cleared stays
    // empty.
    default:
        return;
    }
    statusLabel_->setText(text);
    statusLabel_->setTextColor(textColor);
    // Every badge background is drawn at kBadgeAlpha, 0.8.
    statusLabel_->setBackgroundColor(ui::Color::fromHex(background, kBadgeAlpha));
}
