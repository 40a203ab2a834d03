/*
 * Keeps the process's one audio output behind a lock, starting with a silent one, and lets a
 * device subclass mix the open feeds into each buffer it pulls. openFeed registers a feed in the
 * device's format, and render, on the device's thread, zeroes the buffer, adds every feed scaled
 * by the system volume, then clamps. Closed feeds are dropped in both places.
 */
#include "platform/media/AudioOutput.h"

#include "platform/media/AudioFeed.h"
#include "platform/media/SilentAudioOutput.h"
#include "platform/media/SystemVolume.h"

#include <algorithm>

namespace media {

namespace {

// Guards only current() across install and installed; each output's own mutex_ guards its feeds.
std::mutex installMutex;

std::shared_ptr<AudioOutput>& current() {
    // A function-local static is built on first use, so a call before any install sees a silent
    // output.
    static std::shared_ptr<AudioOutput> output = std::make_shared<SilentAudioOutput>();
    return output;
}

} // namespace

AudioOutput::~AudioOutput() = default;

void AudioOutput::install(std::shared_ptr<AudioOutput> output) {
    // A null output falls back to a silent one, so installed() never returns null.
    if (!output)
        output = std::make_shared<SilentAudioOutput>();
    std::lock_guard lock(installMutex);
    current() = std::move(output);
}

std::shared_ptr<AudioOutput> AudioOutput::installed() {
    std::lock_guard lock(installMutex);
    return current();
}

std::shared_ptr<AudioFeed> AudioOutput::openFeed() {
    auto wanted = format();
    if (!wanted)
        return nullptr;
    auto feed = std::make_shared<AudioFeed>(*wanted);
    std::lock_guard lock(mutex_);
    // Closed feeds are pruned here as well as in render, so the list stays short even while
    // nothing renders.
    std::erase_if(feeds_, [](const auto& f) { return f->closed(); });
    feeds_.push_back(feed);
    return feed;
}

void AudioOutput::render(float* out, int frames, std::chrono::steady_clock::duration latency) {
    auto wanted = format();
    if (!wanted || frames <= 0)
        return;
    // Feeds add into out rather than write it, so it must start at silence.
    std::fill(out, out + size_t(frames) * size_t(wanted->channels), 0.0f);
    // The moment the first frame will be heard: with a 20 ms latency, now plus 20 ms. Feeds anchor
    // their clocks to it.
    auto heardAt = std::chrono::steady_clock::now() + latency;
    float gain = float(SystemVolume::shared().value());
    {
        std::lock_guard lock(mutex_);
        std::erase_if(feeds_, [](const auto& feed) { return feed->closed(); });
        for (auto& feed : feeds_)
            feed->mixInto(out, frames, gain, heardAt);
    }
    // Several feeds can sum past full scale: two at 0.8 give 1.6, which is clamped to 1.0.
    for (size_t i = 0; i < size_t(frames) * size_t(wanted->channels); ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

} // namespace media
