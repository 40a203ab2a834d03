#pragma once

#include <memory>

namespace media {

// The slider inside the system volume view: its value is the device volume, so setting it changes the volume.
class VolumeSlider {
public:
    float value() const;
    void setValue(float value);
    float minimumValue() const { return 0.0f; }
    float maximumValue() const { return 1.0f; }
};

} // namespace media
