/*
 * A row for a reserved programme: the start and name go on the first line, and the subtitle goes
 * in a label that fills the area below it.
 */
#include "mine/ReserveBillCell.h"

#include "core/ui/BaseLabel.h"

ReserveBillCell::ReserveBillCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ReserveCellBase(style, std::move(reuseIdentifier)) {
    nameContainer_ = std::make_shared<ui::View>();
    contentView()->addSubview(nameContainer_);
    nameLabel_ = makeSecondLineLabel();
    nameContainer_->addSubview(nameLabel_);
}

void ReserveBillCell::setBillData(const BillModel& bill) {
    titleLable()->setText(firstLine(bill.pg_playtime, bill.pg_name));
    nameLabel_->setText(bill.pg_subtitle);
}

void ReserveBillCell::layoutSubviews() {
    // Runs first because secondLineFrame reads the title frame that the base sets here. The label
    // then fills its container from the origin.
    ReserveCellBase::layoutSubviews();
    ui::Rect area = secondLineFrame();
    nameContainer_->setFrame(area);
    nameLabel_->setFrame({0, 0, area.width(), area.height()});
}
