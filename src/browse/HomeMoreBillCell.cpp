#include "browse/HomeMoreBillCell.h"

#include "core/ui/BaseButton.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

HomeMoreBillCell::HomeMoreBillCell() {
    const double u = ui::Screen::bounds().width() / 320;
    const auto& content = contentView();
    moreButton_ = BaseButton::buttonWithType(ui::ButtonType::Custom);
    moreButton_->setBackgroundColor(ui::Color::fromHex("#f4f4f4"));
    moreButton_->setTitle(kTitle, ui::StateNormal);
    moreButton_->setTitleColor(ui::Color::fromHex("#8e8e8e"), ui::StateNormal);
    moreButton_->titleLabel()->setFont(ui::Font::named("Helvetica", 12 * u));
    moreButton_->setCornerRadius(12.5 * u);
    moreButton_->setClipsToBounds(true);
    // The button lives inside the cell, so the cell is there whenever it is tapped.
    moreButton_->addTarget([this](ui::Control& sender) { didMoreBill(sender); }, ui::TouchUpInside);
    content->addSubview(moreButton_);
    moreButton_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.center().equalTo(content);
        make.size().equalTo(ui::Size{180 * u, 25 * u});
    });
}

void HomeMoreBillCell::didMoreBill(ui::Control&) {
    if (didMoreBlock)
        didMoreBlock();
}
