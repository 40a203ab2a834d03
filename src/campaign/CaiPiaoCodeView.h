#pragma once

#include "platform/ui/IndexedAlertView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class ActivityIndicatorView;
class Button;
class GestureRecognizer;
class Image;
class Label;
class LongPressGestureRecognizer;
} // namespace ui

// The cash-out pop-up of a winning ticket: the steps, the code's picture loaded from the server's address
// (a tap retries a failed load), and cancel. A long press saves the picture to the photo album and offers to
// open the WeChat scanner.
class CaiPiaoCodeView : public ui::View, public ui::IndexedAlertViewDelegate {
public:
    static constexpr const char* kHeading = "提现步骤";
    static constexpr const char* kSteps =
        "1、长按二维码保持到相册。\r\n2、打开微信扫一扫->相册来识别二维码\r\n3、二维码有效期5分钟";
    static constexpr const char* kRetry = "加载失败，点击重试";
    static constexpr const char* kSaveFailed = "保存失败";
    static constexpr const char* kSaved = "图片保存成功，是否打开微信扫一扫点击右上角相册识别二维码";
    static constexpr const char* kNoWeChat = "您还未安装微信";
    // Opens the WeChat client straight on its scanner.
    static constexpr const char* kScannerURL = "weixin://scanqrcode";
    static constexpr double kPressSeconds = 0.8;
    // Paragraph line spacing of the steps.
    static constexpr double kLineSpacing = 5;

    static std::shared_ptr<CaiPiaoCodeView> initWithCodeUrl(const std::string& codeUrl);
    CaiPiaoCodeView();
    ~CaiPiaoCodeView() override;

    std::string codeUrl;
    const std::shared_ptr<ui::Image>& codeImage() const { return codeImage_; }
    const std::shared_ptr<ui::Button>& codeBtn() const { return codeBtn_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<ui::Label>& stepsLabel() const { return stepsLabel_; }

    void loadCodesImage();
    void btnLong(ui::GestureRecognizer& recognizer);
    void saveImageToPhotos(const std::shared_ptr<ui::Image>& image);
    // The album's answer: an empty error is success.
    void didFinishSaving(const std::string& error);
    void didDismissWithButtonIndex(ui::IndexedAlertView& alert, int index) override;
    void closeView();

private:
    void build();

    std::shared_ptr<ui::Image> codeImage_;
    std::shared_ptr<ui::Button> codeBtn_;
    std::shared_ptr<ui::ActivityIndicatorView> indicatorView_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Label> stepsLabel_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
};
