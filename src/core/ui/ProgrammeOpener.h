#pragma once

#include "core/util/Utils.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class BaseViewController;

// What a tap on a programme does, shared by every list that shows programmes: its state is read again at the
// moment of the tap (the programme may have started or been reserved since its row was drawn), and the screen
// that goes with that state is opened.
class ProgrammeOpener {
public:
    struct Programme {
        int64_t channelId = 0;
        int64_t mixId = 0; // pg_id, or epg_id for a guide entry
        double start = 0;
        double end = 0;
        int64_t preType = 2; // the detail page's reservation type
    };

    // The state reads the local reservations, so it is computed on a global queue; `answer(owner, state)` runs
    // on the main queue, and only while the owner is still there.
    template <typename Owner, typename Answer>
    static void readState(const std::shared_ptr<Owner>& owner, int64_t channelId, double start, double end,
                          Answer answer) {
        auto back = rt::weakCallback(owner, std::move(answer));
        rt::postToGlobal([back = std::move(back), channelId, start, end] {
            const int64_t state = Utils::computeBillState(channelId, start, end);
            rt::postToMain([back, state] { back(state); });
        });
    }

    // Live: the play screen, presented. Reservable or reserved: the detail page, pushed; when it goes away
    // `reservationChanged` gets the state the reservation left (3 reserved, 2 not). Anything else: "已结束".
    // Both screens come from the installed ScreenMakers.
    static void open(BaseViewController& screen, int64_t state, const Programme& programme,
                     std::function<void(int64_t)> reservationChanged = nullptr);

    // A whole tap on a screen's row: the progress notice while the state is read, then `shown(screen, state)`
    // to restyle the row, then `open`.
    template <typename Screen, typename Shown>
    static void tap(const std::shared_ptr<Screen>& screen, const Programme& programme, Shown shown,
                    std::function<void(int64_t)> reservationChanged = nullptr) {
        screen->showProgressHud();
        readState(screen, programme.channelId, programme.start, programme.end,
                  [programme, shown = std::move(shown), reservationChanged = std::move(reservationChanged)](
                      const std::shared_ptr<Screen>& s, int64_t state) {
                      s->hideProgressHud();
                      shown(*s, state);
                      open(*s, state, programme, reservationChanged);
                  });
    }

    // A tap on a row of a list that holds the programme's own model: `show(item, state)` restyles the item's
    // row; when a reservation changes, the model itself learns the state it left, and the row is restyled only
    // while the screen is still there (and it still holds that model, which `show` checks).
    template <typename Screen, typename Model>
    static void tapListed(const std::shared_ptr<Screen>& screen, std::shared_ptr<Model> item,
                          const Programme& programme, void (Screen::*show)(const std::shared_ptr<Model>&, int64_t)) {
        std::weak_ptr<Screen> weak = screen;
        tap(
            screen, programme, [item, show](Screen& s, int64_t state) { (s.*show)(item, state); },
            [weak, item, show](int64_t state) {
                item->channel_state = state;
                if (auto s = weak.lock())
                    ((*s).*show)(item, state);
            });
    }
};
