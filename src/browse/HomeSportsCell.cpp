/*
 * Sets up the match row: a SportsView that fills the cell down to one point above its foot, and a
 * 1-point grey line whose bottom is tied to that same point and which lies over the view.
 */
#include "browse/HomeSportsCell.h"

#include "platform/ui/ConstraintMaker.h"

HomeSportsCell::HomeSportsCell() {
    setBackgroundColor(ui::Color::white());
    const auto& content = contentView();
    billView_ = SportsView::create();
    content->addSubview(billView_);
    billView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(content);
        make.bottom().equalTo(content).offset(-1);
    });
    lineView_ = std::make_shared<ui::View>();
    lineView_->setBackgroundColor(ui::Color::fromHex("#e8e8e8"));
    content->addSubview(lineView_);
    lineView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(content);
        make.bottom().equalTo(content).offset(-1);
        make.height().equalTo(1);
    });
}
