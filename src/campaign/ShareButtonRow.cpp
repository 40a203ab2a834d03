/*
 * Builds the row of share buttons: each gets its image from kShareImages, its index as tag and the
 * owner's action, and sits 44 high, gap below above.
 */
#include "campaign/ShareButtonRow.h"

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <vector>

namespace {
constexpr const char* kShareImages[4] = {"share_wechatTime", "share_wechat", "share_sina", "share_qq"};
}

ShareButtonRow::Buttons ShareButtonRow::addTo(const std::shared_ptr<ui::View>& parent,
                                              const std::shared_ptr<ui::View>& above, double gap,
                                              const std::weak_ptr<const void>& owner, ui::Control::Action tapped) {
    const double W = ui::Screen::bounds().width();
    Buttons buttons;
    std::vector<std::shared_ptr<ui::View>> row;
    for (int tag = 0; tag < 4; ++tag) {
        auto btn = ui::Button::create(ui::ButtonType::Custom);
        btn->setImage(ui::Image::named(kShareImages[tag]), ui::StateNormal);
        btn->setTag(tag);
        // All four buttons share one action, so the handler tells them apart by tag alone.
        btn->addTarget(owner, tapped, ui::TouchUpInside);
        parent->addSubview(btn);
        btn->makeConstraints([&](ui::ConstraintMaker& make) {
            make.top().equalTo(above, ui::LayoutAttribute::Bottom).offset(gap);
            make.height().equalTo(44);
        });
        // Stored at its tag, so buttons[i] is the button tagged i.
        buttons[tag] = btn;
        row.push_back(btn);
    }
    // W / 8 is one eighth of the screen width, 40 on a 320-wide screen.
    ui::ConstraintMaker::distribute(row, ui::LayoutAxis::Horizontal, 0, W / 8, W / 8);
    return buttons;
}
