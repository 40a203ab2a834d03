#pragma once

#include "platform/ui/View.h"

#include <memory>

// The application's own spinner: the blue loading ring picture turning once a second. The progress notice shows
// it in place of the platform's activity indicator. Its alpha doubles as the running flag: 0 stopped, 1 turning.
class OrvActivityIndicator : public ui::View {
public:
    static constexpr double kSize = 50;
    static constexpr const char* kRotationKey = "rotationAnimation";

    OrvActivityIndicator();
    static std::shared_ptr<OrvActivityIndicator> create() { return std::make_shared<OrvActivityIndicator>(); }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return alpha() > 0; }
    // Turns the layer endlessly, each turn starting where the layer stands.
    static void addAnimationWithLaye(ui::Layer& layer);

    // Makes every indeterminate progress notice show this spinner, and gives notices their 12-point margin.
    // Idempotent; the base screen and the key-window notice call it before their first notice.
    static void useInProgressNotices();

    // A spinner taken off screen stops turning but keeps its alpha.
    void removeFromSuperview() override;
};
