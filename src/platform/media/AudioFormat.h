#pragma once

namespace media {

// What an audio output plays: interleaved 32-bit float samples at a fixed rate and channel count.
struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;
};

} // namespace media
