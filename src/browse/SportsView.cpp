/*
 * Builds and fills one match row. create makes the view shared-owned and then runs build, which
 * takes the state button and title from ProgrammeRowStyle. Below the title it lays out an area
 * with a logo at each edge, a fixed-width VS label in the centre, and each side's name between its
 * logo and VS. setBillData resets the button, writes the title and VS, shows or clears each side,
 * then applies the state, so each call redraws every part of the row from the model alone.
 */
#include "browse/SportsView.h"

#include "browse/ProgrammeRowStyle.h"
#include "core/ui/BaseLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebImage.h"

#include <cmath>

namespace {

constexpr const char* kPlaceholder = "placeholderImage_small";

// Both name labels share font and colour. A is left-aligned so its name sits by its logo at the
// left; B is right-aligned so its name sits by its logo at the right.
std::shared_ptr<BaseLabel> teamLabel(double u, ui::TextAlignment alignment) {
    auto label = BaseLabel::create();
    label->setFont(ui::Font::named("Helvetica", 12 * u));
    label->setTextColor(ui::Color::fromHex("#050505"));
    label->setTextAlignment(alignment);
    return label;
}

// The grey background is what shows when no logo is set, as after a side is cleared.
std::shared_ptr<ui::ImageView> teamImage() {
    auto image = std::make_shared<ui::ImageView>();
    image->setBackgroundColor(ui::Color::fromHex("#eeeeee"));
    return image;
}

// A missing side cancels any download still bound to this image view before clearing it, so a late
// logo from a match shown earlier in a reused row does not land on an empty side.
void showSide(const std::shared_ptr<ui::ImageView>& image, const std::shared_ptr<BaseLabel>& name,
              const SportsModel* side) {
    if (!side) {
        ui::WebImage::cancel(image.get());
        image->setImage(nullptr);
        name->setText({});
        return;
    }
    ui::WebImage::setImage(image, side->team_logo, ui::Image::named(kPlaceholder));
    name->setText(side->team_name);
}

} // namespace

std::shared_ptr<SportsView> SportsView::create() {
    auto view = std::make_shared<SportsView>();
    view->build();
    return view;
}

SportsView::SportsView() = default;

void SportsView::build() {
    // Every size here scales by this unit: with u = 1.17 the logos are 29 × 1.17 = 33.93 points
    // square and VS gets floor(46.8) = 46 points wide.
    const double u = ProgrammeRowStyle::unit();
    auto self = sharedView();
    statusBtn_ = ProgrammeRowStyle::makeStatusButton(self);
    titleLable_ = ProgrammeRowStyle::makeTitleLabel(self, statusBtn_);

    // The side area runs from below the title to 7 above the bottom, starting 6 in from the left
    // and ending 20 short of the state button, so the names stay clear of it.
    sportsView_ = std::make_shared<ui::View>();
    addSubview(sportsView_);
    sportsView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(titleLable_, ui::LayoutAttribute::Bottom);
        make.left().equalTo(self).offset(6);
        make.right().equalTo(statusBtn_, ui::LayoutAttribute::Left).offset(-20);
        make.bottom().equalTo(self).offset(-7);
    });
    const auto& area = sportsView_;

    sportsAImage_ = teamImage();
    area->addSubview(sportsAImage_);
    sportsAImage_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerY().equalTo(area);
        make.left().equalTo(area);
        make.size().equalTo(ui::Size{29 * u, 29 * u});
    });

    sportsBImage_ = teamImage();
    area->addSubview(sportsBImage_);
    sportsBImage_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerY().equalTo(area);
        make.right().equalTo(area);
        make.size().equalTo(ui::Size{29 * u, 29 * u});
    });

    vsLabel_ = BaseLabel::create();
    vsLabel_->setFont(ui::Font::named("Helvetica", 23 * u));
    vsLabel_->setTextColor(ui::Color::fromHex("#050505"));
    vsLabel_->setTextAlignment(ui::TextAlignment::Center);
    area->addSubview(vsLabel_);
    vsLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().bottom().equalTo(area);
        make.centerX().equalTo(area);
        make.width().equalTo(std::floor(40 * u));
    });

    sportsAnameLabel_ = teamLabel(u, ui::TextAlignment::Left);
    area->addSubview(sportsAnameLabel_);
    sportsAnameLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().bottom().equalTo(area);
        make.left().equalTo(sportsAImage_, ui::LayoutAttribute::Right).offset(6);
        make.right().equalTo(vsLabel_, ui::LayoutAttribute::Left);
    });

    sportsBnameLabel_ = teamLabel(u, ui::TextAlignment::Right);
    area->addSubview(sportsBnameLabel_);
    sportsBnameLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().bottom().equalTo(area);
        make.left().equalTo(vsLabel_, ui::LayoutAttribute::Right);
        make.right().equalTo(sportsBImage_, ui::LayoutAttribute::Left).offset(-6);
    });
}

void SportsView::setBillData(const BillModel& model) {
    // Grey until the state is known: only a state outside 0-3 leaves it so.
    statusBtn_->setBackgroundColor(ui::Color::gray());
    titleLable_->setText(ProgrammeRowStyle::titleText(model.pg_playtime, model.pg_name));
    vsLabel_->setText("VS");
    const auto& sides = model.pg_extend;
    // With one side in pg_extend, A is shown and B cleared; an empty list clears both; elements
    // after the second are ignored.
    showSide(sportsAImage_, sportsAnameLabel_, sides.size() >= 1 ? &sides[0] : nullptr);
    showSide(sportsBImage_, sportsBnameLabel_, sides.size() >= 2 ? &sides[1] : nullptr);
    // Runs after the grey reset so any state 0-3 replaces it.
    setReserveStatus(model.channel_state);
}

void SportsView::setReserveStatus(int64_t state) {
    ProgrammeRowStyle::applyState(*statusBtn_, state);
}
