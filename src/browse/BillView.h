#pragma once

#include "core/model/BillModel.h"
#include "core/model/EPGModel.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

class BaseLabel;
namespace ui {
class Button;
}

// One programme or guide-entry row of the browsing lists: "MM.dd HH:mm channel" over the programme's text,
// with the state button at the right edge. The button only shows the state; taps belong to the row's list.
class BillView : public ui::View {
public:
    static std::shared_ptr<BillView> create();
    BillView();

    // The channel name above, the subtitle below.
    void setBillData(const BillModel& model);
    // The channel name above, the entry's name below.
    void setEpgData(const EPGModel& model);
    // 0 ended, 1 live, 2 reservable, 3 reserved; any other value changes nothing.
    void setReserveStatus(int64_t state);

    const std::shared_ptr<ui::Button>& statusBtn() const { return statusBtn_; }
    const std::shared_ptr<BaseLabel>& titleLable() const { return titleLable_; }
    const std::shared_ptr<BaseLabel>& nameLabel() const { return nameLabel_; }

private:
    void build();

    std::shared_ptr<ui::Button> statusBtn_;
    std::shared_ptr<BaseLabel> titleLable_;
    std::shared_ptr<BaseLabel> nameLabel_;
};
