/*
 * Drives the shared application through Background, Inactive and Active. Each change tells the
 * delegate first and then posts the matching notification on the notification centre. Opening a
 * notification from outside passes through Inactive, delivers it, then makes the application
 * active. URL opening is gated by canOpenURL and records every allowed address. Web and settings
 * addresses go to the installed opener, whose own callback reaches done; every other answer is
 * posted to the main queue.
 */
#include "platform/svc/Application.h"

#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"
#include "platform/svc/ClientApps.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/PushClient.h"

#include <algorithm>
#include <cctype>

namespace svc {

std::string urlScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme = url.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0])))
        return {};
    for (char& c : scheme) {
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.')
            return {};
        c = static_cast<char>(std::tolower(u));
    }
    return scheme;
}

bool isWebURL(const std::string& url) {
    auto scheme = urlScheme(url);
    if (scheme != "http" && scheme != "https")
        return false;
    // For "https" the host starts at index 8.
    size_t start = scheme.size() + 3;
    if (url.compare(scheme.size(), 3, "://") != 0)
        return false;
    size_t end = url.find_first_of("/?#", start);
    return (end == std::string::npos ? url.size() : end) > start;
}

Application& Application::shared() {
    static Application app;
    return app;
}

int Application::main(std::shared_ptr<ApplicationDelegate> delegate, LaunchOptions options) {
    // A failed launch exits with status 1 and the loop never runs.
    if (!launch(std::move(delegate), std::move(options)))
        return 1;
    rt::MainLoop::instance().run();
    return 0;
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, LaunchOptions options) {
    delegate_ = std::move(delegate);
    state_ = State::Inactive;
    // Without a delegate the launch counts as a success.
    bool ok = delegate_ ? delegate_->didFinishLaunching(options) : true;
    // A remote notification the user opened to start the application reaches the delegate once the launch is
    // done and while still inactive, the same way as one opened while the application runs.
    if (delegate_ && options.remoteNotification) {
        rt::Json userInfo = *options.remoteNotification;
        PushClient::shared().removePendingPayload(userInfo);
        // The fetch result is ignored.
        delegate_->didReceiveRemoteNotification(userInfo, [](BackgroundFetchResult) {});
    }
    // The launch ends Active even when didFinishLaunching returned false.
    becomeActive();
    return ok;
}

void Application::becomeActive() {
    // Repeated calls raise no second round of callbacks.
    if (state_ == State::Active)
        return;
    state_ = State::Active;
    if (delegate_)
        delegate_->didBecomeActive();
    rt::NotificationCenter::instance().post(kDidBecomeActiveNotification);
}

void Application::willResign() {
    if (delegate_)
        delegate_->willResignActive();
    rt::NotificationCenter::instance().post(kWillResignActiveNotification);
}

void Application::resignActive() {
    if (state_ != State::Active)
        return;
    willResign();
    state_ = State::Inactive;
}

void Application::enterBackground() {
    if (state_ == State::Background)
        return;
    // From Active the resign callbacks come first; from Inactive the state goes straight to
    // Background.
    if (state_ == State::Active)
        willResign();
    state_ = State::Background;
    if (delegate_)
        delegate_->didEnterBackground();
    rt::NotificationCenter::instance().post(kDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    // Only from Background; it passes through Inactive and then becomes active.
    if (state_ != State::Background)
        return;
    state_ = State::Inactive;
    if (delegate_)
        delegate_->willEnterForeground();
    rt::NotificationCenter::instance().post(kWillEnterForegroundNotification);
    becomeActive();
}

void Application::openLocalNotification(const LocalNotification& opened) {
    LocalNotification notification = opened; // the caller may hand in an entry of the delivered list
    LocalNotifications::shared().removeDelivered(notification);
    bool wasBackground = state_ == State::Background;
    if (wasBackground) {
        state_ = State::Inactive;
        if (delegate_)
            delegate_->willEnterForeground();
        rt::NotificationCenter::instance().post(kWillEnterForegroundNotification);
    }
    if (delegate_)
        delegate_->didReceiveLocalNotification(notification);
    // Skipped if the delegate made the application active during the callback, so didBecomeActive
    // is not sent twice.
    if (state_ != State::Active)
        becomeActive();
}

void Application::openRemoteNotification(const rt::Json& opened) {
    rt::Json userInfo = opened;
    PushClient::shared().removePendingPayload(userInfo);
    if (state_ == State::Background) {
        state_ = State::Inactive;
        if (delegate_)
            delegate_->willEnterForeground();
        rt::NotificationCenter::instance().post(kWillEnterForegroundNotification);
    }
    if (delegate_)
        delegate_->didReceiveRemoteNotification(userInfo, [](BackgroundFetchResult) {});
    if (state_ != State::Active)
        becomeActive();
}

bool Application::receiveURL(const std::string& url, const std::string& sourceApplication) {
    return delegate_ && delegate_->openURL(url, sourceApplication);
}

void Application::setApplicationIconBadgeNumber(int number) {
    // Negative numbers clamp to 0, which also clears the delivered notifications.
    badge_ = std::max(0, number);
    if (badge_ == 0)
        LocalNotifications::shared().removeAllDelivered();
}

bool Application::canOpenURL(const std::string& url) const {
    if (url == kOpenSettingsURLString)
        return true;
    if (isWebURL(url))
        return true;
    auto scheme = urlScheme(url);
    // Only these two client schemes are known; the first match answers with whether that
    // application is installed.
    for (auto app : {ClientApp::WeChat, ClientApp::QQ})
        if (scheme == ClientApps::urlScheme(app))
            return ClientApps::isInstalled(app);
    return false;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) {
        OMBRA_LOG("refused to open an address with the scheme \"{}\"", urlScheme(url));
        return false;
    }
    openURL(url, nullptr);
    return true;
}

void Application::openURL(const std::string& url, std::function<void(bool opened)> done) {
    // Posting to the main queue means done never runs inside this call.
    auto answer = [done](bool opened) {
        if (done)
            rt::postToMain([done, opened] { done(opened); });
    };
    if (!canOpenURL(url)) {
        OMBRA_LOG("refused to open an address with the scheme \"{}\"", urlScheme(url));
        return answer(false);
    }
    // Recorded before the opener answers, so the address is recorded even when the opener reports
    // failure.
    opened_.push_back(url);
    // Client-application schemes never reach the opener and are answered true at once.
    if (opener_ && (isWebURL(url) || url == kOpenSettingsURLString))
        return opener_(url, [done](bool opened) {
            if (done)
                done(opened);
        });
    answer(true);
}

void Application::reset() {
    delegate_.reset();
    // Background is also the state a fresh Application starts in.
    state_ = State::Background;
    badge_ = 0;
    opened_.clear();
    opener_ = nullptr;
    LocalNotifications::shared().reset();
    PushClient::shared().reset();
}

} // namespace svc
