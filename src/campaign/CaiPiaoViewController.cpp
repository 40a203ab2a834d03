/*
 * Builds the page shown after a lottery ticket is claimed: the shared claimed-ticket header, a
 * hint with its quoted words in blue, a call to share, and a row of share buttons. viewDidLoad
 * lays everything out from the screen width. When the page sits third or deeper on its navigation
 * stack, viewDidLoad also puts in a back button that pops to the root. viewWillAppear turns the
 * pop swipe off in that same case and keeps the stack weakly, so viewWillDisappear can turn the
 * stack's full-screen swipe back on after the pop has detached the page. A tapped share button's
 * tag picks the platform, and the link is share_url or the server's download link.
 */
#include "campaign/CaiPiaoViewController.h"

#include "campaign/CaiPiaoView.h"
#include "campaign/ClaimedTicketHeader.h"
#include "core/net/OrvServerSettings.h"
#include "core/util/Utils.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

namespace {

constexpr const char* kTitle = "免费领取彩票";

} // namespace

// The link is taken by value and moved in. An empty optional makes onClickShareBtn fall back to
// the server's download link.
std::shared_ptr<CaiPiaoViewController> CaiPiaoViewController::initWithShareUrl(std::optional<std::string> shareUrl) {
    auto page = std::make_shared<CaiPiaoViewController>();
    page->share_url = std::move(shareUrl);
    return page;
}

CaiPiaoViewController::CaiPiaoViewController() = default;

void CaiPiaoViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    // The back button and share handlers are wrapped with rt::weakCallback around this pointer and
    // reach the page through it.
    auto self = std::static_pointer_cast<CaiPiaoViewController>(shared_from_this());
    auto nav = navigationController();
    // After a claim (root, form, this page) the way back skips the form.
    if (nav && nav->viewControllers().size() >= 3) {
        // At shallower depths this block is skipped and the navigation item's left item is left as
        // it was.
        auto back = ui::Button::create(ui::ButtonType::Custom);
        back->setImage(ui::Image::named("backvcicon"), ui::StateNormal);
        back->setFrame({0, 0, 15, 40});
        back->setTitleEdgeInsets({0, 3, 0, 0});
        back->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
        // The target pops to the root rather than one level, so the claim form under this page is
        // passed over.
        back->addTarget(self,
                        rt::weakCallback(self, [](auto page, ui::Control&) { page->popTheCurrentViewController(); }),
                        ui::TouchUpInside);
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
    }

    // Every size below is a fraction of the screen width, so the layout scales with the device.
    const double W = ui::Screen::bounds().width();
    auto root = view();
    // The header adds the picture and the confirmation label and returns the label, which the hint
    // is pinned under.
    auto confirm = ClaimedTicketHeader::addTo(root);

    const double small = W / 22.06896551724138;
    hintLabel_ = ClaimedTicketHeader::centredLabel({}, "#aaaaaa", small);
    ui::AttributedString hint(kHint, {ui::Font::named("Helvetica", small), ui::Color::fromHex("#aaaaaa")});
    // The quoted words, quotation marks included: six characters from the third.
    size_t from = ui::byteOffsetOfCharacter(kHint, 2), to = ui::byteOffsetOfCharacter(kHint, 8);
    // Only the colour is overridden (the font is nullopt), so the quoted words keep the same
    // Helvetica size as the rest of the hint.
    hint.addAttributes(ui::TextAttributes(std::nullopt, ui::Color::fromHex("#00a0e9")), from, to - from);
    hintLabel_->setAttributedText(std::move(hint));
    root->addSubview(hintLabel_);
    hintLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(confirm, ui::LayoutAttribute::Bottom).offset(10);
        make.left().right().equalTo(root);
        make.height().equalTo(W / 16);
    });

    auto call = ClaimedTicketHeader::centredLabel(kCallToShare, "#7d7d7d", small);
    root->addSubview(call);
    call->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(hintLabel_, ui::LayoutAttribute::Bottom).offset(53);
        make.left().right().equalTo(root);
        make.height().equalTo(W / 16);
    });

    // The row is placed 28 points under the call label. onClickShareBtn reads the tapped button's
    // tag as the platform.
    shareButtons_ = ShareButtonRow::addTo(
        root, call, 28, self,
        rt::weakCallback(self, [](auto page, ui::Control& sender) { page->onClickShareBtn(sender); }));
}

// A reference is returned, so an out-of-range tag gets a reference to a static empty pointer
// instead of a temporary. Tags 0 to 3 reach the four stored buttons.
const std::shared_ptr<ui::Button>& CaiPiaoViewController::shareButton(int tag) const {
    static const std::shared_ptr<ui::Button> none;
    return tag >= 0 && tag < 4 ? shareButtons_[tag] : none;
}

void CaiPiaoViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    auto nav = navigationController();
    // The stack is stored weakly on every appearance, so viewWillDisappear can still reach it once
    // the page is off it.
    stack_ = nav;
    if (nav && nav->viewControllers().size() >= 3) {
        // Both the stack's full-screen swipe and this page's own interactive pop are disabled, so
        // a swipe cannot land back on the claim form.
        nav->setFullScreenPopGestureEnabled(false);
        setInteractivePopDisabled(true);
    }
}

void CaiPiaoViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // A pop has already taken the page off the stack: the stack it appeared on gets its swipe back.
    if (auto nav = stack_.lock())
        nav->setFullScreenPopGestureEnabled(true);
}

void CaiPiaoViewController::onClickShareBtn(ui::Control& sender) {
    // With share_url empty, the current server settings supply the download link.
    std::string link = share_url ? *share_url : OrvServerSettings::current().shareDownloadUrl();
    // A negative tag is clamped to 0 before the unsigned conversion, so tag -1 shares to platform
    // 0 instead of wrapping to a huge number.
    Utils::jumpSharePlatform(unsigned(std::max(0, sender.tag())), CaiPiaoView::kShareTitle, CaiPiaoView::kShareDesc,
                             link, ui::Image::named("logo"), nullptr);
}

void CaiPiaoViewController::popTheCurrentViewController() {
    // This pops to the root, not one level, matching the custom back button.
    if (auto nav = navigationController())
        nav->popToRootViewController(true);
}
