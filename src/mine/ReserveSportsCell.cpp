/*
 * Lays out a reservation row for a match. The base title line shows the play time and programme
 * name, and below it a match strip holds team A's logo and name, a centred "VS" label, then team
 * B's name and logo. setBillData fills both sides from the first two pg_extend entries through
 * fillSide, which clears a side before filling it, so a reused cell shows no stale team.
 * layoutSubviews runs the base layout first, then sizes the strip and splits it symmetrically
 * around the VS label.
 */
#include "mine/ReserveSportsCell.h"

#include "core/ui/BaseLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebImage.h"

#include <cmath>

namespace {
// Space left free between the match strip and the cell's right edge, in points, not scaled by
// unit().
constexpr double kMatchRightMargin = 65;
// Gap between each logo and its team name.
constexpr double kNameGap = 6;
} // namespace

ReserveSportsCell::ReserveSportsCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ReserveCellBase(style, std::move(reuseIdentifier)) {
    const double u = unit();
    matchView_ = std::make_shared<ui::View>();
    contentView()->addSubview(matchView_);

    auto makeTeamImage = [] {
        auto image = std::make_shared<ui::ImageView>();
        image->setBackgroundColor(ui::Color::fromHex("#eeeeee"));
        return image;
    };
    sportsAImage_ = makeTeamImage();
    sportsBImage_ = makeTeamImage();
    sportsAnameLabel_ = makeSecondLineLabel();
    sportsAnameLabel_->setTextAlignment(ui::TextAlignment::Left);
    sportsBnameLabel_ = makeSecondLineLabel();
    sportsBnameLabel_->setTextAlignment(ui::TextAlignment::Right);
    vsLabel_ = BaseLabel::create();
    vsLabel_->setFont(ui::Font::named("Helvetica", 23 * u));
    vsLabel_->setTextColor(ui::Color::fromHex("#050505"));
    vsLabel_->setTextAlignment(ui::TextAlignment::Center);
    for (const std::shared_ptr<ui::View>& part : std::initializer_list<std::shared_ptr<ui::View>>{
             sportsAImage_, sportsAnameLabel_, vsLabel_, sportsBnameLabel_, sportsBImage_})
        matchView_->addSubview(part);
}

void ReserveSportsCell::fillSide(const SportsModel* side, const std::shared_ptr<ui::ImageView>& image,
                                 const std::shared_ptr<BaseLabel>& name) {
    // A reused cell must not keep the team of the row it showed before.
    ui::WebImage::cancel(image.get());
    image->setImage(nullptr);
    name->setText("");
    if (!side)
        return;
    // The placeholder shows until the team logo loads; the cancel above keeps an earlier row's
    // load off this image.
    ui::WebImage::setImage(image, side->team_logo, ui::Image::named("placeholderImage_small"));
    name->setText(side->team_name);
}

void ReserveSportsCell::setBillData(const BillModel& bill) {
    vsLabel_->setText("VS");
    titleLable()->setText(firstLine(bill.pg_playtime, bill.pg_name));
    // A row with fewer than two extend entries passes null for each missing side, which fillSide
    // leaves blank; entries past the second are ignored.
    fillSide(bill.pg_extend.size() >= 1 ? &bill.pg_extend[0] : nullptr, sportsAImage_, sportsAnameLabel_);
    fillSide(bill.pg_extend.size() >= 2 ? &bill.pg_extend[1] : nullptr, sportsBImage_, sportsBnameLabel_);
}

void ReserveSportsCell::layoutSubviews() {
    ReserveCellBase::layoutSubviews();
    const double u = unit();
    ui::Rect area = secondLineFrame();
    // The strip starts where the second line does but stretches to 65 points short of the cell's
    // right edge.
    area.size.width = bounds().width() - area.x() - kMatchRightMargin;
    matchView_->setFrame(area);

    const double w = area.width(), h = area.height();
    const double side = 29 * u;
    // Flooring keeps the VS label on a whole-point width.
    const double vsWidth = std::floor(40 * u);
    // Example with u = 1 and a strip 200 wide: vsWidth is 40 and vsX is 80, so team A's name spans
    // 35 to 80, team B's name 120 to 165, and B's 29-point logo starts at 171, keeping the 6-point
    // gap on both sides.
    const double vsX = (w - vsWidth) / 2;
    sportsAImage_->setFrame({0, (h - side) / 2, side, side});
    sportsBImage_->setFrame({w - side, (h - side) / 2, side, side});
    vsLabel_->setFrame({vsX, 0, vsWidth, h});
    sportsAnameLabel_->setFrame({side + kNameGap, 0, vsX - side - kNameGap, h});
    sportsBnameLabel_->setFrame({vsX + vsWidth, 0, w - side - kNameGap - vsX - vsWidth, h});
}
