#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace ui {
class Button;
class ImageView;
} // namespace ui

// A promotion card for the pop-up presenter: a picture, a close button and "立即参加", which opens the
// promotion's web page on the first tab. Nothing in the application shows it yet.
class VRView : public ui::View {
public:
    static std::shared_ptr<VRView> create();

    void showVRDetailView();
    void closeView();
    void onClickShareBtn();

    const std::shared_ptr<ui::ImageView>& pictureView() const { return pictureView_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::Button>& joinButton() const { return joinButton_; }

    VRView();

private:
    void build();

    std::shared_ptr<ui::ImageView> pictureView_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::Button> joinButton_;
};
