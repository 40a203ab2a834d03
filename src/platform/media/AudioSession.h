#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace media {

enum class AudioCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

// Why the audio output changed.
enum class RouteChangeReason {
    Unknown = 0,
    NewDeviceAvailable = 1,   // e.g. headphones plugged in
    OldDeviceUnavailable = 2, // e.g. headphones pulled out
    CategoryChange = 3,
    Override = 4,
    WakeFromSleep = 6,
    NoSuitableRouteForCategory = 7,
    RouteConfigurationChange = 8,
};

// The process's audio session: its category and its output route. Route changes are announced with
// kRouteChangeNotification (object: the session, userInfo {"reason": RouteChangeReason as a number}), always
// later on the main thread, never inside the call that caused them. Safe from any thread.
class AudioSession {
public:
    static AudioSession& shared();

    AudioCategory category() const;
    // False with the reason in *error when the session refuses (see failNextCategoryChange).
    bool setCategory(AudioCategory category, std::string* error = nullptr);

    bool isActive() const;
    bool setActive(bool active, std::string* error = nullptr);

    bool headphonesConnected() const;

    // The device layer's report that the output changed (a device came or went).
    void routeDidChange(RouteChangeReason reason);

    static constexpr const char* kRouteChangeNotification = "media.audioSessionRouteChange";
    static constexpr const char* kRouteChangeReasonKey = "reason";

    // Test hooks: plugging or pulling headphones (announced as a new or a lost device), any route change, and a
    // session that refuses the next category change.
    void setHeadphonesConnected(bool connected);
    void simulateRouteChange(RouteChangeReason reason);
    void failNextCategoryChange(std::string error);
    void resetForTesting();

private:
    AudioSession() = default;
    void announce(RouteChangeReason reason);

    mutable std::mutex mutex_;
    AudioCategory category_ = AudioCategory::SoloAmbient;
    bool active_ = false;
    bool headphones_ = false;
    std::optional<std::string> refusal_;
};

} // namespace media
