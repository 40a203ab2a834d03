#pragma once

#include "campaign/ShareButtonRow.h"
#include "core/ui/BaseViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Control;
class Label;
class NavigationController;
} // namespace ui

// The page that confirms a claimed lottery ticket and offers to share the campaign again. Pushed after a
// claim (root, form, page) its back button leads straight to the root and the back swipe is off.
class CaiPiaoViewController : public BaseViewController {
public:
    static constexpr const char* kConfirm = "您已经成功领取彩票";
    static constexpr const char* kHint = "请到“我的消息”查看彩票中奖情况吧";
    static constexpr const char* kCallToShare = "快告诉大家吧，一起来领吧";

    static std::shared_ptr<CaiPiaoViewController> initWithShareUrl(std::optional<std::string> shareUrl);
    CaiPiaoViewController();

    std::optional<std::string> share_url;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onClickShareBtn(ui::Control& sender);
    void popTheCurrentViewController();

    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<ui::Button>& shareButton(int tag) const;

private:
    std::weak_ptr<ui::NavigationController> stack_;
    std::shared_ptr<ui::Label> hintLabel_;
    ShareButtonRow::Buttons shareButtons_;
};
