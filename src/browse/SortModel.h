#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// A category shortcut of the home page. pc_type 1 opens the channels tab, 0 the programme-lists tab at pc_id.
struct SortModel {
    int64_t pc_id = 0;
    std::string pc_name;
    std::string pc_picurl;
    int64_t pc_type = 0;

    void mapFields(const ModelMapper& m) {
        m.field("pc_id", pc_id);
        m.field("pc_name", pc_name);
        m.field("pc_picurl", pc_picurl);
        m.field("pc_type", pc_type);
    }
};
