/*
 * Declares the programme row of the reservation list on top of ReserveCellBase, with its reuse
 * identifier as the constructor's default and an accessor to its second-line label.
 */
#pragma once

#include "mine/ReserveCellBase.h"

// A reserved programme: the start and name, the programme's subtitle below.
class ReserveBillCell : public ReserveCellBase {
public:
    static constexpr const char* kIdentifier = "BillCell";

    explicit ReserveBillCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                             std::string reuseIdentifier = kIdentifier);

    void setBillData(const BillModel& bill) override;

    const std::shared_ptr<BaseLabel>& nameLabel() const { return nameLabel_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> nameContainer_;
    std::shared_ptr<BaseLabel> nameLabel_;
};
