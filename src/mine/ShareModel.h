#pragma once

#include "core/model/ModelMapper.h"

#include <optional>
#include <string>

// The texts the application is shared with, from the remote configuration's "share_profile". A text the
// configuration does not give stays absent, so the built-in one takes its place; an empty one is used as it is.
struct ShareModel {
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<std::string> url;

    void mapFields(const ModelMapper& m) {
        m.field("title", title);
        m.field("content", content);
        m.field("url", url);
    }
};
