/*
 * Builds the table of makers that lower layers call to open the application's screens, and puts it
 * into shared state together with the reminder rebuild hook. install puts both in place. uninstall
 * installs an empty table and a null hook, so neither exists again until install runs.
 */
#include "app/AppWiring.h"

#include "app/AppDelegate.h"
#include "campaign/CaiPiaoView.h"
#include "campaign/CaiPiaoViewController.h"
#include "campaign/CheckPhoneViewController.h"
#include "core/util/AppState.h"
#include "mine/ReserveDetailViewController.h"
#include "player/PlayViewController.h"

ScreenMakers AppWiring::screenMakers() {
    ScreenMakers m;
    m.play = [](int64_t channelId, int64_t pgId) {
        return std::static_pointer_cast<ui::ViewController>(PlayViewController::create(channelId, pgId));
    };
    // The block callback is set only when the caller passed one, so an empty std::function leaves
    // the detail screen's own callback as it was.
    m.reserveDetail = [](int64_t channelId, int64_t mixId, int64_t preType, std::function<void(bool)> didBlock) {
        auto detail = ReserveDetailViewController::create(channelId, mixId, preType);
        if (didBlock)
            detail->setDidBlock(std::move(didBlock));
        return std::static_pointer_cast<ui::ViewController>(detail);
    };
    m.campaignTicket = [](std::optional<std::string> shareUrl) {
        return std::static_pointer_cast<ui::ViewController>(
            CaiPiaoViewController::initWithShareUrl(std::move(shareUrl)));
    };
    m.campaignPopup = [](std::optional<std::string> shareUrl, std::function<void(bool)> shareBlock) {
        auto view = CaiPiaoView::initWithShareUrl(std::move(shareUrl));
        view->shareBlock = std::move(shareBlock);
        return std::static_pointer_cast<ui::View>(view);
    };
    m.claimForm = [](std::optional<std::string> shareUrl, std::function<void(bool)> didBlock) {
        auto form = CheckPhoneViewController::initWithShareUrl(std::move(shareUrl));
        form->didBlock = std::move(didBlock);
        return std::static_pointer_cast<ui::ViewController>(form);
    };
    return m;
}

void AppWiring::install() {
    ScreenMakers::install(screenMakers());
    // Rebuilding reminders means asking the application delegate to register local notifications
    // again.
    AppState::shared().setReminderRebuild([] { AppDelegate::instance().registerLocalNotifications(); });
}

void AppWiring::uninstall() {
    ScreenMakers::install({});
    AppState::shared().setReminderRebuild(nullptr);
}
