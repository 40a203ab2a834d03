#include "core/util/AppState.h"

#include "platform/rt/Log.h"

AppState& AppState::shared() {
    static AppState state;
    return state;
}

void AppState::rebuildReminders() {
    if (!reminderRebuild_) {
        OMBRA_LOG("no reminder rebuild installed: the reminders stay as they were");
        return;
    }
    // A copy: the rebuild may install another while it runs.
    auto rebuild = reminderRebuild_;
    rebuild();
}
