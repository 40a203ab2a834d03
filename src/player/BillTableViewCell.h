#pragma once

#include "core/model/EPGModel.h"
#include "platform/ui/TableViewCell.h"

#include <cstdint>
#include <memory>

class BaseLabel;
namespace ui {
class Button;
}

// A row of the player's programme list: the start time and name at the left, the programme's state in a small
// framed badge at the right. The badge is a button only for its looks: it takes no touches, so a tap anywhere
// selects the row.
class BillTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "BillCell";

    explicit BillTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                               std::string reuseIdentifier = kIdentifier);

    // "HH:mm name" and the entry's state; nothing (an empty row) for no entry.
    void setBillData(const EPGModel* model);
    // The badge and colours of a programme state; any other value changes nothing.
    void setReserveStatus(int64_t state);

    const std::shared_ptr<ui::Button>& reserveBtn() const { return reserveBtn_; }
    const std::shared_ptr<BaseLabel>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<ui::Button> reserveBtn_;
    std::shared_ptr<BaseLabel> titleLabel_;
};
