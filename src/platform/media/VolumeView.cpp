/*
 * The availability switch is process-wide and read only at creation, so changing it leaves
 * existing views as they are.
 */
#include "platform/media/VolumeView.h"

#include "platform/media/VolumeSlider.h"

#include <atomic>

namespace media {

namespace {
std::atomic<bool> sliderAvailable{true};
}

std::shared_ptr<VolumeView> VolumeView::create() {
    std::shared_ptr<VolumeView> view(new VolumeView());
    if (sliderAvailable)
        view->slider_ = std::make_shared<VolumeSlider>();
    return view;
}

void VolumeView::setSliderAvailable(bool available) {
    sliderAvailable = available;
}

} // namespace media
