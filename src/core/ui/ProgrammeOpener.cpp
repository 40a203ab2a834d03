/*
 * Turns a programme's state into a screen. A live programme presents the play screen, a reservable
 * or reserved one pushes the detail page, and any other state shows a text notice. Both screens
 * come from the installed ScreenMakers, and a missing maker only writes a log line.
 */
#include "core/ui/ProgrammeOpener.h"

#include "core/ui/BaseViewController.h"
#include "core/ui/ScreenMakers.h"
#include "platform/rt/Log.h"
#include "platform/ui/NavigationController.h"

namespace {
constexpr const char* kEnded = "已结束";
}

void ProgrammeOpener::open(BaseViewController& screen, int64_t state, const Programme& programme,
                           std::function<void(int64_t)> reservationChanged) {
    switch (state) {
    case BillStateLive: {
        // A copy: a screen being made may install other makers.
        auto make = ScreenMakers::installed().play;
        if (!make) {
            OMBRA_LOG("no maker installed for the play screen: the programme opens nothing");
            break;
        }
        // A maker that returns null opens nothing and shows no notice.
        if (auto play = make(programme.channelId, programme.mixId))
            screen.presentViewController(play, false);
        break;
    }
    case BillStateReservable:
    case BillStateReserved: {
        auto make = ScreenMakers::installed().reserveDetail;
        if (!make) {
            OMBRA_LOG("no maker installed for the detail page: the programme opens nothing");
            break;
        }
        // Stays empty when the caller gave no callback. Otherwise true becomes BillStateReserved
        // and false becomes BillStateReservable.
        std::function<void(bool)> didBlock;
        if (reservationChanged) {
            didBlock = [reservationChanged = std::move(reservationChanged)](bool reserved) {
                reservationChanged(reserved ? BillStateReserved : BillStateReservable);
            };
        }
        auto detail = make(programme.channelId, programme.mixId, programme.preType, std::move(didBlock));
        auto nav = screen.navigationController();
        // Without a navigation controller, the page that was made is dropped.
        if (detail && nav)
            nav->pushViewController(detail, true);
        break;
    }
    default:
        // This covers ended programmes and any state value not listed above.
        screen.showTextHudString(kEnded);
        break;
    }
}
