#pragma once

#include "mine/YalActivityDelegate.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BaseLabel;
namespace ui {
class Button;
}

// The application's own share sheet: a full-screen view over the key window with a dimmed
// backdrop and a white panel that slides up from the bottom edge, holding an optional title, a grid of image
// buttons with captions (four to a row) and a full-width cancel button. Built once, shown as often as needed.
// A tap on any button reports to the delegate and closes the sheet; a tap on the backdrop only closes it.
class YalActivity : public ui::View {
public:
    static constexpr double kAnimationDuration = 0.25;
    static constexpr double kButtonWidth = 80;
    static constexpr double kButtonHeight = 50;
    static constexpr double kRowHeight = 75;
    static constexpr double kCancelHeight = 45;

    // Builds the whole sheet; nothing shows until show(). A title or cancel title that is absent makes no
    // label or button.
    static std::shared_ptr<YalActivity> initWithTitle(const std::optional<std::string>& title,
                                                      const std::shared_ptr<YalActivityDelegate>& delegate,
                                                      const std::optional<std::string>& cancelButtonTitle,
                                                      const std::vector<std::string>& shareButtonTitles,
                                                      const std::vector<std::string>& shareButtonImagesName);

    YalActivity();

    void show();
    void tappedCancel();
    // The action of every button of the sheet.
    void didClickOnImageIndex(ui::Button& button);
    // Taps on the panel's empty area stop here rather than reaching the backdrop.
    void tappedBackGroundView() {}

    void setDelegate(const std::shared_ptr<YalActivityDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<YalActivityDelegate> delegate() const { return delegate_.lock(); }

    const std::shared_ptr<ui::View>& backGroundView() const { return backGroundView_; }
    bool isHadTitle = false;
    bool isHadShareButton = false;
    bool isHadCancelButton = false;
    int64_t postionIndexNumber = 0;
    double YalActivityHeight = 0;

    // The parts, for the owner's tests and looks.
    const std::vector<std::shared_ptr<ui::Button>>& shareButtons() const { return shareButtons_; }
    const std::vector<std::shared_ptr<BaseLabel>>& shareLabels() const { return shareLabels_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<BaseLabel>& titleLabel() const { return titleLabel_; }

private:
    void creatButtonsWithTitle(const std::optional<std::string>& title,
                               const std::optional<std::string>& cancelButtonTitle,
                               const std::vector<std::string>& shareButtonTitles,
                               const std::vector<std::string>& shareButtonImagesName);
    void creatTitleLabelWith(const std::string& title);
    // Row first, column second, both from 1.
    std::shared_ptr<ui::Button> creatShareButtonWithColumn(int64_t row, int64_t column);
    std::shared_ptr<BaseLabel> creatShareLabelWithColumn(int64_t row, int64_t column);
    std::shared_ptr<ui::Button> creatCancelButtonWith(const std::string& title);
    double gridX(int64_t column) const;

    std::weak_ptr<YalActivityDelegate> delegate_;
    std::shared_ptr<ui::View> backGroundView_;
    std::vector<std::shared_ptr<ui::Button>> shareButtons_;
    std::vector<std::shared_ptr<BaseLabel>> shareLabels_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<BaseLabel> titleLabel_;
    // Counts shows, so the end of a close that a new show overtook does not take the sheet away.
    uint64_t showCount_ = 0;
};
