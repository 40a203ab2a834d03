#pragma once

#include "platform/media/PlayerItemOptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVDictionary;
struct AVPacket;
struct SwrContext;

namespace media {

class AudioFeed;
class FrameSlot;

// What a playback reports to its item. Raised on the playback's threads; the item carries it to main.
struct SessionEvent {
    enum class Kind { Ready, Failed, BufferEmpty, LikelyToKeepUp, FailedToPlayToEnd, PlayedToEnd };
    Kind kind = Kind::Failed;
    bool value = false; // the new value of a buffer flag; for Ready, whether the stream is live
    std::string error;
};

// One playback of one URL on two threads of its own: a reader that opens the stream and queues the packets of
// its main stream (video, else audio) and, when there is an audio device, of its sound; and a clock that decodes
// them in real time at the player's rate, publishes the pictures and keeps the device's feed a little ahead.
// With sound, the pictures follow the sound's clock; without, the wall clock. stop() only raises a flag that
// the network layer polls (and silences the sound), so it never blocks.
class PlaybackSession : public std::enable_shared_from_this<PlaybackSession> {
public:
    using Emit = std::function<void(SessionEvent)>;

    PlaybackSession(std::string url, PlayerItemOptions options, std::shared_ptr<FrameSlot> slot,
                    uint64_t slotGeneration, double rate, Emit emit);
    ~PlaybackSession();
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    // Starts the reader on a thread the reaper owns. False when the process is already exiting.
    bool start();
    void stop();
    void setRate(double rate);
    void setMuted(bool muted);

    // Playbacks whose threads are still running, process-wide.
    static int runningCount();

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    struct QueuedPacket {
        AVPacket* packet = nullptr;
        double time = 0; // seconds on the stream's own time line
        double end = 0;
    };
    enum class End { None, Eof, Error };

    void run();
    bool open(std::string& error);
    void readLoop();
    void clockLoop();
    void decode(AVPacket* packet);
    bool openSound(int index, const AVCodec* codec);
    void decodeSound(AVPacket* packet, double rate);
    bool configureResampler(const AVFrame* frame, double rate);
    void playOutSound(std::unique_lock<std::mutex>& lock);
    std::deque<QueuedPacket>& soundQueueLocked() { return isVideo_ ? soundQueue_ : queue_; }
    void emit(SessionEvent::Kind kind, bool value = false, std::string error = {});
    double bufferedLocked() const;
    bool fullLocked() const;
    static int interrupted(void* opaque);
    // Every connection the stream opens (its playlists, segments and keys, not only the first URL) goes through
    // here, so each https one verifies its server.
    static int openVerified(AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                            AVDictionary** options);
    using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
    IoOpen defaultIoOpen_ = nullptr;

    const std::string url_;
    const PlayerItemOptions options_;
    const std::shared_ptr<FrameSlot> slot_;
    const uint64_t slotGeneration_;
    const Emit emit_;
    const std::shared_ptr<AudioFeed> feed_; // nothing without an audio device

    std::atomic<bool> abort_{false};
    std::atomic<int64_t> openDeadline_{0}; // steady-clock nanoseconds; 0 once open is done

    // Reader side only.
    AVFormatContext* format_ = nullptr;
    int streamIndex_ = -1;
    double timeBase_ = 0;
    double lastTime_ = 0;
    int soundIndex_ = -1; // the stream heard, -1 when none
    double soundTimeBase_ = 0;
    double soundLastTime_ = 0;

    // Handed from the reader to the clock before the clock starts.
    AVCodecContext* decoder_ = nullptr;
    bool isVideo_ = false;
    bool live_ = false;
    int decodeErrors_ = 0;
    AVCodecContext* soundDecoder_ = nullptr; // the sound's own decoder when the main stream is video
    SwrContext* resampler_ = nullptr;
    int resamplerInRate_ = 0;
    int resamplerInFormat_ = -1;
    int resamplerInChannels_ = 0;
    double resamplerSpeed_ = 0;
    double soundNext_ = 0; // the stream time right after the last decoded sound
    std::vector<float> soundBuffer_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QueuedPacket> queue_;
    std::deque<QueuedPacket> soundQueue_; // the sound's packets when the main stream is video
    End end_ = End::None;
    std::string endError_;
    double rate_ = 0;
    bool reanchor_ = false;
    SteadyTime lastPacketAt_{};
};

} // namespace media
