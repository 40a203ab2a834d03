#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Live streams that a stream server serves in place of its looping test stream: one per stream id, each a moving
// window of segments. Called from the server's connection threads, several at a time.
class LiveSegmentSource {
public:
    virtual ~LiveSegmentSource() = default;

    // The live playlist of a stream, its segments named "<base>/live/<id>/<sequence>.ts"; nothing for an unknown
    // id or a stream that could not start. Asking keeps the stream running.
    virtual std::optional<std::string> playlist(const std::string& id, const std::string& base) = 0;
    // One segment's bytes; nothing when it is unknown or has left the window.
    virtual std::optional<std::string> segment(const std::string& id, uint64_t sequence) = 0;
};
