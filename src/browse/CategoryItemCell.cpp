/*
 * Builds the channel tile: one centred label that fills the content view and grows with it.
 * Selection swaps both the text colour and the background. The unselected pair matches the
 * constructor's, so a tile that is deselected looks like a new one.
 */
#include "browse/CategoryItemCell.h"

#include "core/ui/BaseLabel.h"
#include "platform/ui/Screen.h"

CategoryItemCell::CategoryItemCell() {
    setBackgroundColor(ui::Color::fromHex("#f3f3f3"));
    titleLabel_ = BaseLabel::create();
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    // The font size scales with the screen's width, so wider screens get larger names.
    titleLabel_->setFont(ui::Font::named("Helvetica", ui::Screen::bounds().width() / 23.703703703703702));
    titleLabel_->setTextColor(ui::Color::fromHex("#130101"));
    titleLabel_->setFrame(contentView()->bounds());
    titleLabel_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    contentView()->addSubview(titleLabel_);
}

void CategoryItemCell::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}

void CategoryItemCell::setSelected(bool selected) {
    // The base call comes first so the cell keeps its own selected state before the colours
    // change.
    ui::CollectionViewCell::setSelected(selected);
    titleLabel_->setTextColor(selected ? ui::Color::white() : ui::Color::fromHex("#130101"));
    setBackgroundColor(ui::Color::fromHex(selected ? "#2f90e6" : "#f3f3f3"));
}
