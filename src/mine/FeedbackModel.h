#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// One message of the feedback conversation. type 1 is the user's own message; anything else is a reply.
struct FeedbackModel {
    std::string content;
    int64_t time = 0;
    int64_t type = 0;

    void mapFields(const ModelMapper& m) {
        m.field("content", content);
        m.field("time", time);
        m.field("type", type);
    }
};
