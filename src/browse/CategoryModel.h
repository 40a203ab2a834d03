#pragma once

#include "core/model/ChannelModel.h"
#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>
#include <vector>

// A channel category. channel_list is filled only where a reply carries the channels (the all-channels guide);
// the channels tab reads the channels of a category with a request of its own.
struct CategoryModel {
    int64_t cat_id = 0;
    std::string cat_name;
    std::vector<ChannelModel> channel_list;

    void mapFields(const ModelMapper& m) {
        m.field("cat_id", cat_id);
        m.field("cat_name", cat_name);
        m.list<ChannelModel>("channel_list", channel_list);
    }
};
