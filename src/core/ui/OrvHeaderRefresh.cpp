/*
 * Draws the refresh header. prepare builds a 50-point container with a centred state label and two
 * ring layers in the same frame: a light grey full track and a blue arc above it.
 * setPullingPercent redraws the arc from the top in proportion to the pull. setState changes the
 * text, starts the spin only on Refreshing and stops it on Idle or Pulling.
 */
#include "core/ui/OrvHeaderRefresh.h"

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Screen.h"

#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
// Past this much pull the ring stops growing, so it never closes before the refresh starts.
constexpr float kMaxPull = 0.95f;
} // namespace

ui::Path OrvHeaderRefresh::fullRing() {
    // A rounded rect whose corner radius is half its side is a full circle: diameter 20, radius
    // 10.
    return ui::Path::roundedRect({0, 0, kRingDiameter, kRingDiameter}, kRingDiameter / 2);
}

void OrvHeaderRefresh::prepare() {
    ui::RefreshHeader::prepare();
    setSize({width(), kHeight});

    headerFreshView_ = std::make_shared<ui::View>(ui::Rect(0, 0, width(), kHeight));
    addSubview(headerFreshView_);
    headerFreshView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(sharedView());
        make.height().equalTo(kHeight);
    });

    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(ui::Font::boldSystemFont(14));
    titleLabel_->setTextColor(ui::Color::rgb255(90, 90, 90));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setText(kIdleText);
    headerFreshView_->addSubview(titleLabel_);
    titleLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.edges().equalTo(headerFreshView_).insets({7, 0, 0, 0});
    });

    // The ring sits 19 points down, and its left edge is at the screen width over 6.4: 50 points
    // on a 320-point screen.
    ui::Rect ringFrame(ui::Screen::bounds().width() / 6.4, 19, kRingDiameter, kRingDiameter);

    trackLayer_ = std::make_shared<ui::ShapeLayer>();
    trackLayer_->setStrokeColor(ui::Color::rgb255(239, 239, 239));
    trackLayer_->setFillColor(ui::Color::clear());
    trackLayer_->setLineWidth(1.5);
    // The track always shows the whole ring; only the progress layer changes shape.
    trackLayer_->setPath(fullRing());
    trackLayer_->setFrame(ringFrame);
    headerFreshView_->layer()->addSublayer(trackLayer_);

    progressLayer_ = std::make_shared<ui::ShapeLayer>();
    progressLayer_->setFillColor(ui::Color::clear());
    progressLayer_->setLineWidth(1.5);
    progressLayer_->setStrokeColor(ui::Color::fromHex("#2f90e6"));
    progressLayer_->setLineCap(ui::LineCap::Round);
    progressLayer_->setFrame(ringFrame);
    headerFreshView_->layer()->addSublayer(progressLayer_);
}

void OrvHeaderRefresh::setState(ui::RefreshState next) {
    // A repeated state returns early, so setting Refreshing twice does not add a second spin.
    if (next == state())
        return;
    ui::RefreshHeader::setState(next);
    switch (next) {
    case ui::RefreshState::Idle:
        titleLabel_->setText(kIdleText);
        // Only the animations are removed; the progress path stays as the spin left it until
        // setPullingPercent draws again.
        endAnimation();
        break;
    case ui::RefreshState::Pulling:
        titleLabel_->setText(kPullingText);
        endAnimation();
        break;
    case ui::RefreshState::Refreshing:
        titleLabel_->setText(kRefreshingText);
        startAnimation();
        break;
    default:
        break;
    }
}

void OrvHeaderRefresh::setPullingPercent(double percent) {
    ui::RefreshHeader::setPullingPercent(percent);
    // setPullingPercent can run before prepare has built the layers.
    if (!progressLayer_)
        return;
    float p = float(percent);
    float r = float(progressLayer_->frame().width() / 2);
    double start = -kPi / 2;
    // The arc ends at p·2π − π/2. At 0.5 that is π/2, a half ring clockwise from the top. Above
    // 0.95 the end stays at 1.4π, the value 0.95 itself gives, so the arc stops growing without a
    // jump.
    double end = p > kMaxPull ? 1.4 * kPi : p * 2 * kPi - kPi / 2;
    progressLayer_->setPath(ui::Path::arc({r, r}, r, start, end, true));
}

// progressLayer_ is dereferenced without a check, so prepare must have run before any state change
// reaches here.
void OrvHeaderRefresh::startAnimation() { addAnimationWithLaye(*progressLayer_); }

void OrvHeaderRefresh::endAnimation() { progressLayer_->removeAllAnimations(); }

void OrvHeaderRefresh::addAnimationWithLaye(ui::ShapeLayer& layer) {
    // The spin needs the full ring: the pull may have left only a partial arc.
    layer.setPath(fullRing());

    auto head = ui::Animation::basic("strokeEnd", 0.0, 1.0, 1.2);
    // Over the same 1.2 s the tail goes from -1 to 1 while the head goes from 0 to 1. Halfway, the
    // tail is at 0 and the head at 0.5, and the tail catches the head at the end of the cycle.
    auto tail = ui::Animation::basic("strokeStart", -1.0, 1.0, 1.2);
    auto stroke = ui::Animation::group({tail, head}, 1.2);
    stroke.repeatCount = ui::Animation::kRepeatForever;
    // With fillMode Both and removedOnCompletion false, the stroke stays on the layer between
    // repeats until endAnimation removes it.
    stroke.fillMode = ui::FillMode::Both;
    stroke.removedOnCompletion = false;
    layer.addAnimation(std::move(stroke));

    // From 0 to π in 4.8 s, half a turn per cycle; cumulative is not set here, unlike the activity
    // spinner.
    auto turn = ui::Animation::basic("transform.rotation", 0.0, kPi, 4.8);
    turn.removedOnCompletion = false;
    turn.repeatCount = ui::Animation::kRepeatForever;
    layer.addAnimation(std::move(turn));
}
