#pragma once

#include "core/model/BillModel.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class BaseLabel;
namespace ui {
class ImageView;
}

// What the three reservation rows share: the timeline at the left and the first line with the start time.
// Each row fills the area under the first line in its own way.
class ReserveCellBase : public ui::TableViewCell {
public:
    ReserveCellBase(ui::TableViewCellStyle style, std::string reuseIdentifier);

    virtual void setBillData(const BillModel& bill) = 0;
    void setSelected(bool selected, bool animated = false) override {
        ui::TableViewCell::setSelected(selected, animated);
    }

    // "MM.dd HH:mm" of the start, a blank, then the name.
    static std::string firstLine(double start, const std::string& name);

    const std::shared_ptr<BaseLabel>& titleLable() const { return titleLable_; }
    const std::shared_ptr<ui::ImageView>& lineImage() const { return lineImage_; }

    void layoutSubviews() override;

protected:
    // The area under the first line, 11 right of the timeline to 13 left of the right edge, down to 7 above
    // the bottom.
    ui::Rect secondLineFrame() const;
    static std::shared_ptr<BaseLabel> makeSecondLineLabel();
    static double unit();

private:
    std::shared_ptr<ui::ImageView> lineImage_;
    std::shared_ptr<BaseLabel> titleLable_;
};
