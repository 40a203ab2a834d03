/*
 * Builds a share sheet: a full-screen dimmed view with a white panel that slides up from the
 * bottom. The panel holds an optional title, a four-column grid of image buttons with optional
 * captions, and an optional cancel button. initWithTitle creates the sheet, sends taps on the dim
 * area to tappedCancel and builds the panel, adding to YalActivityHeight as each part is placed.
 * show() adds the sheet to the key window and animates the panel up to that height; tappedCancel
 * animates it away and removes the sheet unless show() ran again meanwhile. Button taps report to
 * the weakly held delegate by tag, then dismiss.
 */
#include "mine/YalActivity.h"

#include "core/ui/BaseLabel.h"
#include "mine/ImageCustom.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace {
// Captions and the title are W / 25.6 (12.5 on a 320-point screen), the cancel title W / 22.07 (14.5).
constexpr double kLabelFontDivisor = 25.6;
constexpr double kCancelFontDivisor = 22.06896551724138;
const ui::Color kCaptionColor = ui::Color::rgb255(40, 40, 40);

double screenWidth() {
    return ui::Screen::bounds().width();
}
double screenHeight() {
    return ui::Screen::bounds().height();
}

// The grid row of the i-th button (from 1), computed in single precision as the layout always was.
int64_t rowOf(int64_t i) {
    // Buttons 1 to 4 land on row 1, 5 to 8 on row 2.
    return int64_t(std::ceil(float(i) * 0.25f));
}
int64_t columnOf(int64_t i) {
    // Columns cycle 1 to 4: a multiple of 4 maps to 4 rather than 0, and 5 wraps back to 1.
    return i % 4 == 0 ? 4 : i % 4;
}
} // namespace

// Covers the whole screen, so a tap anywhere outside the panel reaches the dismiss gesture.
YalActivity::YalActivity() : ui::View(ui::Rect(0, 0, screenWidth(), screenHeight())) {}

std::shared_ptr<YalActivity> YalActivity::initWithTitle(const std::optional<std::string>& title,
                                                        const std::shared_ptr<YalActivityDelegate>& delegate,
                                                        const std::optional<std::string>& cancelButtonTitle,
                                                        const std::vector<std::string>& shareButtonTitles,
                                                        const std::vector<std::string>& shareButtonImagesName) {
    auto sheet = std::make_shared<YalActivity>();
    // The sheet starts transparent; show() fades it in.
    sheet->setAlpha(0);
    sheet->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.2));
    sheet->setUserInteractionEnabled(true);
    auto tap = ui::TapGestureRecognizer::create(1);
    std::weak_ptr<YalActivity> weak = sheet;
    // Only a weak reference is captured, so the sheet's own gesture does not keep it alive.
    tap->addTarget(weak, [weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->tappedCancel();
    });
    sheet->addGestureRecognizer(tap);
    // A null delegate leaves delegate_ empty, so taps only dismiss.
    if (delegate)
        sheet->delegate_ = delegate;
    sheet->creatButtonsWithTitle(title, cancelButtonTitle, shareButtonTitles, shareButtonImagesName);
    return sheet;
}

void YalActivity::creatButtonsWithTitle(const std::optional<std::string>& title,
                                        const std::optional<std::string>& cancelButtonTitle,
                                        const std::vector<std::string>& shareButtonTitles,
                                        const std::vector<std::string>& shareButtonImagesName) {
    // The flags and counters are reset because the layout below reads them as it goes.
    isHadTitle = false;
    isHadShareButton = false;
    isHadCancelButton = false;
    YalActivityHeight = 0;
    postionIndexNumber = 0;

    const double W = screenWidth();
    // The panel starts at the bottom edge with zero height and stays off screen until show()
    // animates it.
    backGroundView_ = std::make_shared<ui::View>(ui::Rect(0, screenHeight(), W, 0));
    backGroundView_->setBackgroundColor(ui::Color::white());
    auto panelTap = ui::TapGestureRecognizer::create(1);
    std::weak_ptr<YalActivity> weak = std::static_pointer_cast<YalActivity>(sharedView());
    panelTap->addTarget(
        weak, rt::weakCallback(this, [](auto self, ui::GestureRecognizer&) { self->tappedBackGroundView(); }));
    backGroundView_->addGestureRecognizer(panelTap);
    addSubview(backGroundView_);

    if (title)
        creatTitleLabelWith(*title);

    if (!shareButtonImagesName.empty()) {
        isHadShareButton = true;
        for (size_t k = 0; k < shareButtonImagesName.size(); ++k) {
            int64_t i = int64_t(k) + 1;
            auto button = creatShareButtonWithColumn(rowOf(i), columnOf(i));
            button->setImage(ui::Image::named(shareButtonImagesName[k]));
            // The tag is the running position, 0 for the first share button, so the delegate
            // receives a zero-based index.
            button->setTag(int(postionIndexNumber));
            std::weak_ptr<YalActivity> sheet = weak;
            button->addTarget(
                weak,
                [sheet](ui::Control& sender) {
                    if (auto self = sheet.lock())
                        self->didClickOnImageIndex(static_cast<ui::Button&>(sender));
                },
                ui::TouchUpInside);
            backGroundView_->addSubview(button);
            shareButtons_.push_back(button);
            ++postionIndexNumber;
        }
    }

    // Captions are placed only when there are images; extra captions still take further grid
    // cells, and a shorter caption list leaves the last buttons uncaptioned.
    if (!shareButtonImagesName.empty() && !shareButtonTitles.empty()) {
        for (size_t k = 0; k < shareButtonTitles.size(); ++k) {
            int64_t i = int64_t(k) + 1;
            auto label = creatShareLabelWithColumn(rowOf(i), columnOf(i));
            label->setText(shareButtonTitles[k]);
            backGroundView_->addSubview(label);
            shareLabels_.push_back(label);
        }
    }

    if (!shareButtonImagesName.empty()) {
        // Example: 5 images make 2 rows, so the height becomes 2 × kRowHeight + 65 with a title,
        // or + 20 without; this replaces the 65 the title set.
        double rows = std::ceil(double(shareButtonImagesName.size()) * 0.25);
        YalActivityHeight = rows * kRowHeight + (isHadTitle ? 65 : 20);
    }
    // Ten points of padding are added in every case, so a sheet with only a cancel button starts
    // from 10.
    YalActivityHeight += 10;

    if (cancelButtonTitle) {
        isHadCancelButton = true;
        cancelButton_ = creatCancelButtonWith(*cancelButtonTitle);
        // The tag equals the number of share buttons, one past the last share tag;
        // didClickOnImageIndex uses this to tell cancel apart.
        cancelButton_->setTag(int(postionIndexNumber));
        cancelButton_->addTarget(weak,
                                 rt::weakCallback(this,
                                                  [](auto self, ui::Control& sender) {
                                                      self->didClickOnImageIndex(static_cast<ui::Button&>(sender));
                                                  }),
                                 ui::TouchUpInside);
        ui::Rect frame = cancelButton_->frame();
        // After other content, the button moves down to the current height and adds its height
        // less 1; alone, it keeps y = −1 from creation and adds its height less 2.
        if (isHadTitle || isHadShareButton) {
            frame.origin.y = YalActivityHeight;
            cancelButton_->setFrame(frame);
            YalActivityHeight += frame.height() - 1;
        } else {
            YalActivityHeight += frame.height() - 2;
        }
        backGroundView_->addSubview(cancelButton_);
        ++postionIndexNumber;
    }
}

void YalActivity::creatTitleLabelWith(const std::string& title) {
    isHadTitle = true;
    const double W = screenWidth();
    titleLabel_ = BaseLabel::create(ui::Rect(0, 15, W, 35));
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setFont(ui::Font::named("Helvetica", W / kLabelFontDivisor));
    titleLabel_->setTextColor(ui::Color::black());
    titleLabel_->setNumberOfLines(2);
    titleLabel_->setText(title);
    backGroundView_->addSubview(titleLabel_);
    // Sets the height to 65, the top from which share rows are placed when there is a title.
    YalActivityHeight = 0 + 30 + 35;
}

double YalActivity::gridX(int64_t column) const {
    // The gap is a fifth of the width beyond 320, so it is zero on a 320-wide screen; on a
    // 375-wide one it is 11, and column 2 starts at 22 + kButtonWidth.
    const double gap = (screenWidth() - 320) / 5;
    return gap + double(column - 1) * (gap + kButtonWidth);
}

std::shared_ptr<ui::Button> YalActivity::creatShareButtonWithColumn(int64_t row, int64_t column) {
    // With a title, row 1 starts at the current panel height, which is 65 here; without one, row 1
    // starts at kRowHeight − 55.
    double y = isHadTitle ? kRowHeight * double(row) - kRowHeight + YalActivityHeight : kRowHeight * double(row) - 55;
    return std::make_shared<ui::Button>(ui::Rect(gridX(column), y, kButtonWidth, kButtonHeight));
}

std::shared_ptr<BaseLabel> YalActivity::creatShareLabelWithColumn(int64_t row, int64_t column) {
    // With a title, captions sit right below their buttons; without one, they sit at kRowHeight ×
    // row − 5.
    double y = isHadTitle ? kRowHeight * double(row) - kRowHeight + YalActivityHeight + kButtonHeight
                          : kRowHeight * double(row) - 5;
    auto label = BaseLabel::create(ui::Rect(gridX(column), y, kButtonWidth, 25));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::named("Helvetica", screenWidth() / kLabelFontDivisor));
    label->setTextColor(kCaptionColor);
    return label;
}

std::shared_ptr<ui::Button> YalActivity::creatCancelButtonWith(const std::string& title) {
    const double W = screenWidth();
    // Wider than the panel by a point each side, so only its top and bottom borders show.
    auto button = std::make_shared<ui::Button>(ui::Rect(-1, -1, W + 2, kCancelHeight));
    button->setClipsToBounds(true);
    button->setCornerRadius(0);
    button->setBorderWidth(0.5);
    button->setBorderColor(ui::Color::rgb255(235, 235, 235));
    button->setBackgroundImage(ImageCustom::imageWithColor(ui::Color::clear()));
    button->setTitle(title);
    button->titleLabel()->setFont(ui::Font::named("Helvetica", W / kCancelFontDivisor));
    button->setTitleColor(kCaptionColor);
    return button;
}

void YalActivity::show() {
    auto window = ui::Window::keyWindow();
    if (!window)
        return;
    // Each show bumps showCount_, so a dismissal still animating from an earlier show will not
    // remove the sheet.
    ++showCount_;
    window->addSubview(sharedView());
    const double W = screenWidth(), H = screenHeight();
    auto panel = backGroundView_;
    // The height is copied so the animation uses the value at show time.
    double height = YalActivityHeight;
    ui::View::animate(kAnimationDuration, [this, panel, W, H, height] {
        setAlpha(1);
        panel->setFrame(ui::Rect(0, H - height, W, height));
    });
}

void YalActivity::tappedCancel() {
    const double W = screenWidth(), H = screenHeight();
    auto panel = backGroundView_;
    std::weak_ptr<YalActivity> weak = std::static_pointer_cast<YalActivity>(sharedView());
    // The count at the start of dismissal is compared in the completion; a show() in between
    // changes it and keeps the sheet on screen.
    uint64_t shown = showCount_;
    ui::View::animate(
        kAnimationDuration,
        [this, panel, W, H] {
            panel->setFrame(ui::Rect(0, H, W, 0));
            setAlpha(0);
        },
        [weak, shown](bool) {
            auto self = weak.lock();
            if (self && self->showCount_ == shown)
                self->removeFromSuperview();
        });
}

void YalActivity::didClickOnImageIndex(ui::Button& button) {
    if (auto delegate = delegate_.lock()) {
        // The last tag means cancel only when a cancel button was added; otherwise the last share
        // button holds that tag and is reported as an image index.
        if (int64_t(button.tag()) + 1 == postionIndexNumber && isHadCancelButton)
            delegate->didClickOnCancelButton();
        else
            delegate->didClickOnImageIndex(button.tag());
    }
    // Every tap dismisses the sheet, with or without a delegate.
    tappedCancel();
}
