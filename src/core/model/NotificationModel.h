#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// The payload of a remote or local notification. pushType: 1 play a channel, 2 open a web page, 3 open a
// programme detail page, 4 reservation reminder.
struct NotificationModel {
    int64_t pushType = 0;
    int64_t channel_id = 0;
    std::string link_url;
    int64_t programe_id = 0;
    std::string name;

    void mapFields(const ModelMapper& m) {
        m.field("pushType", pushType);
        m.field("channel_id", channel_id);
        m.field("link_url", link_url);
        m.field("programe_id", programe_id);
        m.field("name", name);
    }
};
