/*
 * Builds the login screen in one pass when the view loads: a centred logo, two centred text lines,
 * and a row of three image buttons, each with a caption beneath it. Every position comes from the
 * root view's width W, read once at load. Each element's top is derived from the bottom of the one
 * above it. The logo and the labels that span the width carry autoresizing masks. The buttons and
 * their captions carry none, so they keep the x positions computed for the width at load time.
 * Each button is also kept in loginButtons_, in the same order as items.
 */
#include "mine/LoginViewController.h"

#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kItemWidth = 55;
constexpr double kItemHeight = 63;
constexpr double kItemSpacing = 36;
} // namespace

// The base class viewDidLoad runs first, so the root view exists before its bounds are read.
void LoginViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto root = view();
    root->setBackgroundColor(ui::Color::white());
    const double W = root->bounds().width();

    auto logo = std::make_shared<ui::ImageView>(ui::Image::named("logo"));
    // The logo is centred by its left edge: for W = 320, x = (320 - 100) / 2 = 110. The flexible
    // side margins keep it centred if the width changes.
    logo->setFrame({(W - 100) / 2, 67, 100, 100});
    logo->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
    root->addSubview(logo);

    // The slogan's top is the logo's top plus its height plus 11: 67 + 100 + 11 = 178.
    auto slogan = std::make_shared<ui::Label>(ui::Rect(0, 67 + 100 + 11, W, 25));
    slogan->setAutoresizingMask(ui::FlexibleWidth);
    slogan->setTextAlignment(ui::TextAlignment::Center);
    slogan->setTextColor(ui::Color::fromHex("#050505"));
    slogan->setText("加入OmbraTV,一起看！");
    root->addSubview(slogan);

    // The prompt sits 50 below the slogan's bottom: 178 + 25 + 50 = 253.
    auto prompt = std::make_shared<ui::Label>(ui::Rect(0, slogan->frame().maxY() + 50, W, 25));
    prompt->setAutoresizingMask(ui::FlexibleWidth);
    prompt->setTextAlignment(ui::TextAlignment::Center);
    prompt->setFont(ui::Font::named("Helvetica", 13));
    prompt->setTextColor(ui::Color::fromHex("#969696"));
    prompt->setText("请选择您的登录方式");
    root->addSubview(prompt);

    struct Item {
        const char* image;
        const char* title;
    };
    const Item items[] = {{"share_wechat", "微信"}, {"share_sina", "微博"}, {"share_qq", "QQ"}};
    // Three items 36 apart, centred as a group.
    const double lead = (W - 3 * kItemWidth - 2 * kItemSpacing) / 2;
    // The buttons start 20 below the prompt's bottom: 253 + 25 + 20 = 298.
    const double top = prompt->frame().maxY() + 20;
    std::weak_ptr<LoginViewController> weak = std::static_pointer_cast<LoginViewController>(sharedController());
    for (int i = 0; i < 3; ++i) {
        // For W = 320, lead is (320 - 3*55 - 2*36) / 2 = 41.5. That puts the three buttons at x =
        // 41.5, 132.5 and 223.5.
        double x = lead + i * (kItemWidth + kItemSpacing);
        auto button = std::make_shared<ui::Button>(ui::Rect(x, top, kItemWidth, kItemHeight));
        button->setImage(ui::Image::named(items[i].image));
        // The tag is the button's index in items, from 0 to 2.
        button->setTag(i);
        // All three buttons route to the same onClickLoginBtn. The target is passed as a weak_ptr,
        // so it does not own the controller.
        button->addTarget(weak, rt::weakCallback(this, [](auto page, ui::Control&) { page->onClickLoginBtn(); }),
                          ui::TouchUpInside);
        root->addSubview(button);
        loginButtons_.push_back(button);

        // Each caption takes its button's x and width, so centred text sits under the button's
        // middle. Its top is 5 below the button: 298 + 63 + 5 = 366.
        auto title = std::make_shared<ui::Label>(ui::Rect(x, top + kItemHeight + 5, kItemWidth, 20));
        title->setTextAlignment(ui::TextAlignment::Center);
        title->setFont(ui::Font::named("Helvetica", 14));
        title->setTextColor(ui::Color::fromHex("#050505"));
        title->setBackgroundColor(ui::Color::clear());
        title->setText(items[i].title);
        root->addSubview(title);
    }
}
