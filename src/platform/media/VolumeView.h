#pragma once

#include <memory>

namespace media {

class VolumeSlider;

// The system volume view. It need not be on screen: its slider drives the device volume either way.
class VolumeView {
public:
    static std::shared_ptr<VolumeView> create();

    // Nothing when the system offers no slider (see setSliderAvailable).
    std::shared_ptr<VolumeSlider> volumeSlider() const { return slider_; }

    // Test hook: views made afterwards come without a slider while this is off.
    static void setSliderAvailable(bool available);

private:
    VolumeView() = default;
    std::shared_ptr<VolumeSlider> slider_;
};

} // namespace media
