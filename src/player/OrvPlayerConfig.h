#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The settings of one play: filled by the play screen from the channel's details and handed to the player view,
// which passes the same object on to its overlay layers. The share texts stay empty (not "") until the server
// gives them, so the share panel can tell a missing text from an empty one and use its own defaults.
class OrvPlayerConfig {
public:
    int64_t channel_id = 0;
    std::string channelName;
    std::optional<std::string> share_url;
    std::optional<std::string> share_title;
    std::optional<std::string> share_content;
    int64_t pg_id = 0;
};
