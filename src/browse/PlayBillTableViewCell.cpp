#include "browse/PlayBillTableViewCell.h"

#include "platform/ui/ConstraintMaker.h"

std::shared_ptr<PlayBillTableViewCell> PlayBillTableViewCell::create(ui::TableViewCellStyle style,
                                                                     std::string reuseIdentifier) {
    return std::make_shared<PlayBillTableViewCell>(style, std::move(reuseIdentifier));
}

// Built whole in the constructor, so a table that makes its cells from the registered class gets the view too.
PlayBillTableViewCell::PlayBillTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::white());
    billView_ = BillView::create();
    const auto& content = contentView();
    content->addSubview(billView_);
    billView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(content); });
}

void PlayBillTableViewCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
}
