/*
 * Defines a 50-point view whose layer shows the loading picture and rotates endlessly while its
 * alpha is 1. useInProgressNotices installs, once per process, the notice margin and a hook that
 * puts a fresh spinner into each indeterminate progress notice.
 */
#include "core/ui/OrvActivityIndicator.h"

#include "platform/ui/Image.h"
#include "platform/ui/ProgressHUD.h"

#include <numbers>

OrvActivityIndicator::OrvActivityIndicator() : ui::View(ui::Rect(0, 0, kSize, kSize)) {
    setAlpha(0);
    layer()->setContents(ui::Image::named("loading_imgBlue"));
}

void OrvActivityIndicator::startAnimating() {
    // A spinner that is already turning returns here, so a second start does not restart its turn.
    if (alpha() != 0)
        return;
    setAlpha(1);
    addAnimationWithLaye(*layer());
}

void OrvActivityIndicator::stopAnimating() {
    setAlpha(0);
    layer()->removeAllAnimations();
}

void OrvActivityIndicator::addAnimationWithLaye(ui::Layer& layer) {
    // Old animations are cleared first, so two rotations are never stacked on the same layer.
    layer.removeAllAnimations();
    // The full turn is a single-precision value, as the animation system stores it.
    auto turn = ui::Animation::basic("transform.rotation.z", {}, double(float(2 * std::numbers::pi)), 1.0);
    // With cumulative set, each repeat adds a turn to where the last one ended instead of jumping
    // back to zero.
    turn.cumulative = true;
    turn.removedOnCompletion = false;
    turn.repeatCount = ui::Animation::kRepeatForever;
    layer.addAnimation(std::move(turn), kRotationKey);
}

void OrvActivityIndicator::removeFromSuperview() {
    ui::View::removeFromSuperview();
    layer()->removeAllAnimations();
}

void OrvActivityIndicator::useInProgressNotices() {
    // Later calls return here, before the margin or the customizer is installed a second time.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ui::ProgressHUD::setDefaultMargin(12);
    ui::ProgressHUD::setIndicatorCustomizer([](ui::ProgressHUD& hud) {
        // Notices in any other mode return false, and their indicator is left untouched.
        if (hud.mode() != ui::ProgressHUDMode::Indeterminate)
            return false;
        // A spinner already turning stays as it is.
        if (std::dynamic_pointer_cast<OrvActivityIndicator>(hud.indicator()))
            return true;
        // The notice's current indicator is taken off its superview before the new spinner
        // replaces it.
        if (auto old = hud.indicator())
            old->removeFromSuperview();
        auto spinner = OrvActivityIndicator::create();
        hud.setIndicator(spinner);
        spinner->startAnimating();
        return true;
    });
}
