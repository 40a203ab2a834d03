#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Makes one channel's live picture and sound, one-second MPEG-TS segment at a time: the channel's name and the
// clock over its colour with a ball crossing the screen, and a steady tone. Timestamps run on from segment to
// segment, so the segments play as one stream; each starts with a key frame. One thread at a time.
class SegmentEncoder {
public:
    struct Look {
        std::string name;
        unsigned colour = 0x2f90e6;
        int tone = 440; // Hz
    };
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 270;
    static constexpr int kFps = 25;
    static constexpr int kSampleRate = 44100;

    // Nothing, with the reason, when the encoders cannot be opened.
    static std::unique_ptr<SegmentEncoder> create(const Look& look, std::string* error = nullptr);
    ~SegmentEncoder();
    SegmentEncoder(const SegmentEncoder&) = delete;
    SegmentEncoder& operator=(const SegmentEncoder&) = delete;

    // The next segment (the first is number 0), whose first picture shows the wall clock at `wallTime`.
    std::optional<std::string> next(double wallTime);

private:
    struct Codecs;
    explicit SegmentEncoder(Look look);
    bool open(std::string* error);
    void draw(double wallTime, double streamTime);

    Look look_;
    std::unique_ptr<Codecs> codecs_;
    uint64_t segment_ = 0;
    int64_t samples_ = 0; // sound samples made so far
};
