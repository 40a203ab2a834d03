#pragma once

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

// Screens side by side behind a bar of tabs; the selected one shows. Switching tabs is a screen change without
// animation. The bar hides while the selected tab's navigation stack holds a screen that hides it.
class TabBarController : public ViewController {
public:
    static constexpr size_t kNoSelection = static_cast<size_t>(-1);

    TabBarController();

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    size_t selectedIndex() const { return selected_; }
    void setSelectedIndex(size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    // A tap on the tab: asks the delegate, selects, tells the delegate. True when the tab was selected.
    bool selectByUser(size_t index);

    const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }
    // The bar shows unless hidden here or by the selected stack.
    bool isTabBarShown() const;
    void setTabBarHidden(bool hidden);
    // Brings the bar's items, selection and visibility up to date (the stacks call it when they change).
    void updateTabBar();

    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadView() override;
    Rect frameForChild(const ViewController* child) const override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    StatusBarStyle preferredStatusBarStyle() const override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    void layoutContent();
    void showSelectedView();

    std::shared_ptr<TabBar> tabBar_;
    size_t selected_ = kNoSelection;
    bool tabBarHidden_ = false;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

} // namespace ui
