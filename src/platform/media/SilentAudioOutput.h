#pragma once

#include "platform/media/AudioOutput.h"

namespace media {

// No audio device: playbacks drop their sound. What is installed until a device module installs its own.
class SilentAudioOutput : public AudioOutput {
public:
    std::optional<AudioFormat> format() const override { return std::nullopt; }
};

} // namespace media
