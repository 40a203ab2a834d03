#include "browse/SportsTableViewCell.h"

#include "platform/ui/ConstraintMaker.h"

std::shared_ptr<SportsTableViewCell> SportsTableViewCell::create(ui::TableViewCellStyle style,
                                                                 std::string reuseIdentifier) {
    return std::make_shared<SportsTableViewCell>(style, std::move(reuseIdentifier));
}

// Built whole in the constructor, so a table that makes its cells from the registered class gets the view too.
SportsTableViewCell::SportsTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::white());
    billView_ = SportsView::create();
    const auto& content = contentView();
    content->addSubview(billView_);
    billView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(content); });
}

void SportsTableViewCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
}
