/*
 * Passes straight through to the shared system volume level; the slider keeps no value of its own.
 */
#include "platform/media/VolumeSlider.h"

#include "platform/media/SystemVolume.h"

namespace media {

float VolumeSlider::value() const {
    return float(SystemVolume::shared().value());
}

void VolumeSlider::setValue(float value) {
    SystemVolume::shared().setValue(value);
}

} // namespace media
