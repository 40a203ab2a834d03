#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The streaming library: signed playlist URLs of the stream service, the time key, and the local playlist server
// that fetches each playlist with a key made for that very second. The URL builders and the key are pure functions
// of their arguments, the clock and the settings, safe on any thread.
class TVPlayerSDK {
public:
    // Live playlist URL. A host shorter than 5 characters (or none) becomes the stream host with its port; an
    // empty version becomes "1"; an empty rate is left out. Nothing is percent-escaped.
    std::string getLivePlayUrl(std::string_view host, std::string_view streamId, std::string_view version,
                               std::string_view rate) const;
    // Time-shift playlist URL; beginTime is "yyyy-MM-dd HH:mm:ss" in the device's time zone ("0" when it does not
    // match).
    std::string getBackPlayUrl(std::string_view host, std::string_view streamId, std::string_view version,
                               std::string_view rate, std::string_view beginTime, std::string_view duration) const;
    // The key for the current second (TimeKey's for that second).
    std::string getKey() const;

    // Starts the local playlist server (replacing the one in the process-wide slot). Always "200"; whether it
    // listens is told by isServing() and lastStartError().
    std::string httpStart();
    // Stops the server in the slot; "200".
    std::string httpStop();
    // The start itself: false, with the reason kept for lastStartError() (the caller says it), when the port
    // cannot be bound.
    bool startServer();

    static bool isServing();
    static uint16_t listeningPort(); // 0 while not listening
    static std::string lastStartError();
};
