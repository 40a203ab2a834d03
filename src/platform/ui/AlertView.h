#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Button;
class Label;
class ScrollView;

enum class AlertButtonType { Default, Destructive, Cancel };
enum class AlertTransitionStyle { SlideFromBottom, SlideFromTop, Fade, Bounce, DropDown };
enum class AlertBackgroundStyle { Gradient, Solid };

// An alert with typed buttons, shown over the key window on a dimmed background. A button with a handler runs
// it and leaves closing to the handler (an alert can stay, as a forced update does); a button without one
// closes the alert. Showing and closing take kAnimationDuration on the clock unless closed without animation.
// The box is never taller than the window less kMargin above and below, nor wider than it less kMargin at each
// side: a title and message too long for it wrap and scroll inside the box, above the buttons, which always stay
// in the window.
class AlertView : public View {
public:
    using Handler = std::function<void(AlertView&)>;
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kWidth = 270; // in a window wide enough
    static constexpr double kMargin = 20;

    static std::shared_ptr<AlertView> create(const std::string& title, const std::string& message);
    // The alerts on screen now, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

    AlertView();

    void addButton(const std::string& title, AlertButtonType type, Handler handler = {});
    AlertTransitionStyle transitionStyle = AlertTransitionStyle::SlideFromBottom;
    AlertBackgroundStyle backgroundStyle = AlertBackgroundStyle::Gradient;
    Handler willShowHandler, didShowHandler, willDismissHandler, didDismissHandler;

    // On the key window; false without one or when already shown.
    bool show();
    void dismiss(bool animated);
    bool isVisible() const { return visible_; }

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    size_t buttonCount() const { return items_.size(); }
    std::string buttonTitle(size_t index) const;
    AlertButtonType buttonType(size_t index) const;
    std::shared_ptr<Button> buttonAt(size_t index) const;
    // As a tap on the button.
    void tapButton(size_t index);
    // The box in the alert's own coordinates.
    const std::shared_ptr<View>& box() const { return box_; }
    // The title and message, scrolling when they do not fit the box.
    const std::shared_ptr<ScrollView>& textView() const { return text_; }

    void layoutSubviews() override;

private:
    struct Item {
        std::string title;
        AlertButtonType type;
        Handler handler;
        std::shared_ptr<Button> button;
    };
    void build();
    void finishDismiss();

    std::string title_;
    std::string message_;
    std::vector<Item> items_;
    std::shared_ptr<View> box_;
    std::shared_ptr<ScrollView> text_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    bool visible_ = false;
    bool dismissing_ = false;
};

} // namespace ui
