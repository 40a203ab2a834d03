#pragma once

#include <string>

namespace media {

// Settings of one playback. The process-wide defaults (PlayerItem::setDefaultOptions) serve every item made
// without its own; tests shorten the time-outs there.
struct PlayerItemOptions {
    // Opening, reading the stream information and opening the decoder must finish within this many seconds.
    double openTimeout = 15.0;
    // A single network read or connect that waits longer than this fails.
    double readTimeout = 10.0;
    // Media buffered ahead of the play position that counts as likely to keep up.
    double likelyToKeepUpSeconds = 2.0;
    // Reading pauses while this much media waits to be played.
    double maxBufferSeconds = 30.0;
    // Where a live playlist starts: a negative value counts segments back from its end.
    int liveStartIndex = -3;
    // The certificates (a PEM file) that an https stream's server must chain to; empty: the system's store. The
    // server's name is checked against its certificate either way.
    std::string caFile;
};

} // namespace media
