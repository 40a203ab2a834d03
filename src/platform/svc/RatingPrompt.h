#pragma once

#include <string>

namespace svc {

// The prompt that asks the user to rate the application in the store: after enough days since the first use,
// enough uses and enough significant events (a negative threshold does not count), it shows an alert with
// three answers. "Rate" opens the store's review page and is never asked again; "No, thanks" is never asked
// again; "Remind me later" waits timeBeforeReminding days. The counts are kept in the user defaults and start
// again with each new version. Days are measured on the clock. Main thread only.
class RatingPrompt {
public:
    static constexpr const char* kReviewURLSetting = "svc.rating.reviewURL";
    // Where "{id}" stands for the store identifier; the setting overrides it.
    static constexpr const char* kDefaultReviewURL = "https://store.ombratv.example/app/{id}/review";

    static RatingPrompt& shared();

    void setAppId(const std::string& id) { appId_ = id; }
    void setDaysUntilPrompt(double days) { daysUntilPrompt_ = days; }
    void setUsesUntilPrompt(int uses) { usesUntilPrompt_ = uses; }
    void setSignificantEventsUntilPrompt(int events) { eventsUntilPrompt_ = events; }
    void setTimeBeforeReminding(double days) { remindDays_ = days; }
    // Debug shows the prompt at every launch.
    void setDebug(bool on) { debug_ = on; }

    // A launch (or a return to the front): counts one use and, when allowed, shows the prompt if it is due.
    void appLaunched(bool canPromptForRating);
    void appEnteredForeground(bool canPromptForRating);
    void userDidSignificantEvent(bool canPromptForRating);

    bool ratingConditionsHaveBeenMet() const;
    bool isShowingPrompt() const;
    // The answers, as the alert's buttons give them.
    void rate();
    void declineToRate();
    void remindLater();

    std::string reviewURL() const;
    int useCount() const;
    int significantEventCount() const;

    // Forgets the counts and the settings (between tests).
    void reset();

private:
    RatingPrompt() = default;
    void trackVersion();
    void showIfDue(bool canPrompt);

    std::string appId_;
    double daysUntilPrompt_ = 30;
    int usesUntilPrompt_ = 20;
    int eventsUntilPrompt_ = -1;
    double remindDays_ = 1;
    bool debug_ = false;
};

} // namespace svc
