#include "platform/media/AudioFeed.h"

#include <algorithm>

namespace media {

namespace {

// An output that stops pulling (its device went away) must not make the feed grow without end: beyond this
// much sound, the oldest goes.
constexpr double kMaxBufferedSeconds = 2.0;
// The clock is trusted this long after the last pull that gave sound; outputs pull every few milliseconds.
constexpr double kClockStaleSeconds = 0.25;

} // namespace

AudioFeed::AudioFeed(AudioFormat format) : format_(format) {}

void AudioFeed::push(const float* samples, int frames, double time, double duration) {
    if (frames <= 0 || closed_)
        return;
    Chunk chunk;
    chunk.samples.assign(samples, samples + size_t(frames) * size_t(format_.channels));
    chunk.time = time;
    chunk.step = duration / frames;
    std::lock_guard lock(mutex_);
    frames_ += size_t(frames);
    chunks_.push_back(std::move(chunk));
    auto limit = size_t(kMaxBufferedSeconds * format_.sampleRate);
    while (frames_ > limit && chunks_.size() > 1) {
        frames_ -= chunks_.front().samples.size() / size_t(format_.channels) - chunks_.front().offset;
        chunks_.pop_front();
    }
}

double AudioFeed::buffered() const {
    std::lock_guard lock(mutex_);
    return double(frames_) / format_.sampleRate;
}

void AudioFeed::clear() {
    std::lock_guard lock(mutex_);
    chunks_.clear();
    frames_ = 0;
    anchored_ = false;
}

void AudioFeed::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    if (paused)
        anchored_ = false;
}

int AudioFeed::mixInto(float* out, int frames, float gain, SteadyTime heardAt) {
    if (closed_)
        return 0;
    bool silent = muted_;
    const size_t channels = size_t(format_.channels);
    std::lock_guard lock(mutex_);
    if (paused_)
        return 0;
    int given = 0;
    while (given < frames && !chunks_.empty()) {
        Chunk& chunk = chunks_.front();
        size_t chunkFrames = chunk.samples.size() / channels;
        size_t take = std::min(chunkFrames - chunk.offset, size_t(frames - given));
        if (given == 0) {
            anchored_ = true;
            anchorTime_ = chunk.time + double(chunk.offset) * chunk.step;
            anchorAt_ = heardAt;
            speed_ = chunk.step * format_.sampleRate;
        }
        if (!silent) {
            const float* from = chunk.samples.data() + chunk.offset * channels;
            float* to = out + size_t(given) * channels;
            for (size_t i = 0; i < take * channels; ++i)
                to[i] += from[i] * gain;
        }
        chunk.offset += take;
        given += int(take);
        frames_ -= take;
        anchorEnd_ = chunk.time + double(chunk.offset) * chunk.step;
        if (chunk.offset >= chunkFrames)
            chunks_.pop_front();
    }
    return given;
}

std::optional<double> AudioFeed::clock(SteadyTime now) const {
    std::lock_guard lock(mutex_);
    if (!anchored_ || paused_)
        return std::nullopt;
    double since = std::chrono::duration<double>(now - anchorAt_).count();
    if (since > kClockStaleSeconds)
        return std::nullopt;
    // Before the first pulled frame is heard the clock stands on it; it never runs past what was pulled.
    return std::clamp(anchorTime_ + std::max(0.0, since) * speed_, anchorTime_, std::max(anchorTime_, anchorEnd_));
}

} // namespace media
