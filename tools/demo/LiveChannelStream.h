#pragma once

#include "SegmentEncoder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// One channel on the air: a thread makes a segment every second of real time (the first few at once, so a player
// can start straight away) and keeps a short window of them. It goes off the air by itself when nobody has asked
// for its playlist or a segment for `idleAfter` seconds.
class LiveChannelStream {
public:
    static constexpr int kPreroll = 3; // segments made at once
    static constexpr int kWindow = 5;  // segments in the playlist
    static constexpr int kKept = 8;    // segments still served after they leave the playlist

    LiveChannelStream(std::string id, SegmentEncoder::Look look, double idleAfter);
    ~LiveChannelStream();
    LiveChannelStream(const LiveChannelStream&) = delete;
    LiveChannelStream& operator=(const LiveChannelStream&) = delete;

    // Waits (at most a few seconds) for the first segments; nothing when the stream could not start.
    std::optional<std::string> playlist(const std::string& base);
    std::optional<std::string> segment(uint64_t sequence);
    // Still on the air.
    bool running() const;
    std::string error() const;

private:
    void run();
    bool wait(double seconds); // false when stopping

    const std::string id_;
    const SegmentEncoder::Look look_;
    const double idleAfter_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<uint64_t, std::string>> segments_; // oldest first
    double lastAsked_ = 0;                                  // steady seconds
    int waiting_ = 0;                                       // playlist requests waiting for the first segments
    bool stopping_ = false;
    bool running_ = true;
    std::string error_;
    std::thread thread_;
};
