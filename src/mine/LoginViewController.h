#pragma once

#include "core/ui/BaseViewController.h"

#include <memory>
#include <vector>

namespace ui {
class Button;
}

// "登录": the logo and the three ways to log in. Nothing in the application opens it yet, and its buttons do
// nothing.
class LoginViewController : public BaseViewController {
public:
    static constexpr const char* kTitle = "登录";

    void viewDidLoad() override;
    void onClickLoginBtn() {}

    const std::vector<std::shared_ptr<ui::Button>>& loginButtons() const { return loginButtons_; }

private:
    std::vector<std::shared_ptr<ui::Button>> loginButtons_;
};
