#pragma once

#include "core/model/EPGModel.h"
#include "platform/rt/Json.h"

#include <cstdint>
#include <memory>
#include <vector>

// One page of an "epg_list" reply, as the guide and the play screen's programme list read it: the entries with
// their states, and the entries over all pages (0 when the reply gives no total).
struct GuidePage {
    std::vector<std::shared_ptr<EPGModel>> entries;
    int64_t total = 0;

    // Off the main thread: the states read the local reservations. A reply without a list of entries has none.
    static GuidePage read(const rt::Json& reply);
};
