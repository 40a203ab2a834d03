#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

class BarButtonItem;
class View;

// What a screen shows in the navigation bar while it is on top of its stack: a title (or a view in its place)
// and the items at the left and right. A left item replaces the stack's back button.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title, changed(); }
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view) { titleView_ = std::move(view), changed(); }

    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { left_ = std::move(item), changed(); }
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { right_ = std::move(item), changed(); }
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides) { hidesBackButton_ = hides, changed(); }

    // Told of every change (the navigation bar redraws its items).
    std::function<void()> onChange;

private:
    void changed() {
        if (onChange)
            onChange();
    }
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    bool hidesBackButton_ = false;
};

} // namespace ui
