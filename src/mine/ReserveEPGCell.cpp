/*
 * Fills a guide-entry reservation row: the base title line gets firstLine of the play time and
 * channel name, and an added second-line label, placed after the base layout, shows the entry's
 * name.
 */
#include "mine/ReserveEPGCell.h"

#include "core/ui/BaseLabel.h"

ReserveEPGCell::ReserveEPGCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ReserveCellBase(style, std::move(reuseIdentifier)) {
    nameLabel_ = makeSecondLineLabel();
    contentView()->addSubview(nameLabel_);
}

void ReserveEPGCell::setBillData(const BillModel& bill) {
    titleLable()->setText(firstLine(bill.pg_playtime, bill.channel_name));
    nameLabel_->setText(bill.pg_name);
}

void ReserveEPGCell::layoutSubviews() {
    ReserveCellBase::layoutSubviews();
    nameLabel_->setFrame(secondLineFrame());
}
