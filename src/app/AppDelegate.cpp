#include "app/AppDelegate.h"

AppDelegate& AppDelegate::instance() {
    static AppDelegate delegate;
    return delegate;
}

void AppDelegate::resetForLaunch() {
    window_.reset();
    showNetworkWarning_ = false;
}
