#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace rt {
class Timer;
}

namespace ui {

class Label;

enum class ProgressHUDMode {
    Indeterminate,
    Determinate,
    AnnularDeterminate,
    DeterminateHorizontalBar,
    CustomView,
    Text
};

// A notice laid over a view: a rounded dark box in the middle with an indicator (a spinner, a progress ring
// or bar, a custom view, or none in text mode), a label and a details label. It covers the view it is on, so
// the view takes no touches meanwhile. Showing and hiding fade over kAnimationDuration on the clock; a hidden
// notice leaves its view. hide(animated, delay) waits on the clock first. Main thread only.
class ProgressHUD : public View {
public:
    static constexpr double kAnimationDuration = 0.3;

    // A new notice on the view, shown.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // Hides the front-most notice on the view; false when it has none.
    static bool hideHUDForView(const View* view, bool animated);
    static std::shared_ptr<ProgressHUD> HUDForView(const View* view);
    // A text notice that hides itself `seconds` later.
    static std::shared_ptr<ProgressHUD> showText(const std::shared_ptr<View>& view, const std::string& text,
                                                 double seconds);

    // Lets the application supply its own indicator: called whenever the notice brings its indicator up to
    // date; returning true means the customizer has set it up (the notice then leaves it alone).
    static void setIndicatorCustomizer(std::function<bool(ProgressHUD&)> customizer);
    static void setDefaultMargin(double margin);

    ProgressHUD();
    ~ProgressHUD() override;

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double delay);
    bool isShowing() const { return showing_; }

    ProgressHUDMode mode() const { return mode_; }
    void setMode(ProgressHUDMode mode);
    const std::string& labelText() const { return labelText_; }
    void setLabelText(const std::string& text);
    const std::string& detailsLabelText() const { return detailsText_; }
    void setDetailsLabelText(const std::string& text);
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);
    double progress() const { return progress_; }
    void setProgress(double p);
    double margin() const { return margin_; }
    void setMargin(double m) { margin_ = m, setNeedsLayout(); }
    Color color() const { return color_; }
    void setColor(const Color& c) { color_ = c, setNeedsDisplay(); }
    bool dimBackground() const { return dim_; }
    void setDimBackground(bool dim) { dim_ = dim, setNeedsDisplay(); }
    double yOffset() const { return yOffset_; }
    void setYOffset(double y) { yOffset_ = y, setNeedsLayout(); }
    bool removeFromSuperViewOnHide = true;
    std::function<void()> completionBlock;

    // The indicator shown now (nothing in text mode); the customizer replaces it with setIndicator.
    const std::shared_ptr<View>& indicator() const { return indicator_; }
    void setIndicator(std::shared_ptr<View> indicator);
    // The box the notice draws, in its own coordinates.
    Rect boxFrame() const { return box_; }
    const std::shared_ptr<Label>& label() const { return label_; }
    const std::shared_ptr<Label>& detailsLabel() const { return details_; }

    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;
    void didMoveToSuperview() override;

private:
    void updateIndicators();
    void attachParts();
    void done();

    ProgressHUDMode mode_ = ProgressHUDMode::Indeterminate;
    std::string labelText_;
    std::string detailsText_;
    std::shared_ptr<View> customView_;
    std::shared_ptr<View> indicator_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> details_;
    double progress_ = 0;
    double margin_;
    Color color_ = Color::black().withAlpha(0.8);
    bool dim_ = false;
    double yOffset_ = 0;
    bool showing_ = false;
    Rect box_;
    std::unique_ptr<rt::Timer> hideTimer_;
};

} // namespace ui
