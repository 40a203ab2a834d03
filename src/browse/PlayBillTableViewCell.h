#pragma once

#include "browse/BillView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

// A table row holding one `BillView` edge to edge, for the category pages and the all-channels guide (programme rows).
class PlayBillTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "PlayBillCell";

    static std::shared_ptr<PlayBillTableViewCell> create(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                                         std::string reuseIdentifier = kIdentifier);
    PlayBillTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<BillView>& billView() const { return billView_; }
    void setSelected(bool selected, bool animated = false) override;

private:
    std::shared_ptr<BillView> billView_;
};
