/*
 * Builds and styles the parts that programme rows and match rows share, sizing them by unit().
 * makeStatusButton must run first, since makeTitleLabel pins the label's right edge to the
 * button's left, so a long title stops short of it. applyState then restyles the button for each
 * bound row.
 */
#include "browse/ProgrammeRowStyle.h"

#include "core/ui/BaseLabel.h"
#include "core/util/Utils.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace ProgrammeRowStyle {

double unit() {
    // On a 320-point screen this is 1; on a 375-point screen it is 1.171875.
    return ui::Screen::bounds().width() / 320.0;
}

std::shared_ptr<ui::Button> makeStatusButton(const std::shared_ptr<ui::View>& row) {
    const double u = unit();
    auto btn = ui::Button::create(ui::ButtonType::Custom);
    // Taps go to the row, never to the button.
    btn->setUserInteractionEnabled(false);
    btn->titleLabel()->setFont(ui::Font::named("Helvetica", 11 * u));
    btn->setCornerRadius(3);
    row->addSubview(btn);
    btn->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerY().equalTo(row);
        make.right().equalTo(row).offset(-12);
        // The 12-point right inset is fixed while the size scales: 47 by 23 at u = 1.
        make.size().equalTo(ui::Size{47 * u, 23 * u});
    });
    return btn;
}

std::shared_ptr<BaseLabel> makeTitleLabel(const std::shared_ptr<ui::View>& row,
                                          const std::shared_ptr<ui::Button>& statusBtn) {
    const double u = unit();
    auto label = BaseLabel::create();
    label->setFont(ui::Font::named("Helvetica", 10 * u));
    label->setTextColor(ui::Color::fromHex("#8e8e8e"));
    row->addSubview(label);
    label->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(row).offset(5 * u);
        make.left().equalTo(row).offset(6);
        make.right().equalTo(statusBtn, ui::LayoutAttribute::Left);
        // Label height is floored to whole points: 17 at u = 1.
        make.height().equalTo(std::floor(17 * u));
    });
    return label;
}

std::string titleText(double startTime, const std::string& name) {
    // The date and time come from Utils::stringTimeFromDate with the start time, followed by a
    // space and the name.
    return Utils::stringTimeFromDate("MM.dd HH:mm", startTime) + " " + name;
}

bool applyState(ui::Button& statusBtn, int64_t state) {
    const char* title = nullptr;
    ui::Color titleColor;
    ui::Color background;
    // Reservable and reserved share colours and differ only in title. Live is the only state with
    // white text.
    switch (state) {
    case BillStateEnded:
        title = "已结束";
        titleColor = ui::Color::fromHex("#858585");
        background = ui::Color::fromHex("#F4F4F4");
        break;
    case BillStateLive:
        title = "直播中";
        titleColor = ui::Color::white();
        background = ui::Color::fromHex("#2f90e6");
        break;
    case BillStateReservable:
        title = "预约";
        titleColor = ui::Color::fromHex("#2f90e6");
        background = ui::Color::fromHex("#ecf6ff");
        break;
    case BillStateReserved:
        title = "已预约";
        titleColor = ui::Color::fromHex("#2f90e6");
        background = ui::Color::fromHex("#ecf6ff");
        break;
    default:
        // An unknown state returns false before any setter runs, so the button keeps its last look
        // and the caller decides what to do.
        return false;
    }
    statusBtn.setTitle(title, ui::StateNormal);
    statusBtn.setTitleColor(titleColor, ui::StateNormal);
    statusBtn.setBackgroundColor(background);
    return true;
}

} // namespace ProgrammeRowStyle
