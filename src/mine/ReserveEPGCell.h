#pragma once

#include "mine/ReserveCellBase.h"

// A guide entry reserved in the player: the start and the channel's name, the entry's name below.
class ReserveEPGCell : public ReserveCellBase {
public:
    static constexpr const char* kIdentifier = "EPGCell";

    explicit ReserveEPGCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                            std::string reuseIdentifier = kIdentifier);

    void setBillData(const BillModel& bill) override;

    const std::shared_ptr<BaseLabel>& nameLabel() const { return nameLabel_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<BaseLabel> nameLabel_;
};
