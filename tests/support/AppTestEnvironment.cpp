/*
 * Provides the base test environment. SetUp installs a manual clock at kStartTime, resets the main
 * loop, makes a new temporary app root, fixes the device settings, clears shared state and
 * installs the app wiring. TearDown lets the global queue finish, then undoes these steps, removes
 * the root and uninstalls the clock last. resetSharedState closes the database, reloads user
 * defaults, allows keychain writes again, forgets the cached identifier and resets the app
 * delegate, so each of them reads the current root afresh.
 */
#include "AppTestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/AppWiring.h"
#include "core/db/DBHelper.h"
#include "core/util/UUID.h"
#include "platform/device/Device.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/store/AppFolders.h"
#include "platform/store/Keychain.h"
#include "platform/store/UserDefaults.h"

#include <cstdlib>
#include <string>
#include <system_error>

void AppTestEnvironment::resetSharedState() {
    DBHelper::sharedDBManage().close();
    store::UserDefaults::standard().reload();
    store::Keychain::setRefusesWrites(false);
    UUID::forgetCachedIdentifier();
    AppDelegate::instance().resetForLaunch();
}

void AppTestEnvironment::SetUp() {
    clock = std::make_shared<rt::ManualClock>(kStartTime);
    rt::Clock::install(clock);
    loop.reset();

    std::string tmpl = (std::filesystem::temp_directory_path() / "ombra-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside tmpl itself and returns null on failure.
    char* made = ::mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr) << "cannot make a temporary app root";
    root = made;
    // The root is set before resetSharedState, so the reloaded state reads from the new folder.
    store::AppFolders::setRoot(root);

    device::Device::resetOverrides();
    device::Device::setLocaleIdentifier("zh_CN");
    device::Device::setTimeZoneIdentifier("Asia/Shanghai");
    device::Device::setNetworkKind(device::NetworkKind::WiFi);
    device::Device::setMachineName("x86_64");

    // Shared state is cleared after the device overrides are set, so the reset sees those
    // settings.
    resetSharedState();
    // The application's screens and reminder rebuild, as start-up hands them down; a test may install its own.
    AppWiring::install();
}

void AppTestEnvironment::TearDown() {
    // Work still running on the global queue may touch the root; let it finish first.
    rt::GlobalQueue::instance().waitIdle(10.0);
    loop.reset();
    resetSharedState();
    AppWiring::uninstall();
    device::Device::resetOverrides();
    store::AppFolders::setRoot(std::nullopt);
    std::error_code ec;
    if (!root.empty())
        std::filesystem::remove_all(root, ec);
    // The clock is uninstalled last, because the reset and removal steps above may still read
    // time.
    rt::Clock::install(nullptr);
}

void AppTestEnvironment::settleRequests() {
    for (int round = 0; round < 10; ++round) {
        loop.runUntilIdle();
        // This waits up to 10 seconds for all HTTP tasks to finish. A reply handled on the loop
        // may start another task, which is why the rounds repeat.
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 10.0);
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        // The rounds end once no task is running and the global queue is not busy, and there are
        // at most ten rounds.
        if (net::HttpTask::runningCount() == 0 && !rt::GlobalQueue::instance().busy())
            break;
    }
}
