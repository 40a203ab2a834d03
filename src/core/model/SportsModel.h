/*
 * Holds one side of a match, a team's logo and name, read from a server dictionary.
 */
#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// One side of a match.
struct SportsModel {
    std::string team_logo;
    std::string team_name;

    void mapFields(const ModelMapper& m) {
        m.field("team_logo", team_logo);
        m.field("team_name", team_name);
    }
};
