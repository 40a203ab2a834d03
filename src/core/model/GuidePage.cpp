/*
 * Reads one guide page. It maps each "epg_list" entry into a shared EPGModel and gives it a
 * computed state, then takes the total. A reply that is not an object, or has no object "data",
 * gives an empty page.
 */
#include "core/model/GuidePage.h"

#include "core/util/Utils.h"

GuidePage GuidePage::read(const rt::Json& reply) {
    GuidePage page;
    const rt::Json* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
    if (!data || !data->is_object())
        return page;
    if (auto it = data->find("epg_list"); it != data->end() && it->is_array()) {
        page.entries = ModelMapper::makeSharedList<EPGModel>(*it);
        for (auto& entry : page.entries)
            entry->channel_state = Utils::computeBillState(entry->channel_id, entry->epg_playtime, entry->epg_endtime);
    }
    // The total_count value may be a number or numeric text. If it is missing or unreadable, the
    // total is 0.
    page.total = ModelMapper::integerMember(*data, "total_count").value_or(0);
    return page;
}
