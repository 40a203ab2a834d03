#pragma once

#include "core/model/ModelMapper.h"

#include <optional>
#include <string>

// The draw result of "search_lottery": the prize rank, the amount in yuan and the cash-out code's picture.
struct LotteryModel {
    std::string issue;
    std::string grade;
    std::string prize;
    std::optional<std::string> cache_url;

    void mapFields(const ModelMapper& m) {
        m.field("issue", issue);
        m.field("grade", grade);
        m.field("prize", prize);
        m.field("cache_url", cache_url);
    }
};
