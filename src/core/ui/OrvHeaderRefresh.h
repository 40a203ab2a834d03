#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/ShapeLayer.h"

#include <memory>

// The pull-to-refresh header of the lists: one line of text for the state and a thin ring at the left that
// fills clockwise while the user pulls and spins while the list refreshes. The refresh component does the
// tracking, the insets and the callback; this class only draws. Make it with
// ui::RefreshComponent::create<OrvHeaderRefresh>(callback) and give it to the list as its header.
class OrvHeaderRefresh : public ui::RefreshHeader {
public:
    static constexpr double kHeight = 50;
    static constexpr double kRingDiameter = 20;
    static constexpr const char* kIdleText = "下拉刷新";
    static constexpr const char* kPullingText = "松开即刷新";
    static constexpr const char* kRefreshingText = "加载中...";

    void prepare() override;
    void setState(ui::RefreshState state) override;
    void setPullingPercent(double percent) override;

    void startAnimation();
    void endAnimation();
    // The refreshing spin: a stroke that grows and is caught up by its tail every 1.2 s, while the ring turns
    // half a turn in 4.8 s.
    static void addAnimationWithLaye(ui::ShapeLayer& layer);

    const std::shared_ptr<ui::View>& headerFreshView() const { return headerFreshView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ShapeLayer>& trackLayer() const { return trackLayer_; }
    const std::shared_ptr<ui::ShapeLayer>& progressLayer() const { return progressLayer_; }

private:
    static ui::Path fullRing();

    std::shared_ptr<ui::View> headerFreshView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ShapeLayer> trackLayer_;
    std::shared_ptr<ui::ShapeLayer> progressLayer_;
};
