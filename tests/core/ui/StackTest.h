#pragma once

#include "WidgetTest.h"

#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseViewController.h"
#include "core/ui/KuvNavigationController.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A plain screen at the root of a navigation stack in the key window, with the loopback application server, for
// what a screen opens on behalf of another.
class StackTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
        root = std::make_shared<BaseViewController>();
        nav = KuvNavigationController::create(root);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        if (nav && nav->presentedViewController())
            nav->dismissViewController(false);
        window->setRootViewController(nullptr);
        nav.reset();
        root.reset();
        server.stop();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        rt::GlobalQueue::instance().waitIdle(5.0); // local writes finish before the store is reset
        loop.runUntilIdle();
        OrvServerSettings::reset();
        WidgetTest::TearDown();
    }

    // Until no request runs, the global queue is done (local writes post back) and the main queue has run what
    // they posted.
    void settle() {
        ASSERT_TRUE(loop.runUntil(
            [] { return net::HttpTask::runningCount() == 0 && !rt::GlobalQueue::instance().busy(); }, 5.0));
        loop.runUntilIdle();
    }

    TestAppServer server;
    std::shared_ptr<BaseViewController> root;
    std::shared_ptr<KuvNavigationController> nav;
};
