#pragma once

#include "mine/ReserveCellBase.h"

#include <memory>

// A reserved match: the start and name, then the two sides with "VS" between them.
class ReserveSportsCell : public ReserveCellBase {
public:
    static constexpr const char* kIdentifier = "GameCell";

    explicit ReserveSportsCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                               std::string reuseIdentifier = kIdentifier);

    // Fills the sides the row has; a side it lacks is left empty, whatever the cell showed before.
    void setBillData(const BillModel& bill) override;

    const std::shared_ptr<ui::View>& matchView() const { return matchView_; }
    const std::shared_ptr<ui::ImageView>& sportsAImage() const { return sportsAImage_; }
    const std::shared_ptr<BaseLabel>& sportsAnameLabel() const { return sportsAnameLabel_; }
    const std::shared_ptr<BaseLabel>& vsLabel() const { return vsLabel_; }
    const std::shared_ptr<BaseLabel>& sportsBnameLabel() const { return sportsBnameLabel_; }
    const std::shared_ptr<ui::ImageView>& sportsBImage() const { return sportsBImage_; }

    void layoutSubviews() override;

private:
    void fillSide(const SportsModel* side, const std::shared_ptr<ui::ImageView>& image,
                  const std::shared_ptr<BaseLabel>& name);

    std::shared_ptr<ui::View> matchView_;
    std::shared_ptr<ui::ImageView> sportsAImage_;
    std::shared_ptr<BaseLabel> sportsAnameLabel_;
    std::shared_ptr<BaseLabel> vsLabel_;
    std::shared_ptr<BaseLabel> sportsBnameLabel_;
    std::shared_ptr<ui::ImageView> sportsBImage_;
};
