#pragma once

#include "core/ui/BaseViewController.h"

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
class TextView;
} // namespace ui

// "关于OmbraTV" (the accounts and the store identifier come from AboutLinks): the logo and name, a paragraph about the
// application and three buttons: a review in the store, the official microblog page (inside the application) and the
// official messaging account (in the WeChat client).
class AboutViewController : public BaseViewController {
public:
    static constexpr const char* kTitle = "关于OmbraTV";
    static constexpr const char* kName = "OmbraTV";
    static constexpr const char* kReviewTitle = "鼓励一下我们";
    static constexpr const char* kWeiboTitlePrefix = "官方微博：@";
    static constexpr const char* kWeixinTitlePrefix = "官方微信：@";
    static constexpr const char* kNoWeixinText = "您还未安装微信";
    static constexpr const char* kAboutText =
        "       我们是一个年轻而富有激情的团体，我们创造了OmbraTV，像抚养孩子一样去丰富它的内容，完善它的功能，优化它的"
        "不足，希望将它打造成为一个手机看电视的神器，为大众发现好看的电视节目，让收看电视变得更方便和有趣。如果你发现"
        "什么BUG，或者有什么建议和想法，欢迎发送反馈给我们，我们会尽快处理，OmbraTV的进步离不开大家的支持！";

    void viewDidLoad() override;

    void showAppStoreComment();
    void showWeiboView();
    void showWeixinView();

    // 12 points between lines on a screen whose mode is wider than 640 pixels, else 5.
    static double aboutLineSpacing();

    const std::shared_ptr<ui::ImageView>& logoView() const { return logoView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Button>& commentButton() const { return commentButton_; }
    const std::shared_ptr<ui::Button>& weiboButton() const { return weiboButton_; }
    const std::shared_ptr<ui::Button>& weixinButton() const { return weixinButton_; }

private:
    std::shared_ptr<ui::Button> makeLinkButton(const std::string& title);

    std::shared_ptr<ui::ImageView> logoView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Button> commentButton_;
    std::shared_ptr<ui::Button> weiboButton_;
    std::shared_ptr<ui::Button> weixinButton_;
};
