/*
 * Static builders that the home page's picture cells share. A cell places the title first, against
 * a foot anchor; then it stretches the picture from the content's top down to the title; then it
 * puts the badge inside the picture. Every font and the badge size go through unit(), the screen
 * width over 320, so they scale with the screen.
 */
#include "browse/HomeCellPicture.h"

#include "core/ui/BaseLabel.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImage.h"

namespace {
constexpr const char* kFont = "Helvetica";

double unit() {
    // Screen width 320 gives 1, and 640 gives 2.
    return ui::Screen::bounds().width() / 320;
}
} // namespace

std::shared_ptr<BaseLabel> HomeCellPicture::addTitle(ui::View& content, const ui::LayoutAnchor& foot, double gap,
                                                     double height) {
    auto label = BaseLabel::create();
    label->setFont(ui::Font::named(kFont, 12 * unit()));
    label->setTextColor(ui::Color::fromHex("#050505"));
    content.addSubview(label);
    auto parent = content.sharedView();
    label->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(parent);
        // The negative offset raises the title: a gap of 5 puts its bottom 5 points above foot.
        make.bottom().equalTo(foot).offset(-gap);
        make.height().equalTo(height);
    });
    return label;
}

std::shared_ptr<ui::ImageView> HomeCellPicture::addPicture(ui::View& content, const std::shared_ptr<ui::View>& below,
                                                           double gap) {
    auto picture = std::make_shared<ui::ImageView>();
    picture->setBackgroundColor(ui::Color::fromHex("#eeeeee"));
    content.addSubview(picture);
    auto parent = content.sharedView();
    picture->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(parent);
        // The picture's bottom is tied to the top of `below`, so the title must be added before
        // the picture; with a gap of 0 the two touch.
        make.bottom().equalTo(below, ui::LayoutAttribute::Top).offset(-gap);
    });
    return picture;
}

std::shared_ptr<BaseLabel> HomeCellPicture::addBadge(ui::ImageView& picture) {
    const double u = unit();
    auto badge = BaseLabel::create();
    badge->setFont(ui::Font::named(kFont, 11 * u));
    badge->setTextAlignment(ui::TextAlignment::Center);
    // Added to the picture itself, so the badge moves with it.
    picture.addSubview(badge);
    auto parent = picture.sharedView();
    badge->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().right().equalTo(parent);
        // A screen width of 320 gives a 43 by 20 point badge.
        make.size().equalTo(ui::Size{43 * u, 20 * u});
    });
    return badge;
}

void HomeCellPicture::setPicture(const std::shared_ptr<ui::ImageView>& picture, const std::string& url) {
    // The bundle's "placeholderImage" is given as the placeholder for the web image.
    ui::WebImage::setImage(picture, url, ui::Image::named("placeholderImage"));
}
