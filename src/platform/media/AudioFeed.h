#pragma once

#include "platform/media/AudioFormat.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace media {

// The sound of one playback on its way to the output: decoded chunks in the output's format, each stamped with
// the stream time of its first sample. The playback's thread pushes; the output's thread pulls and mixes. What
// the output has pulled is the playback's audio clock, which the pictures follow. Safe from any thread.
class AudioFeed {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    explicit AudioFeed(AudioFormat format);
    AudioFeed(const AudioFeed&) = delete;
    AudioFeed& operator=(const AudioFeed&) = delete;

    const AudioFormat& format() const { return format_; }

    // Queues `frames` frames starting at stream time `time`; `duration` is how much stream time they cover
    // (more or less than frames / rate when the playback runs faster or slower than real time).
    void push(const float* samples, int frames, double time, double duration);
    // Unplayed sound, in seconds of output.
    double buffered() const;
    void clear();

    // A paused feed gives nothing, keeps what it holds and stops its clock. A muted one is still pulled, so the
    // clock runs, but adds nothing to the mix. A closed one is finished: the output lets it go.
    void setPaused(bool paused);
    void setMuted(bool muted) { muted_ = muted; }
    bool muted() const { return muted_; }
    void close() { closed_ = true; }
    bool closed() const { return closed_; }

    // Output side: adds up to `frames` frames times `gain` into `out`. `heardAt` is when the first of them
    // reaches the listener. Returns the frames given.
    int mixInto(float* out, int frames, float gain, SteadyTime heardAt);

    // The stream time being heard at `now`, while sound is flowing; nothing before the first pull, while paused,
    // or once the output has not pulled anything for a while (no device, or the feed ran dry).
    std::optional<double> clock(SteadyTime now) const;

private:
    struct Chunk {
        std::vector<float> samples;
        size_t offset = 0; // frames already pulled
        double time = 0;
        double step = 0; // stream seconds per frame
    };

    const AudioFormat format_;
    mutable std::mutex mutex_;
    std::deque<Chunk> chunks_;
    size_t frames_ = 0; // unpulled frames in chunks_
    bool paused_ = false;
    std::atomic<bool> muted_{false};
    std::atomic<bool> closed_{false};

    // The clock: the stream time of the last pulled frame, when it is heard and how fast the stream runs then.
    bool anchored_ = false;
    double anchorTime_ = 0;
    double anchorEnd_ = 0; // the stream time just after the last pulled frame
    double speed_ = 1;     // stream seconds per second
    SteadyTime anchorAt_{};
};

} // namespace media
