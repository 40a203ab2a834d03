#pragma once

#include "platform/rt/Json.h"
#include "platform/svc/ApplicationDelegate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace svc {

// The running application as the system sees it: its delegate, whether it is in front, the badge on its icon and
// the URLs it asked the system to open. Main thread only.
class Application {
public:
    enum class State { Active, Inactive, Background };

    // The address of the system's settings page for this application.
    static constexpr const char* kOpenSettingsURLString = "app-settings:";
    // Posted on the notification centre as the state changes (after the delegate has heard of it).
    static constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";

    static Application& shared();

    // Launches with the delegate and runs the main loop until it quits; returns the process's exit status.
    int main(std::shared_ptr<ApplicationDelegate> delegate, LaunchOptions options = {});
    // The launch without the loop (tests): didFinishLaunching; then, still inactive, the remote notification it
    // was started for, if any; then active.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, LaunchOptions options = {});

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    State state() const { return state_; }

    // The user leaves the application or comes back to it.
    void enterBackground();
    void enterForeground();
    // Something covers the application for a moment (a call, the notification centre), then goes.
    void resignActive();
    void becomeActive();
    // The user opens a notification from outside: the application comes to the front inactive, the delegate gets
    // the notification, then the application becomes active.
    void openLocalNotification(const LocalNotification& notification);
    void openRemoteNotification(const rt::Json& userInfo);
    // Another application hands over a URL; the delegate's answer.
    bool receiveURL(const std::string& url, const std::string& sourceApplication = {});

    int applicationIconBadgeNumber() const { return badge_; }
    // Setting 0 also clears the delivered notifications, as the system does.
    void setApplicationIconBadgeNumber(int number);

    // Only http and https addresses, the settings page, and the schemes of client applications that are
    // installed can be opened; every address that is opened is recorded. Web addresses and the settings page go
    // on to the installed opener (the desktop's, in a run of the command); without one (tests, the tour) being
    // recorded is being opened. openURL answers whether the address could be asked for; done hears, on the main
    // queue, whether it was opened.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    void openURL(const std::string& url, std::function<void(bool opened)> done);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    using URLOpener = std::function<void(const std::string& url, std::function<void(bool opened)> done)>;
    void setURLOpener(URLOpener opener) { opener_ = std::move(opener); }

    // Forgets delegate, state, badge, opened URLs, the opener and every notification (between tests).
    void reset();

private:
    Application() = default;
    void willResign();

    std::shared_ptr<ApplicationDelegate> delegate_;
    State state_ = State::Background;
    int badge_ = 0;
    std::vector<std::string> opened_;
    URLOpener opener_;
};

// The scheme of a URL in lower case ("https"), or empty when it has none.
std::string urlScheme(const std::string& url);
// True for a URL whose scheme is http or https and that names a host.
bool isWebURL(const std::string& url);

} // namespace svc
