#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

enum class BarButtonItemStyle { Plain, Bordered, Done };

// An item for a navigation bar or toolbar: a title or a picture (or a view of its own) and an action.
// The bar that shows it makes the button and calls perform() when it is tapped.
class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title,
                                                    BarButtonItemStyle style = BarButtonItemStyle::Plain);
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image,
                                                    BarButtonItemStyle style = BarButtonItemStyle::Plain);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    std::string title;
    std::shared_ptr<Image> image;
    BarButtonItemStyle style = BarButtonItemStyle::Plain;
    std::optional<Color> tintColor;
    std::shared_ptr<View> customView;
    bool enabled = true;
    int tag = 0;
    double width = 0;

    void setAction(Action action) { action_ = std::move(action), guarded_ = false; }
    // The action is skipped once target is gone.
    void setAction(const std::weak_ptr<const void>& target, Action action) {
        action_ = std::move(action), target_ = target, guarded_ = true;
    }
    bool hasAction() const { return static_cast<bool>(action_); }
    // What a tap on the item does; nothing while disabled.
    void perform();

private:
    Action action_;
    std::weak_ptr<const void> target_;
    bool guarded_ = false;
};

} // namespace ui
