/*
 * Builds a bordered category chip whose only content is a centred title label filling the cell;
 * the font is scaled by screen width, and a selection change restyles border, background and title
 * colour together.
 */
#include "browse/ChannelCategoryCell.h"

#include "core/ui/BaseLabel.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Screen.h"

ChannelCategoryCell::ChannelCategoryCell() {
    // u scales the 320-point design to the screen: on a 375-point-wide screen it is 1.171875, so
    // the title font is 14.0625.
    const double u = ui::Screen::bounds().width() / 320;
    setBackgroundColor(ui::Color::fromHex("#f6f6f6"));
    setBorderWidth(1);
    setBorderColor(ui::Color::rgb255(204, 204, 204));
    titleLabel_ = BaseLabel::create();
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setFont(ui::Font::named("Helvetica", 12 * u));
    titleLabel_->setTextColor(ui::Color::fromHex("#121212"));
    const auto& content = contentView();
    content->addSubview(titleLabel_);
    titleLabel_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(content); });
}

void ChannelCategoryCell::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}

void ChannelCategoryCell::setSelected(bool selected) {
    // The base class records the selection first; every colour then takes its selected or
    // unselected value, so a reused cell never keeps the previous item's look.
    ui::CollectionViewCell::setSelected(selected);
    setBorderWidth(1);
    setBorderColor(ui::Color::fromHex(selected ? "#2f90e6" : "#dcdcdc"));
    setBackgroundColor(ui::Color::fromHex(selected ? "#ecf6ff" : "#f6f6f6"));
    titleLabel_->setTextColor(ui::Color::fromHex(selected ? "#2f90e6" : "#121212"));
}
