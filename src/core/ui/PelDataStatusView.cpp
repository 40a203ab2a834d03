/*
 * Builds the status overlay and switches what it shows. Both create functions go through a local
 * subclass, so every view they return has already run loadView and has its controls in place.
 * loadView puts a clear retry button over the whole view at the back, the picture above the centre
 * and a 20-point text line under it, then hides the view. setState picks the picture, the text and
 * the touch handling for a state and records it. btnRetry and retryIfNoData both end in
 * retryBlcok.
 */
#include "core/ui/PelDataStatusView.h"

#include "platform/ui/ConstraintMaker.h"

namespace {
// The constructors and loadView are protected, so make_shared is given this local subclass, which
// also makes loadView callable from create.
struct MadeStatusView : PelDataStatusView {
    MadeStatusView() = default;
    explicit MadeStatusView(const ui::Rect& frame) : PelDataStatusView(frame) {}
    using PelDataStatusView::loadView;
};
} // namespace

std::shared_ptr<PelDataStatusView> PelDataStatusView::create() {
    auto view = std::make_shared<MadeStatusView>();
    // loadView runs only after make_shared, so the view is already held by a shared_ptr when
    // loadView takes sharedView and a weak pointer from it.
    view->loadView();
    return view;
}

std::shared_ptr<PelDataStatusView> PelDataStatusView::create(const ui::Rect& frame) {
    auto view = std::make_shared<MadeStatusView>(frame);
    view->loadView();
    return view;
}

std::shared_ptr<PelDataStatusView> PelDataStatusView::createOver(const std::shared_ptr<ui::View>& parent,
                                                                 const std::shared_ptr<ui::View>& cover) {
    auto view = create();
    parent->addSubview(view);
    // For example, createOver(page) fills page, while createOver(page, list) still adds the
    // overlay to page but lines it up with list's edges.
    const auto& edges = cover ? cover : parent;
    view->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(edges); });
    return view;
}

void PelDataStatusView::loadView() {
    auto self = sharedView();

    // The button lies behind the picture and the text, which take no touches, so a tap anywhere retries.
    retryButton_ = ui::Button::create(ui::ButtonType::Custom);
    retryButton_->setBackgroundColor(ui::Color::clear());
    // The view holds the button and the button keeps this handler, so a strong pointer here would
    // let the view keep itself alive through its own button.
    std::weak_ptr<PelDataStatusView> weak = std::static_pointer_cast<PelDataStatusView>(self);
    retryButton_->addTarget(
        [weak](ui::Control& sender) {
            if (auto view = weak.lock())
                view->btnRetry(sender);
        },
        ui::TouchUpInside);
    addSubview(retryButton_);
    retryButton_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(self); });

    statusImageView_ = std::make_shared<ui::ImageView>();
    addSubview(statusImageView_);
    statusImageView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerX().equalTo(self);
        // The 80-point picture is centred 40 points above the middle, so it spans from 80 above
        // the middle down to the middle, and the 20-point text fills the next 20 below.
        make.centerY().equalTo(self).offset(-40);
        make.size().equalTo(ui::Size{kImageSide, kImageSide});
    });

    stateLabel_ = std::make_shared<ui::Label>();
    stateLabel_->setTextAlignment(ui::TextAlignment::Center);
    stateLabel_->setFont(ui::Font::named("Helvetica", 15));
    stateLabel_->setTextColor(ui::Color::fromHex("#70777d"));
    addSubview(stateLabel_);
    stateLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(statusImageView_, ui::LayoutAttribute::Bottom);
        make.left().right().equalTo(self);
        make.height().equalTo(20);
    });

    setHidden(true);
}

void PelDataStatusView::setState(int64_t state) {
    setHidden(false);
    // Every call sets the picture back to 80 by 80.
    statusImageView_->updateConstraints([](ui::ConstraintMaker& make) {
        make.size().equalTo(ui::Size{kImageSide, kImageSide});
    });
    switch (state) {
    case kHidden:
        setHidden(true);
        state_ = kHidden;
        break;
    case kNetworkFailed:
        statusImageView_->setImage(ui::Image::named(kNetworkErrorImage));
        stateLabel_->setText(kNetworkErrorText);
        retryButton_->setHidden(false);
        setUserInteractionEnabled(true);
        state_ = kNetworkFailed;
        break;
    case kNoData:
        statusImageView_->setImage(ui::Image::named(kNoDataImage));
        stateLabel_->setText(kNoDataText);
        // Ignored hides the button and keeps touches, so a tap does nothing. PassedToList hides
        // the button and turns touches off, so they reach the views beneath. Retry shows the
        // button, so a tap runs retryBlcok.
        retryButton_->setHidden(noDataTouch_ != NoDataTouch::Retry);
        setUserInteractionEnabled(noDataTouch_ != NoDataTouch::PassedToList);
        state_ = kNoData;
        break;
    // Any other value leaves the picture, the text and state_ as they were, but the view stays
    // shown because of the unhiding above.
    default:
        break;
    }
}

void PelDataStatusView::btnRetry(ui::Control&) {
    if (retryBlcok)
        retryBlcok();
}

void PelDataStatusView::retryIfNoData() {
    // Runs nothing after a network failure or while hidden.
    if (state_ == kNoData && retryBlcok)
        retryBlcok();
}

void PelDataStatusView::hideImageView() {
    statusImageView_->setHidden(true);
    auto self = sharedView();
    // The label's top was tied to the picture's bottom, and remaking the constraints drops that
    // tie. setState never shows the picture again.
    stateLabel_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(self);
        make.centerY().equalTo(self);
        make.height().equalTo(20);
    });
}
