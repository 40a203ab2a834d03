/*
 * Holds the upgrade reply's fields, each filled from the key of the same name through ModelMapper.
 * A key that is absent, null or cannot be converted leaves the default.
 */
#pragma once

#include "core/model/ModelMapper.h"

#include <cstdint>
#include <string>

// Upgrade information: the "data" of "post_upgrade".
struct AppInfoModel {
    std::string download_url;
    // Takes true or false, a number (non-zero is yes), or text such as "yes", "false" or "1".
    bool force_grade = false;
    std::string min_version;
    std::string notice;
    std::string target_version;

    void mapFields(const ModelMapper& m) {
        m.field("download_url", download_url);
        m.field("force_grade", force_grade);
        m.field("min_version", min_version);
        m.field("notice", notice);
        m.field("target_version", target_version);
    }
};
