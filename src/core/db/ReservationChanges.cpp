/*
 * Sends and receives reservation changes through the app's notification centre and tracks which
 * programmes have a change on its way. A posted Change travels as a JSON payload with
 * "channel_id", "start" and "reserved". Each observer rebuilds a Change from that payload before
 * its handler runs. Matching and the on-its-way set both use keyOf, so a channel and start are
 * compared by the same texts the reservations table looks rows up by.
 */
#include "core/db/ReservationChanges.h"

#include "core/db/DBHelper.h"
#include "core/util/Utils.h"
#include "platform/rt/NotificationCenter.h"

namespace {

// Two starts whose texts under DBHelper's start formatting are the same count as one programme,
// even if the doubles differ.
std::pair<std::string, std::string> keyOf(int64_t channelId, double start) {
    return {DBHelper::textOfChannelId(channelId), DBHelper::textOfStartTime(start)};
}

} // namespace

bool ReservationChanges::Change::concerns(int64_t otherChannelId, double otherStart) const {
    return keyOf(channelId, start) == keyOf(otherChannelId, otherStart);
}

std::optional<int64_t> ReservationChanges::Change::stateFor(int64_t otherChannelId, double otherStart,
                                                            int64_t shown) const {
    // Example: a row shown as reservable for the same channel and start, given a change with
    // reserved true, becomes reserved. A live or ended row gets nothing and keeps its state.
    if ((shown != BillStateReservable && shown != BillStateReserved) || !concerns(otherChannelId, otherStart))
        return std::nullopt;
    return reserved ? BillStateReserved : BillStateReservable;
}

void ReservationChanges::post(const Change& change) {
    rt::NotificationCenter::instance().post(
        kNotificationName, {{"channel_id", change.channelId}, {"start", change.start}, {"reserved", change.reserved}});
}

void ReservationChanges::addObserver(const std::weak_ptr<const void>& owner,
                                     std::function<void(const Change&)> handler) {
    rt::NotificationCenter::instance().addObserver(owner, kNotificationName,
                                                   [handler = std::move(handler)](const rt::Notification& note) {
                                                       // A payload that is not an object is ignored. A
                                                       // missing key leaves 0, 0.0 or false in the rebuilt
                                                       // Change.
                                                       const rt::Json& info = note.userInfo;
                                                       if (!info.is_object())
                                                           return;
                                                       Change change;
                                                       change.channelId = info.value("channel_id", int64_t(0));
                                                       change.start = info.value("start", 0.0);
                                                       change.reserved = info.value("reserved", false);
                                                       handler(change);
                                                   });
}

void ReservationChanges::stopObserving(const void* owner) {
    rt::NotificationCenter::instance().removeObserver(owner, kNotificationName);
}

std::set<std::pair<std::string, std::string>>& ReservationChanges::running() {
    // A function-local static is built on first use. No lock guards it, so callers must stay on
    // the main thread.
    static std::set<std::pair<std::string, std::string>> programmes;
    return programmes;
}

bool ReservationChanges::begin(int64_t channelId, double start) {
    // The insert's second member is false when the key is already there. That makes a second begin
    // for the same programme answer false and leave the set alone.
    return running().insert(keyOf(channelId, start)).second;
}

void ReservationChanges::end(int64_t channelId, double start) {
    // Erasing a key that is not there does nothing, so calling end without a begin is harmless.
    running().erase(keyOf(channelId, start));
}
