/*
 * Decides when to ask for a rating from counts kept in the user defaults: launches and foreground
 * returns add a use, significant events add an event, and each first runs trackVersion so a new
 * bundle version restarts the counts. showIfDue then checks ratingConditionsHaveBeenMet and shows
 * a three-button alert whose buttons call rate, remindLater or declineToRate on the shared
 * instance. The visible alert is held weakly in promptSlot so no second prompt is stacked over it.
 */
#include "platform/svc/RatingPrompt.h"

#include "platform/device/Device.h"
#include "platform/rt/Clock.h"
#include "platform/store/UserDefaults.h"
#include "platform/svc/Application.h"
#include "platform/ui/AlertView.h"

#include <memory>

namespace svc {

namespace {
constexpr double kDay = 86400;
constexpr const char* kVersion = "svc.rating.version";
constexpr const char* kFirstUse = "svc.rating.firstUse";
constexpr const char* kUses = "svc.rating.uses";
constexpr const char* kEvents = "svc.rating.events";
constexpr const char* kRated = "svc.rating.rated";
constexpr const char* kDeclined = "svc.rating.declined";
constexpr const char* kRemindFrom = "svc.rating.remindFrom";

store::UserDefaults& defaults() {
    return store::UserDefaults::standard();
}

std::weak_ptr<ui::AlertView>& promptSlot() {
    static std::weak_ptr<ui::AlertView> alert;
    return alert;
}
} // namespace

RatingPrompt& RatingPrompt::shared() {
    static RatingPrompt prompt;
    return prompt;
}

void RatingPrompt::trackVersion() {
    std::string version = device::Device::bundle().shortVersion.value_or("");
    // Returns early only while the stored version matches the bundle's; otherwise counts, answers
    // and the reminder time all start over.
    if (defaults().string(kVersion).value_or("\x01") == version)
        return;
    // A new version starts counting again, and may be rated again.
    defaults().setString(kVersion, version);
    defaults().setReal(kFirstUse, rt::now());
    defaults().setInteger(kUses, 0);
    defaults().setInteger(kEvents, 0);
    defaults().setBoolean(kRated, false);
    defaults().setBoolean(kDeclined, false);
    defaults().remove(kRemindFrom);
}

int RatingPrompt::useCount() const {
    return static_cast<int>(defaults().integer(kUses));
}
int RatingPrompt::significantEventCount() const {
    return static_cast<int>(defaults().integer(kEvents));
}

void RatingPrompt::appLaunched(bool canPrompt) {
    trackVersion();
    defaults().setInteger(kUses, defaults().integer(kUses) + 1);
    showIfDue(canPrompt);
}

void RatingPrompt::appEnteredForeground(bool canPrompt) {
    // A return to the front counts as a use exactly like a launch.
    appLaunched(canPrompt);
}

void RatingPrompt::userDidSignificantEvent(bool canPrompt) {
    trackVersion();
    defaults().setInteger(kEvents, defaults().integer(kEvents) + 1);
    showIfDue(canPrompt);
}

bool RatingPrompt::ratingConditionsHaveBeenMet() const {
    // Debug skips every check, including an earlier rate or decline.
    if (debug_)
        return true;
    if (defaults().boolean(kRated) || defaults().boolean(kDeclined))
        return false;
    double now = rt::now();
    // Days become seconds: the default 30 days needs 2,592,000 s since kFirstUse.
    if (now - defaults().real(kFirstUse) < daysUntilPrompt_ * kDay)
        return false;
    if (useCount() < usesUntilPrompt_)
        return false;
    // A negative threshold, such as the default −1, turns the event check off.
    if (eventsUntilPrompt_ >= 0 && significantEventCount() < eventsUntilPrompt_)
        return false;
    // Without a stored reminder time this check is skipped; with one, remindDays_ = 1 needs 86,400
    // s since "Remind me later".
    if (defaults().has(kRemindFrom) && now - defaults().real(kRemindFrom) < remindDays_ * kDay)
        return false;
    return true;
}

bool RatingPrompt::isShowingPrompt() const {
    // The slot is weak, so once the alert is released or no longer visible a new prompt may be
    // shown.
    auto alert = promptSlot().lock();
    return alert && alert->isVisible();
}

void RatingPrompt::showIfDue(bool canPrompt) {
    if (!canPrompt || isShowingPrompt() || !ratingConditionsHaveBeenMet())
        return;
    std::string name = device::Device::bundle().displayName;
    auto alert =
        ui::AlertView::create("给" + name + "评分", "如果你喜欢" + name + "，能花一点时间给它评个分吗？谢谢你的支持！");
    alert->transitionStyle = ui::AlertTransitionStyle::Fade;
    alert->addButton("去评分", ui::AlertButtonType::Default, [](ui::AlertView& a) {
        shared().rate();
        a.dismiss(true);
    });
    alert->addButton("稍后提醒", ui::AlertButtonType::Default, [](ui::AlertView& a) {
        shared().remindLater();
        a.dismiss(true);
    });
    alert->addButton("不，谢谢", ui::AlertButtonType::Cancel, [](ui::AlertView& a) {
        shared().declineToRate();
        a.dismiss(true);
    });
    // The slot is filled only when show() succeeds, so a failed show leaves the way open for the
    // next trigger.
    if (alert->show())
        promptSlot() = alert;
}

std::string RatingPrompt::reviewURL() const {
    std::string url = defaults().string(kReviewURLSetting).value_or(kDefaultReviewURL);
    auto at = url.find("{id}");
    // Only the first "{id}" is replaced: with appId_ "42", ".../app/{id}/review" becomes
    // ".../app/42/review".
    if (at != std::string::npos)
        url.replace(at, 4, appId_);
    return url;
}

void RatingPrompt::rate() {
    defaults().setBoolean(kRated, true);
    Application::shared().openURL(reviewURL());
}

void RatingPrompt::declineToRate() {
    defaults().setBoolean(kDeclined, true);
}

void RatingPrompt::remindLater() {
    defaults().setReal(kRemindFrom, rt::now());
}

void RatingPrompt::reset() {
    // Clears the stored counts but not kReviewURLSetting, so a configured review address survives
    // a reset.
    for (auto* key : {kVersion, kFirstUse, kUses, kEvents, kRated, kDeclined, kRemindFrom})
        defaults().remove(key);
    appId_.clear();
    daysUntilPrompt_ = 30;
    usesUntilPrompt_ = 20;
    eventsUntilPrompt_ = -1;
    remindDays_ = 1;
    debug_ = false;
    // Any prompt still alive is dismissed without animation, and the slot is emptied.
    if (auto alert = promptSlot().lock())
        alert->dismiss(false);
    promptSlot().reset();
}

} // namespace svc
