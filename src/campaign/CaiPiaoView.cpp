/*
 * Builds the pop-up that asks the user to share for a ticket: a picture scaled to the screen
 * width, a close button over its top, a call-to-action line and a row of share buttons from
 * ShareButtonRow. initWithShareUrl keeps the optional link and builds at once. A share tap closes
 * all pop-ups and hands the button's tag, the title, description, link and logo image to
 * Utils::jumpSharePlatform, whose result goes to shareBlock if one is set.
 */
#include "campaign/CaiPiaoView.h"

#include "core/net/OrvServerSettings.h"
#include "core/util/Utils.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kCallToAction = "立即分享领取彩票";

} // namespace

std::shared_ptr<CaiPiaoView> CaiPiaoView::initWithShareUrl(std::optional<std::string> shareUrl) {
    auto view = std::make_shared<CaiPiaoView>();
    view->share_url = std::move(shareUrl);
    view->build();
    return view;
}

CaiPiaoView::CaiPiaoView() = default;

void CaiPiaoView::build() {
    const double W = ui::Screen::bounds().width();
    const double pictureHeight = W / kPictureRatio;
    // The frame adds 80 points below the picture for the 30-high call-to-action label and the
    // share row under it.
    setFrame({0, 0, W, pictureHeight + 80});
    setBackgroundColor(ui::Color::clear());
    auto self = std::static_pointer_cast<CaiPiaoView>(sharedView());

    picture_ = std::make_shared<ui::ImageView>(ui::Image::named("caipiao"));
    addSubview(picture_);
    picture_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(self);
        make.height().equalTo(pictureHeight);
    });

    closeButton_ = ui::Button::create(ui::ButtonType::Custom);
    closeButton_->setImage(ui::Image::named("close_icon"), ui::StateNormal);
    closeButton_->addTarget(self, rt::weakCallback(self, [](auto view, ui::Control&) { view->closeView(); }),
                            ui::TouchUpInside);
    addSubview(closeButton_);
    closeButton_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(self);
        make.left().equalTo(self).offset(50);
        make.size().equalTo(ui::Size{40, 40});
    });

    callLabel_ = std::make_shared<ui::Label>();
    callLabel_->setText(kCallToAction);
    callLabel_->setTextColor(ui::Color::white());
    callLabel_->setTextAlignment(ui::TextAlignment::Center);
    callLabel_->setFont(ui::Font::named("Helvetica", W / 21.62162162162162));
    callLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(callLabel_);
    callLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(picture_, ui::LayoutAttribute::Bottom);
        make.left().right().equalTo(self);
        make.height().equalTo(30);
    });

    // The row sits under the call-to-action label and routes every tap to onClickShareBtn.
    shareButtons_ = ShareButtonRow::addTo(
        self, callLabel_, 5, self,
        rt::weakCallback(self, [](auto view, ui::Control& sender) { view->onClickShareBtn(sender); }));
}

const std::shared_ptr<ui::Button>& CaiPiaoView::shareButton(int tag) const {
    // Tags 0-3 return their button; any other tag returns this empty pointer, so a reference can
    // be handed out for tag 4 or -1 too.
    static const std::shared_ptr<ui::Button> none;
    return tag >= 0 && tag < 4 ? shareButtons_[tag] : none;
}

void CaiPiaoView::closeView() {
    ui::Popup::dismissAllPopups();
}

void CaiPiaoView::onClickShareBtn(ui::Control& sender) {
    // Keeps the view alive through the share: dismissing the pop-up lets go of it.
    auto self = std::static_pointer_cast<CaiPiaoView>(sharedView());
    ui::Popup::dismissAllPopups();
    // Without a share_url, the server settings' download address is shared.
    std::string link = share_url ? *share_url : OrvServerSettings::current().shareDownloadUrl();
    // Copied now, so the result goes to the block set at tap time even if the view is gone by
    // then.
    auto block = shareBlock;
    // A negative tag is sent as 0: tag -1 shares to the platform of tag 0.
    Utils::jumpSharePlatform(unsigned(std::max(0, sender.tag())), kShareTitle, kShareDesc, link,
                             ui::Image::named("logo"), [block](bool shared) {
                                 if (block)
                                     block(shared);
                             });
}
