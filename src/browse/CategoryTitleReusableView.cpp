/*
 * A category header: one grey label set 9 in from each side, framed again on every layout pass.
 */
#include "browse/CategoryTitleReusableView.h"

#include "core/ui/BaseLabel.h"
#include "platform/ui/Screen.h"

CategoryTitleReusableView::CategoryTitleReusableView() {
    titleLabel_ = BaseLabel::create();
    titleLabel_->setFont(ui::Font::named("Helvetica", ui::Screen::bounds().width() / 25.6));
    titleLabel_->setTextColor(ui::Color::fromHex("#656565"));
    addSubview(titleLabel_);
}

void CategoryTitleReusableView::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}

void CategoryTitleReusableView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    // The width is held at 0 or more, so a header narrower than 18 gets an empty label rather than
    // a negative frame.
    titleLabel_->setFrame({9, 0, std::max(0.0, width() - 18), height()});
}
