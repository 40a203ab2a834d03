#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// One programme category of the programme-lists tab; a negative id is the all-channels guide.
struct ProgrameModel {
    int64_t pc_id = 0;
    std::string pc_name;

    void mapFields(const ModelMapper& m) {
        m.field("pc_id", pc_id);
        m.field("pc_name", pc_name);
    }
};
