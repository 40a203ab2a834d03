#include "platform/media/PlaybackSession.h"

#include "platform/media/AudioFeed.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/FrameSlot.h"
#include "platform/media/ThreadReaper.h"
#include "platform/rt/Limits.h"
#include "platform/rt/Log.h"
#include "platform/rt/WeakCallback.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <strings.h>

namespace media {

namespace {

std::atomic<int> running{0};

// Only http and https reach the network layer; everything the stream may refer to stays on the same road.
constexpr const char* kProtocols = "http,https,tcp,tls,crypto";
// The demuxers an HLS stream and its segments need, and nothing that reads local devices or files.
constexpr const char* kFormats = "hls,mpegts,mov,aac,mp3,ac3,eac3,flv,webvtt,h264,hevc";

// Time gaps beyond this are a discontinuity (a restarted encoder, a wrapped clock): playback re-anchors.
constexpr double kDiscontinuity = 5.0;
// A reader that has waited this long with packets queued has delivered all the stream has for now (a live
// playlist's edge): what is queued is worth playing even when it is less than the keep-up amount.
constexpr auto kEdgeGrace = std::chrono::milliseconds(500);
// Sound is decoded this far ahead of the clock, enough to ride out a late wake-up without the device running dry.
constexpr double kSoundAhead = 0.3;
// With sound, the clock thread looks at the device's clock at least this often.
constexpr auto kSoundPoll = std::chrono::milliseconds(20);

// Set on the thread that opens a stream when the network layer's TLS part refused the server's certificate. The
// library answers that with a bare input/output error and says why only on its console, which is kept quiet.
thread_local bool certificateRefused = false;

// The library's console lines: dropped, apart from noting a refused certificate. The TLS layer of libavformat
// 59 (5.1) over GnuTLS logs each such refusal as an error naming "certificate" (failed verification, another
// host's, not verifiable); its format is looked at, never the text it would be filled with.
void libraryLine(void* object, int level, const char* format, va_list) {
    if (level > AV_LOG_ERROR || !object || !format)
        return;
    const AVClass* kind = *static_cast<const AVClass* const*>(object);
    if (kind && kind->item_name && std::strcmp(kind->item_name(object), "tls") == 0 &&
        strcasestr(format, "certificate"))
        certificateRefused = true;
}

void setUpLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        // The library's own console lines name the URLs it opens, and stream URLs carry their key: keep them quiet
        // and report failures through our own log instead.
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(&libraryLine);
    });
}

std::string errorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

bool isHttpUrl(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PlaybackSession::PlaybackSession(std::string url, PlayerItemOptions options, std::shared_ptr<FrameSlot> slot,
                                 uint64_t slotGeneration, double rate, Emit emit)
    : url_(std::move(url)), options_(options), slot_(std::move(slot)), slotGeneration_(slotGeneration),
      emit_(std::move(emit)), feed_(AudioOutput::installed()->openFeed()), rate_(rate) {
    if (feed_)
        feed_->setPaused(rate <= 0);
}

PlaybackSession::~PlaybackSession() {
    if (feed_)
        feed_->close();
    for (auto& q : queue_)
        av_packet_free(&q.packet);
    for (auto& q : soundQueue_)
        av_packet_free(&q.packet);
    avcodec_free_context(&decoder_);
    avcodec_free_context(&soundDecoder_);
    swr_free(&resampler_);
    avformat_close_input(&format_);
}

int PlaybackSession::runningCount() {
    return running.load();
}

bool PlaybackSession::start() {
    ++running;
    bool started = ThreadReaper::instance().launch(
        [self = shared_from_this()] {
            self->run();
            --running;
        },
        rt::weakCallback(this, [](auto self) { self->stop(); }));
    if (!started)
        --running;
    return started;
}

void PlaybackSession::stop() {
    if (feed_)
        feed_->close(); // silent at once, whatever the threads are doing
    {
        std::lock_guard lock(mutex_);
        abort_ = true;
    }
    wake_.notify_all();
}

void PlaybackSession::setRate(double rate) {
    {
        std::lock_guard lock(mutex_);
        if (rate == rate_)
            return;
        rate_ = rate;
        reanchor_ = true;
        if (feed_)
            feed_->setPaused(rate <= 0); // a pause is heard at once, not when the clock thread next wakes
    }
    wake_.notify_all();
}

void PlaybackSession::setMuted(bool muted) {
    if (feed_)
        feed_->setMuted(muted);
}

void PlaybackSession::emit(SessionEvent::Kind kind, bool value, std::string error) {
    if (abort_)
        return;
    emit_(SessionEvent{kind, value, std::move(error)});
}

int PlaybackSession::interrupted(void* opaque) {
    auto* self = static_cast<PlaybackSession*>(opaque);
    if (self->abort_)
        return 1;
    int64_t deadline = self->openDeadline_.load();
    return deadline != 0 && steadyNanos() > deadline;
}

void PlaybackSession::run() {
    setUpLibraries();
    std::string error;
    if (!isHttpUrl(url_)) {
        emit(SessionEvent::Kind::Failed, false, "unsupported URL scheme");
        return;
    }
    if (!open(error)) {
        if (!abort_)
            OMBRA_LOG("open failed: {}", error);
        emit(SessionEvent::Kind::Failed, false, error);
        avformat_close_input(&format_);
        return;
    }
    emit(SessionEvent::Kind::Ready, live_);

    std::thread clock([this] { clockLoop(); });
    readLoop();
    // The network goes as soon as reading ends; the clock may still be playing out what is queued.
    avformat_close_input(&format_);
    wake_.notify_all();
    clock.join();
    if (feed_)
        feed_->close();
    avcodec_free_context(&decoder_);
    avcodec_free_context(&soundDecoder_);
    swr_free(&resampler_);
}

int PlaybackSession::openVerified(AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                                  AVDictionary** options) {
    auto* self = static_cast<PlaybackSession*>(format->opaque);
    AVDictionary* own = nullptr;
    AVDictionary** dict = options ? options : &own;
    // The network layer accepts any certificate unless told otherwise.
    av_dict_set(dict, "tls_verify", "1", 0);
    if (!self->options_.caFile.empty())
        av_dict_set(dict, "ca_file", self->options_.caFile.c_str(), 0);
    int r = self->defaultIoOpen_(format, pb, url, flags, dict);
    av_dict_free(&own);
    return r;
}

bool PlaybackSession::open(std::string& error) {
    format_ = avformat_alloc_context();
    if (!format_) {
        error = "out of memory";
        return false;
    }
    format_->interrupt_callback.callback = &PlaybackSession::interrupted;
    format_->interrupt_callback.opaque = this;
    format_->opaque = this;
    defaultIoOpen_ = format_->io_open;
    format_->io_open = &PlaybackSession::openVerified;
    openDeadline_ = steadyNanos() + int64_t(options_.openTimeout * 1e9);

    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", kProtocols, 0);
    av_dict_set(&opts, "format_whitelist", kFormats, 0);
    av_dict_set_int(&opts, "rw_timeout", int64_t(std::max(0.001, options_.readTimeout) * 1e6), 0);
    av_dict_set_int(&opts, "live_start_index", options_.liveStartIndex, 0);
    // The decoder needs the stream's parameters, not a long look at it: a live edge of one short segment must
    // be enough to start.
    av_dict_set_int(&opts, "analyzeduration", 500000, 0);
    av_dict_set_int(&opts, "fpsprobesize", 0, 0);
    certificateRefused = false;
    int r = avformat_open_input(&format_, url_.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    auto failed = [&](int code) {
        if (openDeadline_.load() != 0 && steadyNanos() > openDeadline_.load())
            error = "timed out";
        else if (code == AVERROR(EIO) && certificateRefused)
            error = "the server's certificate was refused";
        else
            error = errorText(code);
        return false;
    };
    if (r < 0)
        return failed(r); // format_ is freed and nulled by the library
    if ((r = avformat_find_stream_info(format_, nullptr)) < 0)
        return failed(r);

    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    isVideo_ = index >= 0;
    if (index < 0)
        index = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0) {
        error = index == AVERROR_DECODER_NOT_FOUND ? "no decoder for the stream" : "no playable stream";
        return false;
    }
    streamIndex_ = index;
    const AVCodec* soundCodec = isVideo_ ? nullptr : codec;
    int soundIndex = isVideo_ ? -1 : index;
    if (feed_ && isVideo_)
        soundIndex = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, index, &soundCodec, 0);
    // Every stream that is neither seen nor heard is dropped by the demuxer before it costs anything.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (int(i) != index && int(i) != soundIndex)
            format_->streams[i]->discard = AVDISCARD_ALL;

    AVStream* stream = format_->streams[index];
    timeBase_ = av_q2d(stream->time_base);
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_) {
        error = "out of memory";
        return false;
    }
    if ((r = avcodec_parameters_to_context(decoder_, stream->codecpar)) < 0)
        return failed(r);
    decoder_->thread_count = 1;
    if ((r = avcodec_open2(decoder_, codec, nullptr)) < 0)
        return failed(r);

    if (feed_ && soundIndex >= 0 && !openSound(soundIndex, soundCodec)) {
        format_->streams[soundIndex]->discard = soundIndex == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        soundIndex_ = -1;
    }
    if (feed_ && soundIndex_ < 0)
        feed_->close(); // nothing to hear: the pictures keep to the wall clock

    // A playlist that is still growing has no duration; that is what makes a stream live.
    live_ = format_->duration == AV_NOPTS_VALUE || format_->duration <= 0;
    openDeadline_ = 0;
    return true;
}

double PlaybackSession::bufferedLocked() const {
    if (queue_.empty())
        return 0;
    return std::max(0.0, queue_.back().end - queue_.front().time);
}

bool PlaybackSession::fullLocked() const {
    return queue_.size() + soundQueue_.size() >= rt::kMaxStreamQueuedPackets ||
           bufferedLocked() >= options_.maxBufferSeconds;
}

bool PlaybackSession::openSound(int index, const AVCodec* codec) {
    if (index == streamIndex_) {
        // Sound only: the main decoder is the sound's.
        soundIndex_ = index;
        soundTimeBase_ = timeBase_;
        return true;
    }
    AVStream* stream = format_->streams[index];
    soundDecoder_ = avcodec_alloc_context3(codec);
    if (!soundDecoder_ || avcodec_parameters_to_context(soundDecoder_, stream->codecpar) < 0 ||
        avcodec_open2(soundDecoder_, codec, nullptr) < 0) {
        avcodec_free_context(&soundDecoder_);
        return false;
    }
    soundIndex_ = index;
    soundTimeBase_ = av_q2d(stream->time_base);
    return true;
}

void PlaybackSession::readLoop() {
    AVPacket* packet = av_packet_alloc();
    int badData = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return abort_ || end_ != End::None || !fullLocked(); });
            if (abort_ || end_ != End::None)
                break;
        }
        int r = av_read_frame(format_, packet);
        if (abort_)
            break;
        if (r == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (r == AVERROR_INVALIDDATA && ++badData < rt::kMaxStreamDecodeErrorsInARow)
            continue;
        if (r < 0) {
            {
                std::lock_guard lock(mutex_);
                if (end_ == End::None) {
                    end_ = r == AVERROR_EOF ? End::Eof : End::Error;
                    endError_ = errorText(r);
                }
            }
            wake_.notify_all();
            break;
        }
        badData = 0;
        bool main = packet->stream_index == streamIndex_;
        if (!main && (packet->stream_index != soundIndex_ || soundIndex_ < 0)) {
            av_packet_unref(packet);
            continue;
        }
        double base = main ? timeBase_ : soundTimeBase_;
        double& last = main ? lastTime_ : soundLastTime_;
        int64_t stamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        double time = stamp != AV_NOPTS_VALUE ? double(stamp) * base : last;
        double duration = packet->duration > 0 ? double(packet->duration) * base : 0.0;
        last = time;
        QueuedPacket queued{av_packet_alloc(), time, time + duration};
        if (!queued.packet) {
            av_packet_unref(packet);
            continue;
        }
        av_packet_move_ref(queued.packet, packet);
        {
            std::lock_guard lock(mutex_);
            (main ? queue_ : soundQueue_).push_back(queued);
            lastPacketAt_ = std::chrono::steady_clock::now();
        }
        wake_.notify_all();
    }
    av_packet_free(&packet);
}

void PlaybackSession::clockLoop() {
    // The values an item holds before it is ready: nothing buffered, not keeping up. Only changes are reported.
    bool empty = true;
    bool likely = false;
    bool running = false;
    SteadyTime wallAnchor;
    double mediaAnchor = 0;
    const bool hearing = feed_ && soundIndex_ >= 0;

    std::unique_lock lock(mutex_);
    for (;;) {
        if (abort_)
            return;
        bool ended = end_ != End::None;
        auto edgeAt = lastPacketAt_ + kEdgeGrace;
        if (!queue_.empty() && (ended || bufferedLocked() >= options_.likelyToKeepUpSeconds ||
                                std::chrono::steady_clock::now() >= edgeAt)) {
            if (empty) {
                empty = false;
                emit(SessionEvent::Kind::BufferEmpty, false);
            }
            if (!likely) {
                likely = true;
                emit(SessionEvent::Kind::LikelyToKeepUp, true);
            }
        }
        if (queue_.empty()) {
            running = false;
            if (ended) {
                if (hearing && end_ == End::Eof && rate_ > 0) {
                    playOutSound(lock);
                    if (abort_)
                        return;
                }
                if (end_ == End::Error)
                    emit(SessionEvent::Kind::FailedToPlayToEnd, false, endError_);
                else if (live_)
                    emit(SessionEvent::Kind::FailedToPlayToEnd, false, "the live stream ended");
                else
                    emit(SessionEvent::Kind::PlayedToEnd);
                return;
            }
            if (likely) {
                likely = false;
                emit(SessionEvent::Kind::LikelyToKeepUp, false);
            }
            if (!empty) {
                empty = true;
                emit(SessionEvent::Kind::BufferEmpty, true);
            }
            wake_.wait(lock);
            continue;
        }
        if (reanchor_) {
            reanchor_ = false;
            running = false;
        }
        // Play only at a positive rate and, after a start or a stall, once enough is buffered again.
        if (!likely) {
            running = false;
            wake_.wait_until(lock, edgeAt);
            continue;
        }
        if (rate_ <= 0) {
            running = false;
            wake_.wait(lock);
            continue;
        }
        const double frontTime = queue_.front().time;
        auto wallNow = std::chrono::steady_clock::now();
        if (!running) {
            running = true;
            wallAnchor = wallNow;
            mediaAnchor = frontTime;
        }
        double mediaNow = mediaAnchor + std::chrono::duration<double>(wallNow - wallAnchor).count() * rate_;
        // While sound flows, its clock is the time; the wall clock carries on from it when the sound stops.
        if (hearing) {
            auto heard = feed_->clock(wallNow);
            if (heard && std::fabs(*heard - frontTime) <= kDiscontinuity) {
                mediaNow = *heard;
                wallAnchor = wallNow;
                mediaAnchor = mediaNow;
            }
        }
        if (std::fabs(frontTime - mediaNow) > kDiscontinuity) {
            wallAnchor = wallNow;
            mediaAnchor = frontTime;
            mediaNow = frontTime;
        }
        auto wallAt = [&](double mediaTime) {
            return wallAnchor + std::chrono::duration_cast<SteadyTime::duration>(
                                    std::chrono::duration<double>((mediaTime - mediaAnchor) / rate_));
        };
        if (hearing) {
            // Keep the device's feed a little ahead of the clock; sound far off the clock is a jump in the
            // stream and goes in at once, so it cannot hold up the queue.
            auto& sound = soundQueueLocked();
            bool decoded = false;
            while (!abort_ && !sound.empty() &&
                   (sound.front().time < mediaNow + kSoundAhead ||
                    std::fabs(sound.front().time - mediaNow) > kDiscontinuity)) {
                AVPacket* packet = sound.front().packet;
                sound.pop_front();
                double rate = rate_;
                lock.unlock();
                wake_.notify_all();
                decodeSound(packet, rate);
                av_packet_free(&packet);
                lock.lock();
                decoded = true;
            }
            if (decoded)
                continue; // the state may have moved on meanwhile
            if (!isVideo_) {
                auto due = std::min(wallAt(queue_.front().time - kSoundAhead), wallNow + kSoundPoll);
                wake_.wait_until(lock, due);
                continue;
            }
        }
        if (frontTime > mediaNow) {
            auto due = wallAt(frontTime);
            if (hearing)
                due = std::min(due, wallNow + kSoundPoll);
            wake_.wait_until(lock, due);
            continue;
        }
        AVPacket* packet = queue_.front().packet;
        queue_.pop_front();
        lock.unlock();
        wake_.notify_all(); // room for the reader
        decode(packet);
        av_packet_free(&packet);
        lock.lock();
        if (decodeErrors_ >= rt::kMaxStreamDecodeErrorsInARow && end_ == End::None) {
            // A stream that no longer decodes is as broken as one that no longer reads.
            end_ = End::Error;
            endError_ = "the stream cannot be decoded";
            for (auto& q : queue_)
                av_packet_free(&q.packet);
            queue_.clear();
            wake_.notify_all(); // the reader stops too
        }
    }
}

void PlaybackSession::playOutSound(std::unique_lock<std::mutex>& lock) {
    // The pictures are all shown; what is left of the sound goes to the device, and the end is reported once it
    // has been heard (or the device stopped taking it, or the player paused).
    while (!abort_ && rate_ > 0 && !soundQueue_.empty()) {
        AVPacket* packet = soundQueue_.front().packet;
        soundQueue_.pop_front();
        double rate = rate_;
        lock.unlock();
        decodeSound(packet, rate);
        av_packet_free(&packet);
        lock.lock();
    }
    while (!abort_ && rate_ > 0 && feed_->buffered() > 0 && feed_->clock(std::chrono::steady_clock::now()))
        wake_.wait_for(lock, kSoundPoll);
}

void PlaybackSession::decode(AVPacket* packet) {
    if (avcodec_send_packet(decoder_, packet) < 0) {
        ++decodeErrors_;
        return;
    }
    AVFrame* frame = av_frame_alloc();
    bool any = false;
    for (;;) {
        int r = avcodec_receive_frame(decoder_, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0) {
            ++decodeErrors_;
            break;
        }
        any = true;
        if (isVideo_) {
            int64_t stamp = frame->best_effort_timestamp;
            slot_->publish(slotGeneration_, frame, stamp != AV_NOPTS_VALUE ? double(stamp) * timeBase_ : lastTime_);
        }
        av_frame_unref(frame);
    }
    if (any)
        decodeErrors_ = 0;
    av_frame_free(&frame);
}

void PlaybackSession::decodeSound(AVPacket* packet, double rate) {
    AVCodecContext* decoder = isVideo_ ? soundDecoder_ : decoder_;
    // Broken sound under a good picture only goes quiet; a stream that is nothing but sound fails as a whole.
    if (avcodec_send_packet(decoder, packet) < 0) {
        if (!isVideo_)
            ++decodeErrors_;
        return;
    }
    AVFrame* frame = av_frame_alloc();
    bool any = false;
    for (;;) {
        int r = avcodec_receive_frame(decoder, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0) {
            if (!isVideo_)
                ++decodeErrors_;
            break;
        }
        any = true;
        int64_t stamp = frame->best_effort_timestamp;
        double time = stamp != AV_NOPTS_VALUE ? double(stamp) * soundTimeBase_ : soundNext_;
        double duration = frame->sample_rate > 0 ? double(frame->nb_samples) / frame->sample_rate : 0.0;
        soundNext_ = time + duration;
        if (duration > 0 && configureResampler(frame, rate)) {
            const int channels = feed_->format().channels;
            int room = swr_get_out_samples(resampler_, frame->nb_samples);
            if (room > 0) {
                soundBuffer_.resize(size_t(room) * size_t(channels));
                auto* out = reinterpret_cast<uint8_t*>(soundBuffer_.data());
                int got = swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
                if (got > 0)
                    feed_->push(soundBuffer_.data(), got, time, duration);
            }
        }
        av_frame_unref(frame);
    }
    if (any && !isVideo_)
        decodeErrors_ = 0;
    av_frame_free(&frame);
}

bool PlaybackSession::configureResampler(const AVFrame* frame, double rate) {
    // Faster or slower play is the sound taken as if it had been recorded at a higher or lower rate.
    if (resampler_ && resamplerInRate_ == frame->sample_rate && resamplerInFormat_ == frame->format &&
        resamplerInChannels_ == frame->ch_layout.nb_channels && resamplerSpeed_ == rate)
        return true;
    swr_free(&resampler_);
    const AudioFormat& out = feed_->format();
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, out.channels);
    AVChannelLayout inLayout{};
    av_channel_layout_copy(&inLayout, &frame->ch_layout);
    int inRate = int(std::lround(frame->sample_rate * rate));
    int r = swr_alloc_set_opts2(&resampler_, &outLayout, AV_SAMPLE_FMT_FLT, out.sampleRate, &inLayout,
                                AVSampleFormat(frame->format), std::max(1, inRate), 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    // A single channel plays on every speaker at its full level, not the usual 3 dB lower.
    if (r >= 0 && frame->ch_layout.nb_channels == 1) {
        std::vector<double> matrix(size_t(out.channels), 1.0);
        r = swr_set_matrix(resampler_, matrix.data(), 1);
    }
    if (r < 0 || swr_init(resampler_) < 0) {
        swr_free(&resampler_);
        return false;
    }
    resamplerInRate_ = frame->sample_rate;
    resamplerInFormat_ = frame->format;
    resamplerInChannels_ = frame->ch_layout.nb_channels;
    resamplerSpeed_ = rate;
    return true;
}

} // namespace media
