#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

// Keeps every open screen in step with the local reservations table. Whoever writes or deletes a reservation
// row posts the change once the table has it, and screens that show a programme's reservation follow those
// posts. It also knows which programmes have a reserve or cancel on its way, so no screen starts a second one
// for the same programme meanwhile. Main thread only.
class ReservationChanges {
public:
    static constexpr const char* kNotificationName = "OmbraReservationChanged";

    // One programme's row written (reserved) or deleted (not reserved).
    struct Change {
        int64_t channelId = 0;
        double start = 0;
        bool reserved = false;

        // Compared by the texts the table finds a row by, so a start that went through the table still matches.
        bool concerns(int64_t otherChannelId, double otherStart) const;
        // The state a row that shows this programme as `shown` takes now: reserved or reservable. Nothing for
        // another programme, or for one shown as live or ended, which a reservation does not change.
        std::optional<int64_t> stateFor(int64_t otherChannelId, double otherStart, int64_t shown) const;
    };

    // Tells every observer now; call it after the table has the change.
    static void post(const Change& change);

    // `handler(owner, change)` runs for each change while the owner lives. An owner that goes away calls
    // `stopObserving(this)` on its way out.
    template <typename Owner>
    static void observe(const std::shared_ptr<Owner>& owner, std::function<void(Owner&, const Change&)> handler) {
        std::weak_ptr<Owner> weak = owner;
        addObserver(std::weak_ptr<const void>(std::static_pointer_cast<const void>(owner)),
                    [weak, handler = std::move(handler)](const Change& change) {
                        if (auto strong = weak.lock())
                            handler(*strong, change);
                    });
    }
    static void stopObserving(const void* owner);

    // Marks the programme's change as on its way; false (and nothing marked) when one already is.
    static bool begin(int64_t channelId, double start);
    // The change has ended: accepted and written, refused or failed.
    static void end(int64_t channelId, double start);

private:
    static void addObserver(const std::weak_ptr<const void>& owner, std::function<void(const Change&)> handler);
    static std::set<std::pair<std::string, std::string>>& running();
};
