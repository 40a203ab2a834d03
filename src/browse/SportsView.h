#pragma once

#include "core/model/BillModel.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

class BaseLabel;
namespace ui {
class Button;
class ImageView;
} // namespace ui

// One match row of the browsing lists: "MM.dd HH:mm name" over the two sides (logo and name) with "VS" between
// them, and the state button at the right edge.
class SportsView : public ui::View {
public:
    static std::shared_ptr<SportsView> create();
    SportsView();

    // Side A is the first element of pg_extend, side B the second; a reused row never keeps an earlier match's
    // side.
    void setBillData(const BillModel& model);
    // 0 ended, 1 live, 2 reservable, 3 reserved; any other value changes nothing.
    void setReserveStatus(int64_t state);

    const std::shared_ptr<ui::Button>& statusBtn() const { return statusBtn_; }
    const std::shared_ptr<BaseLabel>& titleLable() const { return titleLable_; }
    const std::shared_ptr<ui::View>& sportsView() const { return sportsView_; }
    const std::shared_ptr<ui::ImageView>& sportsAImage() const { return sportsAImage_; }
    const std::shared_ptr<BaseLabel>& sportsAnameLabel() const { return sportsAnameLabel_; }
    const std::shared_ptr<BaseLabel>& vsLabel() const { return vsLabel_; }
    const std::shared_ptr<BaseLabel>& sportsBnameLabel() const { return sportsBnameLabel_; }
    const std::shared_ptr<ui::ImageView>& sportsBImage() const { return sportsBImage_; }

private:
    void build();

    std::shared_ptr<ui::Button> statusBtn_;
    std::shared_ptr<BaseLabel> titleLable_;
    std::shared_ptr<ui::View> sportsView_;
    std::shared_ptr<ui::ImageView> sportsAImage_;
    std::shared_ptr<BaseLabel> sportsAnameLabel_;
    std::shared_ptr<BaseLabel> vsLabel_;
    std::shared_ptr<BaseLabel> sportsBnameLabel_;
    std::shared_ptr<ui::ImageView> sportsBImage_;
};
