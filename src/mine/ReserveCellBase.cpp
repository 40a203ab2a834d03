/*
 * Builds the parts every reservation row shares: a timeline image down the left edge and a grey
 * first-line label, both sized by the screen width over 320. A subclass makes its own text with
 * makeSecondLineLabel and places it in secondLineFrame after calling this layoutSubviews, which
 * sets the title's frame that the area is measured from.
 */
#include "mine/ReserveCellBase.h"

#include "core/ui/BaseLabel.h"
#include "core/util/Utils.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace {
constexpr double kLineX = 14;
constexpr double kLineWidth = 2;
// The text starts 11 right of the timeline's right edge: 14 + 2 + 11 = 27.
constexpr double kTextLeft = kLineX + kLineWidth + 11;
constexpr double kTextRightMargin = 13;
} // namespace

double ReserveCellBase::unit() {
    // Gives 1 on a 320-wide screen. On a 375-wide screen it gives 375 / 320 ≈ 1.17, so the
    // 10-point title font becomes about 11.7.
    return ui::Screen::bounds().width() / 320;
}

ReserveCellBase::ReserveCellBase(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::white());
    lineImage_ = std::make_shared<ui::ImageView>(ui::Image::named("reserve_line"));
    contentView()->addSubview(lineImage_);
    titleLable_ = BaseLabel::create();
    titleLable_->setFont(ui::Font::named("Helvetica", 10 * unit()));
    titleLable_->setTextColor(ui::Color::fromHex("#8e8e8e"));
    contentView()->addSubview(titleLable_);
}

std::string ReserveCellBase::firstLine(double start, const std::string& name) {
    return Utils::stringTimeFromDate("MM.dd HH:mm", start) + " " + name;
}

std::shared_ptr<BaseLabel> ReserveCellBase::makeSecondLineLabel() {
    auto label = BaseLabel::create();
    label->setFont(ui::Font::named("Helvetica", 12 * unit()));
    label->setTextColor(ui::Color::fromHex("#050505"));
    return label;
}

ui::Rect ReserveCellBase::secondLineFrame() const {
    ui::Rect title = titleLable_->frame();
    double top = title.y() + title.height();
    double width = bounds().width();
    // The height runs from the title's bottom down to 7 above the cell's bottom, so it depends on
    // the title frame that layoutSubviews has already set.
    return {kTextLeft, top, width - kTextLeft - kTextRightMargin, bounds().height() - 7 - top};
}

void ReserveCellBase::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double width = bounds().width();
    lineImage_->setFrame({kLineX, 0, kLineWidth, bounds().height()});
    // The title height is floored: with unit 1.17, 17 × 1.17 = 19.9 gives 19.
    titleLable_->setFrame({kTextLeft, 5 * unit(), width - kTextLeft - kTextRightMargin, std::floor(17 * unit())});
}
