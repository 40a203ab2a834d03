#pragma once

#include "platform/media/AudioFormat.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace media {

class AudioFeed;

// Where the players' sound goes: one device for the process, which mixes the feeds of every playback at the
// system volume. Without a device (headless, the default) format() is nothing and playbacks drop their sound
// and keep time by the wall clock. A device module derives from this, pulls with render() on its own thread,
// and is installed once it is open.
class AudioOutput {
public:
    virtual ~AudioOutput();

    // The device's format, or nothing when there is no device.
    virtual std::optional<AudioFormat> format() const = 0;

    // The output that playbacks starting from now on use; nothing puts back the silent one.
    static void install(std::shared_ptr<AudioOutput> output);
    static std::shared_ptr<AudioOutput> installed();

    // A feed in the device's format, mixed until it is closed. Nothing without a device.
    std::shared_ptr<AudioFeed> openFeed();

protected:
    AudioOutput() = default;

    // Fills `out` (frames × channels of the device's format) with the mix of the open feeds; `latency` is how
    // long the device takes to play what it is given. Called on the device's thread.
    void render(float* out, int frames, std::chrono::steady_clock::duration latency);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<AudioFeed>> feeds_;
};

} // namespace media
