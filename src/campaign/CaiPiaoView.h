#pragma once

#include "campaign/ShareButtonRow.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
} // namespace ui

// The share-to-claim pop-up of the lottery campaign: the campaign picture, a close button, "立即分享领取彩票"
// and four share buttons. Shown in the pop-up presenter; it closes the pop-up itself.
class CaiPiaoView : public ui::View {
public:
    static constexpr const char* kShareTitle = "OmbraTV 免费领取彩票啦";
    static constexpr const char* kShareDesc = "下载OmbraTV即可领取免费彩票一注，赶快来领取吧！";
    // W / this is the picture's height (773 / 640 of the width).
    static constexpr double kPictureRatio = 0.8279430789133247;

    static std::shared_ptr<CaiPiaoView> initWithShareUrl(std::optional<std::string> shareUrl);
    CaiPiaoView();

    // Called with true once a share has succeeded.
    std::function<void(bool)> shareBlock;
    std::optional<std::string> share_url;

    void closeView();
    void onClickShareBtn(ui::Control& sender);

    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::Button>& shareButton(int tag) const;

private:
    void build();

    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::Label> callLabel_;
    ShareButtonRow::Buttons shareButtons_;
};
