/*
 * Shows the cash-out code in a pop-up and lets the user take it to WeChat. initWithCodeUrl stores
 * the address, builds the layout sized from the screen width, and starts the download. The result
 * either becomes codeImage_ and the button's background, or selects the button so its retry title
 * shows; a tap runs the load again until an image is held. A long press on a loaded code saves it
 * as PNG, the outcome comes back through the main loop to didFinishSaving, and that alert's second
 * button closes all pop-ups and opens the scanner when WeChat is installed.
 */
#include "campaign/CaiPiaoCodeView.h"

#include "core/util/Utils.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/store/PhotoAlbum.h"
#include "platform/svc/Application.h"
#include "platform/svc/WXApi.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImageManager.h"

namespace {

constexpr const char* kLineColour = "#dbdbdb";

// Builds the grey separator drawn 1 point high above and below the code.
std::shared_ptr<ui::View> line() {
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(ui::Color::fromHex(kLineColour));
    return view;
}

} // namespace

// The address must be set, and build must have made the button and spinner, before loadCodesImage
// runs, because its callback uses both.
std::shared_ptr<CaiPiaoCodeView> CaiPiaoCodeView::initWithCodeUrl(const std::string& codeUrl) {
    auto view = std::make_shared<CaiPiaoCodeView>();
    view->codeUrl = codeUrl;
    view->build();
    view->loadCodesImage();
    return view;
}

CaiPiaoCodeView::CaiPiaoCodeView() = default;
CaiPiaoCodeView::~CaiPiaoCodeView() = default;

void CaiPiaoCodeView::build() {
    const double W = ui::Screen::bounds().width();
    // Width and height are the screen width divided by fixed ratios, so the pop-up keeps its
    // proportions on every screen; the fonts and heights below follow the same rule.
    setFrame({0, 0, W / 1.1851851851851851, W / 0.8767123287671232});
    setBackgroundColor(ui::Color::white());
    setCornerRadius(10);
    auto self = std::static_pointer_cast<CaiPiaoCodeView>(sharedView());

    auto heading = std::make_shared<ui::Label>();
    heading->setText(kHeading);
    heading->setTextColor(ui::Color::fromHex("#333333"));
    heading->setTextAlignment(ui::TextAlignment::Center);
    heading->setFont(ui::Font::named("Helvetica", W / 18.823529411764707));
    addSubview(heading);
    heading->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(self);
        make.height().equalTo(W / 7.111111111111111);
    });

    auto topLine = line();
    addSubview(topLine);
    topLine->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(heading, ui::LayoutAttribute::Bottom);
        make.left().right().equalTo(self);
        make.height().equalTo(1);
    });

    stepsLabel_ = std::make_shared<ui::Label>();
    stepsLabel_->setText(kSteps);
    stepsLabel_->setTextColor(ui::Color::fromHex("#1b1b1b"));
    stepsLabel_->setTextAlignment(ui::TextAlignment::Left);
    stepsLabel_->setNumberOfLines(0);
    stepsLabel_->setLineSpacing(kLineSpacing);
    stepsLabel_->setFont(ui::Font::named("Helvetica", W / 22.857142857142858));
    addSubview(stepsLabel_);
    stepsLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(topLine, ui::LayoutAttribute::Bottom);
        make.left().equalTo(self).offset(15);
        make.right().equalTo(self);
        make.height().equalTo(W / 4.266666666666667);
    });

    codeBtn_ = ui::Button::create(ui::ButtonType::Custom);
    codeBtn_->setBackgroundColor(ui::Color::fromHex("#eeeeee"));
    codeBtn_->setTitleColor(ui::Color::fromHex("#aaaaaa"), ui::StateNormal);
    // The normal title is empty and the selected one is the retry text: loadCodesImage flips the
    // selected state to show or hide it over the grey button.
    codeBtn_->setTitle(kRetry, ui::StateSelected);
    codeBtn_->setTitle({}, ui::StateNormal);
    codeBtn_->setImageEdgeInsets({0, 0, 0, 0});
    codeBtn_->addTarget(self, rt::weakCallback(self, [](auto view, ui::Control&) { view->loadCodesImage(); }),
                        ui::TouchUpInside);
    // The long press sits on the same button as the tap; it fires after kPressSeconds, and btnLong
    // acts only once an image is held.
    longPress_ = ui::LongPressGestureRecognizer::create();
    longPress_->minimumPressDuration = kPressSeconds;
    longPress_->addTarget(
        self, rt::weakCallback(self, [](auto view, ui::GestureRecognizer& recognizer) { view->btnLong(recognizer); }));
    codeBtn_->addGestureRecognizer(longPress_);
    addSubview(codeBtn_);
    const double side = W / 1.7777777777777777;
    codeBtn_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(stepsLabel_, ui::LayoutAttribute::Bottom);
        make.centerX().equalTo(self);
        make.size().equalTo(ui::Size{side, side});
    });

    // The spinner covers the whole button with translucent black while a load runs.
    indicatorView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::White);
    indicatorView_->setBackgroundColor(ui::Color::black().withAlpha(0.3));
    codeBtn_->addSubview(indicatorView_);
    indicatorView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(codeBtn_); });

    auto bottomLine = line();
    addSubview(bottomLine);
    bottomLine->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(codeBtn_, ui::LayoutAttribute::Bottom).offset(25);
        make.left().right().equalTo(self);
        make.height().equalTo(1);
    });

    cancelButton_ = ui::Button::create(ui::ButtonType::Custom);
    cancelButton_->setTitle("取消", ui::StateNormal);
    cancelButton_->setTitleColor(ui::Color::fromHex("#333333"), ui::StateNormal);
    cancelButton_->titleLabel()->setFont(ui::Font::named("Helvetica", W / 18.823529411764707));
    cancelButton_->addTarget(self, rt::weakCallback(self, [](auto view, ui::Control&) { view->closeView(); }),
                             ui::TouchUpInside);
    addSubview(cancelButton_);
    cancelButton_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(bottomLine, ui::LayoutAttribute::Bottom);
        make.left().right().equalTo(self);
        make.height().equalTo(W / 8);
    });
}

void CaiPiaoCodeView::loadCodesImage() {
    // A loaded code stays: a tap on it does nothing.
    if (codeImage_)
        return;
    // The spinner starts before the request, and the callback stops it on both outcomes.
    indicatorView_->startAnimating();
    // Addresses that are not http or https fail in the downloader, which shows the retry text.
    ui::WebImageManager::shared().downloadImage(
        codeUrl, rt::weakCallback(this, [](auto view, std::shared_ptr<ui::Image> image, const std::string&,
                                           ui::ImageCacheType, const std::string&) {
            view->indicatorView_->stopAnimating();
            if (image) {
                // Holding the image ends retries in loadCodesImage and lets btnLong save it;
                // clearing selected hides any retry text left from a failed try.
                view->codeImage_ = image;
                view->codeBtn_->setSelected(false);
                view->codeBtn_->setBackgroundImage(image, ui::StateNormal);
            } else {
                // Selected shows the retry title; codeImage_ stays empty, so the next tap loads
                // again.
                view->codeBtn_->setSelected(true);
            }
        }));
}

void CaiPiaoCodeView::btnLong(ui::GestureRecognizer& recognizer) {
    // Only the Began state saves, so one press saves once however long it is held.
    if (codeImage_ && recognizer.state() == ui::GestureState::Began)
        saveImageToPhotos(codeImage_);
}

void CaiPiaoCodeView::saveImageToPhotos(const std::shared_ptr<ui::Image>& image) {
    // A null image and a save that returns no value both count as not saved.
    bool saved = image && store::PhotoAlbum::save(image->pngData(), "png").has_value();
    // The album answers later, as the phone's does.
    rt::postToMain(rt::weakCallback(
        this, [saved](auto view) { view->didFinishSaving(saved ? std::string() : std::string("not saved")); }));
}

void CaiPiaoCodeView::didFinishSaving(const std::string& error) {
    // A non-empty error only shows the failure hint. Success asks whether to open WeChat, with
    // this view as the alert's delegate through a weak pointer, so the alert does not keep it
    // alive.
    if (!error.empty()) {
        Utils::showTextHudString(kSaveFailed);
        return;
    }
    std::weak_ptr<CaiPiaoCodeView> weak = std::static_pointer_cast<CaiPiaoCodeView>(sharedView());
    auto alert =
        ui::IndexedAlertView::create({}, kSaved, std::weak_ptr<ui::IndexedAlertViewDelegate>(weak), "取消", {"打开"});
    alert->show();
}

void CaiPiaoCodeView::didDismissWithButtonIndex(ui::IndexedAlertView&, int index) {
    // Index 1 is the single extra button after cancel; any other index leaves the pop-up open.
    if (index != 1)
        return;
    if (!svc::WXApi::isWXAppInstalled()) {
        Utils::showTextHudString(kNoWeChat);
        return;
    }
    closeView();
    svc::Application::shared().openURL(kScannerURL);
}

void CaiPiaoCodeView::closeView() {
    // Dismisses every pop-up on screen, not only the one holding this view.
    ui::Popup::dismissAllPopups();
}
