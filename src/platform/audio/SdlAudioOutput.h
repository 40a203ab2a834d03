#pragma once

#include "platform/media/AudioOutput.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace audio {

// The media players' sound through SDL's default output device: 48 kHz stereo float, mixed on SDL's audio
// thread. Devices coming and going are reported to the audio session as route changes; when the device in use
// goes away the default one is opened again, and until one is there playback goes on silently. Open it, then
// install it with media::AudioOutput::install; playbacks started from then on are heard.
class SdlAudioOutput : public media::AudioOutput, public std::enable_shared_from_this<SdlAudioOutput> {
public:
    // Nothing, with the reason, when SDL has no audio device to open.
    static std::shared_ptr<SdlAudioOutput> open(std::string* error = nullptr);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    std::optional<media::AudioFormat> format() const override { return format_; }
    // The device in use; 0 while there is none.
    SDL_AudioDeviceID device() const { return device_.load(); }
    // SDL's audio driver in use ("pulseaudio", "pipewire", "alsa", "disk", ...).
    static std::string driver();
    // Frames handed to the device so far.
    uint64_t framesRendered() const { return rendered_.load(); }

private:
    SdlAudioOutput() = default;
    bool openDevice(std::string* error);
    void closeDevice();
    static void fill(void* self, Uint8* stream, int bytes);
    static int watch(void* self, SDL_Event* event);

    media::AudioFormat format_{48000, 2};
    std::atomic<SDL_AudioDeviceID> device_{0};
    std::chrono::steady_clock::duration latency_{};
    std::atomic<uint64_t> rendered_{0};
    bool subsystem_ = false;
    bool watching_ = false;
};

} // namespace audio
