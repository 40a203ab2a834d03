/*
 * Renders one channel's pictures with cairo and pango, converts them to YUV, and encodes them as
 * H.264 along with a sine tone encoded as AAC. Both are muxed into an in-memory MPEG-TS segment on
 * each call to next. The encoder contexts, frames, scaler and canvas live in Codecs and persist
 * across segments, so encoder state and timestamps carry on from one segment to the next. Each
 * segment gets a fresh SegmentMuxer that is opened, fed through drain and then finished. create
 * runs open, and next is only reachable on an encoder that create returned.
 */
#include "SegmentEncoder.h"

#include "platform/device/DateFormatter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <vector>

struct SegmentEncoder::Codecs {
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    SwsContext* scale = nullptr;
    cairo_surface_t* canvas = nullptr;
    AVPacket* packet = nullptr;

    // Frees whatever open allocated, including when open stopped part way; the canvas is destroyed
    // only when it was created.
    ~Codecs() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        sws_freeContext(scale);
        if (canvas)
            cairo_surface_destroy(canvas);
    }
};

namespace {

// A muxer writing one segment into memory.
struct SegmentMuxer {
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    bool headerWritten = false;

    // When finish did not run or failed, the dynamic buffer is still attached to pb and is closed
    // and freed here. finish clears pb, so the buffer is never closed twice.
    ~SegmentMuxer() {
        if (format) {
            if (format->pb) {
                uint8_t* buffer = nullptr;
                avio_close_dyn_buf(format->pb, &buffer);
                av_free(buffer);
            }
            avformat_free_context(format);
        }
    }

    // Any false return leaves the partly built context for the destructor to release.
    bool open(AVCodecContext* v, AVCodecContext* a) {
        if (avformat_alloc_output_context2(&format, nullptr, "mpegts", nullptr) < 0 || !format)
            return false;
        // Streams are indexed in the order they are created: video is 0 and audio is 1.
        video = avformat_new_stream(format, nullptr);
        audio = avformat_new_stream(format, nullptr);
        if (!video || !audio || avcodec_parameters_from_context(video->codecpar, v) < 0 ||
            avcodec_parameters_from_context(audio->codecpar, a) < 0)
            return false;
        // These time bases are only a request, and writing the header may replace them. That is
        // why write rescales to the stream's time base at write time rather than here.
        video->time_base = v->time_base;
        audio->time_base = a->time_base;
        if (avio_open_dyn_buf(&format->pb) < 0)
            return false;
        // Timestamps continue from the segment before: the muxer must not shift them back to zero.
        av_opt_set(format->priv_data, "mpegts_copyts", "1", 0);
        format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
        if (avformat_write_header(format, nullptr) < 0)
            return false;
        headerWritten = true;
        return true;
    }

    // Converts timestamps from encoder units to the stream's. For example, a video packet at pts
    // 30 in 1/25 becomes 108000 in the 1/90000 base the MPEG-TS muxer uses.
    bool write(AVPacket* packet, AVCodecContext* from, AVStream* to) {
        av_packet_rescale_ts(packet, from->time_base, to->time_base);
        packet->stream_index = to->index;
        return av_interleaved_write_frame(format, packet) >= 0;
    }

    // Returns nothing when the header was never written or the trailer fails, and otherwise the
    // whole segment's bytes.
    std::optional<std::string> finish() {
        if (!headerWritten || av_write_trailer(format) < 0)
            return std::nullopt;
        uint8_t* buffer = nullptr;
        int size = avio_close_dyn_buf(format->pb, &buffer);
        format->pb = nullptr;
        // A negative size from closing the buffer gives an empty string rather than a huge one.
        std::string out(reinterpret_cast<const char*>(buffer), size_t(std::max(0, size)));
        av_free(buffer);
        return out;
    }
};

// Moves every packet the encoder has ready into the muxer. EAGAIN (more input needed) and EOF both
// end the loop as success, while any other error or a failed write is a failure. Each packet is
// unreferenced after writing, so the one packet object can be reused.
bool drain(AVCodecContext* codec, AVPacket* packet, SegmentMuxer& muxer, AVStream* stream) {
    for (;;) {
        int r = avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        bool written = muxer.write(packet, codec, stream);
        av_packet_unref(packet);
        if (!written)
            return false;
    }
}

// Draws one line of text with its top at y, centred on centreX; a 200-pixel-wide line centred at
// 240 starts at x = 140. The size is in pixels and is scaled to pango units.
void text(cairo_t* cr, const std::string& s, const char* font, double size, double centreX, double y) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, s.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_move_to(cr, centreX - w / 2.0, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

} // namespace

// The constructor is private, so encoders come only from create, which opens the codecs before
// handing one out.
SegmentEncoder::SegmentEncoder(Look look) : look_(std::move(look)), codecs_(std::make_unique<Codecs>()) {}

SegmentEncoder::~SegmentEncoder() = default;

// Returns null when open fails; error, when given, then holds the reason.
std::unique_ptr<SegmentEncoder> SegmentEncoder::create(const Look& look, std::string* error) {
    std::unique_ptr<SegmentEncoder> encoder(new SegmentEncoder(look));
    if (!encoder->open(error))
        return nullptr;
    return encoder;
}

bool SegmentEncoder::open(std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    Codecs& c = *codecs_;
    // The encoders' statistics at close would fill the request log.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
    // libx264 is looked up by name, but AAC by codec id, so whichever AAC encoder the libraries
    // offer is taken.
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac)
        return fail("no H.264 or AAC encoder in the FFmpeg libraries");

    c.video = avcodec_alloc_context3(h264);
    c.video->width = kWidth;
    c.video->height = kHeight;
    c.video->time_base = {1, kFps};
    c.video->framerate = {kFps, 1};
    c.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One key frame every 25 pictures, which is one per one-second segment. With no B-frames,
    // pictures leave the encoder in the order they enter.
    c.video->gop_size = kFps;
    c.video->max_b_frames = 0;
    c.video->bit_rate = 400000;
    av_opt_set(c.video->priv_data, "preset", "ultrafast", 0);
    // No look-ahead: each picture comes out as it goes in, so a segment holds exactly its own second.
    av_opt_set(c.video->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c.video->priv_data, "forced-idr", "1", 0);
    if (avcodec_open2(c.video, h264, nullptr) < 0)
        return fail("the H.264 encoder did not open");

    c.audio = avcodec_alloc_context3(aac);
    c.audio->sample_rate = kSampleRate;
    c.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&c.audio->ch_layout, 1);
    c.audio->bit_rate = 64000;
    // Audio timestamps count samples, so pts 44100 is one second in.
    c.audio->time_base = {1, kSampleRate};
    if (avcodec_open2(c.audio, aac, nullptr) < 0)
        return fail("the AAC encoder did not open");

    c.picture = av_frame_alloc();
    c.picture->format = AV_PIX_FMT_YUV420P;
    c.picture->width = kWidth;
    c.picture->height = kHeight;
    c.sound = av_frame_alloc();
    c.sound->format = AV_SAMPLE_FMT_FLTP;
    c.sound->sample_rate = kSampleRate;
    // Each sound frame holds as many samples as the encoder takes per frame; 1024 is used when the
    // encoder does not say.
    c.sound->nb_samples = c.audio->frame_size > 0 ? c.audio->frame_size : 1024;
    av_channel_layout_copy(&c.sound->ch_layout, &c.audio->ch_layout);
    if (av_frame_get_buffer(c.picture, 0) < 0 || av_frame_get_buffer(c.sound, 0) < 0)
        return fail("no memory for the frames");
    // Cairo's ARGB32 pixels are native-endian 32-bit words, which on little-endian machines lie in
    // memory as B, G, R, A bytes, the source format given here.
    c.scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                             nullptr, nullptr, nullptr);
    c.canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    c.packet = av_packet_alloc();
    if (!c.scale || cairo_surface_status(c.canvas) != CAIRO_STATUS_SUCCESS || !c.packet)
        return fail("the picture converter did not open");
    return true;
}

void SegmentEncoder::draw(double wallTime, double streamTime) {
    cairo_t* cr = cairo_create(codecs_->canvas);
    unsigned rgb = look_.colour;
    // The 0xRRGGBB colour is split into three channels; for example, 0x2f90e6 gives 47/255,
    // 144/255 and 230/255.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
    cairo_paint(cr);
    // The ball crosses the screen every four seconds, so a frozen picture shows at once.
    double phase = std::fmod(streamTime, 4.0) / 4.0;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    // The ball's x runs from 30 to 450. At streamTime 2 the phase is 0.5, so x is 240; y is 230
    // and the radius is 18.
    cairo_arc(cr, 30 + phase * (kWidth - 60), kHeight - 40, 18, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    text(cr, look_.name, "Noto Sans CJK SC Bold", 40, kWidth / 2.0, 60);
    text(cr, device::DateFormatter::format("HH:mm:ss", wallTime), "DejaVu Sans Mono Bold", 44, kWidth / 2.0, 130);
    text(cr, "OmbraTV 演示直播", "Noto Sans CJK SC", 16, kWidth / 2.0, 200);
    cairo_destroy(cr);
    // Flushing makes the drawing present in the surface data before the scaler reads it.
    cairo_surface_flush(codecs_->canvas);
    const uint8_t* src[1] = {cairo_image_surface_get_data(codecs_->canvas)};
    int stride[1] = {cairo_image_surface_get_stride(codecs_->canvas)};
    // The encoder may still reference the frame's previous buffer, so the frame gets a writable
    // one of its own before it is overwritten.
    av_frame_make_writable(codecs_->picture);
    sws_scale(codecs_->scale, src, stride, 0, kHeight, codecs_->picture->data, codecs_->picture->linesize);
}

std::optional<std::string> SegmentEncoder::next(double wallTime) {
    Codecs& c = *codecs_;
    SegmentMuxer muxer;
    if (!muxer.open(c.video, c.audio))
        return std::nullopt;
    // The number is taken before any work, so a call that fails still uses it up, and the next
    // call makes the following segment.
    const uint64_t n = segment_++;
    // Picture i of segment n is stamped n*25 + i, so segment 2 carries pts 50 to 74 and the video
    // has no gaps across segments. The clock drawn is wallTime plus i/25 seconds, and the ball
    // follows stream time n + i/25.
    for (int i = 0; i < kFps; ++i) {
        double offset = double(i) / kFps;
        draw(wallTime + offset, double(n) + offset);
        c.picture->pts = int64_t(n) * kFps + i;
        // Only the first picture is forced to a key frame; for the rest the encoder chooses.
        c.picture->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(c.video, c.picture) < 0 || !drain(c.video, c.packet, muxer, muxer.video))
            return std::nullopt;
    }
    // Sound is made in whole encoder frames up to the end of second n, so it can overrun. With
    // 1024-sample frames, segment 0 stops at sample 45056 instead of 44100, and segment 1 starts
    // there and stops at 89088 instead of 88200. samples_ keeps the true count, so audio
    // timestamps stay continuous.
    const int64_t end = int64_t(n + 1) * kSampleRate;
    while (samples_ < end) {
        av_frame_make_writable(c.sound);
        float* out = reinterpret_cast<float*>(c.sound->data[0]);
        for (int s = 0; s < c.sound->nb_samples; ++s)
            out[s] = 0.2f * float(std::sin(2 * M_PI * look_.tone * double(samples_ + s) / kSampleRate));
        c.sound->pts = samples_;
        samples_ += c.sound->nb_samples;
        // The encoders are never flushed, so anything they hold back comes out among a later
        // segment's packets.
        if (avcodec_send_frame(c.audio, c.sound) < 0 || !drain(c.audio, c.packet, muxer, muxer.audio))
            return std::nullopt;
    }
    return muxer.finish();
}
