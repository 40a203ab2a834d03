#include "core/ui/ProgrammeOpener.h"

#include "core/ui/BaseViewController.h"
#include "mine/ReserveDetailViewController.h"
#include "platform/ui/NavigationController.h"
#include "player/PlayViewController.h"

namespace {
constexpr const char* kEnded = "已结束";
}

void ProgrammeOpener::open(BaseViewController& screen, int64_t state, const Programme& programme,
                           std::function<void(int64_t)> reservationChanged) {
    switch (state) {
    case BillStateLive:
        screen.presentViewController(PlayViewController::create(programme.channelId, programme.mixId), false);
        break;
    case BillStateReservable:
    case BillStateReserved: {
        auto detail = ReserveDetailViewController::create(programme.channelId, programme.mixId, programme.preType);
        if (reservationChanged) {
            detail->setDidBlock([reservationChanged = std::move(reservationChanged)](bool reserved) {
                reservationChanged(reserved ? BillStateReserved : BillStateReservable);
            });
        }
        if (auto nav = screen.navigationController())
            nav->pushViewController(detail, true);
        break;
    }
    default:
        screen.showTextHudString(kEnded);
        break;
    }
}
