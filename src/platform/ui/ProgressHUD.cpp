/*
 * Builds and runs the overlay notice. The static helpers create one covering a view, find the
 * front-most showing one, or hide it. The notice keeps its label, details label and indicator as
 * subviews, lays them out in a centred box, and fills that box in draw(). Mode changes go through
 * updateIndicators, which asks the process-wide customizer first and then reuses or replaces the
 * built-in HUDIndicator. A pending delayed hide lives in hideTimer_, and every show or hide
 * cancels it. done() finishes a hide only if no show came in between, so a fade-out interrupted by
 * show() leaves the notice up.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Label.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// The notice's own indicators, drawn in white.
enum class IndicatorKind { None, Spinner, Ring, Bar, Custom };

// Draws a white indicator from the owning notice's progress: a rounded bar, a ring, or otherwise
// twelve spokes. It takes no touches itself.
class HUDIndicator : public View {
public:
    // A bar is 120x20 and every other kind is 37x37. The notice is read again on every draw to get
    // the progress.
    HUDIndicator(IndicatorKind kind, const ProgressHUD* hud)
        : View(kind == IndicatorKind::Bar ? Rect{0, 0, 120, 20} : Rect{0, 0, 37, 37}), kind(kind), hud(hud) {
        setUserInteractionEnabled(false);
    }
    void draw(cairo_t* cr, const Rect&) override {
        double w = width(), h = height();
        cairo_save(cr);
        setSourceColor(cr, Color::white());
        cairo_set_line_width(cr, 2);
        if (kind == IndicatorKind::Bar) {
            // The outline is inset by 1 to fit the 2-wide line. The fill is inset by 3 and grows
            // with progress clamped to 0..1, so a 120-wide bar at 0.5 fills (120-6)*0.5 = 57.
            addRoundedRect(cr, {1, 1, w - 2, h - 2}, (h - 2) / 2);
            cairo_stroke(cr);
            addRoundedRect(cr, {3, 3, (w - 6) * std::clamp(hud->progress(), 0.0, 1.0), h - 6}, (h - 6) / 2);
            cairo_fill(cr);
        } else if (kind == IndicatorKind::Ring) {
            // The arc starts at the top and runs clockwise, because cairo's angles grow clockwise
            // when y points down. At 0.25 it ends at three o'clock, and a 37-wide ring has radius
            // 16.5.
            cairo_arc(cr, w / 2, h / 2, w / 2 - 2, -M_PI / 2,
                      -M_PI / 2 + 2 * M_PI * std::clamp(hud->progress(), 0.0, 1.0));
            cairo_stroke(cr);
        } else {
            // Twelve spokes sit 30° apart, running from 22% to 45% of the size out from the
            // centre. Their alpha rises from 0.25 to 1 around the circle.
            for (int i = 0; i < 12; ++i) {
                double a = i * M_PI / 6;
                cairo_set_source_rgba(cr, 1, 1, 1, 0.25 + 0.75 * i / 11.0);
                cairo_move_to(cr, w / 2 + std::cos(a) * w * 0.22, h / 2 + std::sin(a) * h * 0.22);
                cairo_line_to(cr, w / 2 + std::cos(a) * w * 0.45, h / 2 + std::sin(a) * h * 0.45);
                cairo_stroke(cr);
            }
        }
        cairo_restore(cr);
    }
    IndicatorKind kind;
    const ProgressHUD* hud;
};

// Both determinate modes share the ring, so switching between them keeps the same indicator view.
IndicatorKind kindFor(ProgressHUDMode mode) {
    switch (mode) {
    case ProgressHUDMode::Indeterminate:
        return IndicatorKind::Spinner;
    case ProgressHUDMode::Determinate:
    case ProgressHUDMode::AnnularDeterminate:
        return IndicatorKind::Ring;
    case ProgressHUDMode::DeterminateHorizontalBar:
        return IndicatorKind::Bar;
    case ProgressHUDMode::CustomView:
        return IndicatorKind::Custom;
    case ProgressHUDMode::Text:
        return IndicatorKind::None;
    }
    return IndicatorKind::None;
}

// These function-local statics give one customizer and one default margin to the whole process.
// The margin is copied at construction, so a new default affects only notices made later.
std::function<bool(ProgressHUD&)>& customizer() {
    static std::function<bool(ProgressHUD&)> c;
    return c;
}
double& defaultMargin() {
    static double m = 20;
    return m;
}
constexpr double kPadding = 4;
} // namespace

void ProgressHUD::setIndicatorCustomizer(std::function<bool(ProgressHUD&)> c) {
    customizer() = std::move(c);
}
void ProgressHUD::setDefaultMargin(double margin) {
    defaultMargin() = margin;
}

// The 320x480 frame holds until showHUDAddedTo gives it the host's bounds; the autoresizing mask
// then keeps it covering the host.
ProgressHUD::ProgressHUD() : View(Rect{0, 0, 320, 480}), margin_(defaultMargin()) {
    label_ = std::make_shared<Label>();
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextColor(Color::white());
    label_->setTextAlignment(TextAlignment::Center);
    details_ = std::make_shared<Label>();
    details_->setFont(Font::boldSystemFont(12));
    details_->setTextColor(Color::white());
    details_->setTextAlignment(TextAlignment::Center);
    details_->setNumberOfLines(0);
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

ProgressHUD::~ProgressHUD() = default;

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
    auto hud = std::make_shared<ProgressHUD>();
    // With a null view the notice is returned unattached and unshown, never null.
    if (!view)
        return hud;
    hud->setFrame(view->bounds());
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const View* view) {
    if (!view)
        return nullptr;
    auto& subs = view->subviews();
    // The loop walks back to front, so the front-most notice wins. A notice that is fading out
    // already has showing_ false and is skipped.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it); hud && hud->isShowing())
            return hud;
    return nullptr;
}

bool ProgressHUD::hideHUDForView(const View* view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud)
        return false;
    // This forces removal even if the caller had turned it off.
    hud->removeFromSuperViewOnHide = true;
    hud->hide(animated);
    return true;
}

std::shared_ptr<ProgressHUD> ProgressHUD::showText(const std::shared_ptr<View>& view, const std::string& text,
                                                   double seconds) {
    auto hud = showHUDAddedTo(view, true);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText(text);
    // With a null view the notice was never shown, so the delayed hide does nothing once it fires.
    hud->hide(true, seconds);
    return hud;
}

void ProgressHUD::attachParts() {
    // In the constructor no shared_ptr owns the notice yet, so weak_from_this is empty and nothing
    // is attached. Later calls from didMoveToSuperview, show and layoutSubviews do it. Each part
    // is added only when it is not already a child.
    if (weak_from_this().expired())
        return;
    for (auto& part : {label_, details_})
        if (part->superview().get() != this)
            addSubview(part);
    if (indicator_ && indicator_->superview().get() != this)
        addSubview(indicator_);
}

void ProgressHUD::didMoveToSuperview() {
    View::didMoveToSuperview();
    attachParts();
    updateIndicators();
}

void ProgressHUD::setIndicator(std::shared_ptr<View> indicator) {
    // The old indicator leaves only when a different view replaces it. Passing null clears the
    // indicator.
    if (indicator_ && indicator_ != indicator)
        indicator_->removeFromSuperview();
    indicator_ = std::move(indicator);
    attachParts();
    setNeedsLayout();
}

void ProgressHUD::updateIndicators() {
    // A customizer that returns true skips all of the built-in handling below, including removing
    // a stale indicator.
    if (customizer() && customizer()(*this))
        return;
    IndicatorKind wanted = kindFor(mode_);
    if (wanted == IndicatorKind::Custom) {
        // Custom mode installs customView_ even when it is null, which leaves no indicator.
        if (indicator_ != customView_)
            setIndicator(customView_);
        return;
    }
    auto current = std::dynamic_pointer_cast<HUDIndicator>(indicator_);
    if (wanted == IndicatorKind::None) {
        if (indicator_)
            setIndicator(nullptr);
        return;
    }
    // A built-in indicator of the wanted kind is kept. A custom or customizer-supplied view is not
    // a HUDIndicator, so it is replaced.
    if (!current || current->kind != wanted)
        setIndicator(std::make_shared<HUDIndicator>(wanted, this));
}

void ProgressHUD::setMode(ProgressHUDMode mode) {
    mode_ = mode;
    updateIndicators();
    setNeedsLayout();
}

void ProgressHUD::setLabelText(const std::string& text) {
    labelText_ = text;
    label_->setText(text);
    setNeedsLayout();
}

void ProgressHUD::setDetailsLabelText(const std::string& text) {
    detailsText_ = text;
    details_->setText(text);
    setNeedsLayout();
}

void ProgressHUD::setCustomView(std::shared_ptr<View> view) {
    customView_ = std::move(view);
    updateIndicators();
}

void ProgressHUD::setProgress(double p) {
    // The value is stored unclamped; the drawing clamps it to 0..1.
    progress_ = p;
    if (indicator_)
        indicator_->setNeedsDisplay();
}

// Showing and hiding.

void ProgressHUD::show(bool animated) {
    // This cancels a pending hide(animated, delay), so calling show after showText keeps the
    // notice up.
    hideTimer_.reset();
    showing_ = true;
    attachParts();
    updateIndicators();
    if (animated) {
        setAlpha(0);
        // The fade always starts from 0, whatever the current alpha.
        View::animate(kAnimationDuration, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ProgressHUD::hide(bool animated) {
    hideTimer_.reset();
    // A second hide, or a hide on a notice never shown, stops here and runs no completion.
    if (!showing_)
        return;
    showing_ = false;
    if (!animated) {
        done();
        return;
    }
    View::animate(
        kAnimationDuration, [this] { setAlpha(0); }, rt::weakCallback(this, [](auto self, bool) { self->done(); }));
}

void ProgressHUD::hide(bool animated, double delay) {
    // The timer belongs to the notice: a notice that is gone hides nothing.
    hideTimer_ = rt::Timer::create(delay, false, [this, animated] { hide(animated); });
}

void ProgressHUD::done() {
    // Reached after the fade-out. If show() ran during the fade, showing_ is true again and
    // nothing is removed.
    if (showing_)
        return; // shown again meanwhile
    // This keeps the notice alive while it leaves its superview and while the completion runs.
    auto keep = sharedView();
    setAlpha(0);
    if (removeFromSuperViewOnHide)
        removeFromSuperview();
    if (completionBlock)
        completionBlock();
}

// Layout and drawing.

void ProgressHUD::layoutSubviews() {
    attachParts();
    // The text is limited to the width less four margins, e.g. 320 - 4*20 = 240.
    double maxWidth = std::max(0.0, width() - 4 * margin_);
    Size ind = indicator_ ? indicator_->frame().size : Size{};
    bool hasLabel = !labelText_.empty(), hasDetails = !detailsText_.empty();
    Size lab = hasLabel ? label_->sizeThatFits({maxWidth, 1000}) : Size{};
    lab.width = std::min(lab.width, maxWidth);
    Size det = hasDetails ? details_->sizeThatFits({maxWidth, 1000}) : Size{};
    det.width = std::min(det.width, maxWidth);

    double contentW = std::max({ind.width, lab.width, det.width});
    double contentH = ind.height;
    // Padding goes only between parts that are present. With a 37-high indicator and a 20-high
    // label, contentH = 37+4+20 = 61, and with margin 20 the box is 101 high.
    if (hasLabel)
        contentH += (contentH > 0 ? kPadding : 0) + lab.height;
    if (hasDetails)
        contentH += (contentH > 0 ? kPadding : 0) + det.height;
    Size box{contentW + 2 * margin_, contentH + 2 * margin_};
    // The box is centred in the notice, then moved down by yOffset_.
    box_ = {(width() - box.width) / 2, (height() - box.height) / 2 + yOffset_, box.width, box.height};

    double y = box_.y() + margin_;
    if (indicator_) {
        indicator_->setFrame({box_.midX() - ind.width / 2, y, ind.width, ind.height});
        y += ind.height + kPadding;
    }
    label_->setHidden(!hasLabel);
    details_->setHidden(!hasDetails);
    if (hasLabel) {
        label_->setFrame({box_.midX() - lab.width / 2, y, lab.width, lab.height});
        y += lab.height + kPadding;
    }
    if (hasDetails)
        details_->setFrame({box_.midX() - det.width / 2, y, det.width, det.height});
    setNeedsDisplay();
}

void ProgressHUD::draw(cairo_t* cr, const Rect&) {
    // The dimming covers the whole notice, which spans the host. The box is drawn over it with
    // corner radius 10.
    if (dim_) {
        setSourceColor(cr, Color::black().withAlpha(0.5));
        cairo_rectangle(cr, 0, 0, width(), height());
        cairo_fill(cr);
    }
    setSourceColor(cr, color_);
    addRoundedRect(cr, box_, 10);
    cairo_fill(cr);
}

} // namespace ui
