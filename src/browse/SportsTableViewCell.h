#pragma once

#include "browse/SportsView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

// A table row holding one `SportsView` edge to edge, for the category pages and the all-channels guide (match rows).
class SportsTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "SportsCell";

    static std::shared_ptr<SportsTableViewCell> create(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                                       std::string reuseIdentifier = kIdentifier);
    SportsTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<SportsView>& billView() const { return billView_; }
    void setSelected(bool selected, bool animated = false) override;

private:
    std::shared_ptr<SportsView> billView_;
};
