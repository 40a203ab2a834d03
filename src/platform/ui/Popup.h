#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class TouchLiftRecognizer;

enum class PopupShowType { None, FadeIn, GrowIn, ShrinkIn, SlideInFromTop, SlideInFromBottom, BounceIn };
enum class PopupDismissType { None, FadeOut, GrowOut, ShrinkOut, SlideOutToTop, SlideOutToBottom, BounceOut };
enum class PopupMaskType { None, Clear, Dimmed };

// The pop-up presenter: shows a content view over the key window, centred, on a mask (dimmed, clear, or none,
// which lets touches through to what is below). A touch outside the content (on the mask, or through it), or
// on the content, dismisses it when so set, once the finger lifts; a touch taken by a gesture or cancelled
// closes nothing. Showing and dismissing run kAnimationDuration on the clock; the completions run after them.
class Popup : public View {
public:
    static constexpr double kAnimationDuration = 0.3;

    static std::shared_ptr<Popup> create(std::shared_ptr<View> content, PopupShowType show, PopupDismissType dismiss,
                                         PopupMaskType mask, bool dismissOnBackgroundTouch, bool dismissOnContentTouch);
    // Dismisses every pop-up that shows, each its own way unless told not to animate.
    static void dismissAllPopups(bool animated = true);
    // Dismisses the pop-up that holds this view (a content view closing itself).
    static void dismissSuperPopupIfAny(const View& inside, bool animated = true);
    // The pop-ups up now, oldest first; one already on its way out is not counted.
    static std::vector<std::shared_ptr<Popup>> showingPopups();

    Popup();
    ~Popup() override;

    // Centred on the key window; false without one.
    bool show();
    bool showAtCenter(Point center, const std::shared_ptr<View>& inView);
    // Dismisses itself `seconds` after showing.
    bool showWithDuration(double seconds);
    void dismiss(bool animated);
    // Up, or still leaving.
    bool isShowing() const { return showing_; }
    bool isDismissing() const { return dismissing_; }

    const std::shared_ptr<View>& contentView() const { return content_; }
    PopupMaskType maskType() const { return mask_; }
    double dimmedMaskAlpha = 0.5;
    std::function<void()> didFinishShowingCompletion;
    std::function<void()> willStartDismissingCompletion;
    std::function<void()> didFinishDismissingCompletion;

    std::shared_ptr<View> hitTest(Point p) override;

private:
    void present(Point center, const std::shared_ptr<View>& host);
    void finishDismiss();
    void touchLifted(const Touch& touch);
    bool liesBelow(const View& view) const;
    void stopWatchingTouches();

    std::shared_ptr<View> content_;
    std::shared_ptr<View> container_;
    PopupShowType showType_ = PopupShowType::GrowIn;
    PopupDismissType dismissType_ = PopupDismissType::ShrinkOut;
    PopupMaskType mask_ = PopupMaskType::Dimmed;
    bool dismissOnBackground_ = true;
    bool dismissOnContent_ = false;
    bool showing_ = false;
    bool dismissing_ = false;
    std::shared_ptr<void> dismissAfter_;
    // Watches the host's touches while showing, so touches that pass through a maskless pop-up count too.
    std::shared_ptr<TouchLiftRecognizer> liftWatcher_;
    std::weak_ptr<View> host_;
};

} // namespace ui
