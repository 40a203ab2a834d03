/*
 * Top bar overlay. The constructor keeps the shared play settings, and setUp() reads the channel
 * name from them once, so a later change to channelName does not reach the title. setUp() creates
 * the share button through lineBtn() before it sets the title's constraints, because the title's
 * right edge is tied to the button's left edge. A tap on the button goes through didShareBtn() to
 * the delegate, which create() takes from the root view.
 */
#include "player/OrvPlayerNavLayer.h"

#include "core/ui/BaseLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "player/OrvPlayerConfig.h"

OrvPlayerNavLayer::OrvPlayerNavLayer(const std::shared_ptr<ui::View>& root, std::shared_ptr<OrvPlayerConfig> config)
    : OrvPlayerLayer(root), config_(std::move(config)) {}

std::shared_ptr<OrvPlayerNavLayer> OrvPlayerNavLayer::create(const std::shared_ptr<ui::View>& root,
                                                             std::shared_ptr<OrvPlayerConfig> config) {
    auto layer = finish(std::shared_ptr<OrvPlayerNavLayer>(new OrvPlayerNavLayer(root, std::move(config))));
    // A root that is not an OrvPlayerNavLayerDelegate leaves delegate empty, and the share button
    // then does nothing.
    layer->delegate = std::dynamic_pointer_cast<OrvPlayerNavLayerDelegate>(root);
    return layer;
}

void OrvPlayerNavLayer::setUp() {
    OrvPlayerLayer::setUp();
    auto view = layerView();
    view->setBackgroundColor(ui::Color::black().withAlpha(0.5));

    titleLabel_ = BaseLabel::create();
    titleLabel_->setFont(ui::Font::named("Helvetica", 15));
    titleLabel_->setTextColor(ui::Color::white());
    // Without a config, the title is empty.
    titleLabel_->setText(config_ ? config_->channelName : std::string());
    view->addSubview(titleLabel_);
    auto share = lineBtn();
    titleLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.bottom().equalTo(view);
        make.left().equalTo(view).offset(kTitleLeft);
        // The title runs from kTitleLeft to 9 points short of the share button, bottom-aligned
        // with it.
        make.right().equalTo(share, ui::LayoutAttribute::Left).offset(-9);
        make.height().equalTo(kTitleHeight);
    });
}

std::shared_ptr<ui::Button> OrvPlayerNavLayer::lineBtn() {
    if (lineBtn_)
        return lineBtn_;
    lineBtn_ = ui::Button::create(ui::ButtonType::Custom);
    lineBtn_->setImage(ui::Image::named("share_icon"), ui::StateNormal);
    lineBtn_->addTarget(
        weak_from_this(), [this](ui::Control&) { didShareBtn(); }, ui::TouchUpInside);
    auto view = layerView();
    view->addSubview(lineBtn_);
    lineBtn_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.bottom().equalTo(view);
        make.right().equalTo(view).offset(-5);
        make.size().equalTo(ui::Size{kShareWidth, kShareHeight});
    });
    return lineBtn_;
}

void OrvPlayerNavLayer::didShareBtn() {
    if (auto d = delegate.lock())
        d->didShareBtn();
}
