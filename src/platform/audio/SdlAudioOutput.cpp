/*
 * Opens SDL's audio subsystem and default output device in a fixed float format and feeds the
 * device from render() on SDL's audio thread. open() initialises the subsystem, opens the device
 * and only then registers the event watch; the destructor undoes them in reverse order. The watch
 * turns output-device arrivals and removals into audio-session route changes. When the device in
 * use is removed, it reopens the default device on the main loop.
 */
#include "platform/audio/SdlAudioOutput.h"

#include "platform/media/AudioSession.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"

namespace audio {

namespace {

// Samples per device buffer: about 21 ms at 48 kHz, short enough for the pictures to follow the sound closely.
constexpr Uint16 kBufferFrames = 1024;

} // namespace

std::shared_ptr<SdlAudioOutput> SdlAudioOutput::open(std::string* error) {
    // If a later step fails, returning nullptr destroys the object. The destructor then quits the
    // subsystem, because subsystem_ is already set.
    std::shared_ptr<SdlAudioOutput> output(new SdlAudioOutput());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    output->subsystem_ = true;
    if (!output->openDevice(error))
        return nullptr;
    SDL_AddEventWatch(&SdlAudioOutput::watch, output.get());
    output->watching_ = true;
    return output;
}

std::string SdlAudioOutput::driver() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

SdlAudioOutput::~SdlAudioOutput() {
    if (watching_)
        SDL_DelEventWatch(&SdlAudioOutput::watch, this);
    closeDevice();
    if (subsystem_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
}

bool SdlAudioOutput::openDevice(std::string* error) {
    SDL_AudioSpec wanted{};
    wanted.freq = format_.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = Uint8(format_.channels);
    wanted.samples = kBufferFrames;
    wanted.callback = &SdlAudioOutput::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the feeds' format never moves.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    // The latency is one device buffer in time, samples over rate, and is handed to render on
    // every fill.
    latency_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(obtained.samples) / obtained.freq));
    // device_ is stored before the device is unpaused, so device() already names it when fill
    // first runs.
    device_ = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void SdlAudioOutput::closeDevice() {
    // exchange(0) makes closing repeatable: a later call, such as the destructor's after a failed
    // reopen, finds 0 and closes nothing.
    if (SDL_AudioDeviceID id = device_.exchange(0))
        SDL_CloseAudioDevice(id);
}

void SdlAudioOutput::fill(void* self, Uint8* stream, int bytes) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    // Bytes to frames for float samples: 8192 bytes of stereo float is 8192 / (4 × 2) = 1024
    // frames.
    int frames = bytes / int(sizeof(float) * size_t(output->format_.channels));
    output->render(reinterpret_cast<float*>(stream), frames, output->latency_);
    output->rendered_ += uint64_t(frames);
}

int SdlAudioOutput::watch(void* self, SDL_Event* event) {
    // May run on SDL's device-detection thread: only the report goes out from here, the rest on main.
    auto* output = static_cast<SdlAudioOutput*>(self);
    if (event->type == SDL_AUDIODEVICEADDED && !event->adevice.iscapture) {
        media::AudioSession::shared().routeDidChange(media::RouteChangeReason::NewDeviceAvailable);
    } else if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture &&
               event->adevice.which == output->device()) {
        media::AudioSession::shared().routeDidChange(media::RouteChangeReason::OldDeviceUnavailable);
        // This check makes a duplicate removal, or a reopen already done, do nothing, and the weak
        // reference skips it once the output is gone.
        rt::postToMain([weak = output->weak_from_this(), lost = event->adevice.which] {
            auto self = weak.lock();
            if (!self || self->device() != lost)
                return;
            self->closeDevice();
            std::string why;
            if (!self->openDevice(&why))
                OMBRA_LOG("the audio device went away and no other opened ({}): playing silently", why);
        });
    }
    return 1;
}

} // namespace audio
