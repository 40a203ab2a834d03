#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace ui {

// A plain view that tells its owner when it lays out: the root view of container controllers, which place
// their bars and their children's views there.
class ContainerView : public View {
public:
    using View::View;
    std::function<void()> onLayout;
    void layoutSubviews() override {
        if (onLayout)
            onLayout();
    }
};

} // namespace ui
