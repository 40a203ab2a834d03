/*
 * Builds the home page's "more" button cell and passes its taps to didMoreBlock. The button is
 * made in the constructor but is connected only in setDidMoreBlock, and only once, because the
 * connection needs the cell's shared pointer. Later calls only replace the block.
 */
#include "browse/HomeMoreBillCell.h"

#include "core/ui/BaseButton.h"
#include "platform/rt/WeakCallback.h"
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
    // Half of the 25-unit height, so both ends are fully round.
    moreButton_->setCornerRadius(12.5 * u);
    moreButton_->setClipsToBounds(true);
    content->addSubview(moreButton_);
    moreButton_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.center().equalTo(content);
        make.size().equalTo(ui::Size{180 * u, 25 * u});
    });
}

void HomeMoreBillCell::setDidMoreBlock(std::function<void()> block) {
    didMoreBlock = std::move(block);
    // Each fill of a reused cell sets a new block; the flag keeps the target from being added a
    // second time.
    if (buttonConnected_)
        return;
    buttonConnected_ = true;
    auto self = std::static_pointer_cast<HomeMoreBillCell>(sharedView());
    // The callback holds the cell weakly, so the button does not keep its own cell alive.
    moreButton_->addTarget(self,
                           rt::weakCallback(self, [](auto cell, ui::Control& sender) { cell->didMoreBill(sender); }),
                           ui::TouchUpInside);
}

void HomeMoreBillCell::didMoreBill(ui::Control&) {
    if (didMoreBlock)
        didMoreBlock();
}
