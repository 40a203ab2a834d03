/*
 * Builds the about page in code: a centred logo with the name under it, a read-only paragraph, and
 * three outlined link buttons stacked up from the bottom edge. The logo, the name's gap, the
 * buttons and the fonts scale with the screen width through the divisors below; the other gaps are
 * fixed points. The button titles take the account names from AboutLinks once at load, but each
 * tap reads AboutLinks::current() again, so links installed later change where a button goes but
 * not its title. The review button opens the store page, the microblog button pushes an in-app web
 * page and the messaging button hands off to the WeChat client.
 */
#include "mine/AboutViewController.h"

#include "core/model/BannerModel.h"
#include "core/ui/WebViewController.h"
#include "core/util/Utils.h"
#include "mine/AboutLinks.h"
#include "platform/svc/Application.h"
#include "platform/svc/WXApi.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"

namespace {
// Sizes as fractions of the screen width: on a 320-point screen the logo is 90 square 32 below the top, the
// name 11 below it, the buttons 214 x 34 with 14.5-point titles and the paragraph in 12.5 points.
constexpr double kLogoTopDivisor = 10;
// On a 375-point screen the same divisors give a logo about 105.5 square, 37.5 below the top, and
// buttons about 250.8 x 39.8.
constexpr double kLogoSideDivisor = 3.5555556;
constexpr double kNameGapDivisor = 29.090909;
constexpr double kButtonFontDivisor = 22.068966;
constexpr double kButtonWidthDivisor = 1.4953271;
constexpr double kButtonHeightDivisor = 9.4117647;
constexpr double kTextFontDivisor = 25.6;
// One colour for both the border and the title of every link button.
const char* const kLinkColor = "#3090e6";
} // namespace

double AboutViewController::aboutLineSpacing() {
    // The screen's current mode in pixels; a screen without one counts as narrow.
    double modeWidth = ui::Screen::bounds().width() * ui::Screen::scale();
    // Points times scale gives pixels. A 320-point screen at scale 2 is exactly 640 and gets 5; a
    // 375-point screen at scale 2 is 750 and gets 12.
    return modeWidth > 640 ? 12 : 5;
}

// Makes an outlined button (1-point border, 8-point corners) in the link colour with a
// width-scaled font and adds it to the root view. The caller still has to attach its action and
// its constraints.
std::shared_ptr<ui::Button> AboutViewController::makeLinkButton(const std::string& title) {
    const double W = ui::Screen::bounds().width();
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setBorderWidth(1);
    button->setCornerRadius(8);
    button->setBorderColor(ui::Color::fromHex(kLinkColor));
    button->titleLabel()->setFont(ui::Font::named("Helvetica", W / kButtonFontDivisor));
    button->setTitle(title);
    button->setTitleColor(ui::Color::fromHex(kLinkColor));
    view()->addSubview(button);
    return button;
}

void AboutViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto root = view();
    root->setBackgroundColor(ui::Color::white());
    const double W = ui::Screen::bounds().width();

    logoView_ = std::make_shared<ui::ImageView>(ui::Image::named("logo"));
    root->addSubview(logoView_);
    auto logo = logoView_;
    logo->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(root).offset(W / kLogoTopDivisor);
        make.centerX().equalTo(root);
        make.width().height().equalTo(W / kLogoSideDivisor);
    });

    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setText(kName);
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setTextColor(ui::Color::fromHex("#050505"));
    root->addSubview(nameLabel_);
    nameLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        // The name hangs W / kNameGapDivisor below the logo at a fixed 20-point height, so on a
        // 320-point screen it ends 31 below the logo.
        make.top().equalTo(logo, ui::LayoutAttribute::Bottom).offset(W / kNameGapDivisor);
        make.left().right().equalTo(root);
        make.height().equalTo(20);
    });

    // Read once here, only for the button titles.
    const AboutLinks links = AboutLinks::current();
    const ui::Size buttonSize{W / kButtonWidthDivisor, W / kButtonHeightDivisor};
    // Only a weak pointer goes into the tap handlers. They do nothing once the page is gone, and
    // they do not themselves keep it alive.
    auto self = std::static_pointer_cast<AboutViewController>(sharedController());
    std::weak_ptr<AboutViewController> weak = self;

    commentButton_ = makeLinkButton(kReviewTitle);
    commentButton_->addTarget(
        self,
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->showAppStoreComment();
        },
        ui::TouchUpInside);
    auto comment = commentButton_;
    // The buttons stack upward: the review button sits 15 above the bottom edge and each later
    // button 15 above the one before. Their order here therefore fixes their order on screen, and
    // the text view's bottom depends on weixin being created last.
    comment->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerX().equalTo(root);
        make.size().equalTo(buttonSize);
        make.bottom().equalTo(root).offset(-15);
    });

    weiboButton_ = makeLinkButton(kWeiboTitlePrefix + links.weiboName);
    weiboButton_->addTarget(
        self,
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->showWeiboView();
        },
        ui::TouchUpInside);
    auto weibo = weiboButton_;
    weibo->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerX().equalTo(root);
        make.size().equalTo(buttonSize);
        make.bottom().equalTo(comment, ui::LayoutAttribute::Top).offset(-15);
    });

    weixinButton_ = makeLinkButton(kWeixinTitlePrefix + links.weixinName);
    weixinButton_->addTarget(
        self,
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->showWeixinView();
        },
        ui::TouchUpInside);
    auto weixin = weixinButton_;
    weixin->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerX().equalTo(root);
        make.size().equalTo(buttonSize);
        make.bottom().equalTo(weibo, ui::LayoutAttribute::Top).offset(-15);
    });

    textView_ = std::make_shared<ui::TextView>();
    textView_->setEditable(false);
    textView_->setShowsVerticalScrollIndicator(false);
    textView_->setShowsHorizontalScrollIndicator(false);
    textView_->setTextColor(ui::Color::fromHex("#626262"));
    textView_->setFont(ui::Font::named("Helvetica", W / kTextFontDivisor));
    ui::TextAttributes about(textView_->font());
    // The attributes start from the text view's own font, so the attributed paragraph keeps the
    // width-scaled size and only adds the line spacing.
    about.lineSpacing = aboutLineSpacing();
    textView_->setAttributedText(ui::AttributedString(kAboutText, about));
    root->addSubview(textView_);
    textView_->makeConstraints([&](ui::ConstraintMaker& make) {
        // The paragraph takes whatever height is left between 50 below the logo, which clears the
        // name's 31 points on a 320-point screen, and 20 above the top button, with fixed 16-point
        // side margins.
        make.top().equalTo(logo, ui::LayoutAttribute::Bottom).offset(50);
        make.left().equalTo(root).offset(16);
        make.right().equalTo(root).offset(-16);
        make.bottom().equalTo(weixin, ui::LayoutAttribute::Top).offset(-20);
    });
}

void AboutViewController::showAppStoreComment() {
    // The store page is built from the links installed at tap time.
    svc::Application::shared().openURL(AboutLinks::current().reviewPageURL());
}

void AboutViewController::showWeiboView() {
    // The in-app web page is driven by a BannerModel that carries the microblog page as its link
    // and the account name as its title.
    auto banner = std::make_shared<BannerModel>();
    const AboutLinks links = AboutLinks::current();
    banner->slide_link = links.weiboPage;
    banner->slide_title = links.weiboName;
    auto page = WebViewController::initWithBannerModel(banner);
    // Without a navigation controller the web page is built but never shown.
    if (auto nav = navigationController())
        nav->pushViewController(page, true);
}

void AboutViewController::showWeixinView() {
    // Without the client installed, only a notice is shown; otherwise the client is asked to open
    // the configured account's profile.
    if (!svc::WXApi::isWXAppInstalled()) {
        Utils::showTextHudString(kNoWeixinText);
        return;
    }
    svc::WXApi::openProfile(AboutLinks::current().weixinAccount, svc::WXApi::kProfileTypeNormal);
}
