#pragma once

#include "mine/ReserveDetailViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "support/TestAppServer.h"

#include <functional>
#include <memory>

// A programme reserved or cancelled on a detail page that a list did not open (as a reminder opens one): the page
// pushed on the list's stack, its button tapped, then its back button. `pass(seconds)` lets the clock run that
// long and settles. Returns whether the page ended reserved.
inline bool changeReservationElsewhere(TestAppServer& server, const std::shared_ptr<ui::Window>& window,
                                       ui::NavigationController& nav, const std::function<void(double)>& pass,
                                       int64_t channelId, int64_t pgId, double start) {
    server.setReply("get_programe_predate", {{"code", 0},
                                             {"data",
                                              {{"pg_id", pgId},
                                               {"pg_name", "别处的节目"},
                                               {"pg_addtype", 1},
                                               {"pg_playtime", start},
                                               {"pg_endtime", start + 1800},
                                               {"count", 3}}}});
    server.setReply("post_user_predate", {{"code", 0}, {"msg", "ok"}});
    auto detail = ReserveDetailViewController::create(channelId, pgId, 2);
    nav.pushViewController(detail, false);
    pass(0);
    ui::TouchSimulator touch(window);
    touch.tap(detail->reserveBtn());
    pass(0);
    const bool reserved = detail->reserveBtn()->isSelected();
    touch.tap(detail->backButton());
    pass(ui::ViewController::kTransitionDuration);
    return reserved;
}
