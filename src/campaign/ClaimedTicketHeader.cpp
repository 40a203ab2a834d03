/*
 * Builds the top of the claimed-ticket pages: a centred square picture 57 points below the
 * content's top and the orange confirmation label 12 points under it, both sized from the screen
 * width. centredLabel is the shared factory for the pages' centred Helvetica labels, used here and
 * by the pages themselves.
 */
#include "campaign/ClaimedTicketHeader.h"

#include "campaign/CaiPiaoViewController.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

std::shared_ptr<ui::Label> ClaimedTicketHeader::addTo(const std::shared_ptr<ui::View>& content) {
    const double W = ui::Screen::bounds().width();
    auto picture = std::make_shared<ui::ImageView>(ui::Image::named("smile"));
    content->addSubview(picture);
    picture->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(content).offset(57);
        make.centerX().equalTo(content);
        // The picture's side is W / 3.2, so it is 100 points on a 320-point-wide screen.
        make.size().equalTo(ui::Size{W / 3.2, W / 3.2});
    });

    auto confirm = centredLabel(CaiPiaoViewController::kConfirm, "#ec6941", W / 14.883720930232558);
    content->addSubview(confirm);
    confirm->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(picture, ui::LayoutAttribute::Bottom).offset(12);
        make.left().right().equalTo(content);
        make.height().equalTo(W / 12.8);
    });
    // The label is returned so each caller can pin its next row under it.
    return confirm;
}

std::shared_ptr<ui::Label> ClaimedTicketHeader::centredLabel(const std::string& text, const char* colour, double size) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setTextColor(ui::Color::fromHex(colour));
    label->setFont(ui::Font::named("Helvetica", size));
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}
