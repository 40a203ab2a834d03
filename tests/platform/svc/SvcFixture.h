/*
 * Shared fixtures for service tests. SvcTest puts every shared service back to its first state
 * after AppTestEnvironment's setup and again before its teardown, so no test sees another's state.
 * RecordingDelegate logs each application callback as a short event string, keeps any token, error
 * or notification it receives, and tags each notification with the application state at the moment
 * it arrived.
 */
#pragma once

#include "support/AppTestEnvironment.h"

#include "platform/svc/Application.h"
#include "platform/svc/ClientApps.h"
#include "platform/svc/LocationService.h"
#include "platform/svc/ShareService.h"
#include "platform/svc/WXApi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A temporary app root on the manual clock, with every service back to its first state.
class SvcTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        // Runs after the base setup, so services are reset with the test environment already in
        // place.
        resetServices();
    }
    void TearDown() override {
        // Runs before the base teardown, while the environment services may rely on still exists.
        resetServices();
        AppTestEnvironment::TearDown();
    }
    static void resetServices() {
        svc::Application::shared().reset();
        svc::ClientApps::reset();
        svc::ShareService::shared().reset();
        svc::WXApi::reset();
        svc::LocationService::clearFix();
    }
};

// An application delegate that writes down what reaches it, with the application's state at that moment.
class RecordingDelegate : public svc::ApplicationDelegate {
public:
    std::vector<std::string> events;
    std::vector<svc::LocalNotification> local;
    std::vector<rt::Json> remote;
    std::string token;
    std::string registrationError;

    // Reads the shared application's state at call time; "?" covers any value outside the three
    // listed.
    static std::string stateName() {
        switch (svc::Application::shared().state()) {
        case svc::Application::State::Active:
            return "active";
        case svc::Application::State::Inactive:
            return "inactive";
        case svc::Application::State::Background:
            return "background";
        }
        return "?";
    }

    // Every launch is reported as successful and recorded as "launch".
    bool didFinishLaunching(const svc::LaunchOptions&) override {
        events.push_back("launch");
        return true;
    }
    void didBecomeActive() override { events.push_back("active"); }
    void didEnterBackground() override { events.push_back("background"); }
    void willEnterForeground() override { events.push_back("foreground"); }
    void didRegisterForRemoteNotifications(const std::string& t) override {
        token = t;
        events.push_back("token");
    }
    void didFailToRegisterForRemoteNotifications(const std::string& e) override {
        registrationError = e;
        events.push_back("token-error");
    }
    void didReceiveRemoteNotification(const rt::Json& userInfo) override {
        remote.push_back(userInfo);
        // Events read "remote/active" and the like, so tests can check which state the
        // notification arrived in.
        events.push_back("remote/" + stateName());
    }
    void didReceiveLocalNotification(const svc::LocalNotification& n) override {
        local.push_back(n);
        events.push_back("local/" + stateName());
    }
};
