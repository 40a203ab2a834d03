/*
 * Turns one reply of the "index" command into the home page's shared model lists. member and
 * nonEmptyList read keys without throwing, so a missing key or a value of the wrong kind gives an
 * empty list. bills also works out each programme's state. The live list and the list to reserve
 * are trimmed to an even count, since they stand two to a row.
 */
#include "browse/HomeData.h"

#include "core/util/Utils.h"

namespace {

// A member that is a non-empty list, else nothing.
const rt::Json* nonEmptyList(const rt::Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->empty())
        return nullptr;
    return &*it;
}

const rt::Json& member(const rt::Json& object, const char* key) {
    // A single shared null is returned by reference for every miss, so calls to member() can be
    // chained through absent parts.
    static const rt::Json none;
    if (!object.is_object())
        return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::vector<std::shared_ptr<BillModel>> bills(const rt::Json* list) {
    std::vector<std::shared_ptr<BillModel>> out;
    if (!list)
        return out;
    out = ModelMapper::makeSharedList<BillModel>(*list);
    for (auto& bill : out)
        bill->channel_state = Utils::computeBillState(bill->channel_id, bill->pg_playtime, bill->pg_endtime);
    return out;
}

} // namespace

HomeData HomeData::parse(const rt::Json& reply) {
    HomeData out;
    const rt::Json& data = member(reply, "data");
    if (!data.is_object())
        return out;

    if (auto* slide = nonEmptyList(data, "slide"))
        out.banners = ModelMapper::makeSharedList<BannerModel>(*slide);
    if (auto* category = nonEmptyList(data, "category"))
        out.sortArray = ModelMapper::makeSharedList<SortModel>(*category);

    // "recommend" and the two programme wrappers are read as dictionaries; anything else counts as absent.
    const rt::Json& recommend = member(data, "recommend");
    out.playBillModel = ModelMapper::makeShared<MediaModel>(member(recommend, "top"));
    if (auto* list = nonEmptyList(recommend, "list")) {
        out.channelArray = ModelMapper::makeSharedList<MediaModel>(*list);
        for (auto& item : out.channelArray)
            item->channel_state = Utils::computeBillState(item->channel_id, item->pr_playtime, item->pr_endtime);
        // Trimmed after the states are computed: with 5 items, 4 stay.
        HomeLayout::trimToEven(out.channelArray);
    }

    // Both wrappers keep their programmes under the same key, "programe_list".
    out.channelbillArray = bills(nonEmptyList(member(data, "predate_list"), "programe_list"));
    HomeLayout::trimToEven(out.channelbillArray);
    // Programme rows are not trimmed: they stand one to a row.
    out.billArray = bills(nonEmptyList(member(data, "programe_list"), "programe_list"));
    return out;
}

HomeContent HomeData::content() const {
    // Counts only, so HomeLayout can decide the sections without touching the models.
    return {!banners.empty(),    sortArray.size(),        playBillModel != nullptr,
            channelArray.size(), channelbillArray.size(), billArray.size()};
}
