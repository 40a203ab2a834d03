#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <optional>
#include <string>

// One message of "list_lottery": a claimed ticket (order_id 1 or more) or a plain message with a web link.
struct MessageModel {
    std::optional<std::string> link_url;
    std::string title;
    double time = 0;
    std::string issue;
    std::string voteNums;
    int64_t order_id = 0;

    void mapFields(const ModelMapper& m) {
        m.field("link_url", link_url);
        m.field("title", title);
        m.field("time", time);
        m.field("issue", issue);
        m.field("voteNums", voteNums);
        m.field("order_id", order_id);
    }
};
