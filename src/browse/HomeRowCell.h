/*
 * Template for a home row cell: RowView must offer a static create() that returns a shared
 * pointer. The row view fills the cell down to one point above its foot. The 1-point grey line is
 * tied to that same point, and the lines are added in that order, so the line lies over the row
 * view.
 */
#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ConstraintMaker.h"

#include <memory>

// A row of the home page's programme sections: the row view over a thin separator line.
template <typename RowView> class HomeRowCell : public ui::CollectionViewCell {
public:
    HomeRowCell() {
        setBackgroundColor(ui::Color::white());
        const auto& content = contentView();
        billView_ = RowView::create();
        content->addSubview(billView_);
        billView_->makeConstraints([&](ui::ConstraintMaker& make) {
            make.top().left().right().equalTo(content);
            // The 1-point offset keeps the foot row of the cell outside the row view.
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

    const std::shared_ptr<RowView>& billView() const { return billView_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }

private:
    std::shared_ptr<RowView> billView_;
    std::shared_ptr<ui::View> lineView_;
};
