/*
 * Builds one programme row. The shared row style makes the state button and the title label, and
 * this file adds the name label under them. Both setters fill the same two labels, from a
 * programme or from a guide entry, and give the state to the shared style, so the two kinds of row
 * always look alike.
 */
#include "browse/BillView.h"

#include "browse/ProgrammeRowStyle.h"
#include "core/ui/BaseLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"

// build runs only after make_shared, since it takes sharedView() of the owning pointer for the
// constraints.
std::shared_ptr<BillView> BillView::create() {
    auto view = std::make_shared<BillView>();
    view->build();
    return view;
}

BillView::BillView() = default;

void BillView::build() {
    const double u = ProgrammeRowStyle::unit();
    auto self = sharedView();
    statusBtn_ = ProgrammeRowStyle::makeStatusButton(self);
    // The title is placed against the status button, so the button has to exist first.
    titleLable_ = ProgrammeRowStyle::makeTitleLabel(self, statusBtn_);

    nameLabel_ = BaseLabel::create();
    nameLabel_->setFont(ui::Font::named("Helvetica", 12 * u));
    nameLabel_->setTextColor(ui::Color::fromHex("#050505"));
    addSubview(nameLabel_);
    // The name sits under the title, 6 in from the left and 20 short of the button, and 7 above
    // the row's bottom, so its height settles the row's height.
    nameLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(titleLable_, ui::LayoutAttribute::Bottom);
        make.left().equalTo(self).offset(6);
        make.right().equalTo(statusBtn_, ui::LayoutAttribute::Left).offset(-20);
        make.bottom().equalTo(self).offset(-7);
    });
}

void BillView::setBillData(const BillModel& model) {
    titleLable_->setText(ProgrammeRowStyle::titleText(model.pg_playtime, model.channel_name));
    nameLabel_->setText(model.pg_subtitle);
    setReserveStatus(model.channel_state);
}

void BillView::setEpgData(const EPGModel& model) {
    titleLable_->setText(ProgrammeRowStyle::titleText(model.epg_playtime, model.channel_name));
    nameLabel_->setText(model.epg_name);
    setReserveStatus(model.channel_state);
}

// Unknown states are left to applyState, which changes nothing for them.
void BillView::setReserveStatus(int64_t state) {
    ProgrammeRowStyle::applyState(*statusBtn_, state);
}
