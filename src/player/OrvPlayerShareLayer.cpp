/*
 * Share panel. setUp() lays a full-size clear close button under a centred box that holds the four
 * target buttons, so a tap outside those buttons lands on the close button and hides the panel.
 * Each target's tag is its index in kImages, and that tag goes unchanged to
 * Utils::jumpSharePlatform along with texts from the shared config; any text the config lacks
 * falls back to a default. attach() starts the panel hidden, and the player view shows it.
 */
#include "player/OrvPlayerShareLayer.h"

#include "core/net/OrvServerSettings.h"
#include "core/util/Utils.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "player/OrvPlayerConfig.h"

#include <string>

namespace {

// Indexed by button tag, so this order must match the target numbers in onClickShareBtn's header
// comment.
constexpr const char* kImages[] = {"share_wechatTime", "share_wechat", "share_sina", "share_qq"};

// The channel's name in place of the marker; the name is data, so it is inserted as it stands.
std::string defaultDescription(const std::string& channelName) {
    // Example: for a channel named News, the two-character marker is replaced by News and the rest
    // of the text stays as it is.
    std::string text = OrvPlayerShareLayer::kDefaultDescription;
    auto at = text.find("%@");
    return text.replace(at, 2, channelName);
}

} // namespace

OrvPlayerShareLayer::OrvPlayerShareLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config)
    : OrvPlayerLayer(root), config_(std::move(config)) {}

std::shared_ptr<OrvPlayerShareLayer> OrvPlayerShareLayer::create(const std::shared_ptr<ui::View>& root,
                                                                 std::shared_ptr<OrvPlayerConfig> config) {
    return finish(std::shared_ptr<OrvPlayerShareLayer>(new OrvPlayerShareLayer(root, std::move(config))));
}

void OrvPlayerShareLayer::setUp() {
    OrvPlayerLayer::setUp();
    auto view = layerView();
    view->setBackgroundColor(ui::Color::black().withAlpha(0.5));

    closeButton_ = ui::Button::create(ui::ButtonType::Custom);
    closeButton_->setBackgroundColor(ui::Color::clear());
    closeButton_->addTarget(
        weak_from_this(), [this](ui::Control&) { disappear(); }, ui::TouchUpInside);
    // Added before box_, so the box and its buttons sit above the close button and take their own
    // taps first.
    view->addSubview(closeButton_);
    closeButton_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(view); });

    box_ = std::make_shared<ui::View>();
    view->addSubview(box_);
    box_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.center().equalTo(view);
        make.size().equalTo(ui::Size{kBoxWidth, kBoxHeight});
    });

    std::vector<std::shared_ptr<ui::View>> row;
    for (int tag = 0; tag < 4; ++tag) {
        auto button = ui::Button::create(ui::ButtonType::Custom);
        button->setContentMode(ui::ContentMode::Center);
        button->setImage(ui::Image::named(kImages[tag]), ui::StateNormal);
        button->setTag(tag);
        button->addTarget(
            weak_from_this(), [this](ui::Control& b) { onClickShareBtn(b); }, ui::TouchUpInside);
        box_->addSubview(button);
        // The row gives the widths: the box is exactly as wide as four buttons and their gaps.
        button->makeConstraints([&](ui::ConstraintMaker& make) {
            make.centerY().equalTo(box_);
            make.height().equalTo(kButtonSide);
        });
        buttons_[size_t(tag)] = button;
        row.push_back(button);
    }
    ui::ConstraintMaker::distribute(row, ui::LayoutAxis::Horizontal, kGap, 0, 0);
}

void OrvPlayerShareLayer::attach() {
    OrvPlayerLayer::attach();
    disappear();
}

void OrvPlayerShareLayer::onClickShareBtn(ui::Control& sender) {
    // A missing config reads as a default one, so every text falls back: kDefaultTitle, a
    // description built from an empty channel name, and the server settings' download link.
    OrvPlayerConfig none;
    const OrvPlayerConfig& c = config_ ? *config_ : none;
    std::string title = c.share_title.value_or(kDefaultTitle);
    // A share_content that is present but empty is used as it is; only an absent one falls back.
    std::string description = c.share_content ? *c.share_content : defaultDescription(c.channelName);
    std::string link = c.share_url ? *c.share_url : OrvServerSettings::current().shareDownloadUrl();
    // The tag is passed as unsigned, so tags 0 to 3 reach the share call as the target numbers.
    Utils::jumpSharePlatform(unsigned(sender.tag()), title, description, link, ui::Image::named("logo"), nullptr);
    // The panel closes after the call whether or not the share went through.
    disappear();
}
