/*
 * Builds the programme row's two views once in the constructor and fills them for each entry. The
 * badge is pinned to the right edge and the title's right edge is tied to the badge's left, so a
 * long name stops short of the badge. setBillData writes the text and passes the state to
 * setReserveStatus, which sets the badge title, the badge colours and the title colour together.
 */
#include "player/BillTableViewCell.h"

#include "core/ui/BaseLabel.h"
#include "core/util/Utils.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"

namespace {

constexpr const char* kGrey = "#909090";
constexpr const char* kBlue = "#2f90e6";

} // namespace

BillTableViewCell::BillTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::clear());
    const auto& content = contentView();

    reserveBtn_ = ui::Button::create(ui::ButtonType::Custom);
    reserveBtn_->setUserInteractionEnabled(false);
    reserveBtn_->titleLabel()->setFont(ui::Font::named("Helvetica", 11));
    reserveBtn_->setCornerRadius(3);
    reserveBtn_->setBorderWidth(1);
    content->addSubview(reserveBtn_);
    reserveBtn_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.right().equalTo(content).offset(-15);
        make.size().equalTo(ui::Size{48, 20});
        make.centerY().equalTo(content);
    });

    titleLabel_ = BaseLabel::create();
    titleLabel_->setFont(ui::Font::named("Helvetica", 13));
    titleLabel_->setTextColor(ui::Color::white());
    content->addSubview(titleLabel_);
    // The badge must already be in the content view before these constraints run, because the
    // title's right edge refers to the badge's left edge, with a 10-pixel gap.
    titleLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().equalTo(content).offset(15);
        make.right().equalTo(reserveBtn_, ui::LayoutAttribute::Left).offset(-10);
        make.centerY().equalTo(content);
        make.height().equalTo(20);
    });
}

void BillTableViewCell::setBillData(const EPGModel* model) {
    if (!model) {
        // A reused row beyond the list shows nothing of the entry it showed before.
        titleLabel_->setText({});
        // Only the texts are cleared. The colours from the previous entry stay, but with no text
        // they show nothing.
        reserveBtn_->setTitle({}, ui::StateNormal);
        return;
    }
    // For example, a programme named News starting at 20:30 gives "20:30 News".
    titleLabel_->setText(Utils::stringTimeFromDate("HH:mm", model->epg_playtime) + " " + model->epg_name);
    setReserveStatus(model->channel_state);
}

void BillTableViewCell::setReserveStatus(int64_t state) {
    const char* title = nullptr;
    // These defaults, a white title and a blue badge, serve the reservable and reserved states.
    // Ended turns both grey. Live turns the title blue and leaves the badge blue.
    ui::Color label = ui::Color::white();
    ui::Color badge = ui::Color::fromHex(kBlue);
    switch (state) {
    case BillStateEnded:
        title = "已结束";
        label = badge = ui::Color::fromHex(kGrey);
        break;
    case BillStateLive:
        title = "直播中";
        label = ui::Color::fromHex(kBlue);
        break;
    case BillStateReservable:
        title = "预约";
        break;
    case BillStateReserved:
        title = "已预约";
        break;
    // An unknown state returns before anything is written, so a reused row keeps the badge and
    // colours of the entry it showed before.
    default:
        return;
    }
    reserveBtn_->setTitle(title, ui::StateNormal);
    titleLabel_->setTextColor(label);
    reserveBtn_->setTitleColor(badge, ui::StateNormal);
    reserveBtn_->setBorderColor(badge);
}
